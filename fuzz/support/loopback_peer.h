// The server side of the protocol fuzz targets: a listener on 127.0.0.1 that answers each
// connection a client opens with the next of a list of replies, sent at once and followed by the
// end of the stream, and drops whatever the client sends. Sending everything at once suits clients
// that read one answer at a time and lets the fuzzer shape every byte the client reads.
//
// The replies come from the fuzzer's input, cut at kNextConnection: "A<marker>B" answers the first
// connection with A and every further one with B.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fuzz {

class LoopbackPeer {
public:
    static constexpr std::string_view kNextConnection = "--next connection--\r\n";

    LoopbackPeer();
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    const std::string& Port() const { return port_; }

    // Serves the replies cut from `input` to the connections that follow.
    void Begin(std::string_view input);
    // Waits until every connection made since Begin is closed by the client and served, so that
    // no byte of this run reaches the next one. The client must have closed all of them; one left
    // open for seconds is a leaked connection and aborts.
    void Finish();
    // The number of connections made since Begin (after Finish).
    std::size_t Connections() const { return accepted_; }

private:
    struct Connection {
        int fd;
        std::string_view pending;  // not yet sent
    };
    void Serve();
    void Accept();

    int listener_ = -1;
    int wake_[2] = {-1, -1};  // a pipe that interrupts the serving thread's poll
    std::string port_;
    std::vector<std::string> replies_;
    std::vector<Connection> open_;
    std::size_t accepted_ = 0;
    std::mutex mutex_;
    std::condition_variable settled_;
    bool finishing_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace fuzz
