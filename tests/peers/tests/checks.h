// Small tools the harness's own tests use to talk to the peers and to see that they are gone.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace peers::checks {

// Runs `command` with /bin/sh; returns its standard output and sets `status` to its exit status.
std::string Run(const std::string& command, int& status);

// True when nothing listens on address:port (TCP) or is bound to it (UDP).
bool TcpPortFree(const std::string& address, int port);
bool UdpPortFree(const std::string& address, int port);

// True when the process no longer runs (gone, or a zombie waiting for its parent).
bool ProcessGone(pid_t pid);

// A blocking line-by-line TCP session with a 10 s time-out on every read.
class LineSession {
public:
    LineSession(const std::string& address, int port);
    ~LineSession();
    LineSession(const LineSession&) = delete;
    LineSession& operator=(const LineSession&) = delete;

    // The next line without its CR LF; throws on time-out or end of stream.
    std::string ReadLine();
    // Sends `line` and CR LF.
    void SendLine(std::string_view line);
    // SendLine, then ReadLine.
    std::string Ask(std::string_view line);

private:
    int fd_ = -1;
    std::string buffer_;
};

}  // namespace peers::checks
