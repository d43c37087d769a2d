#include "farbeacon/publisher.h"

#include "farbeacon/autostart.h"
#include "farbeacon/util.h"
#include "platform/sys/paths.h"
#include "platform/text/text.h"

namespace farbeacon {

std::string NetworkNotFoundText(std::string_view echoName)
{
    return "Die aktuelle IP konnte nicht ermittelt werden (Ggf. ist der " + std::string(echoName) +
           "-IP-Server down. Sind Sie online?)";
}

std::string EndQuestion()
{
    const std::string program(kProgramName);
    return "Wenn Sie " + program + " jetzt beenden, können Ihre Internetverbindungen\rnicht mehr überwacht werden!\r\r" +
           "Soll " + program + " wirklich beendet werden?";
}

std::string TrayTip(int icon, std::string_view programName)
{
    const std::string tip =
        FormatTemplate("%1 (%2)", {programName, PickText(icon - 1, {"deaktiviert", "aktiviert", "IP im Update"})});
    std::size_t at = 0;
    for (std::size_t characters = 0; at < tip.size() && characters < kMaxTrayTip; ++characters)
        text::NextCodePoint(tip, at);
    return tip.substr(0, at);
}

std::string SuggestedRemoteName(std::string_view wrapperPath)
{
    const std::string_view fileName = wrapperPath.substr(wrapperPath.rfind('/') + 1);
    const std::size_t bracket = fileName.find('(');
    if (bracket == std::string_view::npos)
        return std::string(fileName);
    const std::string_view remark = fileName.substr(bracket + 1);
    const std::size_t lastDot = remark.rfind('.');
    if (lastDot == std::string_view::npos)
        return std::string(fileName);
    return std::string(fileName.substr(0, bracket)) + "." + std::string(remark.substr(lastDot + 1));
}

void FtpUploader::Upload(std::string_view address, const PublisherSettings& settings, const UploadViews& views)
{
    UploadWrapperFile(address, settings, views);
}

PublisherController::PublisherController(PublisherParts parts) : parts_(std::move(parts))
{
    parts_.echo.OnStateChanged = [this](int state) { InetCtrlStateChanged(state); };
}

PublisherController::~PublisherController()
{
    parts_.echo.OnStateChanged = nullptr;
}

bool PublisherController::Start(const std::vector<std::string>& arguments)
{
    parts_.view.SetCaption(std::string(kProgramName));
    if (parts_.host.AnotherInstanceRuns()) {
        parts_.prompter.Warning(std::string(kAlreadyRunning));
        return false;
    }
    parts_.view.ShowWindow();
    InitAutostartCheck(parts_.view.AutostartBox());
    LoadSettings();
    parts_.tray.AddTrayIcon(std::string(kProgramName));

    std::string commandLine;
    for (const std::string& argument : arguments)
        commandLine += (commandLine.empty() ? "" : " ") + argument;
    if (text::UpperCase(text::Trim(commandLine)) == kAutostartSwitch && SettingsAreComplete()) {
        parts_.view.SetPublisherActive(true);
        parts_.view.HideWindow();
    }
    formLoaded_ = true;
    return true;
}

void PublisherController::Tick()
{
    if (++tickCounter_ == 12000)
        tickCounter_ = 0;
    if (parts_.view.TimerMode()) {
        if (tickCounter_ % 60 == 0)
            PublishCurrentIp(false);
    } else if (tickCounter_ % 5 == 0) {
        CheckIpChange();
    }
}

void PublisherController::PublishCurrentIp(bool manual)
{
    if (!parts_.view.PublisherActive() && !manual) {
        parts_.view.SetStatusText(std::string(kNotActive));
        return;
    }
    if (!SettingsAreComplete()) {
        parts_.prompter.Error(std::string(kIncompleteSettings));
        parts_.view.SetStatusText(std::string(kCheckLogin));
        return;
    }
    if (parts_.view.NetworkAccess()) {
        if (!parts_.echo.IsRunning())
            parts_.echo.Execute(stored_.echoUrl);
        return;
    }
    ProcessCurrentIp(GetLocalPublicIp(parts_.addresses));
}

void PublisherController::CheckIpChange()
{
    if (ipCheckBusy_)
        return;
    ipCheckBusy_ = true;
    const std::string current = GetLocalPublicIp(parts_.addresses);
    if (!current.empty() && current != lastLocalIp_)
        PublishCurrentIp(false);
    if (current.empty() && !lastLocalIp_.empty())
        parts_.view.SetStatusText(std::string(kOffline));
    lastLocalIp_ = current;
    ipCheckBusy_ = false;
}

void PublisherController::ProcessCurrentIp(const std::string& address)
{
    if (address.empty()) {
        parts_.view.SetStatusText(parts_.view.NetworkAccess() ? NetworkNotFoundText(stored_.echoName)
                                                              : std::string(kDialUpNotFound));
        return;
    }
    parts_.view.SetStatusText("Die aktuelle IP lautet " + address + " ... starte FTP-Upload ...");
    parts_.uploader.Upload(address, CurrentSettings(), {parts_.prompter, parts_.view, *this, parts_.clock});
}

bool PublisherController::SettingsAreComplete() const
{
    for (const int field : {kServerField, kUserField, kWrapperFileField, kRemoteNameField}) {
        if (parts_.view.FieldText(field).empty())
            return false;
    }
    return true;
}

void PublisherController::StopPublisher()
{
    parts_.view.SetPublisherActive(false);
}

void PublisherController::SetTrayState(bool updating)
{
    const int icon = updating ? 3 : parts_.view.PublisherActive() ? 2 : 1;
    parts_.tray.ShowTrayIcon(icon, TrayTip(icon));
}

void PublisherController::FieldChanged(int)
{
    StopPublisher();
}

void PublisherController::FieldLeft(int field)
{
    const std::string text = parts_.view.FieldText(field);
    const std::string trimmed = text::Trim(text);
    if (trimmed != text)
        parts_.view.SetFieldText(field, trimmed);
    if (field == kWrapperFileField && formLoaded_)
        SuggestRemoteName();
}

void PublisherController::OptionClicked()
{
    parts_.view.SetStatusText("");
}

void PublisherController::PublisherActiveClicked()
{
    SetTrayState(false);
}

void PublisherController::AutostartClicked()
{
    ApplyAutostartCheck(parts_.view.AutostartBox());
}

void PublisherController::EndClicked()
{
    if (!parts_.prompter.YesNo(EndQuestion(), true))
        return;
    if (QueryUnload(CloseReason::Program)) {
        Unload();
        parts_.host.Quit();
    }
}

void PublisherController::HelpClicked()
{
    ShowHelpFile("", parts_.shell, parts_.prompter);
}

void PublisherController::ManualUpdateClicked()
{
    PublishCurrentIp(true);
}

void PublisherController::BrowseWrapperFile()
{
    const std::string preset = parts_.view.FieldText(kWrapperFileField);
    std::string folder;
    if (preset.empty()) {
        if (const auto samples = sys::FindSharedFolder(kProgramName, kSampleFolderName))
            folder = samples->string();
    }
    // Cancel keeps a preset name, which then still suggests the remote name.
    const std::string chosen = parts_.view.ChooseWrapperFile(preset, folder).value_or(preset);
    if (chosen.empty())
        return;
    parts_.view.SetFieldText(kWrapperFileField, chosen);
    SuggestRemoteName();
}

void PublisherController::SuggestRemoteName()
{
    const std::string suggestion = SuggestedRemoteName(parts_.view.FieldText(kWrapperFileField));
    if (suggestion.empty() || suggestion == parts_.view.FieldText(kRemoteNameField))
        return;
    if (parts_.prompter.YesNo(FormatTemplate(kRemoteNameQuestion, {suggestion}), false))
        parts_.view.SetFieldText(kRemoteNameField, suggestion);
}

void PublisherController::MakerBannerClicked()
{
    OpenMakerWebPage(parts_.shell);
}

void PublisherController::TrayIconClicked()
{
    parts_.view.ShowWindow();
}

bool PublisherController::QueryUnload(CloseReason reason)
{
    if (reason == CloseReason::CloseBox) {
        parts_.view.HideWindow();
        return false;
    }
    return !parts_.echo.IsRunning() || parts_.prompter.YesNo(std::string(kStillActive), true);
}

void PublisherController::Unload()
{
    if (unloaded_)
        return;
    unloaded_ = true;
    SaveSettings();
    InetCtrlWaitForEndOfExecution();
    parts_.tray.RemoveTrayIcon();
}

void PublisherController::SessionEnding()
{
    Unload();
    parts_.host.Quit();
}

void PublisherController::InetCtrlStateChanged(int state)
{
    if (state == EchoRequest::kStateError) {
        InetCtrlProcessReceivedData(std::to_string(parts_.echo.ResponseCode()) + ": " + parts_.echo.ResponseText(),
                                    false);
    } else if (state == EchoRequest::kStateResponseCompleted) {
        std::string collected;
        for (;;) {
            const std::size_t before = collected.size();
            collected += parts_.echo.GetChunk(kEchoChunkBytes);
            parts_.host.PumpEvents();
            if (collected.size() == before)
                break;
        }
        // The program may have ended while the events ran; the answer is then cut and unwanted.
        if (!unloaded_)
            InetCtrlProcessReceivedData(collected, true);
    }
}

void PublisherController::InetCtrlProcessReceivedData(const std::string& data, bool dataOk)
{
    if (!dataOk) {
        parts_.host.Beep();
        InetCtrlWaitForEndOfExecution();
        return;
    }
    const std::string notResolved = std::to_string(kNameNotResolved) + ": " + std::string(kNameNotResolvedText);
    const std::string noConnection = std::to_string(kCannotConnect) + ": " + std::string(kCannotConnectText);
    if (data == notResolved || data == noConnection)
        return;
    ProcessCurrentIp(EchoAnswerAddress(data));
}

void PublisherController::InetCtrlWaitForEndOfExecution()
{
    parts_.echo.Cancel();
    while (parts_.echo.IsRunning())
        parts_.host.PumpEvents();
}

PublisherSettings PublisherController::CurrentSettings() const
{
    PublisherSettings settings = stored_;
    const PublisherView& view = parts_.view;
    settings.server = view.FieldText(kServerField);
    settings.remoteFolder = view.FieldText(kRemoteFolderField);
    settings.user = view.FieldText(kUserField);
    settings.password = view.FieldText(kPasswordField);
    settings.wrapperFile = view.FieldText(kWrapperFileField);
    settings.remoteName = view.FieldText(kRemoteNameField);
    settings.networkAccess = view.NetworkAccess();
    settings.timerMode = view.TimerMode();
    settings.passive = view.Passive();
    return settings;
}

void PublisherController::LoadSettings()
{
    stored_ = PublisherSettings::Load(parts_.settingsFile);
    PublisherView& view = parts_.view;
    view.SetFieldText(kServerField, stored_.server);
    view.SetFieldText(kRemoteFolderField, stored_.remoteFolder);
    view.SetFieldText(kUserField, stored_.user);
    view.SetFieldText(kPasswordField, stored_.password);
    view.SetFieldText(kWrapperFileField, stored_.wrapperFile);
    view.SetFieldText(kRemoteNameField, stored_.remoteName);
    view.SetNetworkAccess(stored_.networkAccess);
    view.SetTimerMode(stored_.timerMode);
    view.SetPassive(stored_.passive);
}

void PublisherController::SaveSettings()
{
    std::string error;
    if (!CurrentSettings().Save(parts_.settingsFile, &error))
        parts_.prompter.Error("Die Einstellungen konnten nicht gespeichert werden: " + error);
}

} // namespace farbeacon
