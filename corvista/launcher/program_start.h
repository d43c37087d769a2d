// The launcher's start: the framework, the single-instance hand-over, the
// language texts, COM and the user interface package, and the orderly end.
// The window layer supplies the error boxes and the icon through StartHost.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace vq {

// What the start needs from the window layer.
class StartHost {
public:
    virtual ~StartHost() = default;
    // A start-up error: a box captioned kStartCaption with an OK button and the
    // error icon, without owner; returns when it is closed.
    virtual void ShowError(const std::string& text) = 0;
    // The program's icon, handed to MainUi.Create as it is.
    virtual const void* Icon() = 0;
};

inline constexpr const char* kStartCaption = "Corvista";
inline constexpr const char* kFrameError = "Can not init VEDedur... exit now...";
inline constexpr const char* kAppInstanceError = "Can not init appinstance engine... exit now...";
inline constexpr const char* kMultiLanguageError = "Can not init MultiLanguage engine... exit now...";
inline constexpr const char* kMainUiError = "Can not create MUI instance... exit now...";

// The language file below the program folder.
inline constexpr const char* kLanguageFile = "/Languages/English.ini";

// A first instance that does not take a message within this time is given up.
inline constexpr std::chrono::seconds kHandOverTimeout{5};

// The command line handed to a first instance: the arguments joined by blanks,
// each one holding a blank, a tab or a quote (or none at all) in double quotes,
// with the backslash rules of Windows command lines so that it splits back into
// the same arguments.
std::string JoinCommandLine(const std::vector<std::string>& arguments);

// Runs the program with `commandLine`; the exit code, always 0.
int RunLauncher(StartHost& host, const std::string& commandLine);

} // namespace vq
