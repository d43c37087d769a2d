// Whether the computer is online, judged by its own network address, and the
// watcher that keeps that judgement current on a thread of its own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace sys {

// The address the computer uses as its own: the first IPv4 address of an
// interface that is up and not loopback, else its first global IPv6 address;
// empty when there is none.
std::string CurrentLocalAddress();

// The IPv4 addresses of every interface that is up, loopback included, dotted, in the kernel's
// order (interfaces by index, each one's addresses as they were added).
std::vector<std::string> LocalIPv4Addresses();

// Online means an address that is neither empty nor loopback (127.0.0.0/8, ::1).
bool IsOnlineAddress(std::string_view address);

// The addresses seen most recently, oldest first, at most kMaxEntries. Stored
// as a text file with one address per line.
class AddressHistory {
public:
    static constexpr std::size_t kMaxEntries = 25;

    // Appends an online address unless it is the newest entry already; the
    // oldest entries give way.
    void Add(std::string_view address);
    const std::vector<std::string>& Entries() const { return entries_; }

    // A missing file gives an empty history.
    void Load(const std::filesystem::path& file);
    bool Save(const std::filesystem::path& file, std::string* error = nullptr) const;

private:
    std::vector<std::string> entries_;
};

// Polls the local address every `interval` on its own thread. The history is
// read from `historyFile` at construction and written back at destruction.
// The first poll happens in the constructor, so the state is known at once.
class OnlineWatcher {
public:
    using AddressSource = std::function<std::string()>;

    explicit OnlineWatcher(std::filesystem::path historyFile, AddressSource source = CurrentLocalAddress,
                           std::chrono::milliseconds interval = std::chrono::milliseconds(1000));
    ~OnlineWatcher();
    OnlineWatcher(const OnlineWatcher&) = delete;
    OnlineWatcher& operator=(const OnlineWatcher&) = delete;

    bool IsOnline() const;
    std::string CurrentAddress() const;
    std::vector<std::string> History() const;

    // Polls at once (the thread keeps its own rhythm).
    void Poll();

private:
    void Run();

    const std::filesystem::path historyFile_;
    const AddressSource source_;
    const std::chrono::milliseconds interval_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::string address_;
    AddressHistory history_;
    std::thread thread_;
};

} // namespace sys
