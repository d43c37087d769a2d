// ntg/ui: the anti-spam client's windows, over platform/ui and the engine.
//
// The main window (GorselWindow): the mode list on the left selects one of the
// five pages in the work area (in-box, DelBox, filters, friends, black list);
// the tool bar, the menus and the tray menu run the engine's commands; the
// status bar shows the jobs' progress and, clicked, shows or hides the status
// window. The engine drives its caption, status bar, tray icon and mode
// captions through MainWindowViews.
//
// Minimising hides the window to the tray icon (or, without a notification
// area, leaves it minimised so it stays reachable); a click on the icon brings
// it back. "NTG.ini" is read when the window is created, before any other
// window can write it, so a start in the tray never writes empty proxy values
// back. Closing the window, "Exit" and the tray's "Exit" stop a running job
// and end the program once the job has returned.
#pragma once

#include "ntg/engine/seams/edition_policy.h"
#include "ntg/engine/seams/seams.h"
#include "ntg/ui/main_settings.h"
#include "ntg/ui/settings_form.h"
#include "platform/ui/form.h"
#include "platform/ui/timer.h"
#include "platform/ui/tray_icon.h"

#include <QPointer>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QListWidget;
class QMenu;
class QStackedWidget;
class QToolButton;

namespace ui {
class Action;
}

namespace ntg {

class DataModule;
class EngineActions;
class FormTranslator;
class MailJobs;
class TFilterFrame;

inline constexpr int kModeCount = 5;

// "/tray" as a whole parameter, in any case; the first hit ends the search.
bool TrayStartRequested(const std::vector<std::string>& arguments);
// Whether the mode list's client point (x, y) lies on one of its icons.
bool IsOverModeIcon(int x, int y);

// What the window reaches of the engine once it exists.
struct MainWindowEngine {
    DataModule& dm;
    EngineActions& actions;
    MailJobs& jobs;
    const EngineSettings& settings;
    // The window actions of the engine's commands ("DM").
    std::vector<ui::Action*> dmActions;
    // Whether the computer is online (the receive button's test).
    std::function<bool()> isOnline;
};

class GorselWindow : public ui::MainForm, public SettingsHost {
    Q_OBJECT
public:
    struct Options {
        std::filesystem::path mainIni = kMainIniName;
        // The command line without the program's name, as given.
        std::vector<std::string> arguments;
        // Told "Loaded" and "FormCreate" as the window is created.
        std::function<void(const std::string& step)> trace;
        // Edition 1.1 has no "/tray" start, no update item and a tray icon without animation.
        EditionPolicy policy{};
    };

    explicit GorselWindow(Options options, QObject* owner = nullptr);
    ~GorselWindow() override;

    // Once the engine, the pages and the status window exist: binds the tool
    // bar and the menus and places the pages (in mode order) into the work area.
    void Attach(MainWindowEngine engine, const std::array<QWidget*, kModeCount>& pages, TFilterFrame& filterFrame,
                QWidget* statusWindow);
    // Shows the window, or at a "/tray" start only the tray icon. Without a
    // notification area (still none after `trayWait`) the window shows minimised.
    void ShowAtStart(std::chrono::milliseconds trayWait);
    // Edition 1.1's strip for the check (progress, "Stop", "View"), at the right of the status bar.
    void AddStatusPanel(QWidget* panel);

    // --- SettingsHost ---
    bool SoundEnabled() const override { return settings_.SoundEnabled; }
    void SetSoundEnabled(bool enabled) override { settings_.SoundEnabled = enabled; }
    // Writes the proxy values and the sound to "NTG.ini"; a failure is dropped.
    void SaveMainIni() override;
    Translator& MainTranslator() override;
    void SetTimerEnabled(bool enabled) override;
    void SetTimerInterval(std::chrono::milliseconds interval) override;

    // Reads "NTG.ini" into the settings (each value with its default).
    void LoadMainIni();
    const MainSettings& Settings() const { return settings_; }
    bool StartInTray() const { return startInTray_; }

    // The receive button: the check when dialling is on or the computer is online, else a warning.
    void ToolButton1Click();
    // The help file (HelpFileName, found as a resource) at `topic`; a box tells what went wrong.
    void OpenHelpTopic(const std::string& topic);
    // Shows the topic page of the help file; false with `error` set when it cannot.
    // Empty: help is not available.
    std::function<bool(const std::filesystem::path& helpFile, const std::string& topic, std::string* error)>
        openHelpTopic;
    // Ends the program's event loop (closing the window and both "Exit"s end here).
    std::function<void()> endProgram;

    void SetTrayState(TrayState state);
    // To the tray: hides the window and shows the icon; without a notification area it stays minimised.
    void HideToTray();
    // A click on the tray icon: the window comes back, the icon goes.
    void RestoreFromTray();
    // The status bar's click: shows or hides the status window.
    void StatusBarClick();
    // The About box.
    void AboutExecute();
    // Help > "Update": the update window; when the user chose to download, the update page opens
    // in the browser and the program ends.
    void menUpdateClick();
    // File > the address book's item (the address book module's "ListContact"), above "Exit".
    void AddAddressBookItem(QAction* listContact);

    ui::TrayIcon& Tray() { return tray_; }
    ui::Timer& EngineTimer() { return engineTimer_; }
    QListWidget* ModeList() const { return modes_; }
    QStackedWidget* WorkArea() const { return workArea_; }
    QToolButton* ReceiveButton() const { return receiveButton_; }
    QMenu* TrayMenu() const { return trayMenu_; }
    const QList<QIcon>& ImageListR() const { return imageListR_; }
    const QList<QIcon>& ImageListP() const { return imageListP_; }
    const QList<QIcon>& ImageListTray() const { return imageListTray_; }
    // The action of that name among the window's own (FileExit, Exit2, About, HelpContents, EditCopy...).
    ui::Action* WindowAction(const QString& name) const;

protected:
    void Loaded() override;
    void OnShow() override;
    void OnClose(bool& allow) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void BuildMenus();
    void WorkAreaModeListViewSelectItem();
    void TranslatorLanguageChanged();
    // Stops a running job and ends the program once control is back in the event loop.
    void EndProgram();
    ui::Action* NewAction(const char* name, const char* caption, std::function<void()> execute);
    void Trace(const std::string& step) const;

    Options options_;
    MainSettings settings_;
    bool startInTray_ = false;
    FormTranslator* translator_ = nullptr;
    QListWidget* modes_ = nullptr;
    QStackedWidget* workArea_ = nullptr;
    QToolButton* receiveButton_ = nullptr;
    std::array<QToolButton*, 5> boundButtons_{}; // ToolButton2..6
    QMenu* fileMenu_ = nullptr;
    QMenu* editMenu_ = nullptr;
    QMenu* helpMenu_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    std::vector<ui::Action*> windowActions_;
    ui::TrayIcon tray_;
    ui::Timer engineTimer_;
    QList<QIcon> imageListR_;
    QList<QIcon> imageListP_;
    QList<QIcon> imageListTray_;
    QPointer<QWidget> statusWindow_;

    std::optional<MainWindowEngine> engine_;
};

} // namespace ntg
