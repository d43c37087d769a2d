/*
 * Probes a host on a detached worker thread, dials if the probe fails, and later hangs up what was
 * dialled. EnsureOnline and the worker share a State through shared_ptr, and AutodialHangup reads
 * the entry's name from it under the same mutex.
 */
#include "ntg/edition11/dialup_api.h"

#include "platform/ini/ini.h"
#include "platform/net/tcp_client.h"
#include "platform/sys/phonebook.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace ntg::edition11 {

// Shared with the worker, which may outlive the wait for it.
struct DialupApi::State {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::string broughtUp; // the entry the worker brought up
};

std::string ConnectionTestHost(const std::filesystem::path& miscIni) {
    return ini::IniFile(miscIni).ReadString("Connection", "TestHost", "");
}

DialupApi::DialupApi(std::shared_ptr<sys::Phonebook> phonebook, std::chrono::milliseconds limit)
    : phonebook_(std::move(phonebook)), limit_(limit) {}

void DialupApi::EnsureOnline(const std::string& host) {
    // state_ is never cleared, so only the first call with a host probes.
    if (host.empty() || state_) return;
    auto state = std::make_shared<State>();
    state_ = state;
    std::string name = host;
    std::string port = "80";
    // Only a single colon separates a port: "example.org:8080" is split, while "::1" stays whole
    // with port 80.
    if (const auto colon = host.rfind(':'); colon != std::string::npos && host.find(':') == colon) {
        name = host.substr(0, colon);
        port = host.substr(colon + 1);
    }
    // Everything is captured by value and not through this, as the worker may still run after the
    // DialupApi is gone.
    std::thread([state, phonebook = phonebook_, name, port, limit = limit_] {
        std::string broughtUp;
        net::TcpClient probe;
        probe.SetTimeout(limit);
        if (!probe.Connect(name, port) && phonebook) {
            const auto entries = phonebook->Entries();
            // Any other dial result leaves broughtUp empty, so AutodialHangup will not take that
            // entry down.
            if (entries && !entries->empty() &&
                phonebook->Dial(entries->front()) == sys::Phonebook::DialResult::BroughtUp)
                broughtUp = entries->front();
        }
        std::lock_guard lock(state->mutex);
        state->done = true;
        state->broughtUp = std::move(broughtUp);
        state->finished.notify_all();
    }).detach();
    std::unique_lock lock(state->mutex);
    state->finished.wait_for(lock, limit_, [&] { return state->done; });
}

void DialupApi::AutodialHangup() {
    if (!state_ || !phonebook_) return;
    std::string entry;
    {
        std::lock_guard lock(state_->mutex);
        // Taking the name out makes a second call do nothing.
        entry = std::exchange(state_->broughtUp, {});
    }
    if (!entry.empty()) phonebook_->HangUp(entry);
}

} // namespace ntg::edition11
