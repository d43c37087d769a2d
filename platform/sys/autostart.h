// Start with the desktop session: a per-user XDG autostart entry,
// "<folder>/<program>.desktop", which session managers start at log-in.
// Every program of the suite keeps its "start with the system" choice here.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sys {

class Autostart {
public:
    // The entry of `program` in the user's autostart folder, $XDG_CONFIG_HOME/autostart
    // (default ~/.config/autostart), as it is when the object is made.
    explicit Autostart(std::string program);
    // The entry of `program` in `folder` instead.
    Autostart(std::string program, std::filesystem::path folder);

    // "<folder>/<program>.desktop".
    const std::filesystem::path& File() const { return file_; }

    // True when the entry's file exists, whatever it starts: only its presence counts,
    // as the user may have edited it.
    bool Exists() const;

    // Writes the entry so that the session starts `command` (program and arguments,
    // used as they are: no shell, no expansion), creating the folder when needed and
    // replacing the file atomically. False with `error` set when it cannot be written,
    // and when an argument holds a control character (then nothing is written).
    bool Enable(const std::vector<std::string>& command, std::string* error = nullptr) const;

    // Removes the entry; an entry that is not there counts as removed.
    bool Disable(std::string* error = nullptr) const;

    // The entry's text for `command`; nullopt when an argument holds a control character.
    std::optional<std::string> EntryText(const std::vector<std::string>& command) const;

private:
    std::string program_;
    std::filesystem::path file_;
};

// `command` as the value of a desktop entry's Exec key: each argument quoted
// where the desktop-entry rules require it (the program always is), "%" doubled
// so that no word reads as a field code, then escaped as a string value.
// nullopt when an argument holds a control character: launchers differ on the
// escapes that would carry one, and a line break would end the key.
std::optional<std::string> DesktopExecValue(const std::vector<std::string>& command);

} // namespace sys
