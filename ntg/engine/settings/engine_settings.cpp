#include "ntg/engine/settings/engine_settings.h"

#include "platform/ini/ini.h"
#include "platform/text/text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace ntg {

namespace {

// The hours and minutes are stored as the text of their edit boxes ("00", "5").
int ReadNumber(const ini::IniFile& file, std::string_view key, int defaultValue, int highest)
{
    const std::string value = text::Trim(file.ReadString("timer", key, ""));
    int number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (value.empty() || error != std::errc() || end != value.data() + value.size())
        return defaultValue;
    return std::clamp(number, 0, highest);
}

} // namespace

std::chrono::milliseconds EngineSettings::TimerInterval(int hours, int minutes)
{
    return std::chrono::milliseconds(std::int64_t(std::max(minutes, 0)) * 60000 + std::int64_t(std::max(hours, 0)) * 3600000);
}

EngineSettings EngineSettings::Load(const std::filesystem::path& miscIni, const EditionPolicy& policy)
{
    const ini::IniFile file(miscIni);
    EngineSettings s;
    s.TimerMinutes = std::clamp(ReadNumber(file, "minuts", 5, 59), policy.TimerMinutesLowest(),
                                policy.TimerMinutesHighest());
    s.TimerHours = ReadNumber(file, "hours", 0, 23);
    s.TimerEnabled = file.ReadBool("timer", "enable", false);
    if (!policy.FullMiscIni())
        return s;
    s.DialUpEnabled = file.ReadBool("Dialup", "Enabled", false);
    s.DialUpConnection = file.ReadString("Dialup", "Connection", "");
    s.ShowStatusWindow = file.ReadBool("Misc", "ShowRetrForm", true);
    s.HangUpAfterJob = file.ReadBool("Misc", "HangUp", false);
    s.BuiltInSmtp = file.ReadBool("Misc", "BuiltSMTPServer", false);
    s.StartWithSession = file.ReadBool("Misc", "StartUp", false);
    s.CheckAttachments = file.ReadBool("Misc", "CheckAttchment", false);
    return s;
}

bool EngineSettings::Save(const std::filesystem::path& miscIni, std::string* error,
                          const EditionPolicy& policy) const
{
    ini::IniFile file(miscIni);
    const bool timer = file.WriteBool("timer", "enable", TimerEnabled) &&
                       file.WriteString("timer", "hours", std::to_string(TimerHours)) &&
                       file.WriteString("timer", "minuts", std::to_string(TimerMinutes));
    const bool written = timer && (!policy.FullMiscIni() ||
                         (file.WriteBool("Dialup", "Enabled", DialUpEnabled) &&
                         file.WriteBool("Misc", "ShowRetrForm", ShowStatusWindow) &&
                         file.WriteBool("Misc", "HangUp", HangUpAfterJob) &&
                         file.WriteBool("Misc", "BuiltSMTPServer", BuiltInSmtp) &&
                         file.WriteBool("Misc", "StartUp", StartWithSession) &&
                         file.WriteBool("Misc", "CheckAttchment", CheckAttachments) &&
                         (!DialUpEnabled || file.WriteString("Dialup", "Connection", DialUpConnection))));
    if (!written && error)
        *error = file.LastError();
    return written;
}

} // namespace ntg
