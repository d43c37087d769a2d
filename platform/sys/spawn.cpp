#include "platform/sys/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wordexp.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace sys {

namespace {

constexpr std::size_t kMaxErrorText = 64 * 1024;

void SetError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

// The spawn attributes every child gets: no blocked signals and the usual
// dispositions, whatever this process has set up for itself.
class SpawnAttributes {
public:
    explicit SpawnAttributes(bool ownSession)
    {
        ::posix_spawnattr_init(&attr_);
        sigset_t none;
        sigemptyset(&none);
        ::posix_spawnattr_setsigmask(&attr_, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int sig : {SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2})
            sigaddset(&defaults, sig);
        ::posix_spawnattr_setsigdefault(&attr_, &defaults);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (ownSession)
            flags |= POSIX_SPAWN_SETSID;
        ::posix_spawnattr_setflags(&attr_, flags);
    }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attr_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* get() const { return &attr_; }

private:
    posix_spawnattr_t attr_;
};

std::vector<char*> ArgumentVector(const std::vector<std::string>& argv)
{
    std::vector<char*> out;
    out.reserve(argv.size() + 1);
    for (const auto& arg : argv)
        out.push_back(const_cast<char*>(arg.c_str()));
    out.push_back(nullptr);
    return out;
}

bool CheckArguments(const std::vector<std::string>& argv, std::string* error)
{
    if (argv.empty() || argv.front().empty()) {
        SetError(error, "no program given");
        return false;
    }
    for (const auto& arg : argv) {
        if (arg.find('\0') != std::string::npos) {
            SetError(error, "an argument holds a NUL character");
            return false;
        }
    }
    return true;
}

std::optional<pid_t> Spawn(const std::vector<std::string>& argv, const posix_spawn_file_actions_t* actions,
                           bool ownSession, std::string* error)
{
    if (!CheckArguments(argv, error))
        return std::nullopt;
    const SpawnAttributes attributes(ownSession);
    std::vector<char*> args = ArgumentVector(argv);
    pid_t pid = 0;
    if (const int rc = ::posix_spawnp(&pid, args[0], actions, attributes.get(), args.data(), environ); rc != 0) {
        SetError(error, "cannot start " + argv.front() + ": " + std::strerror(rc));
        return std::nullopt;
    }
    return pid;
}

pid_t WaitFor(pid_t pid, int* status)
{
    pid_t rc;
    do
        rc = ::waitpid(pid, status, 0);
    while (rc < 0 && errno == EINTR);
    return rc;
}

} // namespace

std::optional<std::filesystem::path> FindProgram(std::string_view program)
{
    if (program.empty())
        return std::nullopt;
    if (program.find('/') != std::string_view::npos) {
        const std::filesystem::path path(program);
        return ::access(path.c_str(), X_OK) == 0 ? std::optional(path) : std::nullopt;
    }
    const char* variable = std::getenv("PATH");
    std::string_view dirs = variable ? variable : "/usr/local/bin:/usr/bin:/bin";
    while (!dirs.empty()) {
        const auto cut = dirs.find(':');
        const std::string_view dir = dirs.substr(0, cut);
        dirs = cut == std::string_view::npos ? std::string_view() : dirs.substr(cut + 1);
        if (dir.empty())
            continue;
        const auto path = std::filesystem::path(dir) / program;
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> SplitCommandLine(std::string_view commandLine, std::string* error)
{
    const std::string line(commandLine);
    if (line.find('\0') != std::string::npos) {
        SetError(error, "the command line holds a NUL character");
        return std::nullopt;
    }
    wordexp_t words{};
    const int rc = ::wordexp(line.c_str(), &words, WRDE_NOCMD);
    if (rc != 0) {
        if (rc == WRDE_NOSPACE)
            ::wordfree(&words);
        switch (rc) {
        case WRDE_CMDSUB:
            SetError(error, "command substitution is not allowed in a command line");
            break;
        case WRDE_BADCHAR:
            SetError(error, "shell operators (| & ; < > ( ) { } or a line break) are not allowed in a command line");
            break;
        case WRDE_SYNTAX:
            SetError(error, "the command line has unbalanced quotes");
            break;
        default:
            SetError(error, "the command line cannot be expanded");
            break;
        }
        return std::nullopt;
    }
    std::vector<std::string> out(words.we_wordv, words.we_wordv + words.we_wordc);
    ::wordfree(&words);
    if (out.empty() || out.front().empty()) {
        SetError(error, "the command line names no program");
        return std::nullopt;
    }
    return out;
}

std::optional<pid_t> StartProgram(const std::vector<std::string>& argv, std::string* error)
{
    const auto pid = Spawn(argv, nullptr, true, error);
    if (pid) {
        // Nobody waits for a started program; this keeps it from lingering as a zombie.
        std::thread([child = *pid] { WaitFor(child, nullptr); }).detach();
    }
    return pid;
}

std::optional<pid_t> StartCommandLine(std::string_view commandLine, std::string* error)
{
    const auto argv = SplitCommandLine(commandLine, error);
    if (!argv)
        return std::nullopt;
    return StartProgram(*argv, error);
}

std::optional<ProgramResult> RunProgram(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                                        std::string* error)
{
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        SetError(error, std::string("cannot make a pipe: ") + std::strerror(errno));
        return std::nullopt;
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        SetError(error, std::string("cannot make a pipe: ") + std::strerror(errno));
        ::close(out[0]);
        ::close(out[1]);
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    ::posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    const auto pid = Spawn(argv, &actions, false, error);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (!pid) {
        ::close(out[0]);
        ::close(err[0]);
        return std::nullopt;
    }

    ProgramResult result;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.output, &result.errors};
    int open = 2;
    bool timedOut = false;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        for (auto& fd : fds)
            fd.revents = 0;
        const int n = ::poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (n < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                if (i == 0 || sinks[i]->size() < kMaxErrorText)
                    sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (const auto& fd : fds)
        if (fd.fd >= 0)
            ::close(fd.fd);
    // A program may close its output and still run; it gets the rest of the time.
    int status = 0;
    for (;;) {
        const pid_t rc = ::waitpid(*pid, &status, WNOHANG);
        if (rc == *pid)
            break;
        if (rc < 0 && errno != EINTR) {
            SetError(error, std::string("cannot wait for ") + argv.front() + ": " + std::strerror(errno));
            return std::nullopt;
        }
        if (timedOut || std::chrono::steady_clock::now() >= deadline) {
            timedOut = true;
            ::kill(*pid, SIGKILL);
            WaitFor(*pid, &status);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (timedOut) {
        SetError(error, argv.front() + " did not finish in time");
        return std::nullopt;
    }
    if (!WIFEXITED(status)) {
        SetError(error, argv.front() + " was ended by a signal");
        return std::nullopt;
    }
    result.exitCode = WEXITSTATUS(status);
    return result;
}

std::optional<int> RunProgramToEnd(const std::vector<std::string>& argv, std::string* error)
{
    const auto pid = Spawn(argv, nullptr, false, error);
    if (!pid)
        return std::nullopt;
    int status = 0;
    if (WaitFor(*pid, &status) != *pid) {
        SetError(error, std::string("cannot wait for ") + argv.front() + ": " + std::strerror(errno));
        return std::nullopt;
    }
    if (!WIFEXITED(status)) {
        SetError(error, argv.front() + " was ended by a signal");
        return std::nullopt;
    }
    return WEXITSTATUS(status);
}

} // namespace sys
