// The publishing cycle of the main window, without the window: start, the one-second tick, the
// decision whether and how to find the current address, the change watch, the echo request's
// events, the hand-over to the upload, the buttons, closing and program end.
//
// Everything runs on the window thread. The window implements the small interfaces below and
// hands its events to the controller; tests drive it the same way, calling Tick() for the timer.
// Several routines let waiting window events run (the echo answer's data loop, the wait for a
// cancelled request), so a tick can arrive inside another routine: IpCheckBusy keeps change
// checks from nesting, and the request-still-running test keeps echo requests from overlapping.
#pragma once

#include "farbeacon/address.h"
#include "farbeacon/echo_request.h"
#include "farbeacon/seams.h"
#include "farbeacon/settings.h"
#include "farbeacon/upload.h"
#include "farbeacon/util.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace farbeacon {

// The connection fields of the window, by index.
enum FtpField : int {
    kServerField = 0,
    kRemoteFolderField = 1,
    kUserField = 2,
    kPasswordField = 3,
    kWrapperFileField = 4,
    kRemoteNameField = 5,
};
inline constexpr int kFtpFieldCount = 6;

inline constexpr std::string_view kAlreadyRunning = "Farbeacon wird bereits ausgeführt.";
inline constexpr std::string_view kAutostartSwitch = "/AUTOSTART";
inline constexpr std::string_view kNotActive = "Automatisches IP-Publishing ist NICHT aktiviert";
inline constexpr std::string_view kIncompleteSettings =
    "Die Angaben über den Server, Ihre Kennung oder das Passwort sind nicht vollständig - bitte überprüfen.";
inline constexpr std::string_view kCheckLogin = "Bitte Login-Angaben prüfen!";
inline constexpr std::string_view kOffline = "Offline";
inline constexpr std::string_view kDialUpNotFound =
    "Die aktuelle IP konnte nicht ermittelt werden (Ist der PC bereits ins Internet EINGEWÄHLT? Sind Sie online?)";
inline constexpr std::string_view kStillActive = "Die Anwendung ist noch aktiv! Wollen Sie wirklich jetzt abbrechen?";
inline constexpr std::string_view kWrapperDialogTitle = "IP-Wrapper-Datei auswählen";
inline constexpr std::string_view kSampleFolderName = "Musterdateien";
// The question after a wrapper file was chosen; "\n" is FormatTemplate's escape for a line break.
inline constexpr std::string_view kRemoteNameQuestion =
    "Soll der Name der lokalen Wrapper-Datei (%1)\\nfür die hochzuladende Datei übernommen werden?"
    "\\n\\n(Achten Sie bitte auf Gross-/Kleinschreibung)";
// The chunks in which the echo answer is read.
inline constexpr std::size_t kEchoChunkBytes = 1024;
// The longest tip a notification area shows, in characters.
inline constexpr std::size_t kMaxTrayTip = 63;

// "Die aktuelle IP konnte nicht ermittelt werden (Ggf. ist der <echoName>-IP-Server down. ...)"
std::string NetworkNotFoundText(std::string_view echoName);
// The "&Ende" question; its line breaks are single carriage returns.
std::string EndQuestion();
// The tip for tray icon `icon` (1 inactive, 2 active, 3 updating): "<program> (<state>)", cut to
// kMaxTrayTip characters (never inside a UTF-8 sequence).
std::string TrayTip(int icon, std::string_view programName = kProgramName);
// The remote name a wrapper file suggests: the file name after the last "/", and a remark in
// brackets before the extension dropped ("ip(muster).htm" gives "ip.htm"). Empty for a path
// without a file name.
std::string SuggestedRemoteName(std::string_view wrapperPath);

// The main window's controls as the cycle reads and sets them. Setting a control runs its
// change or click handler in the controller when its value changes, as a user's edit does.
class PublisherView : public StatusView {
public:
    virtual void SetCaption(const std::string& caption) = 0;
    virtual std::string FieldText(int field) const = 0;
    virtual void SetFieldText(int field, const std::string& text) = 0;
    virtual bool NetworkAccess() const = 0;
    virtual void SetNetworkAccess(bool network) = 0;
    virtual bool TimerMode() const = 0;
    virtual void SetTimerMode(bool timer) = 0;
    virtual bool Passive() const = 0;
    virtual void SetPassive(bool passive) = 0;
    virtual bool PublisherActive() const = 0;
    virtual void SetPublisherActive(bool active) = 0;
    virtual CheckBox& AutostartBox() = 0;
    virtual void ShowWindow() = 0;
    virtual void HideWindow() = 0;
    // The open dialog for the wrapper file, preset to `presetPath` or else opened in `folder`;
    // the chosen file, nullopt after Cancel.
    virtual std::optional<std::string> ChooseWrapperFile(const std::string& presetPath, const std::string& folder) = 0;
};

// The icon in the notification area; the window's own icon follows it. Icons: 1 inactive,
// 2 active, 3 update running.
class TrayIconView {
public:
    virtual ~TrayIconView() = default;
    // The icon appears with the window's design-time picture.
    virtual void AddTrayIcon(const std::string& tip) = 0;
    virtual void ShowTrayIcon(int icon, const std::string& tip) = 0;
    virtual void RemoveTrayIcon() = 0;
};

// What the window thread offers the cycle.
class PublisherHost {
public:
    virtual ~PublisherHost() = default;
    // Runs the window events that are waiting (timer ticks, clicks, the echo answer).
    virtual void PumpEvents() = 0;
    virtual void Beep() = 0;
    // Whether another instance of the program runs for this user.
    virtual bool AnotherInstanceRuns() = 0;
    // Ends the event loop, and with it the program.
    virtual void Quit() = 0;
};

// Publishes one found address: fills the wrapper file and stores it on the FTP server.
class Uploader {
public:
    virtual ~Uploader() = default;
    virtual void Upload(std::string_view address, const PublisherSettings& settings, const UploadViews& views) = 0;
};

// UploadWrapperFile.
class FtpUploader : public Uploader {
public:
    void Upload(std::string_view address, const PublisherSettings& settings, const UploadViews& views) override;
};

struct PublisherParts {
    PublisherView& view;
    TrayIconView& tray;
    Prompter& prompter;
    Shell& shell;
    PublisherHost& host;
    EchoRequest& echo;
    AddressSource& addresses;
    Uploader& uploader;
    const Clock& clock;
    std::filesystem::path settingsFile;
};

enum class CloseReason {
    CloseBox, // the user closed the window
    Program,  // "&Ende", the end of the session
};

class PublisherController : public TrayView {
public:
    // Takes the echo request's state events.
    explicit PublisherController(PublisherParts parts);
    ~PublisherController() override;
    PublisherController(const PublisherController&) = delete;
    PublisherController& operator=(const PublisherController&) = delete;

    // The window's Load: caption, single instance, the window shown, the autostart box, the
    // settings, the tray icon, the "/AUTOSTART" switch (`arguments` joined, trimmed, upper-cased).
    // False when another instance runs: the warning has been shown and the program must end.
    bool Start(const std::vector<std::string>& arguments);

    // The one-second timer.
    void Tick();
    // One publishing attempt; `manual` only for "Man. &Update", which runs while the publisher
    // is off too.
    void PublishCurrentIp(bool manual);
    // One look at the computer's own public address; a new one is published.
    void CheckIpChange();
    // Uploads a found address, or says that none was found.
    void ProcessCurrentIp(const std::string& address);
    // Server, user, wrapper file and remote name filled in (password and folder may be empty).
    bool SettingsAreComplete() const;
    void StopPublisher();
    // Icon and tip for the publisher's state, or for a running upload.
    void SetTrayState(bool updating) override;

    // Handlers of the window's controls.
    void FieldChanged(int field);
    // Leaving a field: trims it; the wrapper file then suggests the remote name.
    void FieldLeft(int field);
    void OptionClicked();
    void PublisherActiveClicked();
    void AutostartClicked();
    void EndClicked();
    void HelpClicked();
    void ManualUpdateClicked();
    void BrowseWrapperFile();
    void SuggestRemoteName();
    void MakerBannerClicked();
    void TrayIconClicked();

    // Closing the window: the close box hides it (false); any other close asks first while
    // the echo request runs. True when the program may end.
    bool QueryUnload(CloseReason reason);
    // Program end, once: saves the settings, cancels the echo request and waits for its end,
    // removes the tray icon.
    void Unload();
    // The desktop session ends: the same steps, then the program ends.
    void SessionEnding();

    // The echo request's state events.
    void InetCtrlStateChanged(int state);
    void InetCtrlProcessReceivedData(const std::string& data, bool dataOk);
    void InetCtrlWaitForEndOfExecution();

    // The settings as the controls hold them, with the echo service as stored.
    PublisherSettings CurrentSettings() const;

    int TickCounter() const { return tickCounter_; }
    const std::string& LastLocalIp() const { return lastLocalIp_; }
    bool IpCheckBusy() const { return ipCheckBusy_; }
    bool FormLoaded() const { return formLoaded_; }

private:
    void LoadSettings();
    void SaveSettings();

    PublisherParts parts_;
    PublisherSettings stored_;
    std::int32_t tickCounter_ = 0;
    std::string lastLocalIp_;
    bool ipCheckBusy_ = false;
    bool formLoaded_ = false;
    bool unloaded_ = false;
};

} // namespace farbeacon
