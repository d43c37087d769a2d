#include "ntg/engine/records/password_scrambling.h"
#include "ntg/engine/settings/engine_settings.h"
#include "ntg/engine/settings/translator.h"
#include "ntg/ui/tests/settings_test_support.h"
#include "platform/sys/files.h"
#include "platform/ui/action.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/guarded_tab_widget.h"
#include "platform/ui/labeled_edit.h"
#include "platform/ui/ownership.h"
#include "platform/ui/testing/qt_test.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ntg::jobtest::AccountSpec;
using ntg::settingstest::ScopedEnv;
using ntg::settingstest::SettingsRig;
using testing::ElementsAre;

constexpr int kAccountsPage = 1;
constexpr int kMiscPage = 2;
constexpr int kTabIMAP = 1;

class SettingsFormTest : public ::testing::Test {
protected:
    ntg::TSettingsForm& Form() { return rig.Form(); }
    template <typename T> T* Control(const char* name) { return ui::ChildAs<T>(&Form(), name); }
    ui::GuardedTabWidget* Tabs(const char* name) { return Control<ui::GuardedTabWidget>(name); }
    QString TextOf(const char* edit) { return Control<QLineEdit>(edit)->text(); }

    void Show()
    {
        Form().show();
        QCoreApplication::processEvents();
    }
    void Close() { EXPECT_TRUE(Form().CloseModal(ui::ModalResult::Ok)); }
    bool SwitchPage(int page) { return Tabs("SettingsPageControl")->SwitchByUser(page); }
    void ClickAccountRow(int row)
    {
        auto* grid = Control<ui::DbGrid>("DBGrid");
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(row, 0)).center());
    }
    void Choose(const char* comboName, int index)
    {
        auto* combo = Control<QComboBox>(comboName);
        combo->setCurrentIndex(index);
        emit combo->activated(index); // as the user's choice
    }
    std::string MiscIni() { return sys::ReadFileBytes(rig.paths.miscIni).value_or("(none)"); }

    SettingsRig rig;
    ui::ScriptedMessages messages;
};

// --- "misc.ini", the timer and the dial-up values ------------------------------------------

TEST(SettingsFormMiscIni, DialUpValuesSurviveShowAndHide)
{
    struct Case {
        const char* name;
        std::vector<std::string> connections;
        bool visitMisc;
        bool enabled;                    // "Dialup" "Enabled" written
        std::vector<std::string> listed; // cbDialTo after the visit
    };
    const Case cases[] = {
        {"not visited", {"LAN", "Office"}, false, true, {}},
        {"not visited, no entries", {"LAN"}, false, true, {}},
        {"visited", {"LAN", "Home", "Office"}, true, true, {"Home", "Office"}},
        {"visited, no entries", {"LAN"}, true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsRig rig;
        ui::ScriptedMessages messages;
        rig.settings.DialUpEnabled = true;
        rig.settings.DialUpConnection = "Office";
        for (const std::string& name : c.connections)
            rig.connections.Add(name);
        ntg::TSettingsForm& form = rig.Form();
        form.show();
        if (c.visitMisc) {
            ASSERT_TRUE(ui::ChildAs<ui::GuardedTabWidget>(&form, "SettingsPageControl")->SwitchByUser(kMiscPage));
            auto* dialTo = ui::ChildAs<QCheckBox>(&form, "chkDialTo");
            auto* list = ui::ChildAs<QComboBox>(&form, "cbDialTo");
            std::vector<std::string> listed;
            for (int i = 0; i < list->count(); ++i)
                listed.push_back(list->itemText(i).toStdString());
            EXPECT_EQ(listed, c.listed);
            EXPECT_EQ(dialTo->isEnabled(), !c.listed.empty());
            EXPECT_EQ(dialTo->isChecked(), c.enabled);
            EXPECT_EQ(list->isEnabled(), c.enabled);
            EXPECT_EQ(list->currentText(), c.enabled ? "Office" : "");
            ui::SaveScreenshot(&form, QStringLiteral("settings_misc_dialup_%1").arg(c.listed.size()));
        }
        ASSERT_TRUE(form.CloseModal(ui::ModalResult::Ok));
        // Written in the order the engine reads them; the connection only while dialling is on.
        const std::string dial = c.enabled ? "Enabled=1\nConnection=Office\n" : "Enabled=0\n";
        EXPECT_EQ(sys::ReadFileBytes(rig.paths.miscIni),
                  "[timer]\nenable=0\nhours=0\nminuts=5\n\n[Dialup]\n" + dial +
                      "\n[Misc]\nShowRetrForm=1\nHangUp=0\nBuiltSMTPServer=0\nStartUp=0\nCheckAttchment=0\n");
        const auto reread = ntg::EngineSettings::Load(rig.paths.miscIni);
        EXPECT_EQ(reread.DialUpEnabled, c.enabled);
        EXPECT_EQ(reread.DialUpConnection, c.enabled ? "Office" : "");
    }
}

TEST_F(SettingsFormTest, TimerIntervalFromTheUpDownsWithinTheirRanges)
{
    Show();
    ASSERT_TRUE(SwitchPage(kMiscPage));
    auto* hours = Control<QSpinBox>("HourUpDown");
    auto* minutes = Control<QSpinBox>("MinUpDown");
    EXPECT_TRUE(Control<QLineEdit>("Hour")->isReadOnly());
    EXPECT_TRUE(Control<QLineEdit>("Minuts")->isReadOnly());
    QTest::keyClicks(Control<QLineEdit>("Minuts"), "7");
    EXPECT_EQ(minutes->value(), 5) << "nothing can be typed";

    struct Step {
        Qt::Key key;
        int presses;
        int hours;
        int minutes;
        std::int64_t interval;
    };
    // Below the bottom and past the top nothing wraps.
    for (const Step& s : {Step{Qt::Key_Down, 10, 0, 1, 60000}, Step{Qt::Key_Up, 60, 23, 55, 86100000}}) {
        for (int i = 0; i < s.presses; ++i) {
            QTest::keyClick(hours, s.key);
            QTest::keyClick(minutes, s.key);
        }
        EXPECT_EQ(hours->value(), s.hours);
        EXPECT_EQ(minutes->value(), s.minutes);
        EXPECT_EQ(rig.settings.TimerMinutes, s.minutes) << "the engine follows at once";
        if (!Control<QCheckBox>("cbChackEnable")->isChecked())
            Control<QCheckBox>("cbChackEnable")->click();
        EXPECT_TRUE(rig.host.timerEnabled);
        Close();
        EXPECT_EQ(rig.host.timerInterval.count(), s.interval);
        EXPECT_TRUE(rig.host.timerEnabled);
        EXPECT_THAT(MiscIni(), testing::HasSubstr("hours=" + std::to_string(s.hours) + "\nminuts=" +
                                                  std::to_string(s.minutes) + "\n"));
        Show();
        ASSERT_TRUE(SwitchPage(kMiscPage));
    }
    Close();
}

TEST_F(SettingsFormTest, AutoProcessOffTakesTheSoundWithIt)
{
    rig.settings.TimerEnabled = true;
    rig.host.sound = true;
    Show();
    auto* sound = Control<QCheckBox>("SigChb");
    EXPECT_TRUE(sound->isChecked());
    EXPECT_TRUE(sound->isEnabled());
    EXPECT_THAT(rig.host.savedSound, ElementsAre(true));

    ASSERT_TRUE(SwitchPage(kMiscPage));
    Control<QCheckBox>("cbChackEnable")->click();
    EXPECT_FALSE(sound->isChecked());
    EXPECT_FALSE(sound->isEnabled());
    EXPECT_FALSE(rig.host.sound);
    EXPECT_THAT(rig.host.savedSound, ElementsAre(true, false)) << "\"NTG.ini\" saved with the sound off";
    EXPECT_FALSE(rig.host.timerEnabled);
    EXPECT_FALSE(rig.settings.TimerEnabled);
    Close();
}

TEST_F(SettingsFormTest, ShownWindowCountsAsModalSoTheTimerWaits)
{
    EXPECT_FALSE(rig.actions->Modals().Open());
    Show();
    EXPECT_TRUE(rig.actions->Modals().Open());
    Close();
    EXPECT_FALSE(rig.actions->Modals().Open());
}

// --- Accounts ---------------------------------------------------------------------------------

TEST_F(SettingsFormTest, GuardsKeepAPendingEditAndATypedLogin)
{
    rig.LogIn();
    rig.AddAccount(AccountSpec{});
    Show();
    auto* protocols = Tabs("PageControl");
    EXPECT_FALSE(protocols->SwitchByUser(kTabIMAP)) << "the account has a login";
    EXPECT_EQ(protocols->currentIndex(), 0);

    ui::TypeInto(&Form(), "DescriptionEdit", "Work");
    EXPECT_TRUE(rig.actions->Account().Pending());
    EXPECT_FALSE(SwitchPage(kMiscPage)) << "an account edit is pending";
    EXPECT_FALSE(SwitchPage(0));
    ui::Click(&Form(), "btnApply");
    EXPECT_FALSE(rig.actions->Account().Pending());
    EXPECT_TRUE(SwitchPage(kMiscPage));
    Close();
}

TEST(SettingsFormPorts, PortsOfExistingAndNewAccounts)
{
    struct Case {
        const char* name;
        std::vector<AccountSpec> accounts;
        std::function<void(ntg::TSettingsForm&)> act;
        const char* proto;
        int port;
    };
    const auto typeAndApply = [](const char* login, const char* email) {
        return [login, email](ntg::TSettingsForm& form) {
            ui::TypeInto(&form, login, "bob");
            ui::TypeInto(&form, email, "bob@example.org");
            ui::Click(&form, "btnApply");
        };
    };
    const Case cases[] = {
        {"an existing account keeps port 995",
         {AccountSpec{.description = "Home", .port = 995}},
         [](ntg::TSettingsForm& form) {
             auto* grid = ui::ChildAs<ui::DbGrid>(&form, "DBGrid");
             QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                               grid->visualRect(grid->model()->index(0, 0)).center());
             EXPECT_EQ(ui::ChildAs<QLineEdit>(&form, "edbPort")->text(), "995");
             ui::TypeInto(&form, "DescriptionEdit", "Work");
             ui::Click(&form, "btnApply");
         },
         "POP3", 995},
        {"an existing IMAP account on its tab",
         {AccountSpec{.proto = "IMAP", .port = 993}},
         [](ntg::TSettingsForm& form) {
             EXPECT_EQ(ui::ChildAs<ui::GuardedTabWidget>(&form, "PageControl")->currentIndex(), kTabIMAP);
             EXPECT_EQ(ui::ChildAs<QLineEdit>(&form, "dbePortIMAP")->text(), "993");
             ui::TypeInto(&form, "dbeHostEditIMAP", "imap.example.org");
             ui::Click(&form, "btnApply");
         },
         "IMAP", 993},
        {"Add gives 110",
         {},
         [&](ntg::TSettingsForm& form) {
             ui::Click(&form, "btnAddAssount");
             EXPECT_EQ(ui::ChildAs<QLineEdit>(&form, "edbPort")->text(), "110");
             typeAndApply("LoginEditPOP3", "dbeEmailPOP3")(form);
         },
         "POP3", 110},
        {"a switch to IMAP gives 143",
         {AccountSpec{.port = 995}},
         [&](ntg::TSettingsForm& form) {
             ui::Click(&form, "btnAddAssount");
             EXPECT_TRUE(ui::ChildAs<ui::GuardedTabWidget>(&form, "PageControl")->SwitchByUser(kTabIMAP));
             EXPECT_EQ(ui::ChildAs<QLineEdit>(&form, "dbePortIMAP")->text(), "143");
             typeAndApply("dbeLoginIMAP", "dbeEmailIMAP")(form);
         },
         "IMAP", 143},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsRig rig;
        ui::ScriptedMessages messages;
        rig.LogIn();
        for (const AccountSpec& spec : c.accounts)
            rig.AddAccount(spec);
        ntg::TSettingsForm& form = rig.Form();
        form.show();
        c.act(form);
        EXPECT_FALSE(rig.actions->Account().Pending());
        const auto current = rig.dm->cdsAccounts.Current();
        ASSERT_TRUE(current);
        EXPECT_EQ(rig.dm->cdsAccounts.Field(*current, "proto").AsText(), c.proto);
        EXPECT_EQ(rig.dm->cdsAccounts.Field(*current, "port").AsInteger(), c.port);
        ASSERT_TRUE(form.CloseModal(ui::ModalResult::Ok));
    }
}

TEST_F(SettingsFormTest, TypedPasswordReachesTheFileScrambledOnClose)
{
    rig.LogIn();
    const int id = rig.AddAccount(AccountSpec{.login = "alice", .password = "secret"});
    Show();
    auto* password = Control<QLineEdit>("EditPasswordPOP3");
    EXPECT_EQ(password->text(), "") << "the stored password is never put into the edit";
    EXPECT_EQ(password->placeholderText(), "************");
    EXPECT_TRUE(password->echoMode() != QLineEdit::Normal);

    // Typed, then wiped: the stored password stays.
    QTest::keyClicks(password, "x");
    QTest::keyClick(password, Qt::Key_Backspace);
    ui::Click(&Form(), "btnApply");
    EXPECT_EQ(ntg::ClearPassword(rig.Account(id)["password"].AsText(), "alice"), "secret");

    QTest::keyClicks(password, " n3w pass ");
    Close(); // without Apply
    EXPECT_FALSE(Form().isVisible());
    const std::string stored = rig.AccountOnDisk(id)["password"].AsText();
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.front(), ntg::kScrambledPasswordMark) << "never in clear in accounts.dat";
    EXPECT_EQ(ntg::ClearPassword(stored, "alice"), " n3w pass ") << "exactly what was typed";

    Show();
    EXPECT_EQ(password->text(), "");
    Close();
}

TEST_F(SettingsFormTest, RefusedAccountKeepsTheWindowOpen)
{
    rig.LogIn();
    Show();
    ui::Click(&Form(), "btnAddAssount");
    EXPECT_FALSE(Form().CloseModal(ui::ModalResult::Ok)) << "no login and no e-mail address yet";
    EXPECT_TRUE(Form().isVisible());
    ui::TypeInto(&Form(), "LoginEditPOP3", "carol");
    ui::TypeInto(&Form(), "dbeEmailPOP3", "carol@example.org");
    Close();
    EXPECT_EQ(rig.dm->cdsAccounts.Count(), 1u);
}

TEST_F(SettingsFormTest, SmtpServerTakesTheHostWhenEntered)
{
    rig.LogIn();
    const int id = rig.AddAccount(AccountSpec{.host = "mail.example.org", .smtpHost = ""});
    Show();
    Control<QLineEdit>("dbeSMTPServerPOP3")->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(TextOf("dbeSMTPServerPOP3"), "mail.example.org");
    ui::Click(&Form(), "btnApply");
    EXPECT_EQ(rig.Account(id)["smtp_host"].AsText(), "mail.example.org");
    Close();
}

TEST_F(SettingsFormTest, SmtpLogInRoundTripsThroughThePasswordDialog)
{
    rig.LogIn();
    const int id = rig.AddAccount(AccountSpec{});
    const auto row = *rig.dm->cdsAccounts.Find("id", dataset::Value(id));
    ASSERT_TRUE(rig.dm->cdsAccounts.SetField(row, "SMTPUsername", "relay"));
    ASSERT_TRUE(rig.dm->cdsAccounts.SetField(row, "SMTPPassword", std::string(1, ntg::kClearPasswordMark) + "old"));
    Show();
    auto* settings = Control<QPushButton>("btnSMTPSettingsPOP3");
    EXPECT_FALSE(settings->isEnabled());
    Control<QCheckBox>("cbSMTPAuthPOp3")->click();
    EXPECT_TRUE(settings->isEnabled());

    const auto answer = [](const char* name, const char* password, const char* button) -> ui::ModalStep {
        return [=](QWidget* dialog) {
            EXPECT_EQ(dialog->objectName(), "PasswordDlg");
            ui::TypeInto(dialog, "Name", name);
            ui::TypeInto(dialog, "Password", password);
            ui::TypeInto(dialog, "RePassword", password);
            ui::Click(dialog, button);
        };
    };
    // Cancelled: nothing changes.
    ui::RunModal([&] { return settings->click(), 0; }, {answer("x", "y", "CancelBtn")});
    ui::RunModal([&] { return settings->click(), 0; },
                 {[](QWidget* dialog) {
                      EXPECT_EQ(ui::ChildAs<ui::LabeledEdit>(dialog, "Name")->Text(), "relay");
                      EXPECT_EQ(ui::ChildAs<ui::LabeledEdit>(dialog, "Password")->Text(), "old");
                      ui::SaveScreenshot(dialog, "settings_smtp_password_dialog");
                  },
                  answer("mailer", "n3w", "OKBtn")});
    EXPECT_EQ(ui::ChildAs<ui::LabeledEdit>(rig.passwordDlg.get(), "Password")->Text(), "")
        << "the dialog keeps no password";
    ui::Click(&Form(), "btnApply");
    const dataset::Record stored = rig.Account(id);
    EXPECT_TRUE(stored["SMTPAuth"].AsBoolean());
    EXPECT_EQ(stored["SMTPUsername"].AsText(), "mailer");
    EXPECT_EQ(stored["SMTPPassword"].AsText().front(), ntg::kScrambledPasswordMark);
    EXPECT_EQ(ntg::ClearPassword(stored["SMTPPassword"].AsText(), "mailer"), "n3w");
    Close();
}

TEST_F(SettingsFormTest, BuiltInSmtpHidesEverySmtpControl)
{
    const char* smtp[] = {"dbeSMTPServerPOP3",    "edbSMTPPortPOP3",     "cbSMTPAuthPOp3",     "btnSMTPSettingsPOP3",
                          "lblSMTPServerPOP3",    "lblSMTPPortPOP3",     "dbeSMTPServerIMAP",  "dbeSMTPPortIMAP",
                          "cbSMTPAuthIMAP",       "btnSMTPSettingsIMAP", "lblSMTPServerIMAP",  "lblSMTPPortIMAP",
                          "dbeSMTPServerHotmail", "dbeSMTPPortHotmail",  "cbSMTPAuthHotmail",  "btnSMTPSettingsHotmail",
                          "lblSMTPServerHotmail", "lblSMTPPortHotmail",  "dbeSMTPServerQex",   "edbSMTPPortQex",
                          "cbSMTPAuthQex",        "btnSMTPSettingsQex",  "lblSMTPServerQex",   "lblSMTPPortQex",
                          "btnSettingHelp"};
    const char* others[] = {"LoginEditQex", "EditPasswordQex", "dbeEmailQex", "lblDialupWarning", "HostEditPOP3"};
    Show();
    for (const bool builtIn : {true, false}) {
        SCOPED_TRACE(builtIn ? "built-in sender" : "own SMTP server");
        if (builtIn) {
            Form().SetBuiltInSmtp(true); // as the wizard does
        } else {
            ASSERT_TRUE(SwitchPage(kMiscPage));
            Control<QCheckBox>("cbBuiltSMTP")->click();
        }
        EXPECT_EQ(Control<QCheckBox>("cbBuiltSMTP")->isChecked(), builtIn);
        EXPECT_EQ(rig.settings.BuiltInSmtp, builtIn);
        for (const char* name : smtp)
            EXPECT_EQ(Control<QWidget>(name)->isHidden(), builtIn) << name;
        for (const char* name : others)
            EXPECT_FALSE(Control<QWidget>(name)->isHidden()) << name;
    }
    Close();
}

TEST_F(SettingsFormTest, SmtpHelpBox)
{
    rig.LogIn();
    rig.AddAccount(AccountSpec{.proto = "Qex"});
    Show();
    messages.Answer(ui::Button::Ok);
    ui::Click(&Form(), "btnSettingHelp");
    ASSERT_EQ(messages.Boxes().size(), 1u);
    EXPECT_EQ(messages.Boxes()[0].caption, "Info");
    EXPECT_EQ(messages.Boxes()[0].kind, ui::MessageKind::Information);
    EXPECT_EQ(messages.Boxes()[0].owner, nullptr);
    EXPECT_TRUE(messages.Boxes()[0].text.startsWith("The absent of SMTP Server"));
    Close();
}

// --- Identities ------------------------------------------------------------------------------

TEST_F(SettingsFormTest, IdentityButtonsRunTheEngineCommands)
{
    const int id = rig.LogIn();
    Show();
    ASSERT_TRUE(SwitchPage(0));
    const struct {
        const char* button;
        const char* caption;
    } bound[] = {{"ButtonDefaultIdentity", "Set As Default"},
                 {"btnAutoLogin", "Auto login"},
                 {"btnChangePassword", "Change password"},
                 {"btnDeleteIdentities", "Delete Identity"},
                 {"btnReLogin", "Change Identities"}};
    for (const auto& b : bound) {
        auto* button = Control<QPushButton>(b.button);
        EXPECT_EQ(button->text(), b.caption);
        ASSERT_NE(ui::BoundAction(button), nullptr) << b.button;
        EXPECT_EQ(ui::Ownership::OwnerPath(ui::BoundAction(button)), "DM") << "the engine's own action";
    }
    EXPECT_FALSE(Control<QWidget>("IdentitiesList")->isEnabled());
    ui::Click(&Form(), "btnAutoLogin");
    EXPECT_TRUE(rig.dm->cdsIdentities.Field(rig.IdentityRow(id), "AutoLogin").AsBoolean());
    Close();
}

// --- Language ---------------------------------------------------------------------------------

TEST(SettingsFormLanguage, SortedListAndSelectionOnlyWithAFile)
{
    struct Case {
        const char* current;
        std::vector<const char*> files;
        const char* selected;
    };
    const Case cases[] = {
        {"German", {"russian.lng", "GERMAN.lng", "English.lng", "notes.txt"}, "German"},
        {"French", {"russian.lng", "GERMAN.lng", "English.lng", "notes.txt"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        SettingsRig rig;
        ui::ScriptedMessages messages;
        for (const char* file : c.files)
            std::ofstream(rig.Folder() / file) << "[x]\n";
        std::ofstream(rig.Folder() / "language.ini") << "[Config]\nLanguage=" << c.current << "\n";
        ntg::TSettingsForm& form = rig.Form();
        form.show();
        auto* box = ui::ChildAs<QComboBox>(&form, "cbCurrentLanguage");
        std::vector<std::string> listed;
        for (int i = 0; i < box->count(); ++i)
            listed.push_back(box->itemText(i).toStdString());
        EXPECT_THAT(listed, ElementsAre("English", "German", "Russian"));
        EXPECT_EQ(box->currentText(), c.selected);
        ASSERT_TRUE(form.CloseModal(ui::ModalResult::Ok));
    }
}

TEST_F(SettingsFormTest, LanguageChangeTranslatesTheWindowThroughTheMainTranslator)
{
    std::ofstream(rig.Folder() / "German.lng")
        << "[German]\nSettingsForm.btnRunNow.Caption=Jetzt starten\n"
           "SettingsForm.cbSMTPAuthPOp3.Caption=Mein SMTP-Server braucht eine Anmeldung\n"
           "SettingsForm.btnSMTPSettingsPOP3.Caption=Einstellungen\n"
           "SettingsForm.cbSMTPAuthHotmail.Caption=Hotmail-Anmeldung\n";
    Show();
    ASSERT_TRUE(SwitchPage(kMiscPage));
    auto* box = Control<QComboBox>("cbCurrentLanguage");
    const int german = box->findText("German");
    ASSERT_GE(german, 0);
    Choose("cbCurrentLanguage", german);
    EXPECT_EQ(rig.mainTranslator->CurrentLanguage(), ntg::Language::German);
    EXPECT_THAT(sys::ReadFileBytes(rig.Folder() / "language.ini").value_or(""), testing::HasSubstr("German"));
    EXPECT_EQ(Control<QPushButton>("btnRunNow")->text(), "Jetzt starten");
    for (const char* box : {"cbSMTPAuthPOp3", "cbSMTPAuthIMAP", "cbSMTPAuthQex"})
        EXPECT_EQ(Control<QCheckBox>(box)->text(), "Mein SMTP-Server braucht eine Anmeldung") << box;
    for (const char* button : {"btnSMTPSettingsIMAP", "btnSMTPSettingsQex"})
        EXPECT_EQ(Control<QPushButton>(button)->text(), "Einstellungen") << button;
    EXPECT_EQ(Control<QCheckBox>("cbSMTPAuthHotmail")->text(), "Hotmail-Anmeldung") << "keeps its own";
    EXPECT_TRUE(Control<QPushButton>("btnApply")->isEnabled());
    Close();
}

// --- Run now -----------------------------------------------------------------------------------

class RunNowTest : public SettingsFormTest {
protected:
    RunNowTest() : testDir("TESTDIR", rig.Folder().string())
    {
        // Writes its arguments, one per line, to "<its name>.args".
        for (const char* name : {"mailer", "listed"})
            EXPECT_TRUE(sys::AtomicWriteFile(rig.Folder() / name,
                                             "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.part\" && mv \"$0.part\" "
                                             "\"$0.args\"\n",
                                             0755));
        rig.LogIn();
    }
    void StoreMailClient(const std::string& entry)
    {
        const auto identity = *rig.dm->cdsIdentities.Current();
        ASSERT_TRUE(rig.dm->cdsIdentities.SetField(identity, "mailclient", entry));
    }
    std::string Started(const char* name)
    {
        return ntg::settingstest::WaitForFile(rig.Folder() / (std::string(name) + ".args")).value_or("(not started)");
    }

    ScopedEnv testDir;
};

TEST_F(RunNowTest, StoredClientStartsBeforeTheMiscPageIsShown)
{
    struct Case {
        std::string entry;
        std::string started; // the arguments the mailer got; empty: not started
        bool errorBox;
    };
    const Case cases[] = {
        {"Mail [${TESTDIR}/mailer one] [other]", "one\n", false},
        {"Mail [" + rig.Folder().string() + "/missing-mailer]", "", true},
        {"Mail without a command", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        fs::remove(rig.Folder() / "mailer.args");
        StoreMailClient(c.entry);
        ui::ScriptedMessages boxes;
        if (c.errorBox)
            boxes.Answer(ui::Button::Ok);
        Form().RunMailClient();
        if (!c.started.empty()) {
            EXPECT_EQ(Started("mailer"), c.started);
        }
        ASSERT_EQ(boxes.Boxes().size(), c.errorBox ? 1u : 0u);
        if (c.errorBox) {
            EXPECT_EQ(boxes.Boxes()[0].kind, ui::MessageKind::Error);
            EXPECT_EQ(boxes.Boxes()[0].caption, "Error");
            EXPECT_EQ(boxes.Boxes()[0].text, "Error running mail client");
            EXPECT_EQ(boxes.Boxes()[0].owner, ui::MainForm::Main());
        }
    }
}

TEST_F(RunNowTest, ProcessAndRunStartsTheStoredClient)
{
    StoreMailClient("Mail [${TESTDIR}/mailer after processing]");
    rig.onStartMailClient = [this] { Form().RunMailClient(); };
    rig.AddMessage(rig.dm->cdsDelBox, "spam");
    EXPECT_TRUE((*rig.actions)["RunMailClient"].Run());
    EXPECT_EQ(Started("mailer"), "after\nprocessing\n");
}

TEST_F(RunNowTest, MiscPageListsTheInstalledClientsAndStoresTheChoice)
{
    const std::string longArgument(300, 'x');
    const fs::path applications = rig.Folder() / "share" / "applications";
    fs::create_directories(applications);
    const std::string program = (rig.Folder() / "listed").string();
    std::ofstream(applications / "listed.desktop")
        << "[Desktop Entry]\nType=Application\nName=Listed Mail\nExec=" << program
        << " chosen %u\nCategories=Network;Email;\n";
    std::ofstream(applications / "long.desktop") << "[Desktop Entry]\nType=Application\nName=Long Mail\nExec="
                                                 << program << " " << longArgument << "\nCategories=Email;\n";
    StoreMailClient("Old Mail [/nowhere/old-mail]");
    Show();
    ASSERT_TRUE(SwitchPage(kMiscPage));
    auto* clients = Control<QComboBox>("MailClient");
    ASSERT_EQ(clients->count(), 2);
    EXPECT_EQ(clients->itemText(0).toStdString(), "Listed Mail [" + program + " chosen]");
    EXPECT_EQ(clients->currentIndex(), -1) << "the stored client is not installed";
    ui::Click(&Form(), "btnRunNow");
    EXPECT_FALSE(fs::exists(rig.Folder() / "listed.args")) << "nothing chosen, nothing started";

    Choose("MailClient", 1);
    ui::Click(&Form(), "btnRunNow");
    EXPECT_EQ(Started("listed"), longArgument + "\n") << "no fixed buffer: the command starts whole";
    fs::remove(rig.Folder() / "listed.args");

    Choose("MailClient", 0);
    Control<QCheckBox>("dcbStartAfterMailProcess")->click();
    ui::Click(&Form(), "btnRunNow");
    EXPECT_EQ(Started("listed"), "chosen\n");
    ui::SaveScreenshot(&Form(), "settings_misc");
    Close();
    const auto identity = *rig.dm->cdsIdentities.Current();
    EXPECT_EQ(rig.dm->cdsIdentities.Field(identity, "mailclient").AsText(), "Listed Mail [" + program + " chosen]");
    EXPECT_TRUE(rig.dm->cdsIdentities.Field(identity, "startmailclient").AsBoolean());
}

// --- Screenshots of every page ---------------------------------------------------------------

TEST_F(SettingsFormTest, Pages)
{
    rig.LogIn();
    rig.AddIdentity("bob");
    rig.dm->cdsIdentities.SetCurrent(*rig.dm->cdsIdentities.Find("username", dataset::Value("anna")));
    rig.AddAccount(AccountSpec{.description = "Home POP3"});
    rig.AddAccount(AccountSpec{.description = "Work IMAP", .proto = "IMAP", .port = 143});
    rig.connections.Add("Office");
    Show();
    ui::Click(&Form(), "btnAutoLogin");
    ASSERT_TRUE(SwitchPage(0));
    ui::SaveScreenshot(&Form(), "settings_identities");
    ASSERT_TRUE(SwitchPage(kAccountsPage));
    const char* tabs[] = {"pop3", "imap", "hotmail", "qex"};
    ClickAccountRow(0);
    for (int tab = 0; tab < 4; ++tab) {
        Tabs("PageControl")->setCurrentIndex(tab);
        ui::SaveScreenshot(&Form(), QStringLiteral("settings_accounts_%1").arg(tabs[tab]));
    }
    Form().SetBuiltInSmtp(true);
    ui::SaveScreenshot(&Form(), "settings_accounts_qex_builtin_smtp");
    Form().SetBuiltInSmtp(false);
    ASSERT_TRUE(SwitchPage(kMiscPage));
    ui::SaveScreenshot(&Form(), "settings_misc_page");
    Close();
}

} // namespace
