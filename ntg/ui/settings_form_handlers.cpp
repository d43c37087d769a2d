// The settings window's handlers: showing, hiding and closing, the account page, the Misc page.
#include "ntg/ui/settings_form.h"

#include "ntg/engine/actions/engine_actions.h"
#include "ntg/engine/records/connection_list.h"
#include "ntg/engine/records/data_module.h"
#include "ntg/engine/records/password_scrambling.h"
#include "ntg/engine/settings/engine_settings.h"
#include "ntg/engine/settings/system_helpers.h"
#include "ntg/engine/settings/translator.h"
#include "ntg/ui/account_wizard.h"
#include "ntg/ui/password_dialog.h"
#include "ntg/ui/settings_form_internal.h"
#include "ntg/ui/translation.h"
#include "platform/sys/autostart.h"
#include "platform/text/text.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/field_binding.h"
#include "platform/ui/guarded_tab_widget.h"
#include "platform/ui/messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>

namespace ntg {

using settings_form::kProtocolTabs;
using settings_form::ProtocolTabOf;

namespace {

// Positions in kProtocolTabs. The same numbers are the tab indexes of protocols_ and the indexes
// into tabSmtp_, so the three must keep one order.
constexpr int kTabPOP3 = 0;
constexpr int kTabIMAP = 1;
constexpr int kTabQex = 3;

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

QString TSettingsForm::Text(const char* key, const char* fallback) const
{
    return translator_->Text(key, fallback);
}

// --- Showing, closing, hiding -----------------------------------------------------

void TSettingsForm::OnShow()
{
    // Held from here until OnHide resets it, so the window already counts as modal while its
    // controls are being filled.
    modal_.emplace(actions_.Modals());
    FillSettings();
    FillLanguages();

    pages_->setCurrentWidget(accountsPage_);
    // The POP3 tab is the fallback: ActivateProtocolTab leaves it active when the account's
    // protocol code has no tab.
    protocols_->setCurrentIndex(kTabPOP3);
    if (dm_.cdsAccounts.Count() > 0)
        ActivateProtocolTab();
    for (QLineEdit* edit : passwordEdits_)
        edit->clear();

    sound_->setEnabled(autoProcess_->isChecked());
    if (host_.SoundEnabled()) {
        const QSignalBlocker quiet(sound_);
        sound_->setChecked(true);
        // The blocker holds back the box's own signal, so the handler is called directly.
        SigChbClick();
    }
    // Reads the built-in SMTP box, so it has to come after FillSettings has set that box.
    BuiltSMTPSet();
    UpdateApplyButton();
}

void TSettingsForm::FillSettings()
{
    // Loading is not a change by the user. Without the blockers a handler run by setChecked or
    // setValue could mark the settings as changed or write the start-with-the-session entry again.
    const QSignalBlocker quiet[] = {QSignalBlocker(autoProcess_),      QSignalBlocker(hourUpDown_),
                                    QSignalBlocker(minUpDown_),        QSignalBlocker(checkAttachments_),
                                    QSignalBlocker(showRetrieval_),    QSignalBlocker(builtSmtp_),
                                    QSignalBlocker(startup_),          QSignalBlocker(dialTo_),
                                    QSignalBlocker(hangUp_)};
    autoProcess_->setChecked(settings_.TimerEnabled);
    // The up-downs hold the values to their ranges; what they show is what is used and saved.
    hourUpDown_->setValue(settings_.TimerHours);
    settings_.TimerHours = hourUpDown_->value();
    minUpDown_->setValue(settings_.TimerMinutes);
    // Where the spin box starts at 15 minutes, as in edition 1.1, a stored 5 shows as 15 and 15
    // goes back into the settings. A stored 17 stays 17, because setValue limits to the range but
    // does not round to the step.
    settings_.TimerMinutes = minUpDown_->value();
    checkAttachments_->setChecked(settings_.CheckAttachments);
    showRetrieval_->setChecked(settings_.ShowStatusWindow);
    builtSmtp_->setChecked(settings_.BuiltInSmtp);
    startup_->setChecked(settings_.StartWithSession);
    dialTo_->setChecked(settings_.DialUpEnabled);
    hangUp_->setChecked(settings_.HangUpAfterJob);
}

void TSettingsForm::FillLanguages()
{
    const Translator& translator = translator_->translator();
    std::vector<std::string> names = translator.ListLanguages();
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return text::CompareText(a, b) < 0; });
    const QSignalBlocker quiet(language_);
    language_->clear();
    for (const std::string& name : names)
        language_->addItem(Q(name));
    // The whole name must match, case included. Without a match findText gives -1 and no language
    // is selected, an index that cbCurrentLanguageChange ignores.
    language_->setCurrentIndex(language_->findText(Q(std::string(LanguageName(translator.CurrentLanguage()))),
                                                   Qt::MatchFixedString | Qt::MatchCaseSensitive));
}

void TSettingsForm::OnClose(bool& allow)
{
    if (!actions_.Account().Pending())
        return;
    // Writes the shown tab's protocol but no default port, so a port the user typed is what gets
    // stored.
    PageControlChange(false);
    // A refused post keeps the window open, with the account as typed.
    allow = PostPendingAccount();
}

void TSettingsForm::OnHide()
{
    SaveSettings();
    for (QLineEdit* edit : passwordEdits_)
        edit->clear();
    // Released last: SaveSettings sets the timer and may show an error box, and until this line
    // the timer starts no job.
    modal_.reset();
}

void TSettingsForm::SaveSettings()
{
    std::string error;
    // A failed write is only reported: the timer and the identity below are still brought up to
    // date. OnHide calls this method whether or not settingsChanged_ is set, ApplyClick only when
    // it is.
    if (!settings_.Save(paths_.miscIni, &error, paths_.policy))
        ui::Messages().Show(ui::MessageKind::Error, Text("Error", "Error"), Q(error), this);
    host_.SetTimerInterval(settings_.TimerInterval());
    host_.SetTimerEnabled(settings_.TimerEnabled);

    // The identity's mail client, once the Misc page has listed the clients.
    const auto identity = dm_.cdsIdentities.Current();
    // Until the page has been shown, the client list and the start box do not hold this identity's
    // values, and saving them would overwrite the stored "startmailclient".
    if (mailClientsFilled_ && identity) {
        auto row = dm_.cdsIdentities.Get(*identity);
        const std::vector<dataset::Value> before = row->values();
        // An index of -1 means that the stored client is not in the list. The stored name is then
        // left as it is, not replaced by an empty one.
        if (mailClient_->currentIndex() >= 0)
            row->Set("mailclient", mailClient_->currentText().toStdString());
        row->Set("startmailclient", startAfterProcess_->isChecked());
        // The table is updated only when one of the two fields really differs, so hiding the
        // window without a change here posts nothing.
        if (row->values() != before) {
            const dataset::PostResult posted = dm_.cdsIdentities.Update(*identity, std::move(*row));
            // The post's own message goes first; the save error is shown only when that message is
            // empty.
            const std::string problem = !posted.message.empty() ? posted.message : posted.save_error;
            if (!problem.empty())
                ui::Messages().Show(ui::MessageKind::Error, Text("Error", "Error"), Q(problem), this);
        }
    }
    settingsChanged_ = false;
    UpdateApplyButton();
}

// --- Pages -------------------------------------------------------------------------

bool TSettingsForm::SettingsPageControlChanging(int) const
{
    return !actions_.Account().Pending();
}

void TSettingsForm::MailClientTabSheetShow()
{
    const auto identity = dm_.cdsIdentities.Current();
    const std::string stored = identity ? dm_.cdsIdentities.Field(*identity, "mailclient").AsText() : std::string();
    {
        const QSignalBlocker quiet[] = {QSignalBlocker(mailClient_), QSignalBlocker(startAfterProcess_),
                                        QSignalBlocker(dialTo_), QSignalBlocker(dialConnection_)};
        mailClient_->clear();
        for (const std::string& entry : GetMailClients())
            mailClient_->addItem(Q(entry));
        mailClient_->setCurrentIndex(mailClient_->findText(Q(stored), Qt::MatchFixedString | Qt::MatchCaseSensitive));
        startAfterProcess_->setChecked(identity && dm_.cdsIdentities.Field(*identity, "startmailclient").AsBoolean());
        // From now on SaveSettings and RunMailClient take the client from the combo box instead of
        // the identity's row.
        mailClientsFilled_ = true;

        // The dial-up values are those in use (loaded at start, changed here), not the file's.
        dialConnection_->clear();
        int noted = -1;
        for (const Connection& connection : connections_.Items) {
            if (connection.Name == ConnectionList::kLanName)
                continue;
            // The position is counted in the combo box, not in Items, because the LAN entry is
            // skipped. With Items LAN, A, B and B in use, the box holds one entry when B is
            // reached, so noted becomes 1, not 2. It stays -1 when the connection in use is not
            // listed.
            if (connection.Name == settings_.DialUpConnection)
                noted = dialConnection_->count();
            dialConnection_->addItem(Q(connection.Name));
        }
        const bool any = dialConnection_->count() > 0;
        dialTo_->setEnabled(any);
        // Without an entry to dial, dialling is switched off in the engine's settings too, not
        // just in the box. This does not count as a change by the user, so Apply stays as it was;
        // the next save writes it.
        settings_.DialUpEnabled = settings_.DialUpEnabled && any;
        dialTo_->setChecked(settings_.DialUpEnabled);
        dialConnection_->setEnabled(settings_.DialUpEnabled);
        dialConnection_->setCurrentIndex(noted);
    }
    UpdateApplyButton();
}

// --- The account page -------------------------------------------------------------

std::optional<std::string> TSettingsForm::AccountText(const char* field) const
{
    AccountEdit& account = actions_.Account();
    // The pending row goes first, so callers see what has been typed but not yet stored.
    if (account.Pending())
        return account.Row()[field].AsText();
    if (const auto current = dm_.cdsAccounts.Current())
        return dm_.cdsAccounts.Field(*current, field).AsText();
    // No account at all, which is not the same as an empty field: SmtpServerEnter stops on it,
    // while the other callers read it as empty text.
    return std::nullopt;
}

// Only emptiness is tested, so it does not matter that the password text may be scrambled or
// marked. A new account with just a server typed can still change its protocol; once it has a
// login, it cannot.
bool TSettingsForm::PageControlChanging(int) const
{
    // Another protocol would not fit the login and password typed for this one.
    return AccountText("login").value_or("").empty() && AccountText("password").value_or("").empty();
}

void TSettingsForm::PageControlUserChange()
{
    // BeginAccountEdit already writes the new tab's protocol code; the second call adds the port
    // that goes with it.
    if (BeginAccountEdit())
        PageControlChange(true);
}

void TSettingsForm::PageControlChange(bool defaultPort)
{
    AccountEdit& account = actions_.Account();
    // Makes the call harmless for a stored account: showing one never starts an edit.
    if (!account.Pending())
        return;
    const auto& tab = kProtocolTabs[protocols_->currentIndex()];
    if (account.Row()["proto"].AsText() != tab.code)
        account.SetField("proto", tab.code);
    // A default port of 0 marks a tab without one; the row then keeps its port.
    if (defaultPort && tab.defaultPort != 0)
        account.SetField("port", tab.defaultPort);
}

// The active tab has to match the shown account, because BeginAccountEdit writes the active tab's
// protocol with the first change. After a move to another account without this step, typing a
// description would also change that account's protocol.
void TSettingsForm::ActivateProtocolTab()
{
    ShowProtocolTabs();
    if (const int tab = ProtocolTabOf(AccountText("proto").value_or("")); tab >= 0)
        protocols_->setCurrentIndex(tab);
}

void TSettingsForm::AccountRowShown()
{
    // The tab must change first. In the other order a pending row would get the protocol of the
    // tab that was active for the previous account.
    ActivateProtocolTab();
    PageControlChange(false);
}

bool TSettingsForm::BeginAccountEdit()
{
    AccountEdit& account = actions_.Account();
    // An edit already under way, a new row included, is continued; Edit is tried only when nothing
    // is pending.
    if (!account.Pending() && !account.Edit())
        return false;
    // The shown tab's protocol goes in with the first change.
    PageControlChange(false);
    return true;
}

bool TSettingsForm::PostPendingAccount()
{
    AccountEdit& account = actions_.Account();
    if (account.Pending())
        actions_["ApplyAcc"].Run(); // says why when the row is refused
    // Whether the row is still pending tells if it was refused. True therefore also covers the
    // case that there was nothing to store.
    return !account.Pending();
}

void TSettingsForm::AccountFieldEdited(ui::FieldBinding* binding)
{
    // The typed edit keeps its text (and cursor) while the others follow the row.
    typing_ = binding;
    if (BeginAccountEdit())
        actions_.Account().SetField(binding->Field(), binding->Value());
    typing_ = nullptr;
}

void TSettingsForm::AccountShown()
{
    AccountEdit& account = actions_.Account();
    const bool pending = account.Pending();
    // Compared with the state shown last. Starting an edit of the same row only turns pending on,
    // so a password being typed stays. Moving to another row, adding a new one, or pending going
    // from true to false after Apply empties the edits.
    ShownAccount now;
    now.row = pending ? account.EditedRow() : dm_.cdsAccounts.Current();
    now.newRecord = account.GetState() == AccountEdit::State::Insert;
    now.pending = pending;
    // A password typed for one account is never shown with, or stored into, another;
    // once stored, it is not shown again either.
    if (now.row != shown_.row || now.newRecord != shown_.newRecord || (shown_.pending && !pending)) {
        for (QLineEdit* edit : passwordEdits_)
            edit->clear();
    }
    shown_ = now;

    for (ui::FieldBinding* binding : bindings_) {
        if (binding == typing_)
            continue;
        if (pending)
            binding->Show(account.Row());
        else
            binding->Refresh();
    }
    const bool storedPassword =
        now.row && !dm_.cdsAccounts.Field(*now.row, "password").TextView().empty() && !now.newRecord;
    // The stars are placeholder text, not content: text() stays empty, so EditPasswordChange never
    // takes them for a typed password.
    for (QLineEdit* edit : passwordEdits_)
        edit->setPlaceholderText(storedPassword ? QStringLiteral("************") : QString());
    const bool any = pending || now.row.has_value();
    description_->setEnabled(any);
    protocols_->setEnabled(any);
}

void TSettingsForm::btnAddAssountClick()
{
    if (!PostPendingAccount())
        return;
    actions_["AddAccount"].Run();
    // Gives the new row the active tab's protocol and default port; does nothing if no row became
    // pending.
    PageControlChange(true);
    description_->setFocus();
    description_->selectAll();
}

void TSettingsForm::btnWizardClick()
{
    // The wizard's account list drops a pending account: what was typed here is stored first.
    if (!PostPendingAccount())
        return;
    {
        TfrmPWizard wizard(*this, actions_, dm_, passwordDlg_, paths_.dataFolder);
        wizard.ShowModal();
    }
    // The wizard may have left another account current, so the tab is matched to it before the
    // next edit.
    AccountRowShown();
}

void TSettingsForm::btnDelAccountClick()
{
    actions_["DeleteAccount"].Run();
    AccountRowShown();
}

void TSettingsForm::ApplyClick()
{
    // The result is not needed: a refused account stays pending, and changed settings are saved
    // all the same.
    PostPendingAccount();
    if (settingsChanged_)
        SaveSettings();
    UpdateApplyButton();
}

void TSettingsForm::UpdateApplyButton()
{
    btnApply_->setEnabled(actions_["ApplyAcc"].Enabled() || settingsChanged_);
}

void TSettingsForm::EditPasswordChange(QLineEdit* edit)
{
    AccountEdit& account = actions_.Account();
    const std::string typed = edit->text().toStdString();
    // Trimming only decides whether anything was typed; a password with spaces around it is stored
    // with them.
    if (text::Trim(typed).empty()) {
        // Nothing typed (any more): the stored password stays.
        if (account.Pending()) {
            // Undoes what was typed before in this edit: the row gets its stored value back, still
            // scrambled, and a new row gets an empty one. With no edit pending there is nothing to
            // undo, and none is started.
            const auto stored = account.EditedRow();
            account.SetField("password", stored ? dm_.cdsAccounts.Field(*stored, "password") : dataset::Value());
        }
        return;
    }
    // Handed in clear after code 3; the table's hook scrambles it with the login as key.
    if (BeginAccountEdit())
        account.SetField("password", kClearPasswordMark + typed);
}

void TSettingsForm::SmtpServerEnter()
{
    const auto smtpHost = AccountText("smtp_host");
    const auto host = AccountText("host");
    // Only an empty SMTP server is filled, and only from a server already given. With host
    // "mailhost" and no smtp_host, entering the edit puts "mailhost" there; a name typed earlier
    // is never replaced.
    if (!smtpHost || !smtpHost->empty() || !host || host->empty())
        return;
    if (BeginAccountEdit())
        actions_.Account().SetField("smtp_host", *host);
}

void TSettingsForm::SmtpSettingsClick()
{
    const std::string user = AccountText("SMTPUsername").value_or("");
    // The user name is the key to the password, so both must come from the same row.
    passwordDlg_.SetValues(user, ClearPassword(AccountText("SMTPPassword").value_or(""), user));
    // The edit starts only after OK, so a cancelled dialog leaves no pending account behind.
    if (passwordDlg_.ShowModal() == ui::ModalResult::Ok && BeginAccountEdit()) {
        AccountEdit& account = actions_.Account();
        account.SetField("SMTPUsername", passwordDlg_.Name());
        // Scrambled with the new user name as key when the account is stored.
        account.SetField("SMTPPassword", kClearPasswordMark + passwordDlg_.Password());
    }
    // The next user of the dialog finds no password of this account.
    passwordDlg_.SetValues("", "");
}

bool TSettingsForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn &&
        std::find(smtpServerEnterEdits_.begin(), smtpServerEnterEdits_.end(), watched) != smtpServerEnterEdits_.end())
        SmtpServerEnter();

    // A move to another account row first stores the pending account; a refused one keeps the row.
    bool moving = false;
    // A scroll area gets mouse presses on its viewport but keys on itself, hence the two watched
    // objects. rowAt gives -1 below the last row, and such a click is no move.
    if (watched == accountsGrid_->viewport() && event->type() == QEvent::MouseButtonPress) {
        const int row = accountsGrid_->rowAt(static_cast<QMouseEvent*>(event)->position().toPoint().y());
        // While a new account is being added, a click on the current row leaves it as well, so it
        // counts as a move.
        moving = row >= 0 && (row != accountsModel_->CurrentRow() || actions_.Account().GetState() ==
                                                                         AccountEdit::State::Insert);
    } else if (watched == accountsGrid_ && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End: moving = true; break;
        default: break;
        }
    }
    // Returning true swallows the click or key before the grid sees it, which is what keeps the
    // row. The navigation keys store the account even where the grid could not move, such as Up on
    // the first row.
    if (moving && actions_.Account().Pending() && !PostPendingAccount())
        return true;
    return ui::Form::eventFilter(watched, event);
}

// --- SMTP ----------------------------------------------------------------------------

void TSettingsForm::SetBuiltInSmtp(bool builtIn)
{
    {
        const QSignalBlocker quiet(builtSmtp_);
        builtSmtp_->setChecked(builtIn);
    }
    // With the signal blocked, the setting and the controls are brought in line here. The change
    // is not marked for Apply; the next save writes it.
    settings_.BuiltInSmtp = builtIn;
    BuiltSMTPSet();
}

bool TSettingsForm::BuiltInSmtp() const
{
    return builtSmtp_->isChecked();
}

void TSettingsForm::BuiltSMTPSet()
{
    const bool own = !builtSmtp_->isChecked();
    for (QWidget* control : smtpControls_)
        control->setVisible(own);
    // Comes after the loop, which may just have made these controls visible again.
    if (!paths_.policy.SmtpAuthentication())
        for (const TabSmtp& tab : tabSmtp_) {
            tab.auth->hide();
            tab.settings->hide();
        }
}

void TSettingsForm::btnSettingHelpClick()
{
    ui::Messages().Show(ui::MessageKind::Information, QStringLiteral("Info"),
                        Text("SMTP_INFO", "The absent of SMTP Server will deactivate the following NTG functions : "
                                          "Complain, ErrorMail, Archive"));
}

// --- Language --------------------------------------------------------------------------

void TSettingsForm::cbCurrentLanguageChange()
{
    if (language_->currentIndex() < 0)
        return;
    host_.MainTranslator().ChangeLanguage(LanguageByName(language_->currentText().toStdString()));
    SettingChanged();
}

// Copies the POP3 tab's texts, so it must run after the translator has set them.
void TSettingsForm::TranslatorLanguageChanged()
{
    // One translation of the SMTP log-in texts serves the IMAP and Qex tabs.
    for (const int tab : {kTabIMAP, kTabQex}) {
        tabSmtp_[tab].auth->setText(tabSmtp_[kTabPOP3].auth->text());
        tabSmtp_[tab].settings->setText(tabSmtp_[kTabPOP3].settings->text());
    }
}

// --- The Misc page ----------------------------------------------------------------------

void TSettingsForm::cbChackEnableClick()
{
    const bool on = autoProcess_->isChecked();
    settings_.TimerEnabled = on;
    host_.SetTimerEnabled(on);
    // The sound belongs to the timer's checks: it goes with them.
    if (!on && sound_->isChecked()) {
        // The steps of SigChbClick follow by hand, and only when the sound was really on, so
        // "NTG.ini" is not written needlessly.
        const QSignalBlocker quiet(sound_);
        sound_->setChecked(false);
        host_.SetSoundEnabled(false);
        host_.SaveMainIni();
    }
    sound_->setEnabled(on);
    SettingChanged();
}

// The sound is kept by the main window, not in EngineSettings. It is therefore written at once and
// does not enable Apply.
void TSettingsForm::SigChbClick()
{
    host_.SetSoundEnabled(sound_->isChecked());
    host_.SaveMainIni();
}

void TSettingsForm::cbStartupClick()
{
    const bool on = startup_->isChecked();
    const sys::Autostart entry(kAutostartName);
    std::string error;
    const bool done = on ? entry.Enable(AutostartCommand(paths_), &error) : entry.Disable(&error);
    if (!done) {
        ui::Messages().Show(ui::MessageKind::Error, Text("Error", "Error"),
                            Text("AutostartError", "The start with the session could not be changed:") + "\n" +
                                Q(error),
                            this);
        const QSignalBlocker quiet(startup_);
        startup_->setChecked(!on);
    }
    // Taken from the box, not from `on`: if Enable fails, the box has gone back to unchecked and
    // false is stored, so the setting follows the entry's real state.
    settings_.StartWithSession = startup_->isChecked();
    SettingChanged();
}

void TSettingsForm::chkDialToClick()
{
    const bool on = dialTo_->isChecked();
    settings_.DialUpEnabled = on;
    dialConnection_->setEnabled(on);
    // Dialling needs an entry to dial: the first one unless one is chosen.
    if (on && dialConnection_->currentIndex() < 0 && dialConnection_->count() > 0) {
        const QSignalBlocker quiet(dialConnection_);
        dialConnection_->setCurrentIndex(0);
        // The blocked signal cannot report the new choice, so the connection is written here.
        settings_.DialUpConnection = dialConnection_->currentText().toStdString();
    }
    SettingChanged();
}

void TSettingsForm::SettingChanged()
{
    settingsChanged_ = true;
    UpdateApplyButton();
}

// --- Run now -------------------------------------------------------------------------------

void TSettingsForm::RunMailClient()
{
    std::string entry;
    if (mailClientsFilled_) {
        // The page has been shown but no client is chosen: nothing is started, and the stored name
        // is not used instead.
        if (mailClient_->currentIndex() < 0)
            return;
        entry = mailClient_->currentText().toStdString();
    } else if (const auto identity = dm_.cdsIdentities.Current()) {
        entry = dm_.cdsIdentities.Field(*identity, "mailclient").AsText();
    }
    // Only Failed is reported. The box belongs to the main window because the engine can also call
    // this while the settings window is hidden.
    if (StartMailClient(entry) == MailClientStart::Failed)
        ui::Messages().Show(ui::MessageKind::Error, Text("Error", "Error"),
                            Text("Error_running_mail_client", "Error running mail client"), ui::MainForm::Main());
}

} // namespace ntg
