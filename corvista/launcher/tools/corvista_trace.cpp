// corvista-trace: shows the trace lines of a running Corvista. Corvista looks
// for this listener once when it starts, so start this first.
//
//   corvista-trace [--raw] [--count N] [--timeout SECONDS]
//
// Each line is printed as it arrives. --raw writes every message's bytes exactly
// as received, terminator included; --count ends after N lines; --timeout ends
// after that many seconds.
#include "corvista/launcher/frame.h"
#include "platform/sys/endpoint.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int)
{
    stopRequested = 1;
}

int Usage()
{
    std::fprintf(stderr, "usage: corvista-trace [--raw] [--count N] [--timeout SECONDS]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    bool raw = false;
    long count = -1;
    long timeoutSeconds = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--raw") {
            raw = true;
        } else if ((option == "--count" || option == "--timeout") && i + 1 < argc) {
            char* end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            if (*end || value < 0)
                return Usage();
            (option == "--count" ? count : timeoutSeconds) = value;
        } else {
            return Usage();
        }
    }

    std::string error;
    const auto server = sys::EndpointServer::Open(vq::kTraceEndpoint, &error);
    if (!server) {
        std::fprintf(stderr, "corvista-trace: %s\n", error.c_str());
        return 1;
    }
    std::signal(SIGINT, &RequestStop);
    std::signal(SIGTERM, &RequestStop);

    using Clock = std::chrono::steady_clock;
    const auto end = timeoutSeconds < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::seconds(timeoutSeconds);
    long received = 0;
    const auto show = [&](const sys::EndpointMessage& message) -> std::int64_t {
        if (message.message != VQ_WM_COPYDATA)
            return 0;
        if (raw) {
            std::fwrite(message.data.data(), 1, message.data.size(), stdout);
        } else {
            const std::string text(message.data.c_str()); // up to the terminator
            std::fputs(text.c_str(), stdout);
            if (text.empty() || text.back() != '\n')
                std::fputc('\n', stdout);
        }
        std::fflush(stdout);
        ++received;
        return 1;
    };
    while (!stopRequested && (count < 0 || received < count) && Clock::now() < end)
        server->Wait(std::chrono::milliseconds(100), show);
    return 0;
}
