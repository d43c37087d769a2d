// The collector's main window `frmMain` ("Postkeep"): an MDI frame with the
// menus, the tray icon, the options window and the help. What it owns (the
// server, the collector, the users) is the PostkeepApp it is given.
#pragma once

#include "platform/ui/form.h"
#include "platform/ui/tray_icon.h"
#include "postkeep/app.h"
#include "postkeep/logger.h"

#include <QPointer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QMdiArea;
class QMenu;

namespace ntg {
class FormTranslator;
}

namespace postkeep {

class TfrmLog;
class TfrmOptions;

class TfrmMain : public ui::MainForm {
    Q_OBJECT
public:
    explicit TfrmMain(PostkeepApp& app, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The start after the windows exist: binds and activates the server (a
    // failure is shown and the program goes on), starts the collector, and
    // shows the window, or only the tray icon when an argument is "/tray" in
    // any case and the desktop has a notification area.
    void Start(const std::vector<std::string>& arguments);

    // Hides the window to the tray; minimises it when the desktop has no tray.
    void MinimizeToTray();
    // Shows the window and removes the tray icon (a double click, "Restore").
    void RestoreFromTray();

    // The menu commands.
    void ShowOptions();
    void ShowLogs();
    void NewAccount();
    void EditAccounts();
    void ShowDeletedMail();
    void ShowHelpTopic(const std::string& topic);

    TfrmOptions& Options() { return *options_; }
    TfrmLog* LogWindow() const;
    ui::TrayIcon& Tray() { return tray_; }
    QMdiArea* MdiArea() const { return mdi_; }
    ntg::FormTranslator& Translator() { return *translator_; }

    // The tray's tip: the caption cut to 63 characters.
    static QString TrayTip(const QString& caption);

protected:
    void OnShow() override;
    void OnClose(bool& allow) override;
    void changeEvent(QEvent* event) override;

private:
    QAction* AddAction(QMenu* menu, const char* name, const QString& text, void (TfrmMain::*command)());

    PostkeepApp& app_;
    QMdiArea* mdi_;
    std::unique_ptr<QMenu> trayMenu_; // outlives the icon that shows it
    ui::TrayIcon tray_;
    std::optional<LogPosition> firstLogStart_; // until the first log window takes it
    QPointer<QWidget> logWindow_;              // the sub-window holding the log window
    TfrmLog* log_ = nullptr;
    ntg::FormTranslator* translator_;
    std::unique_ptr<TfrmOptions> options_;
};

} // namespace postkeep
