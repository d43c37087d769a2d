// Start with the desktop session, kept in step with the window's autostart check box. The entry
// ("Run value") is the per-user autostart file of sys::Autostart, named after the value.
#pragma once

#include "farbeacon/seams.h"

#include <string>
#include <string_view>
#include <vector>

namespace farbeacon {

// The command the session starts: the program and "/AUTOSTART".
std::vector<std::string> AutostartCommand();

// Whether an entry of that name exists; its content is never read back.
bool RunValueExists(std::string_view valueName);
// Writes or removes the entry; failures are not reported (the box simply shows the wish).
void SetRunValue(std::string_view valueName, const std::vector<std::string>& command);
void DeleteRunValue(std::string_view valueName);

// At start, with the box unarmed: ticks it exactly when the program's entry exists, then arms it.
// (There is no older start-up shortcut on this system to take over.)
void InitAutostartCheck(CheckBox& box);
// The box's click handler: once armed, writes the entry when ticked and removes it when not.
void ApplyAutostartCheck(CheckBox& box);

} // namespace farbeacon
