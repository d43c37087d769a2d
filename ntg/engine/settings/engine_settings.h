// ntg/engine/settings: engine settings, translator, system helpers, dial-up and the status caption.
// Uses platform/, records and seams.
//
// The engine's settings, stored in "misc.ini". The engine owns one
// EngineSettings; the settings window edits it (a change takes effect at once)
// and saves it each time it is hidden.
#pragma once

#include "ntg/engine/seams/edition_policy.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace ntg {

struct EngineSettings {
    bool TimerEnabled = false;      // "timer" "enable": the timer runs jobs on its own ("Auto process mail")
    int TimerHours = 0;             // "timer" "hours", 0..23
    int TimerMinutes = 5;           // "timer" "minuts", 0..59
    bool DialUpEnabled = false;     // "Dialup" "Enabled": dial before every network job ("Dial to")
    std::string DialUpConnection;   // "Dialup" "Connection": the connection-list entry to dial
    bool ShowStatusWindow = true;   // "Misc" "ShowRetrForm": show the status window during jobs
    bool HangUpAfterJob = false;    // "Misc" "HangUp": hang up after a job ("HangUp immediately")
    bool BuiltInSmtp = false;       // "Misc" "BuiltSMTPServer": send through the direct-to-MX sender
    bool StartWithSession = false;  // "Misc" "StartUp": the state of the start-up check box only
    bool CheckAttachments = false;  // "Misc" "CheckAttchment": check attachments of in-box messages

    // hours x 3600000 + minutes x 60000 ms. Zero means the timer does not run:
    // a timer with no interval would fire without pause.
    static std::chrono::milliseconds TimerInterval(int hours, int minutes);
    std::chrono::milliseconds TimerInterval() const { return TimerInterval(TimerHours, TimerMinutes); }
    // Whether the engine's timer runs: switched on and with an interval.
    bool TimerRuns() const { return TimerEnabled && TimerInterval().count() > 0; }

    // Reads "misc.ini"; a missing file or key gives the default, as does an
    // hour or minute value that is no number. Numbers are held to their range.
    // Edition 1.1 reads the timer section alone (the rest keeps its defaults)
    // and holds the minutes to the range and step of its settings window.
    static EngineSettings Load(const std::filesystem::path& miscIni, const EditionPolicy& policy = {});
    // Writes every key of the edition; "Dialup" "Connection" only while dialling
    // is on, so the last connection chosen is kept for when it is switched on again.
    bool Save(const std::filesystem::path& miscIni, std::string* error = nullptr,
              const EditionPolicy& policy = {}) const;
};

} // namespace ntg
