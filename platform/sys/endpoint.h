// Message endpoints: a named place in the user's runtime folder where one
// process receives messages that others of the same user send it, each answered
// with a result, as a window receives sent messages. Over Unix-domain sockets.
//
// A server is found by its name alone; holding the name also tells a process
// whether it is the first of its kind (single instance). A sender never waits
// longer than its time-out for a server that does not answer.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sys {

// The folder of the endpoints: $XDG_RUNTIME_DIR, else /tmp/runtime-<uid>
// (created with mode 0700). It must be a folder (not a link) of the current user
// that no one else may enter. nullopt (with `error` set) when it is not.
std::optional<std::filesystem::path> RuntimeFolder(std::string* error = nullptr);

// One message. A message carrying a block of bytes (a copy-data message) has them
// in `data`.
struct EndpointMessage {
    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
    std::string data;
};

// A block larger than this ends the connection that sent it.
inline constexpr std::size_t kMaxEndpointData = 16 * 1024 * 1024;

// The wire form of one message: a 32-byte header (a magic number, the message,
// wParam, lParam, the data's length, in this machine's byte order) and the data.
std::string EncodeEndpointFrame(const EndpointMessage& message);

enum class FrameRead { Complete, Incomplete, Bad };

// Reads the frame at the start of `bytes`. Complete: `message` is set and `used`
// is the frame's length. Incomplete: more bytes are needed. Bad: the bytes are no
// frame (wrong magic number, or data longer than kMaxEndpointData).
FrameRead DecodeEndpointFrame(std::string_view bytes, EndpointMessage& message, std::size_t& used);

// Answers one message; its result goes back to the sender.
using EndpointHandler = std::function<std::int64_t(const EndpointMessage&)>;

class EndpointServer {
public:
    // Takes the name (a lock beside the socket, held while the server lives) and
    // listens. nullptr, with `error` set, when another process holds the name
    // (`inUse` then true) or the socket cannot be made. Names are one path
    // element ("corvista-instance").
    static std::unique_ptr<EndpointServer> Open(std::string_view name, std::string* error = nullptr,
                                                bool* inUse = nullptr);

    ~EndpointServer();
    EndpointServer(const EndpointServer&) = delete;
    EndpointServer& operator=(const EndpointServer&) = delete;

    const std::filesystem::path& Path() const { return path_; }

    // Readable whenever a connection or a message waits (for a poll loop or a
    // window layer's socket notifier).
    int Descriptor() const;

    // Without blocking: accepts waiting connections (only from the same user),
    // reads what has arrived and calls `handler` for each complete message,
    // answering it with the handler's result. A call from inside `handler` does
    // nothing. Returns how many messages were handled.
    int Dispatch(const EndpointHandler& handler);

    // Waits at most `timeout` for something to arrive, then dispatches it.
    int Wait(std::chrono::milliseconds timeout, const EndpointHandler& handler);

private:
    struct State;
    explicit EndpointServer(std::unique_ptr<State> state, std::filesystem::path path);

    std::unique_ptr<State> state_;
    std::filesystem::path path_;
};

class EndpointClient {
public:
    // Connects to the server of `name`. nullptr (with `error` set) when there is
    // none, it is busy, or it runs under another user.
    static std::unique_ptr<EndpointClient> Connect(std::string_view name, std::string* error = nullptr);

    ~EndpointClient();
    EndpointClient(const EndpointClient&) = delete;
    EndpointClient& operator=(const EndpointClient&) = delete;

    // Sends `message` and waits at most `timeout` for its answer. nullopt when
    // the server is gone or did not answer in time; the connection is then
    // closed, and later sends answer nullopt at once.
    std::optional<std::int64_t> Send(const EndpointMessage& message, std::chrono::milliseconds timeout);

    bool Connected() const { return fd_ >= 0; }

private:
    explicit EndpointClient(int fd) : fd_(fd) {}
    void Close();

    int fd_ = -1;
};

// Whether a server of `name` exists (its socket is in the runtime folder).
bool EndpointExists(std::string_view name);

// Connects to `name` and sends one message, all within `timeout`.
std::optional<std::int64_t> SendEndpointMessage(std::string_view name, const EndpointMessage& message,
                                                std::chrono::milliseconds timeout, std::string* error = nullptr);

} // namespace sys
