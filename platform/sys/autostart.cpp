#include "platform/sys/autostart.h"

#include "platform/sys/files.h"
#include "platform/sys/paths.h"

#include <algorithm>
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

// The escape of a desktop entry's string values, applied on top of the Exec
// quoting. Control characters never get here.
std::string EscapedString(std::string_view value)
{
    std::string escaped;
    for (const char c : value) {
        if (c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

bool HasControlCharacter(std::string_view text)
{
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7f'; });
}

} // namespace

std::optional<std::string> DesktopExecValue(const std::vector<std::string>& command)
{
    if (std::any_of(command.begin(), command.end(), HasControlCharacter))
        return std::nullopt;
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

std::optional<std::string> Autostart::EntryText(const std::vector<std::string>& command) const
{
    const auto exec = DesktopExecValue(command);
    if (!exec || HasControlCharacter(program_))
        return std::nullopt;
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" + EscapedString(program_) + "\n"
           "Exec=" + *exec + "\n"
           "Terminal=false\n";
}

bool Autostart::Enable(const std::vector<std::string>& command, std::string* error) const
{
    const auto text = EntryText(command);
    if (!text) {
        if (error)
            *error = "a command holding a control character (a line break, say) cannot start with the session";
        return false;
    }
    std::error_code ec;
    fs::create_directories(file_.parent_path(), ec);
    if (ec) {
        if (error)
            *error = "cannot create " + file_.parent_path().string() + ": " + ec.message();
        return false;
    }
    return AtomicWriteFile(file_, *text, std::nullopt, error);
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
