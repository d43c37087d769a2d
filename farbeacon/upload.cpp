#include "farbeacon/upload.h"

#include "farbeacon/util.h"
#include "platform/inet/ftp_upload.h"
#include "platform/text/text.h"

#include <cstring>

namespace farbeacon {

namespace {

// Puts the tray back to its state however the upload ends.
class TrayUpdate {
public:
    explicit TrayUpdate(TrayView& tray) : tray_(tray) { tray_.SetTrayState(true); }
    ~TrayUpdate() { tray_.SetTrayState(false); }
    TrayUpdate(const TrayUpdate&) = delete;
    TrayUpdate& operator=(const TrayUpdate&) = delete;

private:
    TrayView& tray_;
};

std::string NoUpload(std::string_view what, int errorNumber)
{
    return std::string(what) + " (" + std::strerror(errorNumber) + "), daher kein Upload möglich.";
}

} // namespace

std::string FillWrapperText(std::string_view wrapper, std::string_view address)
{
    const std::string filled = text::ReplaceAllNoCase(wrapper, "%IP%", address);
    std::string result;
    result.reserve(filled.size());
    for (std::size_t i = 0; i < filled.size(); ++i) {
        if (!(filled[i] == '\r' && i + 1 < filled.size() && filled[i + 1] == '\n'))
            result += filled[i];
    }
    return result;
}

void UploadWrapperFile(std::string_view address, const PublisherSettings& settings, const UploadViews& views)
{
    const std::string& wrapperPath = settings.wrapperFile;
    if (!FileExists(wrapperPath)) {
        views.prompter.Error(std::string(kWrapperNotFound));
        return;
    }
    // A cut or empty read would replace the user's good page on the server.
    int readError = 0;
    const std::string wrapper = ReadWholeFile(wrapperPath, readError);
    if (readError != 0) {
        views.prompter.Error(NoUpload("Die Wrapper-Datei \"" + wrapperPath + "\" konnte nicht gelesen werden",
                                      readError));
        return;
    }

    const TrayUpdate trayUpdate(views.tray);
    const std::string filled = FillWrapperText(wrapper, address);
    int tempError = 0;
    std::optional<TempFile> copy = MakeTempFile("", "", tempError);
    if (!copy) {
        views.prompter.Error(NoUpload("Die temporäre Upload-Datei konnte nicht angelegt werden", tempError));
        return;
    }
    if (const int writeError = copy->WriteWholeFile(filled); writeError != 0) {
        views.prompter.Error(NoUpload("Die temporäre Upload-Datei \"" + copy->Path() +
                                          "\" konnte nicht geschrieben werden",
                                      writeError));
        return;
    }

    std::string status;
    if (inet::FtpUploadOneFile(settings.server, settings.user, settings.password, !settings.passive, true,
                               copy->Path(), settings.remoteFolder, settings.remoteName, status) != 0) {
        views.prompter.Error(std::string(kUploadProblem) + "\r\n\r\n" + status);
        return;
    }
    views.status.SetStatusText("Die aktuelle IP lautet " + std::string(address) + ", IP-Daten hochgeladen [" +
                               views.clock.TimeOfDay() + "]");
}

} // namespace farbeacon
