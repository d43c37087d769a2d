// A fake TCP server on 127.0.0.1 for protocol tests: it plays one script per accepted connection
// (send these bytes, wait for a client line, pause without reading, hang up) and records every byte each client sent,
// so a test can compare the client's exact output and inject any reply, hostile ones included.
//
// After its script a connection stays open and keeps recording until the client closes it or the
// server is stopped, which is how a stalled server is played.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace net::testing {

struct Step {
    enum class Kind { Send, ReadLine, Pause, HangUp };
    Kind kind;
    std::string bytes;
    std::chrono::milliseconds pause{0};
};

inline Step Send(std::string bytes) { return {Step::Kind::Send, std::move(bytes)}; }
inline Step Reply(std::string_view line) { return Send(std::string(line) + "\r\n"); }
inline Step ReadLine() { return {Step::Kind::ReadLine, {}}; }
inline Step Pause(std::chrono::milliseconds pause) { return {Step::Kind::Pause, {}, pause}; }
inline Step HangUp() { return {Step::Kind::HangUp, {}}; }

using Script = std::vector<Step>;

class ScriptedServer {
public:
    explicit ScriptedServer(std::vector<Script> connections);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    std::string Port() const { return std::to_string(port_); }

    // Stops the server (after draining what clients already sent) and returns the bytes received on
    // each accepted connection, in order.
    std::vector<std::string> Received();
    // The same, all connections joined.
    std::string AllReceived();

private:
    void Run(std::vector<Script> connections);
    void Play(int fd, const Script& script, std::string& received);
    bool ReadSome(int fd, std::string& received, bool wait);
    // Takes what the client already sent without waiting for more.
    void Drain(int fd, std::string& received, bool open);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> received_;
    std::thread thread_;
};

}  // namespace net::testing
