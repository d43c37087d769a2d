/*
 * Replaces, sets aside, looks up, stamps and reads files through POSIX calls and std::filesystem,
 * keeping no state between calls. Failure comes back in the return value, and the error and
 * problem strings may be null. A write builds a complete temporary file first and only then
 * renames it into place. The failure text is made from errno, so errno has to survive the cleanup
 * that runs before the text is built.
 */
#include "platform/sys/files.h"

#include "platform/text/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace sys {

namespace fs = std::filesystem;

namespace {

bool Fail(std::string* error, const std::string& what)
{
    if (error)
        *error = what + ": " + std::strerror(errno);
    return false;
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        // May take fewer bytes than offered: with 10 left and n = 4, the loop goes round again for
        // the remaining 6.
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

bool AtomicWriteFile(const fs::path& path, std::string_view bytes, std::optional<mode_t> mode, std::string* error)
{
    // A bare name such as "a.txt" has no parent, so "." stands in. The temporary file must share
    // the target's folder because rename cannot cross file systems.
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::string temp = (dir / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
    // Fills in the X's inside temp itself, so from here on temp holds the real name that unlink
    // and rename need.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return Fail(error, "cannot create a temporary file beside " + path.string());

    mode_t wanted = 0;
    if (mode) {
        wanted = *mode;
    } else if (struct stat st{}; ::stat(path.c_str(), &st) == 0) {
        // Keeps the permission, setuid, setgid and sticky bits and drops the file type.
        wanted = st.st_mode & 07777;
    } else {
        // The umask can only be read by setting it, so it is put back at once. A mask of 022 gives
        // 0666 & ~022 = 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        wanted = 0666 & ~mask;
    }

    // mkstemp creates the file as 0600, hence the explicit fchmod. The fsync comes before the
    // rename so that the new name does not refer to data still unwritten.
    const bool written = ::fchmod(fd, wanted) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    const int saved = errno;
    // close stands first in the condition so that the descriptor is released even after a failed
    // write; it may change errno, which is why the earlier value was saved.
    if (::close(fd) != 0 || !written) {
        errno = written ? errno : saved;
        ::unlink(temp.c_str());
        return Fail(error, "cannot write " + path.string());
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(temp.c_str());
        errno = renameError;
        return Fail(error, "cannot replace " + path.string());
    }
    // Make the rename itself durable.
    if (const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

std::optional<fs::path> MoveAside(const fs::path& path, std::string_view tag)
{
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link still counts as something to move.
    if (!fs::exists(fs::symlink_status(path, ec)))
        return std::nullopt;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = path.string() + "." + std::string(tag) + "-" + stamp;
    for (int n = 0; n < 1000; ++n) {
        const fs::path candidate = n == 0 ? fs::path(base) : fs::path(base + "-" + std::to_string(n));
        // link + unlink never overwrites an existing backup, unlike rename.
        if (::link(path.c_str(), candidate.c_str()) == 0) {
            ::unlink(path.c_str());
            return candidate;
        }
        // EEXIST moves on to the next suffix, up to "-999". Any other error, such as a file system
        // without hard links, falls back to rename once the name is seen to be free.
        if (errno != EEXIST) {
            if (!fs::exists(candidate, ec) && ::rename(path.c_str(), candidate.c_str()) == 0)
                return candidate;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

fs::path FindFileNoCase(const fs::path& dir, std::string_view name)
{
    const fs::path exact = dir / fs::path(std::string(name));
    std::error_code ec;
    if (fs::exists(exact, ec))
        return exact;
    // An empty dir is scanned as ".", but results are still built from dir and so stay bare names.
    // An iteration error ends the scan instead of throwing.
    for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (text::SameText(it->path().filename().string(), name))
            return dir / it->path().filename();
    }
    return exact;
}

FileStamp StampOf(const fs::path& path, std::string* problem)
{
    if (problem)
        problem->clear();
    auto nanoseconds = [](const timespec& t) { return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) {
        // A missing file or a non-folder in the middle of the path is plain absence, not a problem
        // to report.
        if (problem && errno != ENOENT && errno != ENOTDIR)
            *problem = "cannot read " + path.string() + ": " + std::strerror(errno);
        return FileStamp{};
    }
    if (problem && !S_ISREG(st.st_mode))
        *problem = "cannot read " + path.string() + ": not a regular file";
    return FileStamp{true, st.st_dev, st.st_ino, st.st_size, nanoseconds(st.st_mtim), nanoseconds(st.st_ctim),
                     st.st_mode & 07777};
}

std::optional<std::string> ReadFileBytes(const fs::path& path)
{
    // Plain read(2): a file that vanishes or fails mid-read (a /proc entry, a pulled disk) is
    // reported as unreadable rather than through a stream exception.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // End of file. The size is not asked for beforehand, and an empty file yields an empty
        // string rather than nullopt.
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

} // namespace sys
