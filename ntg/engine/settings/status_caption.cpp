#include "ntg/engine/settings/status_caption.h"

#include "ntg/engine/seams/seams.h"
#include "ntg/engine/settings/translator.h"

#include <ctime>

namespace ntg {

std::string StatusCaption(const Translator& translator, std::string_view userName, std::string_view time)
{
    std::string caption = translator.Translate("GorselWindow.Caption", "");
    if (!userName.empty())
        caption += "     " + translator.Translate("User", "User:") + " " + std::string(userName);
    caption += "    " + translator.Translate("last_check", "Last check:") + " " + std::string(time);
    return caption;
}

std::string LongTimeText(std::chrono::system_clock::time_point when)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char buffer[64];
    const std::size_t length = std::strftime(buffer, sizeof buffer, "%X", &local);
    return std::string(buffer, length);
}

void UpdateStatus(StatusViews& views, const Translator& translator, std::string_view userName, const Clock& clock)
{
    views.SetWindowCaption(StatusCaption(translator, userName, LongTimeText(clock.Now())));
}

} // namespace ntg
