#include "platform/sys/autostart.h"

#include "platform/sys/files.h"
#include "platform/sys/paths.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace sys {

namespace fs = std::filesystem;

namespace {

// Characters that make an Exec argument need quotes.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

std::string QuotedArgument(std::string_view argument)
{
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

// The escapes of a desktop entry's string values, applied on top of the Exec quoting.
std::string EscapedString(std::string_view value)
{
    std::string escaped;
    for (const char c : value) {
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '\n': escaped += "\\n"; break;
        case '\t': escaped += "\\t"; break;
        case '\r': escaped += "\\r"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

} // namespace

std::string DesktopExecValue(const std::vector<std::string>& command)
{
    std::string exec;
    for (std::size_t i = 0; i < command.size(); ++i) {
        std::string argument;
        for (const char c : command[i]) {
            argument += c;
            if (c == '%')
                argument += '%';
        }
        const bool quote = i == 0 || argument.empty() || argument.find_first_of(kReserved) != std::string::npos;
        if (i > 0)
            exec += ' ';
        exec += quote ? QuotedArgument(argument) : argument;
    }
    return EscapedString(exec);
}

Autostart::Autostart(std::string program) : Autostart(program, ConfigFolder() / "autostart") {}

Autostart::Autostart(std::string program, fs::path folder)
    : program_(std::move(program)), file_(std::move(folder) / (program_ + ".desktop"))
{
}

bool Autostart::Exists() const
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(file_, ec));
}

std::string Autostart::EntryText(const std::vector<std::string>& command) const
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" + EscapedString(program_) + "\n"
           "Exec=" + DesktopExecValue(command) + "\n";
}

bool Autostart::Enable(const std::vector<std::string>& command, std::string* error) const
{
    std::error_code ec;
    fs::create_directories(file_.parent_path(), ec);
    if (ec) {
        if (error)
            *error = "cannot create " + file_.parent_path().string() + ": " + ec.message();
        return false;
    }
    return AtomicWriteFile(file_, EntryText(command), std::nullopt, error);
}

bool Autostart::Disable(std::string* error) const
{
    if (::unlink(file_.c_str()) == 0 || errno == ENOENT)
        return true;
    if (error)
        *error = "cannot remove " + file_.string() + ": " + std::strerror(errno);
    return false;
}

} // namespace sys
