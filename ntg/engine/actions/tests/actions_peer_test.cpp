// The account test and "Retrieve body" against a real Dovecot (POP3, IMAP) and
// a real SMTP server (aiosmtpd), in the test's private network namespace.
#include "ntg/engine/actions/tests/action_test_support.h"
#include "ntg/engine/records/password_scrambling.h"
#include "tests/peers/peers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace ntg::actiontest {
namespace {

using jobtest::AccountSpec;
using jobtest::Message;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The defaults describe an account whose log-ins both succeed; a case sets what it changes, and
// the report it expects.
struct TestCase {
    const char* name;
    std::string proto = "POP3";
    std::string password = "alice pw";
    std::string smtpPassword = "smtp pw";
    bool builtInSmtp = false;
    std::string report;
};

class AccountTest : public ::testing::TestWithParam<TestCase> {
protected:
    // Each server knows one log-in. A case fails on a password by storing another one in the
    // account, never by changing the server.
    AccountTest()
        : dovecot(peers::DovecotOptions{.users = {{"alice", "alice pw", {}}}}),
          sink(peers::SmtpSinkOptions{.logins = {{"smtpuser", "smtp pw"}}}) {}

    peers::Dovecot dovecot;
    peers::SmtpSink sink;
};

TEST_P(AccountTest, ReportsTheMailboxAndTheSmtpServer) {
    const TestCase& c = GetParam();
    ActionRig rig;
    rig.AddIdentity("anna");
    // The unknown code gets port 110 too; its test fails before a connection, because no session
    // is made for it.
    const int id = rig.AddAccount({.proto = c.proto, .port = c.proto == "IMAP" ? 993 : 110, .login = "alice",
                                   .password = c.password});
    auto& accounts = rig.dm->cdsAccounts;
    const auto row = *accounts.Find("id", id);
    ASSERT_TRUE(accounts.SetField(row, "SMTPAuth", true));
    ASSERT_TRUE(accounts.SetField(row, "SMTPUsername", "smtpuser"));
    // The mark in front tells the table that the rest is clear text.
    ASSERT_TRUE(accounts.SetField(row, "SMTPPassword", kClearPasswordMark + c.smtpPassword));
    // With the built-in sender the account's SMTP part is left out, so the report has no second
    // line even though the SMTP fields are filled in.
    rig.settings.BuiltInSmtp = c.builtInSmtp;

    ASSERT_TRUE(rig["Test"].Run());
    // One box carries both results, so a failing server does not lead to a box of its own.
    ASSERT_EQ(rig.prompter.Boxes().size(), 1u);
    const auto& box = rig.prompter.Boxes()[0];
    EXPECT_EQ(box.kind, RecordingPrompter::Kind::Information);
    EXPECT_EQ(box.caption, "TEST INFO");
    EXPECT_EQ(box.text, c.report);
    EXPECT_FALSE(rig.host.Busy());
    // The test does send a sender command, but it quits before any message, so the sink has no
    // transaction to record.
    EXPECT_THAT(sink.Transactions(), IsEmpty()) << "the test sends no mail";
}

INSTANTIATE_TEST_SUITE_P(
    Peers, AccountTest,
    ::testing::Values(
        TestCase{.name = "Pop3AndSmtpOk", .report = "TEST POP3 SERVER OK\r\nTEST SMTP SERVER OK"},
        TestCase{.name = "WrongMailboxPassword", .password = "wrong",
                 .report = "TEST POP3 SERVER ERROR\r\nTEST SMTP SERVER OK"},
        TestCase{.name = "WrongSmtpPassword", .smtpPassword = "wrong",
                 .report = "TEST POP3 SERVER OK\r\nTEST SMTP SERVER ERR"},
        TestCase{.name = "Imap", .proto = "IMAP", .report = "TEST IMAP SERVER OK\r\nTEST SMTP SERVER OK"},
        TestCase{.name = "BuiltInSmtp", .builtInSmtp = true, .report = "TEST POP3 SERVER OK"},
        TestCase{.name = "UnknownCode", .proto = "ABCD", .report = "TEST ABCD SERVER ERROR\r\nTEST SMTP SERVER OK"}),
    [](const auto& info) { return std::string(info.param.name); });

// The SMTP part has neither user nor password, so the client connects and greets but skips the
// authentication, and that counts as success.
TEST(ServerTest, WithoutSmtpLoginOnlyGreets) {
    peers::Dovecot dovecot(peers::DovecotOptions{.users = {{"alice", "alice pw", {}}}, .imap_port = 0});
    peers::SmtpSink sink;
    jobtest::JobRig rig;
    ServerTest test{.protocol = "", .protocolName = "POP3", .host = "127.0.0.1", .port = "110", .user = "alice",
                    .password = "alice pw"};
    test.smtp = ServerTest::Smtp{.host = "127.0.0.1"};
    const ServerTestReport report = RunServerTest(test, *rig.translator);
    EXPECT_TRUE(report.mailboxOk);
    // The comparison with the optional also fails when it is empty, so it shows that the SMTP part
    // ran.
    EXPECT_EQ(report.smtpOk, true);
    // The refused connection gives false and not an empty result, since an SMTP server was asked
    // for.
    test.smtp->port = "26";  // nobody listens
    EXPECT_EQ(RunServerTest(test, *rig.translator).smtpOk, false);
}

// --- Retrieve body ----------------------------------------------------------------------

const std::string kEncoded = Message({"From: Ann <ann@example.org>", "To: alice@example.org",
                                      "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln?=",
                                      "Content-Type: text/plain; charset=utf-8",
                                      "Content-Transfer-Encoding: quoted-printable"},
                                     "Die Gr=C3=B6=C3=9Fe betr=\r\n=C3=A4gt 5 =E2=82=AC.");
// Its text differs from the offer's, so a body fetched under the wrong message number shows up at
// once.
const std::string kSecond = Message({"From: bob@example.org", "To: alice@example.org", "Subject: Second"}, "Two.");
// The sender's domain is on the fixture's black list, so the check puts this message into the
// DelBox, where DelRetrieveBody finds it.
const std::string kOffer = Message({"From: x@spam.example", "To: alice@example.org", "Subject: Offer"}, "Buy.");

// Another mail client deletes a message for good.
void DeleteFromMaildir(const peers::Dovecot& dovecot, const std::string& marker) {
    // A Maildir keeps a message in "new" until a client has seen it and then in "cur", so both are
    // searched.
    for (const char* sub : {"new", "cur"}) {
        for (const auto& entry : std::filesystem::directory_iterator(dovecot.Maildir("alice") / sub)) {
            // The file holds the message as it was sent, so a marker must be given in its encoded
            // form, such as "Gr=C3=BC" for "Grü".
            std::ifstream file(entry.path(), std::ios::binary);
            std::stringstream content;
            content << file.rdbuf();
            if (content.str().find(marker) != std::string::npos) {
                // Returning right after the removal means one call deletes one message and the
                // directory iterator is not used again.
                std::filesystem::remove(entry.path());
                return;
            }
        }
    }
    // FAIL returns from the function, which compiles only because the function returns nothing.
    FAIL() << "no message with " << marker;
}

// The mailbox holds three messages: the encoded one and "Second" go to the in-box, the offer to
// the DelBox.
class RetrieveBody : public ::testing::Test {
protected:
    RetrieveBody() : dovecot(peers::DovecotOptions{.users = {{"alice", "alice pw", {kEncoded, kSecond, kOffer}}}}) {
        rig.AddIdentity("anna");
        rig.AddAccount({.login = "alice", .password = "alice pw"});
        rig.AddBlackListed("spam.example");
        rig.settings.TimerEnabled = true;
    }

    dataset::RowId InBoxRow(const std::string& subject) {
        const auto row = rig.dm->cdsInBox.Find("subject", subject);
        // A fatal assertion cannot stand in a function that returns a value, so a missing row is
        // noted here and the test goes on with a default row id.
        EXPECT_TRUE(row) << subject;
        return row.value_or(dataset::RowId{});
    }

    peers::Dovecot dovecot;
    ActionRig rig;
};

TEST_F(RetrieveBody, DecodesTheSubjectAndTheQuotedPrintableText) {
    ASSERT_TRUE(rig["ReceiveIdentityMail"].Run());
    const auto row = InBoxRow("Grüße aus Köln");
    // RetrieveBody works on the current row, so the wanted message has to be made current first.
    ASSERT_TRUE(rig.dm->cdsInBox.SetCurrent(row));
    ASSERT_TRUE(rig["RetrieveBody"].Run());
    EXPECT_THAT(rig.prompter.Boxes(), IsEmpty());
    const std::string header = rig.dm->cdsInBox.Field(row, "header").AsText();
    // The encoded word has been decoded in the stored header as well, not just in the subject
    // column.
    EXPECT_THAT(header, HasSubstr("\r\nSubject: Grüße aus Köln\r\n"));
    // The header's last CR LF is followed by LF CR and then the text. The soft line break in
    // "betr=" and "=C3=A4gt" is gone, which leaves "beträgt".
    EXPECT_THAT(header, HasSubstr("Content-Transfer-Encoding: quoted-printable\r\n\n\rDie Größe beträgt 5 €."));
    EXPECT_EQ(dovecot.Messages("alice").size(), 3u) << "nothing deleted";

    // The offer is the DelBox's one row and already current, so nothing has to be selected.
    ASSERT_TRUE(rig["DelRetrieveBody"].Run());
    EXPECT_THAT(rig.dm->cdsDelBox.Field(*rig.dm->cdsDelBox.Current(), "header").AsText(), HasSubstr("\n\rBuy."));
}

TEST_F(RetrieveBody, KeepsTheHeaderAfterAnotherClientsDeletion) {
    ASSERT_TRUE(rig["ReceiveIdentityMail"].Run());
    const auto second = InBoxRow("Second");
    // Read before the deletion, to compare with what the row holds after the failed fetch.
    const std::string stored = rig.dm->cdsInBox.Field(second, "header").AsText();
    // "Second" was stored as number 2, which now belongs to the offer. A fetch by number alone
    // would put "Buy." under the wrong header, so the command has to notice the change and give
    // up.
    DeleteFromMaildir(dovecot, "Gr=C3=BC");  // message 2 is now number 1, the offer number 2

    ASSERT_TRUE(rig.dm->cdsInBox.SetCurrent(second));
    ASSERT_TRUE(rig["RetrieveBody"].Run());
    ASSERT_TRUE(rig["DelRetrieveBody"].Run());
    // One box for each of the two commands; both stored numbers are out of date.
    EXPECT_THAT(rig.prompter.Boxes().size(), 2u);
    for (const auto& box : rig.prompter.Boxes()) EXPECT_EQ(box.text, "Retrive message error");
    EXPECT_EQ(rig.dm->cdsInBox.Field(second, "header").AsText(), stored);
    EXPECT_THAT(rig.dm->cdsDelBox.Field(*rig.dm->cdsDelBox.Current(), "header").AsText(),
                ::testing::Not(HasSubstr("Buy.")));
}

} // namespace
} // namespace ntg::actiontest
