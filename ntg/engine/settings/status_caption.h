// The main window's caption: who is logged in and when the last job ran.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace ntg {

class Clock;
class StatusViews;
class Translator;

// "GorselWindow.Caption", then (with a user logged in) five blanks, "User:", a
// blank and the user name, then four blanks, "Last check:", a blank and `time`;
// each text translated.
std::string StatusCaption(const Translator& translator, std::string_view userName, std::string_view time);

// The time of day in the user's long time format (the locale's "%X").
std::string LongTimeText(std::chrono::system_clock::time_point when);

// The UpdateStatus action: sets the caption with the current time.
void UpdateStatus(StatusViews& views, const Translator& translator, std::string_view userName, const Clock& clock);

} // namespace ntg
