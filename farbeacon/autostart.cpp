#include "farbeacon/autostart.h"

#include "farbeacon/util.h"
#include "platform/sys/autostart.h"

namespace farbeacon {

std::vector<std::string> AutostartCommand()
{
    return {ExePath(), "/AUTOSTART"};
}

bool RunValueExists(std::string_view valueName)
{
    return sys::Autostart(std::string(valueName)).Exists();
}

void SetRunValue(std::string_view valueName, const std::vector<std::string>& command)
{
    sys::Autostart(std::string(valueName)).Enable(command);
}

void DeleteRunValue(std::string_view valueName)
{
    sys::Autostart(std::string(valueName)).Disable();
}

void InitAutostartCheck(CheckBox& box)
{
    box.SetChecked(RunValueExists(kProgramName));
    box.Arm();
}

void ApplyAutostartCheck(CheckBox& box)
{
    if (!box.Armed())
        return;
    if (box.Checked())
        SetRunValue(kProgramName, AutostartCommand());
    else
        DeleteRunValue(kProgramName);
}

} // namespace farbeacon
