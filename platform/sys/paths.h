// Where a program keeps its data and finds its read-only resources.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sys {

// The per-user data folder of `program` (e.g. "Nettlegard" for ntg): the value of
// "--home DIR" / "--home=DIR" on the command line, else the environment variable
// <PROGRAM>_HOME named by `homeVariable` (e.g. "NTG_HOME"), else
// $XDG_DATA_HOME/<program>, else ~/.local/share/<program>.
std::filesystem::path DataFolder(std::string_view program, std::string_view homeVariable, int argc,
                                 const char* const* argv);

// Creates `folder` if needed and makes it the current directory.
bool EnterDataFolder(const std::filesystem::path& folder, std::string* error = nullptr);

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path,
// else ~/.config.
std::filesystem::path ConfigFolder();

// The running executable's full path (from /proc/self/exe).
std::filesystem::path ExecutablePath();

// The folder of the running executable.
std::filesystem::path ExecutableFolder();

// A read-only resource by bare name, looked up without regard to case in the
// current (data) folder first, then in the installed share folders beside the
// executable ("<exe>/share/<program>", "<exe>/../share/<program>"). nullopt when
// none has it.
std::optional<std::filesystem::path> FindResource(std::string_view program, std::string_view name);

// A folder shipped with the program (sample files), looked up without regard to case in the
// installed share folders only. nullopt when none has it.
std::optional<std::filesystem::path> FindSharedFolder(std::string_view program, std::string_view name);

} // namespace sys
