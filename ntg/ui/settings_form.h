// ntg/ui: the anti-spam client's windows, over platform/ui and the engine.
//
// The settings window: the identities (through the engine's commands), the
// accounts of the logged-in identity, and the engine's settings. It edits the
// engine's one EngineSettings object: every change of a control is written
// into it at once, so the engine follows at once, and "misc.ini" is written
// each time the window hides. It also keeps the start-with-the-session entry,
// starts the identity's mail client and switches the program's language.
//
// Accounts are edited through the engine's pending account row
// (EngineActions::Account): the first change a user makes to the shown
// account starts the edit, "Apply" (or closing the window) stores it. While
// an edit is pending, the other pages, another account row and Add wait for
// it to be stored.
//
// Created once at start and kept for the whole run; shown modally. While it is
// shown it counts as an open modal window, so the engine's timer starts no job.
#pragma once

#include "ntg/engine/actions/action_windows.h"
#include "ntg/engine/seams/edition_policy.h"
#include "platform/ui/form.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace dataset {
enum class RowId : std::uint64_t;
}

namespace ui {
class DatasetModel;
class DbGrid;
class FieldBinding;
class GuardedTabWidget;
}

namespace ntg {

class ConnectionList;
class DataModule;
class EngineActions;
class FormTranslator;
class PasswordDlg;
class Translator;
struct EngineSettings;

// What the settings window reaches of the main window, which implements it
// (tests fake it).
class SettingsHost {
public:
    virtual ~SettingsHost() = default;
    // "NTG.ini" "SoundEnabled": the timer's notification sound.
    virtual bool SoundEnabled() const = 0;
    virtual void SetSoundEnabled(bool enabled) = 0;
    // Writes "NTG.ini".
    virtual void SaveMainIni() = 0;
    // The main window's translator: its language change reaches every window.
    virtual Translator& MainTranslator() = 0;
    // The engine's timer.
    virtual void SetTimerEnabled(bool enabled) = 0;
    virtual void SetTimerInterval(std::chrono::milliseconds interval) = 0;
};

// Where the window's files and the program are.
struct SettingsPaths {
    std::filesystem::path miscIni;           // "misc.ini" in the data folder
    std::filesystem::path programFolder;     // the folder of the program "ntg" (sys::ExecutableFolder())
    std::filesystem::path dataFolder;        // the data folder in use
    std::filesystem::path defaultDataFolder; // the one the program takes without --home and NTG_HOME
    EditionPolicy policy{};                  // edition 1.1: no wizard, only its part of "misc.ini"
};

// The program name of the start-with-the-session entry ("<name>.desktop").
inline constexpr const char* kAutostartName = "Nettlegard";

// The command the session starts: "<program folder>/ntg" /tray, with
// "--home <data folder>" when the data folder is not the default one.
std::vector<std::string> AutostartCommand(const SettingsPaths& paths);

class TSettingsForm : public ui::Form {
public:
    // Everything passed in must outlive the window. When `settings` has
    // "StartUp" on, the start-with-the-session entry is written again now
    // (the user may have removed it). `owner` owns the window in the
    // registry (nullptr: the application); `parent` is the main window.
    TSettingsForm(EngineActions& actions, DataModule& dm, EngineSettings& settings, const ConnectionList& connections,
                  PasswordDlg& passwordDlg, SettingsHost& host, SettingsPaths paths, QObject* owner = nullptr,
                  QWidget* parent = nullptr);
    ~TSettingsForm() override;

    // "Run now" (btnRunNowClick), also the engine's JobEnvironment::startMailClient:
    // starts the command in the first brackets of the chosen mail client
    // (environment variables expanded, no shell, without waiting); until the
    // Misc page has been shown in this run, the identity's stored `mailclient`.
    // An error box over the main window when it cannot be started.
    void RunMailClient();

    // Checks or unchecks "Using built-in SMTP Server" and shows or hides the
    // account pages' SMTP controls (the account wizard's provider choice).
    void SetBuiltInSmtp(bool builtIn);
    // Whether "Using built-in SMTP Server" is checked.
    bool BuiltInSmtp() const;

    // The account row step (after a click on an account, after Delete, after
    // the wizard): the tab of the account's protocol becomes the active one.
    void AccountRowShown();

protected:
    void OnShow() override;
    void OnClose(bool& allow) override;
    void OnHide() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // --- building (settings_form.cpp) ---
    QWidget* BuildIdentitiesPage();
    QWidget* BuildAccountsPage();
    QWidget* BuildProtocolTab(int tab);
    QWidget* BuildMiscPage();
    void BindField(const char* field, QLineEdit* edit);
    void BindField(const char* field, QCheckBox* box);
    void Connect();

    // --- handlers (settings_form_handlers.cpp) ---
    void FillSettings();
    void FillLanguages();
    void MailClientTabSheetShow();
    bool SettingsPageControlChanging(int index) const;
    bool PageControlChanging(int index) const;
    void PageControlUserChange();
    // Writes the active tab's protocol code into a pending account, and the
    // protocol's default port when `defaultPort`.
    void PageControlChange(bool defaultPort);
    void ActivateProtocolTab();
    // Edition 1.1 hides what it does not have: the sound, start-up, attachment, retrieval-status and
    // built-in SMTP options, the SMTP log-in, the IMAP and web-mail pages; minutes run 15 to 55 by 5.
    void ShowEditionControls();
    void ShowProtocolTabs();
    void btnAddAssountClick();
    // Stores a pending account, then runs the account wizard (account_wizard.h).
    void btnWizardClick();
    void btnDelAccountClick();
    void ApplyClick();
    void EditPasswordChange(QLineEdit* edit);
    void SmtpServerEnter();
    void SmtpSettingsClick();
    void BuiltSMTPSet();
    void btnSettingHelpClick();
    void cbCurrentLanguageChange();
    void TranslatorLanguageChanged();
    void cbChackEnableClick();
    void SigChbClick();
    void cbStartupClick();
    void chkDialToClick();
    void SettingChanged();
    void SaveSettings();

    // The account the page shows: the pending row, else the current stored one.
    std::optional<std::string> AccountText(const char* field) const;
    // Starts an edit of the shown account (with the active tab's protocol);
    // false when there is no account to edit.
    bool BeginAccountEdit();
    bool PostPendingAccount();
    void AccountFieldEdited(ui::FieldBinding* binding);
    // Shows the pending or current account in the bindings, empties the
    // password edits when another account (or none) is shown.
    void AccountShown();
    void UpdateApplyButton();
    QString Text(const char* key, const char* fallback) const;

    EngineActions& actions_;
    DataModule& dm_;
    EngineSettings& settings_;
    const ConnectionList& connections_;
    PasswordDlg& passwordDlg_;
    SettingsHost& host_;
    const SettingsPaths paths_;
    FormTranslator* translator_ = nullptr;
    std::optional<ModalScope> modal_;

    ui::GuardedTabWidget* pages_ = nullptr;      // SettingsPageControl
    QWidget* accountsPage_ = nullptr;
    QWidget* miscPage_ = nullptr;
    QPushButton* btnApply_ = nullptr;
    QPushButton* btnWizard_ = nullptr;

    ui::DatasetModel* identitiesModel_ = nullptr;
    ui::DbGrid* identitiesList_ = nullptr;

    ui::DatasetModel* accountsModel_ = nullptr;
    ui::DbGrid* accountsGrid_ = nullptr;           // DBGrid
    QLineEdit* description_ = nullptr;
    ui::GuardedTabWidget* protocols_ = nullptr;    // PageControl
    std::vector<ui::FieldBinding*> bindings_;
    ui::FieldBinding* typing_ = nullptr;           // the binding whose edit is being typed into
    std::vector<QLineEdit*> passwordEdits_;
    std::vector<QLineEdit*> smtpServerEnterEdits_; // the POP3, IMAP and Hotmail SMTP servers
    std::vector<QWidget*> smtpControls_;           // hidden while the built-in sender is used
    struct TabSmtp {
        QCheckBox* auth = nullptr;
        QPushButton* settings = nullptr;
    };
    std::vector<TabSmtp> tabSmtp_;                 // per protocol tab
    struct ShownAccount {
        std::optional<dataset::RowId> row; // the stored row, none for a new one
        bool newRecord = false;
        bool pending = false;
    };
    ShownAccount shown_;

    QComboBox* mailClient_ = nullptr;
    QCheckBox* startAfterProcess_ = nullptr;     // dcbStartAfterMailProcess
    QComboBox* language_ = nullptr;              // cbCurrentLanguage
    QCheckBox* autoProcess_ = nullptr;           // cbChackEnable
    QSpinBox* hourUpDown_ = nullptr;
    QSpinBox* minUpDown_ = nullptr;
    QCheckBox* sound_ = nullptr;                 // SigChb
    QCheckBox* checkAttachments_ = nullptr;      // cbCheckAttchments
    QCheckBox* showRetrieval_ = nullptr;         // cbShowRetrievForm
    QCheckBox* builtSmtp_ = nullptr;             // cbBuiltSMTP
    QCheckBox* startup_ = nullptr;               // cbStartup
    QCheckBox* dialTo_ = nullptr;                // chkDialTo
    QComboBox* dialConnection_ = nullptr;        // cbDialTo
    QCheckBox* hangUp_ = nullptr;                // cbHangup

    bool mailClientsFilled_ = false; // the Misc page listed the mail clients in this run
    bool settingsChanged_ = false;   // a Misc setting changed since the last save
    int accountToken_ = 0;
    int applyToken_ = 0;
};

} // namespace ntg
