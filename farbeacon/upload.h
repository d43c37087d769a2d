// Publishing an address: the wrapper file filled with it and stored on the user's FTP server.
#pragma once

#include "farbeacon/seams.h"
#include "farbeacon/settings.h"

#include <string>
#include <string_view>

namespace farbeacon {

inline constexpr std::string_view kWrapperNotFound =
    "Angegebene Wrapper-Datei nicht gefunden, daher kein Upload möglich.";
inline constexpr std::string_view kUploadProblem = "Beim FTP-Upload der IP-Daten kam es zu folgendem Problem:";

// Where the upload reports.
struct UploadViews {
    Prompter& prompter;
    StatusView& status;
    TrayView& tray;
    const Clock& clock;
};

// Every "%IP%" (any case) of the wrapper file replaced by `address`, then every CR LF turned
// into LF (a lone CR stays).
std::string FillWrapperText(std::string_view wrapper, std::string_view address);

// Fills a private temporary copy of `settings.wrapperFile` with `address` and stores it on the
// server as `settings.remoteName` in `settings.remoteFolder` (binary; passive when
// `settings.passive`). Success shows "Die aktuelle IP lautet <address>, IP-Daten hochgeladen
// [<time>]" in the status bar; every failure is an error box and leaves the status text alone.
// A missing or unreadable wrapper file stops before the tray is touched; otherwise the tray shows
// the update while it runs and its state again afterwards, and the temporary copy is removed on
// every path.
void UploadWrapperFile(std::string_view address, const PublisherSettings& settings, const UploadViews& views);

} // namespace farbeacon
