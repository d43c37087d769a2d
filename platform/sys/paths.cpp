/*
 * Works out a program's folders from the command line, the environment and the place of the
 * executable, taking the first source that gives a value. Resource searches start from the
 * executable's folder, and FindResource looks in the current directory before that.
 * EnterDataFolder therefore has to run first if files in the data folder are to win over installed
 * ones.
 */
#include "platform/sys/paths.h"

#include "platform/sys/files.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace sys {

namespace fs = std::filesystem;

namespace {

// $HOME, else the password database's home folder, else ".".
fs::path UserHomeFolder()
{
    const char* userHome = std::getenv("HOME");
    if (!userHome || !*userHome) {
        // The record belongs to the C library and later calls may overwrite it; the path returned
        // below is a copy.
        if (const passwd* pw = ::getpwuid(::getuid()))
            userHome = pw->pw_dir;
    }
    return fs::path(userHome ? userHome : ".");
}

// An XDG base-folder variable; relative values are invalid and ignored.
std::optional<fs::path> XdgFolder(const char* variable)
{
    if (const char* value = std::getenv(variable); value && *value && fs::path(value).is_absolute())
        return fs::path(value);
    return std::nullopt;
}

} // namespace

fs::path DataFolder(std::string_view program, std::string_view homeVariable, int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // A "--home" that ends the command line has no value and is passed over. Otherwise the
        // first match wins.
        if (arg == "--home" && i + 1 < argc)
            return fs::path(argv[i + 1]);
        if (arg.starts_with("--home="))
            return fs::path(std::string(arg.substr(7)));
    }
    // getenv needs a terminated string, hence the copy of the view. An empty variable counts as
    // unset.
    if (const char* home = std::getenv(std::string(homeVariable).c_str()); home && *home)
        return fs::path(home);
    if (const auto xdg = XdgFolder("XDG_DATA_HOME"))
        return *xdg / std::string(program);
    return UserHomeFolder() / ".local" / "share" / std::string(program);
}

fs::path ConfigFolder()
{
    return XdgFolder("XDG_CONFIG_HOME").value_or(UserHomeFolder() / ".config");
}

bool EnterDataFolder(const fs::path& folder, std::string* error)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    // A folder that exists already is no error. ec is tested first, so errno is used for the
    // message only when chdir was the call that failed.
    if (ec || ::chdir(folder.c_str()) != 0) {
        if (error)
            *error = "cannot use the data folder " + folder.string() + ": " +
                     (ec ? ec.message() : std::string(std::strerror(errno)));
        return false;
    }
    return true;
}

fs::path ExecutablePath()
{
    std::error_code ec;
    // On failure this gives an empty path, which ExecutableFolder replaces with the current
    // directory.
    return fs::read_symlink("/proc/self/exe", ec);
}

fs::path ExecutableFolder()
{
    const fs::path exe = ExecutablePath();
    std::error_code ec;
    return exe.empty() ? fs::current_path(ec) : exe.parent_path();
}

std::optional<fs::path> FindResource(std::string_view program, std::string_view name)
{
    const fs::path exeDir = ExecutableFolder();
    const fs::path folders[] = {
        fs::path("."),
        exeDir / "share" / std::string(program),
        exeDir.parent_path() / "share" / std::string(program),
    };
    std::error_code ec;
    for (const auto& folder : folders) {
        const fs::path candidate = FindFileNoCase(folder, name);
        // FindFileNoCase returns a path even when nothing matched, so the result must be checked.
        // A directory of that name does not count, and the search goes on.
        if (fs::is_regular_file(candidate, ec))
            return candidate;
    }
    return std::nullopt;
}

std::optional<fs::path> FindSharedFolder(std::string_view program, std::string_view name)
{
    const fs::path exeDir = ExecutableFolder();
    std::error_code ec;
    // With the executable in /usr/bin, /usr/bin/share is tried first and /usr/share second.
    for (const fs::path& share : {exeDir / "share", exeDir.parent_path() / "share"}) {
        const fs::path candidate = FindFileNoCase(share / std::string(program), name);
        if (fs::is_directory(candidate, ec))
            return candidate;
    }
    return std::nullopt;
}

} // namespace sys
