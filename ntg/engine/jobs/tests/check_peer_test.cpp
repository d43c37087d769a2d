// The check and the DelBox processing end to end: a POP3 and an IMAP account
// of one identity in a real Dovecot, notices and bounces to a real SMTP
// server (aiosmtpd), in the test's private network namespace.
#include "ntg/engine/jobs/tests/job_test_support.h"
#include "ntg/engine/mailbox/pop3_session.h"
#include "tests/peers/peers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ntg::jobtest {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using Lines = std::vector<std::string>;

constexpr int kKill = 1, kAccept = 2, kKillAfterError = 3, kKillAndSendHeader = 4;

const std::string kFriend = Message({"From: Pal <pal@friends.org>", "To: alice@example.org",
                                     "Subject: Lunch on Friday", "Date: Mon, 3 Mar 2003 12:00:00 +0100"},
                                    "See you at noon.");
const std::string kListed = Message({"From: offers@spamhaus.example", "To: alice@example.org",
                                     "Subject: Great offers"});
const std::string kKilled = Message({"From: Pharmacy <shop@pills.example>", "To: alice@example.org",
                                     "Subject: Cheap pills"});
const std::string kBounced = Message({"From: Lotto Office <winner@lotto.example>", "To: alice@example.org",
                                      "Subject: Lottery winner", "Date: Tue, 1 Jul 2003 10:52:37 +0200"},
                                     "You won.\r\n.\r\nClaim now.");
// A header line of a lone "." must not end the notice's DATA early.
const std::string kNoticed = Message({"From: Broker <tips@stocks.example>", "To: alice@example.org",
                                      "Subject: Stock tip", "X-Note: see below", "."});
const std::string kOldNotice = Message({"From:tips@stocks.example", "Subject: Filtered :Older tip",
                                        "To: alice@example.org", "X-Nettlegard: Filtered"});
const std::string kExe = Message(
    {"From: billing@invoices.example", "To: alice@example.org", "Subject: Invoice",
     "Content-Type: multipart/mixed; boundary=\"part\""},
    "--part\r\nContent-Type: text/plain\r\n\r\nYour invoice.\r\n--part\r\nContent-Type: application/octet-stream\r\n"
    "Content-Disposition: attachment; filename=\"invoice.exe\"\r\nContent-Transfer-Encoding: base64\r\n\r\nTVqQAAMAAAAE\r\n"
    "--part--");
const std::string kPlain = Message({"From: Carol <carol@example.org>", "To: alice@example.org",
                                    "Subject: Meeting notes"});
const std::string kWorkPlain = Message({"From: dave@example.org", "To: bob@example.org", "Subject: Project status"});
const std::string kWorkKilled = Message({"From: shop@pills.example", "To: bob@example.org", "Subject: More pills"});

std::string SubjectOf(const std::string& message) {
    const auto at = message.find("Subject: ");
    return at == std::string::npos ? "" : message.substr(at + 9, message.find('\r', at) - at - 9);
}

Lines Subjects(const std::vector<std::string>& messages) {
    Lines subjects;
    for (const auto& message : messages) subjects.push_back(SubjectOf(message));
    return subjects;
}

class EndToEnd : public ::testing::Test {
protected:
    EndToEnd()
        : dovecot(peers::DovecotOptions{.users = {{"alice", "alice pw",
                                                   {kFriend, kListed, kKilled, kBounced, kNoticed, kOldNotice, kExe,
                                                    kPlain}},
                                                  {"bob", "bob pw", {kWorkPlain, kWorkKilled}}}}) {
        rig.AddIdentity("anna");
        home = rig.AddAccount({.description = "Home", .login = "alice", .password = "alice pw",
                               .email = "alice@example.org"});
        work = rig.AddAccount({.description = "Work", .proto = "IMAP", .port = 993, .login = "bob",
                               .password = "bob pw", .email = "bob@example.org"});
        rig.AddFriend("pal@friends.org");
        rig.AddBlackListed("spamhaus");
        rig.AddRule(rig.AddCategory("Pills", kKill), "3", 1, "pills");
        rig.AddRule(rig.AddCategory("Newsletters", kAccept), "3", 1, "newsletter");
        rig.AddRule(rig.AddCategory("Lottery", kKillAfterError), "3", 1, "lottery");
        rig.AddRule(rig.AddCategory("Tips", kKillAndSendHeader), "3", 1, "stock");
        rig.AddRule(rig.AddCategory("Programs", kKill), "6", 1, "*.exe");
        rig.settings.CheckAttachments = true;
        rig.settings.TimerEnabled = true;  // no information box
    }

    // "<account> | <subject> | <idaction> | <reason>" for every row of a box.
    Lines Rows(const dataset::Table& table) const {
        Lines rows;
        for (const auto row : table.Rows()) {
            const auto account = table.Field(row, "idaccount").AsInteger();
            std::string line = std::string(account == home ? "Home" : account == work ? "Work" : "?") + " | " +
                               table.Field(row, "subject").AsText() + " | " + table.Field(row, "idaction").AsText();
            if (table.HasField("Prichina")) line += " | " + table.Field(row, "Prichina").AsText();
            rows.push_back(std::move(line));
        }
        return rows;
    }

    peers::Dovecot dovecot;
    peers::SmtpSink sink;
    JobRig rig;
    int home = 0, work = 0;
};

TEST_F(EndToEnd, CheckSortsTheMailboxesAndProcessingCarriesItOut) {
    ASSERT_EQ(rig.jobs->ReceiveIdentityMail(), JobResult::Completed) << rig.status.Description();

    EXPECT_THAT(Rows(rig.dm->cdsInBox),
                ElementsAre("Home | Lunch on Friday | 0", "Home | Meeting notes | 0", "Work | Project status | 0"));
    EXPECT_THAT(Rows(rig.dm->cdsDelBox),
                ElementsAre("Home | Great offers | 1 | Contains in BlackList",
                            "Home | Cheap pills | 1 | \"Subject\" contains \"pills\"",
                            "Home | Lottery winner | 3 | \"Subject\" contains \"lottery\"",
                            "Home | Stock tip | 4 | \"Subject\" contains \"stock\"",
                            "Home | Invoice | 1 | \"Attachment filename\" contains \"*.exe\"",
                            "Work | More pills | 1 | \"Subject\" contains \"pills\""));
    ASSERT_EQ(rig.status.Tasks().size(), 2u);
    EXPECT_EQ(rig.status.Tasks()[0].caption.find("Checking for new messages on '127.0.0.1' - 8 ("), 0u);
    EXPECT_EQ(rig.status.Tasks()[1].caption, "Checking for new messages on '127.0.0.1' - 2 (0Kb)");

    ASSERT_EQ(rig.jobs->ProcessDelBox(), JobResult::Completed) << rig.status.Description();

    EXPECT_EQ(rig.dm->cdsDelBox.Count(), 0u);
    EXPECT_THAT(Subjects(dovecot.Messages("alice")),
                UnorderedElementsAre("Lunch on Friday", "Filtered :Older tip", "Meeting notes"));
    EXPECT_THAT(Subjects(dovecot.Messages("bob")), ElementsAre("Project status"));

    const auto mails = sink.Transactions();
    ASSERT_EQ(mails.size(), 2u);
    const peers::SmtpTransaction& notice = mails[0];
    EXPECT_EQ(notice.sender, "alice@example.org");
    EXPECT_THAT(notice.recipients, ElementsAre("alice@example.org"));
    EXPECT_EQ(notice.data.substr(0, notice.data.find("\r\n\r\n")),
              "From:Broker <tips@stocks.example>\r\nSubject: Filtered :Stock tip\r\nTo: alice@example.org\r\n"
              "X-Nettlegard: Filtered");
    EXPECT_THAT(notice.data, HasSubstr("\r\nX-Note: see below\r\n.\r\n"));

    const peers::SmtpTransaction& bounce = mails[1];
    EXPECT_EQ(bounce.sender, "MAILER-DAEMON@127.0.0.1");
    EXPECT_THAT(bounce.recipients, ElementsAre("winner@lotto.example"));
    EXPECT_THAT(bounce.data, AllOf(HasSubstr("From: Mail Delivery Subsystem <MAILER-DAEMON@127.0.0.1>\r\n"
                                             "To: winner@lotto.example\r\nSubject: Returned mail: User unknown\r\n"),
                                   HasSubstr("<<< 550 <alice@example.org>... User unknown"),
                                   HasSubstr("--- Below this line is a copy of the message.\r\n\r\n"),
                                   // the whole message, body and its lone-dot line included
                                   HasSubstr("Subject: Lottery winner\r\n"), HasSubstr("You won.\r\n.\r\nClaim now.")));

    // The notice lands in the mailbox; the next check does not list it.
    dovecot.Deliver("alice", notice.data);
    ASSERT_EQ(rig.jobs->ReceiveIdentityMail(), JobResult::Completed);
    EXPECT_THAT(Rows(rig.dm->cdsInBox),
                ElementsAre("Home | Lunch on Friday | 0", "Home | Meeting notes | 0", "Work | Project status | 0"));
    EXPECT_THAT(Rows(rig.dm->cdsDelBox), IsEmpty());
}

TEST_F(EndToEnd, AWrongPasswordKeepsThatAccountsRowsAndReportsTheFailure) {
    ASSERT_EQ(rig.jobs->ReceiveIdentityMail(), JobResult::Completed);
    const auto account = rig.dm->cdsAccounts.Find("id", dataset::Value(home));
    ASSERT_TRUE(account);
    ASSERT_TRUE(rig.dm->cdsAccounts.SetField(*account, "password", std::string(1, '\x03') + "wrong"));

    EXPECT_EQ(rig.jobs->ProcessDelBox(), JobResult::Failed);

    EXPECT_EQ(rig.status.Description(), "The processing of requested tasks was failed.");
    EXPECT_EQ(rig.status.Tasks().at(0).status, "Failed");
    EXPECT_EQ(rig.status.Tasks().at(1).status, "Complete");
    EXPECT_EQ(Rows(rig.dm->cdsDelBox).size(), 5u);
    EXPECT_EQ(dovecot.Messages("alice").size(), 8u);
    EXPECT_THAT(Subjects(dovecot.Messages("bob")), ElementsAre("Project status"));
    // Only the notice went out: no bounce without the message in hand.
    ASSERT_EQ(sink.Transactions().size(), 1u);
    EXPECT_THAT(sink.Transactions()[0].data, HasSubstr("X-Nettlegard: Filtered"));
}

TEST_F(EndToEnd, AMessageDeletedByAnotherClientMeanwhileCausesNoWrongDeletion) {
    ASSERT_EQ(rig.jobs->ReceiveIdentityMail(), JobResult::Completed);
    // Another mail program takes "Lunch on Friday" (message 1): every later number moves up by one.
    {
        TPOP3Send other;
        other.Host = "127.0.0.1";
        other.Port = "110";
        other.AuthType = MailboxAuth::UserPass;
        other.Username = "alice";
        other.Password = "alice pw";
        ASSERT_TRUE(other.Login());
        ASSERT_TRUE(other.Dele(1));
        other.Logout();
    }

    EXPECT_EQ(rig.jobs->ProcessDelBox(), JobResult::Failed);

    // No message of the account is where the check saw it: none is touched, all its rows stay.
    EXPECT_THAT(Subjects(dovecot.Messages("alice")),
                UnorderedElementsAre("Great offers", "Cheap pills", "Lottery winner", "Stock tip", "Filtered :Older tip",
                                     "Invoice", "Meeting notes"));
    EXPECT_EQ(Rows(rig.dm->cdsDelBox).size(), 5u);
    EXPECT_EQ(rig.status.Tasks().at(0).status, "Failed");
    EXPECT_THAT(Subjects(dovecot.Messages("bob")), ElementsAre("Project status"));
}

TEST(Notices, ARefusedNoticeDoesNotSpoilTheNextOne) {
    peers::Dovecot dovecot({.users = {{"alice", "alice pw", {kNoticed}}, {"bob", "bob pw", {kNoticed}}}});
    peers::SmtpSink sink({.refusals = {{peers::SmtpStage::Rcpt, 550, "alice@example.org"}}});
    JobRig rig;
    rig.AddIdentity("anna");
    rig.AddAccount({.login = "alice", .password = "alice pw", .email = "alice@example.org"});
    rig.AddAccount({.description = "Work", .login = "bob", .password = "bob pw", .email = "bob@example.org"});
    rig.AddRule(rig.AddCategory("Tips", kKillAndSendHeader), "3", 1, "stock");
    rig.settings.TimerEnabled = true;

    ASSERT_EQ(rig.jobs->ReceiveIdentityMail(), JobResult::Completed);
    ASSERT_EQ(rig.jobs->ProcessDelBox(), JobResult::Completed);

    // Both notices went through the session opened for the first account.
    ASSERT_EQ(sink.Transactions().size(), 1u);
    EXPECT_EQ(sink.Transactions()[0].sender, "bob@example.org");
    EXPECT_THAT(sink.Transactions()[0].recipients, ElementsAre("bob@example.org"));
    EXPECT_THAT(dovecot.Messages("alice"), IsEmpty());
    EXPECT_THAT(dovecot.Messages("bob"), IsEmpty());
}

TEST(BuiltInSender, NoticesAndBouncesGoToTheMailExchangers) {
    peers::DnsServer dns({.mx = {{"example.org", "mx.example.org", 10}, {"lotto.example", "mx.lotto.example", 10}},
                          .hosts = {{"mx.example.org", "127.0.0.2"}, {"mx.lotto.example", "127.0.0.3"}}});
    peers::ResolvConf resolvConf;
    peers::SmtpSink own({.address = "127.0.0.2"});
    peers::SmtpSink lotto({.address = "127.0.0.3"});
    peers::Dovecot dovecot({.users = {{"alice", "alice pw", {kBounced, kNoticed, kPlain}}}});
    JobRig rig;
    rig.AddIdentity("anna");
    // No SMTP server of its own: the built-in sender serves.
    rig.AddAccount({.login = "alice", .password = "alice pw", .email = "alice@example.org", .smtpHost = ""});
    rig.AddRule(rig.AddCategory("Lottery", kKillAfterError), "3", 1, "lottery");
    rig.AddRule(rig.AddCategory("Tips", kKillAndSendHeader), "3", 1, "stock");
    rig.settings.BuiltInSmtp = true;
    rig.settings.TimerEnabled = true;

    ASSERT_EQ(rig.jobs->ReceiveIdentityMail(), JobResult::Completed);
    ASSERT_EQ(rig.jobs->ProcessDelBox(), JobResult::Completed);

    ASSERT_EQ(own.Transactions().size(), 1u);
    EXPECT_EQ(own.Transactions()[0].sender, "alice@example.org");
    EXPECT_THAT(own.Transactions()[0].recipients, ElementsAre("alice@example.org"));
    EXPECT_THAT(own.Transactions()[0].data, HasSubstr("Subject: Filtered :Stock tip\r\n"));
    ASSERT_EQ(lotto.Transactions().size(), 1u);
    EXPECT_EQ(lotto.Transactions()[0].sender, "MAILER-DAEMON@127.0.0.1");
    EXPECT_THAT(lotto.Transactions()[0].recipients, ElementsAre("winner@lotto.example"));
    EXPECT_THAT(Subjects(dovecot.Messages("alice")), ElementsAre("Meeting notes"));
}

} // namespace
} // namespace ntg::jobtest
