// platform/sys: files, data folders, processes, online state, phonebook, spawning, mail clients.
// Uses POSIX and platform/text.
//
// File helpers used by every writer: atomic replacement, moving a rejected file
// aside, and finding a file by a name given in another case.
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

// Reads a whole file as bytes; nullopt when it cannot be read.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path);

} // namespace sys
