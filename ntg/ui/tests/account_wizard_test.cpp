/*
 * Walks the account wizard from page to page as a user would and compares the controls, the boxes
 * and the stored account records with what is expected. The fixture holds one rig, which gives
 * access to the wizard, the settings window and the tables, and one ScriptedMessages, whose
 * answers must be queued before the press that brings up the box. Boxes raised by the engine
 * arrive in the rig's prompter instead. Provider and language files are written to the rig's
 * folder before the wizard needs them. A new account stays pending from Add on and becomes a
 * record when Finish posts it.
 */
#include "ntg/engine/records/password_scrambling.h"
#include "ntg/engine/settings/engine_settings.h"
#include "ntg/ui/tests/wizard_test_support.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using ntg::jobtest::AccountSpec;
using ntg::wizardtest::WizardRig;
using ui::WizardButton;
using ui::WizardButtons;

// What a page offers while something it needs is still missing.
constexpr WizardButtons kBackCancel = WizardButton::Back | WizardButton::Cancel;
// What a page offers once it is filled in and the user may go on.
constexpr WizardButtons kBackNextCancel = WizardButton::Back | WizardButton::Next | WizardButton::Cancel;

class AccountWizardTest : public ::testing::Test {
protected:
    void WriteProviders(const std::string& lines)
    {
        // The stream is a temporary, so the file is written out and closed when this statement
        // ends. A second call replaces the list. `lines` has to bring its own newlines.
        std::ofstream(rig.Folder() / "providers.txt") << ntg::kProvidersHeader << "\n" << lines;
    }
    // The one account of the identity whose description is `name`.
    dataset::Record Stored(const std::string& name)
    {
        const auto row = rig.dm->cdsAccounts.Find("description", dataset::Value(name));
        // This check does not stop the test, so a missing account gives back a new record instead
        // of dereferencing an empty result. The record is returned by value: call again to see
        // later changes.
        EXPECT_TRUE(row) << "no account " << name;
        return row ? *rig.dm->cdsAccounts.Get(*row) : dataset::Record(rig.dm->cdsAccounts.NewRecord());
    }
    // Finish, answering the finish question with `answer` (nullopt: no question may come).
    int Finish(std::optional<const char*> answer)
    {
        // The result is 1 when the wizard is done and 0 when it stays open. A 0 comes both from
        // "btnAdd" and from a refused post; the page tells them apart, AccountListPage for the
        // first and FinishPage for the second.
        std::vector<ui::ModalStep> steps;
        if (answer)
            steps.push_back([button = *answer](QWidget* dialog) {
                EXPECT_EQ(dialog->objectName(), "frmWizardFinish");
                ui::SaveScreenshot(dialog, "account_wizard_finish_question");
                ui::Click(dialog, button);
            });
        return ui::RunModal([this] { return rig.Pages().Finish() ? 1 : 0; }, std::move(steps));
    }
    // From the provider page, with "Custom", through the servers and the log-on to the Finish page.
    void ManualServersAndLogon(const char* protocol, const QString& user, const QString& password)
    {
        // A failed ASSERT leaves only this helper, and the calling test goes on from the page
        // reached. No ports are entered on the way, so the account gets the defaults 110 and 25.
        rig.Choose("cbProviderList", "Custom");
        rig.Press(WizardButton::Next);
        ASSERT_EQ(rig.Page(), "ServerPage");
        rig.Choose("cbProtocolList", protocol);
        rig.Type("leInServer", "in.example");
        rig.Type("leOutServer", "out.example");
        rig.Press(WizardButton::Next);
        ASSERT_EQ(rig.Page(), "LogonPage");
        rig.Type("leUser", user);
        rig.Type("lePassword", password);
        rig.Press(WizardButton::Next);
        ASSERT_EQ(rig.Page(), "FinishPage");
    }

    WizardRig rig;
    ui::ScriptedMessages messages;
};

TEST_F(AccountWizardTest, FinishStoresTheAccount)
{
    // `protocol` is the text in the combo box and `storedProto` the code kept in the record. They
    // differ for HOTMAIL, which is stored as HOTM.
    struct Case {
        const char* protocol;
        const char* storedProto;
        bool smtpAuth;
    };
    // The cases run through one wizard, so they also show that an account leaves nothing behind
    // for the next one: HOTMAIL ticks SMTP authentication, and Qex must then store false without
    // touching the box.
    for (const Case& c : {Case{"HOTMAIL", "HOTM", true}, Case{"Qex", "Qex", false}, Case{"POP3", "POP3", true}}) {
        SCOPED_TRACE(c.protocol);
        const std::string name = std::string("Acc ") + c.protocol;
        rig.AddUpToProvider(QString::fromStdString(name), "me@example.org");
        rig.Choose("cbProviderList", "Custom");
        rig.Press(WizardButton::Next);
        rig.Choose("cbProtocolList", c.protocol);
        rig.Type("leInServer", "in.example");
        rig.Type("leOutServer", "out.example");
        if (c.smtpAuth) {
            // click() toggles, so this counts on a new account starting with the box unticked. If
            // the tick of the first case were still there, the third would switch it off and store
            // false.
            rig.Control<QCheckBox>("cbSMTPAuth")->click();
            // The click returns only after the dialog has closed, so it has to run inside
            // RunModal, whose step fills in the dialog meanwhile. Both password fields get the
            // same text because OK refuses differing ones.
            ui::RunModal([&] { rig.Click("btnSMTPSettings"); return 0; },
                         {[](QWidget* dialog) {
                             ASSERT_EQ(dialog->objectName(), "PasswordDlg");
                             ui::TypeInto(dialog, "Name", "smtp user");
                             ui::TypeInto(dialog, "Password", "smtp pw");
                             ui::TypeInto(dialog, "RePassword", "smtp pw");
                             ui::Click(dialog, "OKBtn");
                         }});
        }
        rig.Press(WizardButton::Next);
        rig.Type("leUser", "me");
        rig.Type("lePassword", "my pw");
        rig.Press(WizardButton::Next);
        ASSERT_EQ(rig.Page(), "FinishPage");
        EXPECT_EQ(Finish("btnAdd"), 0) << "another account follows";
        EXPECT_EQ(rig.Page(), "AccountListPage");

        const dataset::Record account = Stored(name);
        EXPECT_EQ(account["proto"].AsText(), c.storedProto);
        EXPECT_EQ(account["port"].AsInteger(), 110) << "an empty receive port is 110 whatever the protocol";
        EXPECT_EQ(account["smtp_host_port"].AsInteger(), 25);
        EXPECT_EQ(account["host"].AsText(), "in.example");
        EXPECT_EQ(account["smtp_host"].AsText(), "out.example");
        EXPECT_EQ(account["email"].AsText(), "me@example.org");
        EXPECT_EQ(account["login"].AsText(), "me");
        EXPECT_EQ(account["password"].TextView().front(), ntg::kScrambledPasswordMark);
        // The user name is needed to get the clear text back: the account's login for this
        // password, but the SMTP user name for the SMTP one.
        EXPECT_EQ(ntg::ClearPassword(account["password"].TextView(), "me"), "my pw");
        EXPECT_EQ(account["SMTPAuth"].AsBoolean(), c.smtpAuth);
        if (c.smtpAuth) {
            EXPECT_EQ(account["SMTPUsername"].AsText(), "smtp user");
            EXPECT_EQ(account["SMTPPassword"].TextView().front(), ntg::kScrambledPasswordMark);
            EXPECT_EQ(ntg::ClearPassword(account["SMTPPassword"].TextView(), "smtp user"), "smtp pw");
        }
        EXPECT_FALSE(rig.actions->Account().Pending());
        rig.Pages().Back(); // to the welcome page, for the next case
    }
    // One row per case, so going round the loop has neither lost nor doubled an account.
    EXPECT_EQ(rig.Control<QTreeWidget>("AccountList")->topLevelItemCount(), 3);
}

TEST_F(AccountWizardTest, ProvidersFillTheServersOnlyWhileTheyAreEmpty)
{
    // The quotes let a provider's name contain a blank. The second row has two unusable ports:
    // 99999 is above 65535, and x is not a number.
    WriteProviders("\"My Mail\",pop.my.example,995,imap,smtp.my.example,465\n"
                   "Odd,odd.example,99999,pop3,out.odd.example,x\n");
    rig.AddUpToProvider("Mine", "me@example.org");
    auto* providers = rig.Control<QComboBox>("cbProviderList");
    // The two rows of the file and, after them, the wizard's own "Custom".
    ASSERT_EQ(providers->count(), 3);
    EXPECT_EQ(providers->itemText(2), "Custom");
    EXPECT_EQ(rig.Pages().CurrentPage()->EnabledButtons(), kBackCancel) << "a provider must be chosen first";

    rig.Choose("cbProviderList", "My Mail");
    EXPECT_EQ(rig.Pages().CurrentPage()->EnabledButtons(), kBackNextCancel);
    rig.Press(WizardButton::Next);
    EXPECT_EQ(rig.Control<QComboBox>("cbProtocolList")->currentText(), "IMAP") << "matched without regard to case";
    EXPECT_EQ(rig.TextOf("leInServer"), "pop.my.example");
    EXPECT_EQ(rig.TextOf("leOutServer"), "smtp.my.example");
    ui::SaveScreenshot(&rig.Wizard(), "account_wizard_servers");

    // Back on the server page empties the servers, so another provider applies.
    rig.Press(WizardButton::Back);
    rig.Choose("cbProviderList", "Odd");
    rig.Press(WizardButton::Next);
    EXPECT_EQ(rig.TextOf("leInServer"), "odd.example");
    EXPECT_EQ(rig.Control<QComboBox>("cbProtocolList")->currentText(), "POP3");
    rig.Press(WizardButton::Next);
    rig.Type("leUser", "me");
    rig.Type("lePassword", "pw");
    rig.Press(WizardButton::Next);
    ui::SaveScreenshot(&rig.Wizard(), "account_wizard_finish_page");
    EXPECT_EQ(Finish("btnFinish"), 1);
    EXPECT_FALSE(rig.Wizard().isVisible()) << "all accounts finished closes the wizard";
    EXPECT_EQ(rig.Wizard().result(), ui::ModalResult::Ok);
    const dataset::Record account = Stored("Mine");
    // Both bad ports end as the defaults for an empty one, and nothing is left of the 995 and 465
    // of the provider chosen first.
    EXPECT_EQ(account["port"].AsInteger(), 110) << "a port that is no number in 1..65535 counts as empty";
    EXPECT_EQ(account["smtp_host_port"].AsInteger(), 25);
}

TEST_F(AccountWizardTest, EditShowsTheAccountAndAProviderChangesNothing)
{
    WriteProviders("\"My Mail\",pop.my.example,995,imap,smtp.my.example,465\n");
    // The record holds the code HOTM, which the combo box must show as HOTMAIL, the reverse of
    // what Finish does when it stores.
    const int id = rig.AddAccount({.description = "Stored", .proto = "HOTM", .host = "stored.example", .port = 995,
                                   .login = "al", .password = "al pw", .smtpHost = "out.stored.example",
                                   .smtpPort = 465});
    rig.Pages().Next();
    auto* list = rig.Control<QTreeWidget>("AccountList");
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "Stored");
    // The second column holds the account's id as text, next to the description in the first.
    EXPECT_EQ(list->topLevelItem(0)->text(1), QString::number(id));
    rig.Click("btnEditAccount");
    EXPECT_EQ(rig.Page(), "AccountNamePage");
    EXPECT_EQ(rig.TextOf("leAccountName"), "Stored");
    // The edit is pending from the click on, before anything is typed, and it is dropped on the
    // way back to the list.
    EXPECT_TRUE(rig.actions->Account().Pending());
    EXPECT_EQ(rig.TextOf("lePassword"), "al pw");
    EXPECT_EQ(rig.Control<QComboBox>("cbProtocolList")->currentText(), "HOTMAIL");

    rig.Press(WizardButton::Next);
    rig.Press(WizardButton::Next);
    ASSERT_EQ(rig.Page(), "ProviderPage");
    // Next is on without a choice here, whereas a new account has to choose a provider first.
    EXPECT_EQ(rig.Pages().CurrentPage()->EnabledButtons(), kBackNextCancel);
    rig.Choose("cbProviderList", "My Mail");
    rig.Press(WizardButton::Next);
    // The provider is passed over as a whole: because the servers are filled, its imap does not
    // replace HOTMAIL either.
    EXPECT_EQ(rig.TextOf("leInServer"), "stored.example") << "filled servers are kept";
    EXPECT_EQ(rig.Control<QComboBox>("cbProtocolList")->currentText(), "HOTMAIL");

    // Back to the list drops the edit; Add with a manual set-up forgets the edited ports.
    while (rig.Page() != "AccountListPage")
        rig.Press(WizardButton::Back);
    EXPECT_FALSE(rig.actions->Account().Pending());
    rig.Click("btnAddAccount");
    rig.Type("leAccountName", "Fresh");
    rig.Press(WizardButton::Next);
    rig.Type("leAccountEmail", "fresh@example.org");
    rig.Press(WizardButton::Next);
    ManualServersAndLogon("POP3", "fr", "fr pw");
    EXPECT_EQ(Finish("btnAdd"), 0);
    // The account edited before had 995 and 465. A new one set up without ports must not take them
    // over.
    EXPECT_EQ(Stored("Fresh")["port"].AsInteger(), 110);
    EXPECT_EQ(Stored("Fresh")["smtp_host_port"].AsInteger(), 25);
    EXPECT_EQ(Stored("Stored")["port"].AsInteger(), 995) << "the edited account is unchanged";
}

TEST_F(AccountWizardTest, RemoveDeletesWithoutAQuestion)
{
    rig.AddAccount({.description = "One"});
    rig.AddAccount({.description = "Two"});
    rig.Pages().Next();
    auto* list = rig.Control<QTreeWidget>("AccountList");
    // Remove works on the current row, so the second one is made current first.
    list->setCurrentItem(list->topLevelItem(1));
    rig.Click("btnRemoveAccount");
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "One");
    EXPECT_FALSE(rig.dm->cdsAccounts.Find("description", dataset::Value("Two")));
    // No row is chosen again before this click, so the one that remained must have become current
    // by itself.
    rig.Click("btnRemoveAccount");
    EXPECT_EQ(rig.dm->cdsAccounts.Count(), 0u);
    EXPECT_FALSE(rig.Control<QPushButton>("btnEditAccount")->isEnabled());
    EXPECT_FALSE(rig.Control<QPushButton>("btnRemoveAccount")->isEnabled());
}

TEST_F(AccountWizardTest, UpdateControls)
{
    // One filling of the server page, and whether Next must then be on. `protocol` is an index in
    // the combo box, with -1 for none chosen.
    struct Case {
        int protocol;
        const char* in;
        const char* out;
        bool builtIn;
        bool next;
    };
    // Next needs a protocol, an in server and, unless the built-in SMTP is on, an out server; a
    // blank counts as empty. So "in.example" with an empty out server fails with the built-in SMTP
    // off and passes with it on, and the last case passes in spite of its blank out server.
    const Case cases[] = {
        {0, "in.example", "out.example", false, true},  {0, "in.example", "", false, false},
        {0, "in.example", "", true, true},              {0, " ", "out.example", false, false},
        {-1, "in.example", "out.example", false, false}, {3, "in.example", " ", true, true},
    };
    rig.Wizard();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.protocol << " '" << c.in << "' '" << c.out << "' " << c.builtIn);
        rig.Control<QComboBox>("cbProtocolList")->setCurrentIndex(c.protocol);
        rig.Control<ui::LabeledEdit>("leInServer")->SetText(c.in);
        rig.Control<ui::LabeledEdit>("leOutServer")->SetText(c.out);
        rig.Control<QCheckBox>("cbBuiltSMTP")->setChecked(c.builtIn);
        // Index 5 is the server page. The test does not turn to it: its buttons follow the
        // controls even when the page is not the current one.
        const auto* server = rig.Pages().Pages()[5];
        EXPECT_EQ(server->EnabledButtons(), c.next ? kBackNextCancel : kBackCancel);
        EXPECT_EQ(rig.Control<ui::LabeledEdit>("leOutServer")->isEnabled(), !c.builtIn);
        EXPECT_EQ(rig.Control<QCheckBox>("cbSMTPAuth")->isEnabled(), !c.builtIn);
        EXPECT_FALSE(rig.Control<QPushButton>("btnSMTPSettings")->isEnabled()) << "without authentication";
        // The settings window has a box of the same name, so that one is looked up under its own
        // tab sheet. The two boxes and the setting have to change together.
        EXPECT_EQ(ui::ChildAs<QCheckBox>(ui::Child(&rig.Form(), "MailClientTabSheet"), "cbBuiltSMTP")->isChecked(),
                  c.builtIn);
        EXPECT_EQ(rig.settings.BuiltInSmtp, c.builtIn);
    }
    // Two conditions govern the settings button: authentication is ticked and the built-in SMTP is
    // off. The last case left the built-in SMTP on, so the tick alone changes nothing.
    rig.Control<QCheckBox>("cbSMTPAuth")->setChecked(true);
    EXPECT_FALSE(rig.Control<QPushButton>("btnSMTPSettings")->isEnabled()) << "built-in SMTP is still on";
    rig.Control<QCheckBox>("cbBuiltSMTP")->setChecked(false);
    EXPECT_TRUE(rig.Control<QPushButton>("btnSMTPSettings")->isEnabled());

    // The log-on page wants a user name and a password.
    const auto* logon = rig.Pages().Pages()[6];
    EXPECT_EQ(logon->EnabledButtons(), kBackCancel);
    rig.Control<ui::LabeledEdit>("leUser")->SetText("me");
    EXPECT_FALSE(rig.Control<QPushButton>("btnTest")->isEnabled());
    rig.Control<ui::LabeledEdit>("lePassword")->SetText("pw");
    EXPECT_EQ(logon->EnabledButtons(), kBackNextCancel);
    EXPECT_TRUE(rig.Control<QPushButton>("btnTest")->isEnabled());
}

TEST_F(AccountWizardTest, TheWizardStartsWithTheSettingsWindowsBuiltInSmtp)
{
    // The opposite direction to UpdateControls: there the wizard's box changes the setting, while
    // here a setting made before the window is shown decides the box.
    rig.settings.BuiltInSmtp = true;
    rig.Form().show();
    EXPECT_TRUE(rig.Control<QCheckBox>("cbBuiltSMTP")->isChecked());
}

TEST_F(AccountWizardTest, AnAddressThatIsNoneIsAskedAbout)
{
    rig.Pages().Next();
    rig.Click("btnAddAccount");
    EXPECT_EQ(rig.Pages().CurrentPage()->EnabledButtons(), kBackCancel);
    rig.Type("leAccountName", "  ");
    EXPECT_EQ(rig.Pages().CurrentPage()->EnabledButtons(), kBackCancel) << "blank";
    rig.Type("leAccountName", "Mine");
    rig.Press(WizardButton::Next);
    rig.Type("leAccountEmail", "nobody");
    // Queued before the press, because the box is answered while Press is still running. No keeps
    // the page, and the Yes queued further down lets the same address through.
    messages.Answer(ui::Button::No);
    rig.Press(WizardButton::Next);
    EXPECT_EQ(rig.Page(), "EmailPage");
    ASSERT_EQ(messages.Boxes().size(), 1u);
    EXPECT_EQ(messages.Boxes()[0].kind, ui::MessageKind::Warning);
    EXPECT_EQ(messages.Boxes()[0].caption, "Properties");
    EXPECT_EQ(messages.Boxes()[0].text, "The e-mail address you have entered is not a valid Internet e-mail address. "
                                        "\nDo you still want to add this address?");
    EXPECT_EQ(messages.Boxes()[0].buttons, ui::Button::Yes | ui::Button::No);
    messages.Answer(ui::Button::Yes);
    rig.Press(WizardButton::Next);
    EXPECT_EQ(rig.Page(), "ProviderPage");
    rig.Press(WizardButton::Back);
    // A display name followed by the address in angle brackets counts as a real address, so no
    // answer is queued for this press.
    rig.Type("leAccountEmail", "Me <me@example.org>");
    rig.Press(WizardButton::Next);
    EXPECT_EQ(rig.Page(), "ProviderPage") << "a real address asks nothing";
}

TEST_F(AccountWizardTest, CancelAsksFirst)
{
    rig.Wizard();
    // The question is whether to leave, so No keeps the wizard open, and the Yes below closes it
    // with Cancel as its result.
    messages.Answer(ui::Button::No);
    rig.Press(WizardButton::Cancel);
    EXPECT_TRUE(rig.Wizard().isVisible());
    messages.Answer(ui::Button::Yes);
    rig.Press(WizardButton::Cancel);
    EXPECT_FALSE(rig.Wizard().isVisible());
    EXPECT_EQ(rig.Wizard().result(), ui::ModalResult::Cancel);
    ASSERT_EQ(messages.Boxes().size(), 2u);
    EXPECT_EQ(messages.Boxes()[0].text, "Are you sure you want to exit the wizard ?");
    EXPECT_EQ(messages.Boxes()[0].caption, "");
    EXPECT_EQ(messages.Boxes()[0].kind, ui::MessageKind::Warning);
}

TEST_F(AccountWizardTest, ARefusedPostKeepsTheFinishPage)
{
    rig.AddUpToProvider("Mine", "me@example.org");
    rig.Choose("cbProviderList", "Custom");
    rig.Press(WizardButton::Next);
    // The `<` gets past the server page, which only wants a text that is not blank. It is refused
    // later, when Finish posts the record.
    rig.Type("leInServer", "in<.example");
    rig.Type("leOutServer", "out.example");
    rig.Press(WizardButton::Next);
    rig.Type("leUser", "me");
    rig.Type("lePassword", "pw");
    rig.Press(WizardButton::Next);
    // The finish question comes only after a successful post, so no step is given for it here.
    EXPECT_EQ(Finish(std::nullopt), 0);
    EXPECT_EQ(rig.Page(), "FinishPage");
    ASSERT_EQ(rig.prompter.Boxes().size(), 1u) << "the engine says why";
    EXPECT_THAT(rig.prompter.Boxes()[0].text, testing::HasSubstr("host"));
    EXPECT_TRUE(rig.actions->Account().Pending()) << "what was typed is kept";
    EXPECT_EQ(rig.dm->cdsAccounts.Count(), 0u);

    // Put right, it is stored.
    rig.Press(WizardButton::Back);
    // Three steps back lead over the log-on and server pages to the provider page. Leaving the
    // server page backwards empties its servers, so the good names go into empty fields
    // afterwards. User name and password are kept, which is why the log-on page is then passed
    // without typing.
    rig.Press(WizardButton::Back);
    rig.Press(WizardButton::Back);
    rig.Press(WizardButton::Next);
    rig.Type("leInServer", "in.example");
    rig.Type("leOutServer", "out.example");
    rig.Press(WizardButton::Next);
    rig.Press(WizardButton::Next);
    EXPECT_EQ(Finish("btnFinish"), 1);
    EXPECT_EQ(Stored("Mine")["host"].AsText(), "in.example");
}

TEST_F(AccountWizardTest, HeadersComeFromTheLanguageFile)
{
    // Both files are written before the first use of rig.Pages(), so that the wizard comes up in
    // German.
    std::ofstream(rig.Folder() / "language.ini") << "[Config]\nLanguage=German\n";
    std::ofstream(rig.Folder() / "German.lng") << "[German]\n"
                                                  "frmPWizard.KWizard.ButtonNext.Caption=Weiter\n"
                                                  "frmPWizard.KWizard.ButtonFinish.Caption=Fertig\n"
                                                  "frmPWizard.WelcomDesc.Text=Willkommen\n"
                                                  "frmPWizard.AccountListPage.Header.Title.Text=Konten\n"
                                                  "frmPWizard.ServerPage.Header.Subtitle.Text=Die Server\n";
    const auto& pages = rig.Pages().Pages();
    EXPECT_EQ(rig.Pages().Button(WizardButton::Next)->text(), "Weiter");
    EXPECT_EQ(rig.Pages().Button(WizardButton::Finish)->text(), "Fertig");
    EXPECT_EQ(rig.Pages().Button(WizardButton::Back)->text(), "Back");
    EXPECT_EQ(rig.Control<QPlainTextEdit>("WelcomDesc")->toPlainText(), "Willkommen");
    EXPECT_EQ(pages[1]->Title(), "Konten");
    // Texts are translated one by one: with only the subtitle of this page in the file, its title
    // stays in English, as does the Back button above.
    EXPECT_EQ(pages[5]->Subtitle(), "Die Server");
    EXPECT_EQ(pages[5]->Title(), "E-mail Server Names");
    ui::SaveScreenshot(&rig.Wizard(), "account_wizard_welcome_de");
}

TEST_F(AccountWizardTest, TheSettingsWindowStoresItsAccountAndOpensTheWizard)
{
    const int id = rig.AddAccount({.description = "Home"});
    rig.Form().show();
    // Typing starts a pending edit in the settings window. The wizard works with the same account
    // edit, so the button has to store this one before the wizard opens.
    ui::TypeInto(&rig.Form(), "DescriptionEdit", "Home typed");
    ASSERT_TRUE(rig.actions->Account().Pending());
    ui::RunModal([&] { ui::Click(&rig.Form(), "btnWizard"); return 0; },
                 {[&](QWidget* wizard) {
                     ASSERT_EQ(wizard->objectName(), "frmPWizard");
                     EXPECT_EQ(wizard->parent(), &rig.Form());
                     EXPECT_EQ(rig.Account(id)["description"].AsText(), "Home typed") << "stored before";
                     ui::SaveScreenshot(wizard, "account_wizard_welcome");
                     auto* pages = ui::ChildAs<ui::Wizard>(wizard, "KWizard");
                     pages->Next();
                     ui::SaveScreenshot(wizard, "account_wizard_accounts");
                     ui::Click(wizard, "btnAddAccount");
                     ui::TypeInto(wizard, "leAccountName", "Left pending");
                     // Answers the wizard's question about leaving, which comes up during the
                     // click on Cancel below.
                     messages.Answer(ui::Button::Yes);
                     QTest::mouseClick(pages->Button(WizardButton::Cancel), Qt::LeftButton);
                 }});
    EXPECT_TRUE(rig.Form().isVisible());
    // The account the wizard left pending (its fields are written only by Finish) is the settings
    // window's now: its fields show it, and its Close or Apply stores it.
    EXPECT_EQ(rig.actions->Account().GetState(), ntg::AccountEdit::State::Insert);
    EXPECT_EQ(ui::ChildAs<QLineEdit>(&rig.Form(), "DescriptionEdit")->text(), "<New account>");
}

} // namespace
