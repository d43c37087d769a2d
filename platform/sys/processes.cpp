#include "platform/sys/processes.h"

#include "platform/text/text.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>

namespace sys {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCommandNameLimit = 15;

// Windows paths (a program under Wine) are separated by backslashes.
std::string LastPathPart(std::string_view path)
{
    const auto cut = path.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string ExeName(const fs::path& processDir)
{
    std::error_code ec;
    std::string target = fs::read_symlink(processDir / "exe", ec).string();
    if (ec)
        return {};
    // A replaced or removed executable still names its process.
    constexpr std::string_view deleted = " (deleted)";
    if (target.ends_with(deleted))
        target.resize(target.size() - deleted.size());
    return LastPathPart(target);
}

// A small file of /proc. Its process may end while it is read; that reads as nothing.
std::string ReadProcFile(const fs::path& path)
{
    std::string content;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return content;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            content.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            if (n < 0)
                content.clear();
            break;
        }
    }
    ::close(fd);
    return content;
}

} // namespace

std::vector<ProcessInfo> ListProcesses()
{
    std::vector<ProcessInfo> processes;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        pid_t pid = 0;
        const auto [rest, parsed] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (parsed != std::errc() || rest != name.data() + name.size() || pid <= 0)
            continue;
        ProcessInfo info;
        info.pid = pid;
        info.exeName = ExeName(it->path());
        info.argv0 = ReadProcFile(it->path() / "cmdline").c_str();
        info.commandName = ReadProcFile(it->path() / "comm");
        if (!info.commandName.empty() && info.commandName.back() == '\n')
            info.commandName.pop_back();
        // A process that ended while it was read is left out.
        if (info.exeName.empty() && info.argv0.empty() && info.commandName.empty())
            continue;
        processes.push_back(std::move(info));
    }
    std::sort(processes.begin(), processes.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
    return processes;
}

bool ProcessHasName(const ProcessInfo& process, std::string_view exeName)
{
    if (exeName.empty())
        return false;
    return text::SameText(process.exeName, exeName) || text::SameText(LastPathPart(process.argv0), exeName) ||
           (exeName.size() <= kCommandNameLimit && text::SameText(process.commandName, exeName));
}

pid_t FindProcess(std::string_view exeName)
{
    pid_t found = 0;
    for (const auto& process : ListProcesses())
        if (ProcessHasName(process, exeName))
            found = process.pid;
    return found;
}

} // namespace sys
