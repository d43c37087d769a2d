// The running processes, read from /proc.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace sys {

// What one process is known by. A process of another user may hide its
// executable; its other names can still be read.
struct ProcessInfo {
    pid_t pid = 0;
    std::string exeName;     // file name of /proc/<pid>/exe, empty when unreadable
    std::string argv0;       // its first argument as given
    std::string commandName; // the kernel's short name (at most 15 bytes; Wine sets it to the .exe name)
};

// Every process that can be seen, in ascending order of id.
std::vector<ProcessInfo> ListProcesses();

// Whether `process` is known by `exeName` (without regard to case). The short
// name counts only for names that fit into it, so a cut-off name never matches.
bool ProcessHasName(const ProcessInfo& process, std::string_view exeName);

// The id of a running process known by `exeName`; of several, the one listed
// last (the highest id). 0 when none.
pid_t FindProcess(std::string_view exeName);

} // namespace sys
