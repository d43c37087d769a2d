// The wizard's "Test Account" against a real Dovecot (POP3, IMAP) and a real SMTP server (aiosmtpd),
// in the test's private network namespace.
#include "ntg/engine/settings/translator.h"
#include "ntg/ui/tests/wizard_test_support.h"
#include "tests/peers/peers.h"

#include <QPushButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using ntg::wizardtest::WizardRig;
using testing::HasSubstr;
using testing::IsEmpty;

// The defaults match the logins that the fixture's servers know, so a case names only what it
// changes; with no change both servers answer OK. The fields are set by designated initialisers,
// which C++ accepts only in the order of declaration.
struct TestCase {
    const char* name;
    const char* protocol = "POP3";
    const char* password = "alice pw";
    const char* smtpPassword = "smtp pw";
    bool builtInSmtp = false;
    std::string report;
};

class WizardServerTest : public ::testing::TestWithParam<TestCase> {
protected:
    // These logins have to stay equal to the default passwords in TestCase and to the user names
    // that RunTest enters, or the OK cases turn into errors.
    WizardServerTest()
        : dovecot(peers::DovecotOptions{.users = {{"alice", "alice pw", {}}}}),
          sink(peers::SmtpSinkOptions{.logins = {{"smtpuser", "smtp pw"}}})
    {
    }

    // The log-on page's test with the servers on loopback, ports as the wizard remembers them.
    void RunTest(const char* protocol, const char* password, const char* smtpPassword)
    {
        // The built-in SMTP box is not touched here, so the caller sets it before the call. The
        // click comes last, once all the fields are filled.
        rig.Control<QComboBox>("cbProtocolList")->setCurrentText(protocol);
        rig.Control<ui::LabeledEdit>("leInServer")->SetText("127.0.0.1");
        rig.Control<ui::LabeledEdit>("leOutServer")->SetText("127.0.0.1");
        rig.Control<QCheckBox>("cbSMTPAuth")->setChecked(true);
        rig.Control<QLineEdit>("edUser")->setText("smtpuser");
        rig.Control<QLineEdit>("edSMTPPassword")->setText(smtpPassword);
        rig.Control<ui::LabeledEdit>("leUser")->SetText("alice");
        rig.Control<ui::LabeledEdit>("lePassword")->SetText(password);
        rig.ShowPage("LogonPage");
        rig.Click("btnTest");
    }
    std::string Report()
    {
        // An ASSERT cannot be used in a function that returns a value, so an empty list is met by
        // hand before back() is called on it. With several boxes the first expectation fails and
        // the last box is still examined.
        EXPECT_EQ(rig.prompter.Boxes().size(), 1u);
        if (rig.prompter.Boxes().empty())
            return {};
        const auto& box = rig.prompter.Boxes().back();
        EXPECT_EQ(box.kind, ntg::RecordingPrompter::Kind::Information);
        EXPECT_EQ(box.caption, "TEST INFO");
        return box.text;
    }

    // Members are destroyed in reverse order, so the servers outlive the rig that connects to
    // them.
    peers::Dovecot dovecot;
    peers::SmtpSink sink;
    WizardRig rig;
    ui::ScriptedMessages messages;
};

TEST_P(WizardServerTest, ReportsTheMailboxAndTheSmtpServer)
{
    const TestCase& c = GetParam();
    rig.Control<QCheckBox>("cbBuiltSMTP")->setChecked(c.builtInSmtp);
    RunTest(c.protocol, c.password, c.smtpPassword);
    EXPECT_EQ(Report(), c.report);
    EXPECT_FALSE(static_cast<ntg::jobtest::JobRig&>(rig).host.Busy()) << "the hour-glass is gone";
    EXPECT_THAT(sink.Transactions(), IsEmpty()) << "the test sends no mail";
    // The log line shows that the SMTP test goes as far as MAIL FROM, although no transaction is
    // recorded. Only the first two cases below get here: the third ends in ERR and the fourth has
    // just the POP3 line.
    if (c.report.ends_with("TEST SMTP SERVER OK")) {
        EXPECT_THAT(sink.Log(), HasSubstr("MAIL FROM user"));
    }
}

// The second and third cases show that the two checks are independent: after a failed mailbox
// log-on the SMTP server is still tested, and a failed SMTP log-on leaves the mailbox OK.
// googletest builds the test names from `name`, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Peers, WizardServerTest,
    ::testing::Values(
        TestCase{.name = "Pop3AndSmtpOk", .report = "TEST POP3 SERVER OK\r\nTEST SMTP SERVER OK"},
        TestCase{.name = "WrongImapPassword", .protocol = "IMAP", .password = "wrong",
                 .report = "TEST IMAP SERVER ERROR\r\nTEST SMTP SERVER OK"},
        TestCase{.name = "WrongSmtpPassword", .smtpPassword = "wrong",
                 .report = "TEST POP3 SERVER OK\r\nTEST SMTP SERVER ERR"},
        TestCase{.name = "BuiltInSmtp", .builtInSmtp = true, .report = "TEST POP3 SERVER OK"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WizardServerTestPorts, AnImapProviderOnPort143ConnectsThere)
{
    // Only IMAP listens, so the test reaches the mailbox only through the provider's port.
    peers::Dovecot dovecot(peers::DovecotOptions{.users = {{"alice", "alice pw", {}}}, .pop3_port = 0});
    WizardRig rig;
    ui::ScriptedMessages messages;
    std::ofstream(rig.Folder() / "providers.txt") << ntg::kProvidersHeader << "\n"
                                                  << "Local,127.0.0.1,143,imap,127.0.0.1,2525\n";
    rig.AddUpToProvider("Local", "alice@example.org");
    rig.Choose("cbProviderList", "Local");
    rig.Press(ui::WizardButton::Next);
    // With the built-in SMTP ticked, the row's out server and its port 2525 do not show in the
    // report, which is then the single IMAP line.
    rig.Control<QCheckBox>("cbBuiltSMTP")->click();
    rig.Press(ui::WizardButton::Next);
    rig.Type("leUser", "alice");
    rig.Type("lePassword", "alice pw");
    rig.Click("btnTest");
    ASSERT_EQ(rig.prompter.Boxes().size(), 1u);
    EXPECT_EQ(rig.prompter.Boxes()[0].text, "TEST IMAP SERVER OK");
}

TEST(WizardServerTestLanguage, TheProtocolIsPutInWhateverItsCase)
{
    peers::Dovecot dovecot(peers::DovecotOptions{.users = {{"alice", "alice pw", {}}}});
    WizardRig rig;
    ui::ScriptedMessages messages;
    // The placeholder is replaced although it stands here in lower case. The wrong password
    // entered below is what makes the wizard show this text.
    std::ofstream(rig.Folder() / "German.lng") << "[German]\nPOP3_SERVER_ERR=Der <proto>-Server sagt nein.\n"
                                                  "TEST_INFO=Test\n";
    rig.translator->ChangeLanguage(ntg::Language::German);
    rig.Control<QCheckBox>("cbBuiltSMTP")->setChecked(true);
    rig.Control<QComboBox>("cbProtocolList")->setCurrentText("POP3");
    rig.Control<ui::LabeledEdit>("leInServer")->SetText("127.0.0.1");
    rig.Control<ui::LabeledEdit>("leUser")->SetText("alice");
    rig.Control<ui::LabeledEdit>("lePassword")->SetText("wrong");
    rig.ShowPage("LogonPage");
    rig.Click("btnTest");
    ASSERT_EQ(rig.prompter.Boxes().size(), 1u);
    EXPECT_EQ(rig.prompter.Boxes()[0].text, "Der POP3-Server sagt nein.");
    EXPECT_EQ(rig.prompter.Boxes()[0].caption, "Test");
}

TEST(WizardServerTestChecks, OfflineTheTestDoesNotRun)
{
    WizardRig rig;
    ui::ScriptedMessages messages;
    // No server is started in this test: being offline is enough to end the click in a warning,
    // with no report box.
    rig.online = false;
    rig.Wizard();
    rig.Control<ui::LabeledEdit>("leInServer")->SetText("127.0.0.1");
    rig.Control<ui::LabeledEdit>("leUser")->SetText("alice");
    rig.Control<ui::LabeledEdit>("lePassword")->SetText("pw");
    rig.ShowPage("LogonPage");
    rig.Click("btnTest");
    ASSERT_EQ(rig.prompter.Boxes().size(), 1u);
    EXPECT_EQ(rig.prompter.Boxes()[0].kind, ntg::RecordingPrompter::Kind::Warning);
    EXPECT_EQ(rig.prompter.Boxes()[0].text, "Build the connection please");
}

} // namespace
