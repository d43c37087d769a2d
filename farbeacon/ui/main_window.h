// The main window `Main`: the connection fields, the access and update options, the check boxes,
// the five buttons, the maker's banner, the status bar, the one-second timer and the tray icon.
// It shows and forwards; the publishing cycle is the controller's (farbeacon/publisher.h).
#pragma once

#include "farbeacon/ui/about_window.h"
#include "farbeacon/ui/desktop.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/form.h"
#include "platform/ui/timer.h"
#include "platform/ui/tray_icon.h"

#include <QIcon>
#include <QList>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace farbeacon {

// The parts of the window's world a test may replace; each one left empty is the real one.
struct MainWindowParts {
    EchoRequest* echo = nullptr;
    AddressSource* addresses = nullptr;
    Uploader* uploader = nullptr;
    Shell* shell = nullptr;
    PublisherHost* host = nullptr;
};

class MainWindow : public ui::MainForm, public PublisherView, public TrayIconView {
    Q_OBJECT
public:
    explicit MainWindow(std::filesystem::path settingsFile, MainWindowParts parts = {});
    ~MainWindow() override;

    // The window's Load (PublisherController::Start); false when the program must end.
    bool Start(const std::vector<std::string>& arguments);

    PublisherController& Controller() { return *controller_; }
    ui::TrayIcon& Tray() { return tray_; }
    InfoFormFreeware& About() { return about_; }
    // The picture of tray icon 1 (inactive), 2 (active) or 3 (updating); 0 the design-time one.
    QIcon StateIcon(int icon) const { return icons_.at(static_cast<std::size_t>(icon)); }

    // PublisherView
    void SetStatusText(const std::string& text) override;
    void SetCaption(const std::string& caption) override;
    std::string FieldText(int field) const override;
    void SetFieldText(int field, const std::string& text) override;
    bool NetworkAccess() const override;
    void SetNetworkAccess(bool network) override;
    bool TimerMode() const override;
    void SetTimerMode(bool timer) override;
    bool Passive() const override;
    void SetPassive(bool passive) override;
    bool PublisherActive() const override;
    void SetPublisherActive(bool active) override;
    CheckBox& AutostartBox() override { return *autostartBox_; }
    void ShowWindow() override;
    // Hides the window to the tray; minimises it when the desktop has no notification area.
    void HideWindow() override;
    std::optional<std::string> ChooseWrapperFile(const std::string& presetPath, const std::string& folder) override;

    // TrayIconView
    void AddTrayIcon(const std::string& tip) override;
    void ShowTrayIcon(int icon, const std::string& tip) override;
    void RemoveTrayIcon() override;

protected:
    // The close box hides the window; the program goes on in the tray.
    void OnClose(bool& allow) override;

private:
    QWidget* BuildSettingsFrame();
    QWidget* BuildControlFrame();
    void ShowAbout();

    // Declared in the order of need: the dispatcher outlives the echo request that posts to it,
    // the parts outlive the about window and the controller that use them.
    ui::WindowDispatcher dispatcher_;
    std::unique_ptr<EchoRequest> ownEcho_;
    std::unique_ptr<AddressSource> ownAddresses_;
    std::unique_ptr<Uploader> ownUploader_;
    std::unique_ptr<Shell> ownShell_;
    std::unique_ptr<PublisherHost> ownHost_;
    WindowPrompter prompter_;
    SystemClock clock_;

    std::array<QLineEdit*, kFtpFieldCount> fields_{};
    std::array<QPushButton*, 6> buttons_{};
    QRadioButton* dialUpOption_ = nullptr;
    QRadioButton* networkOption_ = nullptr;
    QRadioButton* changeModeOption_ = nullptr;
    QRadioButton* timerModeOption_ = nullptr;
    QCheckBox* passiveCheck_ = nullptr;
    QCheckBox* autostartCheck_ = nullptr;
    QCheckBox* activeCheck_ = nullptr;
    QLabel* statusText_ = nullptr;
    std::unique_ptr<ArmedCheckBox> autostartBox_;
    std::array<QIcon, 4> icons_;

    ui::Timer tick_;
    ui::TrayIcon tray_;
    InfoFormFreeware about_;
    std::unique_ptr<PublisherController> controller_;
};

} // namespace farbeacon
