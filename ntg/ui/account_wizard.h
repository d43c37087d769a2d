// ntg/ui: the anti-spam client's windows, over platform/ui and the engine.
//
// The account wizard: adds, edits and removes the accounts of the logged-in
// identity page by page, proposes servers and ports from the provider list,
// and tests the servers. It works on the engine's pending account row, the
// same one the settings window's fields show: an account that Add or Edit
// opened stays pending until Finish stores it or the account list is entered
// again (which drops it); leaving the wizard otherwise leaves it to the
// settings window, which stores it when it closes.
//
// The settings window owns the wizard for one modal run; the wizard takes
// its "Using built-in SMTP Server" and hands its own back.
#pragma once

#include "ntg/ui/providers.h"
#include "platform/ui/form.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace ui {
class LabeledEdit;
class Wizard;
class WizardPage;
}

namespace ntg {

class DataModule;
class EngineActions;
class FormTranslator;
class PasswordDlg;
class TSettingsForm;

// The question at the end of Finish: "Add another Account" (ModalResult::Ok)
// or "All Accounts finished" (ModalResult::Cancel).
class TfrmWizardFinish : public ui::Form {
public:
    explicit TfrmWizardFinish(QObject* owner = nullptr, QWidget* parent = nullptr);

private:
    FormTranslator* translator_;
};

class TfrmPWizard : public ui::Form {
public:
    // `providerFolder` holds "providers.txt" (the data folder).
    TfrmPWizard(TSettingsForm& owner, EngineActions& actions, DataModule& dm, PasswordDlg& passwordDlg,
                const std::filesystem::path& providerFolder);

    // Which buttons and controls are enabled now; also hands the built-in SMTP box to the settings window.
    void UpdateControls();

    ui::Wizard* KWizard() const { return wizard_; }

private:
    void BuildPages();
    void Connect();

    void AccountListPageEnter();
    void btnAddAccountClick();
    void btnEditAccountClick();
    void btnRemoveAccountClick();
    // Opens the account for the wizard: a new one (no id) or the stored one of that id.
    bool OpenAccount(std::optional<std::int64_t> id);
    void ShowNamePage();
    void NameOrEmailChanged(ui::WizardPage* page, const QString& text);
    void EmailPageNext(bool& stay);
    void ProviderChosen();
    void ProviderPageNext();
    void ServerPageBack();
    void cbSMTPAuthClick();
    void btnSMTPSettingsClick();
    void btnTestClick();
    void FinishPageFinish(bool& stay);
    void Cancel(bool& stay);
    void TranslatorLanguageChanged();

    // The selected protocol item's code: its first four characters ("HOTMAIL" gives "HOTM").
    std::string ProtocolCode() const;
    QString Text(const char* key, const char* fallback) const;

    TSettingsForm& owner_;
    EngineActions& actions_;
    DataModule& dm_;
    PasswordDlg& passwordDlg_;
    ProviderList providers_;
    FormTranslator* translator_ = nullptr;

    // The ports remembered from the chosen provider or the edited account; empty when none.
    std::string ReceivePortText;
    std::string SmtpPortText;
    // The account Add (none) or Edit (its id) opened, for Finish to open it again when a
    // refused post was dropped.
    std::optional<std::int64_t> openedId_;

    ui::Wizard* wizard_ = nullptr;
    ui::WizardPage* welcomePage_ = nullptr;
    ui::WizardPage* accountListPage_ = nullptr;
    ui::WizardPage* accountNamePage_ = nullptr;
    ui::WizardPage* emailPage_ = nullptr;
    ui::WizardPage* providerPage_ = nullptr;
    ui::WizardPage* serverPage_ = nullptr;
    ui::WizardPage* logonPage_ = nullptr;
    ui::WizardPage* finishPage_ = nullptr;

    QPlainTextEdit* welcomDesc_ = nullptr;
    QTreeWidget* accountList_ = nullptr;
    QPushButton* btnAddAccount_ = nullptr;
    QPushButton* btnEditAccount_ = nullptr;
    QPushButton* btnRemoveAccount_ = nullptr;
    ui::LabeledEdit* leAccountName_ = nullptr;
    ui::LabeledEdit* leAccountEmail_ = nullptr;
    QComboBox* cbProviderList_ = nullptr;
    QComboBox* cbProtocolList_ = nullptr;
    ui::LabeledEdit* leInServer_ = nullptr;
    QCheckBox* cbBuiltSMTP_ = nullptr;
    ui::LabeledEdit* leOutServer_ = nullptr;
    QCheckBox* cbSMTPAuth_ = nullptr;
    QPushButton* btnSMTPSettings_ = nullptr;
    QLineEdit* edUser_ = nullptr;
    QLineEdit* edSMTPPassword_ = nullptr;
    ui::LabeledEdit* leUser_ = nullptr;
    ui::LabeledEdit* lePassword_ = nullptr;
    QPushButton* btnTest_ = nullptr;
};

} // namespace ntg
