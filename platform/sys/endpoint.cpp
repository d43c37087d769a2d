#include "platform/sys/endpoint.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace fs = std::filesystem;

namespace sys {

namespace {

using Clock = std::chrono::steady_clock;

// Every message travels as this header and `length` bytes of data; the answer
// is one int64_t.
struct FrameHeader {
    std::uint32_t magic;
    std::uint32_t message;
    std::uint64_t wParam;
    std::int64_t lParam;
    std::uint64_t length;
};
static_assert(sizeof(FrameHeader) == 32);
constexpr std::uint32_t kFrameMagic = 0x50455156; // "VQEP"

void SetError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

std::string Errno(std::string_view what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

bool ValidName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// The socket path of `name`, checked to fit a socket address.
std::optional<fs::path> SocketPath(std::string_view name, std::string* error)
{
    if (!ValidName(name)) {
        SetError(error, "not an endpoint name: " + std::string(name));
        return std::nullopt;
    }
    const auto folder = RuntimeFolder(error);
    if (!folder)
        return std::nullopt;
    fs::path path = *folder / std::string(name);
    if (path.native().size() >= sizeof(sockaddr_un::sun_path)) {
        SetError(error, "the endpoint path is too long: " + path.string());
        return std::nullopt;
    }
    return path;
}

sockaddr_un Address(const fs::path& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
    return address;
}

// Only processes of our own user may talk to us, and we only to them.
bool PeerIsUs(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// Waits for `events` on `fd` until `deadline`; false on time-out or error.
bool WaitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, RemainingMs(deadline));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

} // namespace

std::string EncodeEndpointFrame(const EndpointMessage& message)
{
    const FrameHeader header{kFrameMagic, message.message, message.wParam, message.lParam, message.data.size()};
    std::string frame(reinterpret_cast<const char*>(&header), sizeof header);
    return frame += message.data;
}

FrameRead DecodeEndpointFrame(std::string_view bytes, EndpointMessage& message, std::size_t& used)
{
    if (bytes.size() < sizeof(FrameHeader))
        return FrameRead::Incomplete;
    FrameHeader header;
    std::memcpy(&header, bytes.data(), sizeof header);
    if (header.magic != kFrameMagic || header.length > kMaxEndpointData)
        return FrameRead::Bad;
    if (bytes.size() - sizeof header < header.length)
        return FrameRead::Incomplete;
    message.message = header.message;
    message.wParam = header.wParam;
    message.lParam = header.lParam;
    message.data.assign(bytes.substr(sizeof header, header.length));
    used = sizeof header + header.length;
    return FrameRead::Complete;
}

std::optional<fs::path> RuntimeFolder(std::string* error)
{
    fs::path folder;
    const char* configured = std::getenv("XDG_RUNTIME_DIR");
    if (configured && *configured) {
        folder = configured;
        if (!folder.is_absolute()) {
            SetError(error, "XDG_RUNTIME_DIR is not an absolute path");
            return std::nullopt;
        }
    } else {
        folder = "/tmp/runtime-" + std::to_string(::geteuid());
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            SetError(error, Errno("cannot create " + folder.string()));
            return std::nullopt;
        }
    }
    struct stat info{};
    if (::lstat(folder.c_str(), &info) != 0) {
        SetError(error, Errno("cannot use the runtime folder " + folder.string()));
        return std::nullopt;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        SetError(error, "the runtime folder " + folder.string() +
                            " must be a folder of this user that no one else may enter");
        return std::nullopt;
    }
    return folder;
}

bool EndpointExists(std::string_view name)
{
    const auto path = SocketPath(name, nullptr);
    struct stat info{};
    return path && ::lstat(path->c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// ---- Server -----------------------------------------------------------------

struct EndpointServer::State {
    int lockFd = -1;
    int listenFd = -1;
    int epollFd = -1;
    std::unordered_map<int, std::string> pending; // connection -> bytes not yet handled
    bool dispatching = false;

    ~State()
    {
        for (const auto& [fd, bytes] : pending)
            ::close(fd);
        for (const int fd : {epollFd, listenFd, lockFd})
            if (fd >= 0)
                ::close(fd);
    }

    void Drop(int fd)
    {
        ::epoll_ctl(epollFd, EPOLL_CTL_DEL, fd, nullptr);
        ::close(fd);
        pending.erase(fd);
    }

    void AcceptAll()
    {
        for (;;) {
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return;
            }
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.fd = fd;
            if (!PeerIsUs(fd) || ::epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &event) != 0) {
                ::close(fd);
                continue;
            }
            pending[fd];
        }
    }

    // Reads what `fd` has and answers each complete message.
    int Serve(int fd, const EndpointHandler& handler)
    {
        std::string& bytes = pending[fd];
        bool closed = false;
        char chunk[65536];
        for (;;) {
            const ssize_t got = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (got > 0) {
                bytes.append(chunk, static_cast<std::size_t>(got));
                if (bytes.size() > sizeof(FrameHeader) + kMaxEndpointData)
                    break; // a whole frame is here: handle it before reading more
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            closed = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            break;
        }
        int handled = 0;
        std::size_t used = 0;
        for (;;) {
            EndpointMessage message;
            std::size_t length = 0;
            const FrameRead read = DecodeEndpointFrame(std::string_view(bytes).substr(used), message, length);
            if (read == FrameRead::Bad) {
                Drop(fd);
                return handled;
            }
            if (read == FrameRead::Incomplete)
                break;
            used += length;
            const std::int64_t result = handler(message);
            ++handled;
            // A sender that gave up no longer reads: its answer is dropped.
            if (::send(fd, &result, sizeof result, MSG_NOSIGNAL | MSG_DONTWAIT) != sizeof result)
                closed = true;
        }
        if (closed) {
            Drop(fd);
            return handled;
        }
        bytes.erase(0, used);
        return handled;
    }
};

EndpointServer::EndpointServer(std::unique_ptr<State> state, fs::path path)
    : state_(std::move(state)), path_(std::move(path))
{
}

EndpointServer::~EndpointServer()
{
    // Still holding the name's lock, so the socket is ours to remove.
    ::unlink(path_.c_str());
}

std::unique_ptr<EndpointServer> EndpointServer::Open(std::string_view name, std::string* error, bool* inUse)
{
    if (inUse)
        *inUse = false;
    const auto path = SocketPath(name, error);
    if (!path)
        return nullptr;
    auto state = std::make_unique<State>();
    const fs::path lockPath = path->string() + ".lock";
    state->lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (state->lockFd < 0) {
        SetError(error, Errno("cannot open " + lockPath.string()));
        return nullptr;
    }
    if (::flock(state->lockFd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK && inUse)
            *inUse = true;
        SetError(error, errno == EWOULDBLOCK ? "another process serves " + std::string(name)
                                             : Errno("cannot lock " + lockPath.string()));
        return nullptr;
    }
    // A socket left by a process that ended without removing it.
    ::unlink(path->c_str());
    state->listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const sockaddr_un address = Address(*path);
    if (state->listenFd < 0 ||
        ::bind(state->listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(state->listenFd, SOMAXCONN) != 0) {
        SetError(error, Errno("cannot listen on " + path->string()));
        return nullptr;
    }
    state->epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = state->listenFd;
    if (state->epollFd < 0 || ::epoll_ctl(state->epollFd, EPOLL_CTL_ADD, state->listenFd, &event) != 0) {
        SetError(error, Errno("cannot watch " + path->string()));
        ::unlink(path->c_str());
        return nullptr;
    }
    return std::unique_ptr<EndpointServer>(new EndpointServer(std::move(state), *path));
}

int EndpointServer::Descriptor() const
{
    return state_->epollFd;
}

int EndpointServer::Dispatch(const EndpointHandler& handler)
{
    State& state = *state_;
    if (state.dispatching)
        return 0;
    state.dispatching = true;
    int handled = 0;
    for (;;) {
        epoll_event events[16];
        const int ready = ::epoll_wait(state.epollFd, events, 16, 0);
        if (ready <= 0)
            break;
        for (int i = 0; i < ready; ++i) {
            const int fd = events[i].data.fd;
            if (fd == state.listenFd)
                state.AcceptAll();
            else if (state.pending.count(fd))
                handled += state.Serve(fd, handler);
        }
    }
    state.dispatching = false;
    return handled;
}

int EndpointServer::Wait(std::chrono::milliseconds timeout, const EndpointHandler& handler)
{
    if (!WaitFor(state_->epollFd, POLLIN, Clock::now() + timeout))
        return 0;
    return Dispatch(handler);
}

// ---- Client -----------------------------------------------------------------

std::unique_ptr<EndpointClient> EndpointClient::Connect(std::string_view name, std::string* error)
{
    const auto path = SocketPath(name, error);
    if (!path)
        return nullptr;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SetError(error, Errno("socket"));
        return nullptr;
    }
    const sockaddr_un address = Address(*path);
    int result;
    do
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        // EAGAIN: the server's queue is full, as good as not answering.
        SetError(error, Errno("cannot reach " + path->string()));
        ::close(fd);
        return nullptr;
    }
    if (!PeerIsUs(fd)) {
        SetError(error, path->string() + " is served by another user");
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<EndpointClient>(new EndpointClient(fd));
}

EndpointClient::~EndpointClient()
{
    Close();
}

void EndpointClient::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

std::optional<std::int64_t> EndpointClient::Send(const EndpointMessage& message, std::chrono::milliseconds timeout)
{
    if (fd_ < 0 || message.data.size() > kMaxEndpointData)
        return std::nullopt;
    const auto deadline = Clock::now() + timeout;
    const std::string frame = EncodeEndpointFrame(message);

    std::size_t sent = 0;
    while (sent < frame.size()) {
        const ssize_t n = ::send(fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd_, POLLOUT, deadline)) {
            continue;
        } else {
            Close();
            return std::nullopt;
        }
    }

    std::int64_t answer = 0;
    std::size_t got = 0;
    while (got < sizeof answer) {
        const ssize_t n = ::recv(fd_, reinterpret_cast<char*>(&answer) + got, sizeof answer - got, MSG_DONTWAIT);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd_, POLLIN, deadline)) {
            continue;
        } else {
            Close();
            return std::nullopt;
        }
    }
    return answer;
}

std::optional<std::int64_t> SendEndpointMessage(std::string_view name, const EndpointMessage& message,
                                                std::chrono::milliseconds timeout, std::string* error)
{
    const auto client = EndpointClient::Connect(name, error);
    if (!client)
        return std::nullopt;
    const auto answer = client->Send(message, timeout);
    if (!answer)
        SetError(error, "no answer from " + std::string(name));
    return answer;
}

} // namespace sys
