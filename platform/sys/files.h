// platform/sys: files, data folders, processes, online state, phonebook, spawning, mail clients.
// Uses POSIX and platform/text.
//
// File helpers used by every writer: atomic replacement, moving a rejected file
// aside, finding a file by a name given in another case, and telling whether a
// file changed on disk since it was read.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sys {

// Replaces `path` with `bytes` so that readers see either the old or the new
// file, never a half one: writes a temporary file in the same folder, fsyncs it,
// renames it over `path` and fsyncs the folder. `mode` sets the permissions of
// the new file (e.g. 0600 for files holding passwords); without it an existing
// file's mode is kept and a new file gets 0644 (less the umask).
bool AtomicWriteFile(const std::filesystem::path& path, std::string_view bytes,
                     std::optional<mode_t> mode = std::nullopt, std::string* error = nullptr);

// Renames `path` to "<path>.<tag>-YYYYMMDD-HHMMSS" (with "-N" added if that name
// exists) so that a file the program must discard is kept for the user.
// Returns the new name, or nullopt when `path` does not exist or cannot be moved.
std::optional<std::filesystem::path> MoveAside(const std::filesystem::path& path, std::string_view tag = "bad");

// The entry of `dir` whose name equals `name` without regard to case (the exact
// name wins); `dir / name` when there is none, so callers can create it.
std::filesystem::path FindFileNoCase(const std::filesystem::path& dir, std::string_view name);

// What tells one version of a file on disk from another: an atomic replacement
// gives a new inode, a rewrite in place a new size or modification time (in
// nanoseconds, so two writes within one second differ too).
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modified = 0; // ns
    long long changed = 0;  // ns
    mode_t mode = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of `path` (exists false when there is none). `problem`, when given,
// tells why an entry that is there cannot be read as a file (not a regular
// file, no permission to look); it is empty otherwise.
FileStamp StampOf(const std::filesystem::path& path, std::string* problem = nullptr);

// Reads a whole file as bytes; nullopt when it cannot be read.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path);

} // namespace sys
