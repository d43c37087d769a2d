// Edition 1.1's check, processing and header notices end to end: accounts in
// a real Dovecot, notices and bounces to a real SMTP server (aiosmtpd), in the
// test's private network namespace.
#include "ntg/edition11/tests/edition11_test_support.h"
#include "ntg/engine/mailbox/pop3_session.h"
#include "tests/peers/peers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ntg::edition11::testing {
namespace {

using jobtest::Message;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using Lines = std::vector<std::string>;

// Runs the jobs' check and processing against two mailboxes: alice's mails meet the friend list,
// the black list, three rule hits or no hit at all, and bob's meets a rule again under a second
// account. The check sorts rows into the in-box and delete tables; processing then takes the
// delete table, sends notices and bounces, and deletes on the server. So the tests run the check
// first, then compare tables, step log, mailboxes and SMTP transactions. The fixture is built anew
// for every test, so deletions do not carry over. The constants are the action numbers seen in the
// delete rows.
constexpr int kKill = 1, kAccept = 2, kKillAfterError = 3, kKillAndSendHeader = 4;

const std::string kFriend = Message({"From: Pal <pal@friends.org>", "To: alice@example.org", "Subject: Lunch"});
const std::string kListed = Message({"From: offers@spamhaus.example", "To: alice@example.org", "Subject: Offers"});
const std::string kNewsletter = Message({"From: news@letters.example", "To: alice@example.org",
                                         "Subject: Weekly newsletter"});
const std::string kBounced = Message({"From: Lotto <winner@lotto.example>", "To: alice@example.org",
                                      "Subject: Lottery winner"}, "You won.");
// The last header line is a lone dot, which ends the data in SMTP unless the sender doubles it.
// The notice has to bring it through as an ordinary line.
const std::string kNoticed = Message({"Return-Path: <tips@stocks.example>", "From: Broker <tips@stocks.example>",
                                      "To: alice@example.org", "Subject: Stock tip", "Date: Tue, 1 Jul 2003 10:52:37 +0200",
                                      "Message-ID: <1@stocks.example>", "X-Note: see below", "."});
const std::string kPlain = Message({"From: carol@example.org", "To: alice@example.org", "Subject: Notes"});
const std::string kWorkNoticed = Message({"From: tips@stocks.example", "To: bob@example.org", "Subject: Stock news"});

// Takes the text between the first "Subject: " (nine characters) and the next CR. For "Subject:
// Lunch\r\n" the CR is at 14, so 14 - 0 - 9 = 5 characters give "Lunch".
std::string SubjectOf(const std::string& message) {
    const auto at = message.find("Subject: ");
    return at == std::string::npos ? "" : message.substr(at + 9, message.find('\r', at) - at - 9);
}

Lines Subjects(const std::vector<std::string>& messages) {
    Lines subjects;
    for (const auto& message : messages) subjects.push_back(SubjectOf(message));
    return subjects;
}

// A CR LF at the very end adds no empty line, but a blank line does show up as "". An exact match
// on the result therefore also rules out a blank line after a notice's header.
Lines SplitCrLf(const std::string& data) {
    Lines lines;
    std::size_t start = 0;
    for (std::size_t end; (end = data.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(data.substr(start, end - start));
    if (start < data.size()) lines.push_back(data.substr(start));
    return lines;
}

class Edition11EndToEnd : public ::testing::Test {
protected:
    Edition11EndToEnd()
        : dovecot(peers::DovecotOptions{
              .users = {{"alice", "alice pw", {kFriend, kListed, kNewsletter, kBounced, kNoticed, kPlain}},
                        {"bob", "bob pw", {kWorkNoticed}}}}),
          sink(peers::SmtpSinkOptions{.logins = {{"alice-smtp", "smtp pw"}}}) {
        e.rig.AddIdentity("anna");
        home = e.rig.AddAccount({.description = "Home", .login = "alice", .password = "alice pw"});
        // Its SMTP server does not exist: the notices go through the first notice row's account's.
        work = e.rig.AddAccount({.description = "Work", .host = "localhost", .login = "bob", .password = "bob pw",
                                 .email = "bob@example.org", .smtpHost = "127.0.0.9"});
        // An SMTP log-in left by edition 2.4: edition 1.1 never uses it.
        const auto account = e.rig.dm->cdsAccounts.Find("id", dataset::Value(home));
        e.rig.dm->cdsAccounts.SetField(*account, "SMTPUsername", "alice-smtp");
        e.rig.dm->cdsAccounts.SetField(*account, "SMTPAuth", true);
        e.rig.AddFriend("pal@friends.org");
        e.rig.AddBlackListed("spamhaus");
        // Field "3" with condition 1 reads as "Subject" contains in the delete rows. Letter case
        // does not matter: "lottery" hits "Lottery winner".
        e.rig.AddRule(e.rig.AddCategory("Newsletters", kAccept), "3", 1, "newsletter");
        e.rig.AddRule(e.rig.AddCategory("Lottery", kKillAfterError), "3", 1, "lottery");
        e.rig.AddRule(e.rig.AddCategory("Tips", kKillAndSendHeader), "3", 1, "stock");
        // No subject holds "junk", so this rule must leave no trace in the results.
        e.rig.AddRule(e.rig.AddCategory("Junk", kKill), "3", 1, "junk");
    }

    // Both servers are declared before the rig: they are constructed before any account is entered
    // and destroyed after the jobs that talk to them.
    peers::Dovecot dovecot;
    peers::SmtpSink sink;
    Edition11Rig e;
    int home = 0, work = 0;
};

TEST_F(Edition11EndToEnd, TheCheckSortsByFriendsBlackListAndEveryRuleHit) {
    ASSERT_EQ(e.jobs.ReceiveIdentityMail(), JobResult::Completed) << ::testing::PrintToString(e.log.Text());

    EXPECT_THAT(jobtest::JobRig::Describe(e.rig.dm->cdsInBox), ElementsAre("Lunch | -1", "Notes | -1"));
    // Rows come account by account in mailbox order, each with action number and reason. The
    // newsletter is here although its category accepts: a rule hit of any category puts the mail
    // in this table, and processing deletes it.
    EXPECT_THAT(jobtest::JobRig::Describe(e.rig.dm->cdsDelBox),
                ElementsAre("Offers | 1 | Contains in BlackList",
                            "Weekly newsletter | 2 | \"Subject\" contains \"newsletter\"",
                            "Lottery winner | 3 | \"Subject\" contains \"lottery\"",
                            "Stock tip | 4 | \"Subject\" contains \"stock\"",
                            "Stock news | 4 | \"Subject\" contains \"stock\""));
    EXPECT_THAT(e.log.Text(), Contains("Login bob@localhost | Ok"));
    EXPECT_EQ(e.log.Text().back(), "Done");
}

TEST_F(Edition11EndToEnd, ProcessingNoticesBouncesAndDeletes) {
    ASSERT_EQ(e.jobs.ReceiveIdentityMail(), JobResult::Completed);

    ASSERT_EQ(e.jobs.ProcessDelBox(), JobResult::Completed) << ::testing::PrintToString(e.log.Text());

    EXPECT_EQ(e.rig.dm->cdsDelBox.Count(), 0u);
    EXPECT_THAT(Subjects(dovecot.Messages("alice")), UnorderedElementsAre("Lunch", "Notes"));
    EXPECT_THAT(dovecot.Messages("bob"), IsEmpty());
    EXPECT_THAT(e.log.Text(), Contains("Sending error message | Done"));

    // The bounce comes last although its row stands before both notice rows in the delete table.
    // The indexes below rely on that order and on the count of three.
    const auto mails = sink.Transactions();
    ASSERT_EQ(mails.size(), 3u);
    // Both notices through the first notice row's SMTP server, each back to its own mailbox, no log-in.
    const peers::SmtpTransaction& notice = mails[0];
    EXPECT_EQ(notice.login, "");
    EXPECT_EQ(notice.sender, "tips@stocks.example");
    // The recipient is log-in name at POP3 host, not the account's e-mail address; bob's notice
    // shows the same with bob@localhost.
    EXPECT_THAT(notice.recipients, ElementsAre("alice@127.0.0.1"));
    const Lines lines = SplitCrLf(notice.data);
    // Eight header lines become nine, with the marker at index 9 - 3 = 6, before the last two.
    EXPECT_THAT(lines, ElementsAre("Return-Path: <tips@stocks.example>", "From: Broker <tips@stocks.example>",
                                   "To: alice@example.org", "Subject: Filtered: Stock tip",
                                   "Date: Tue, 1 Jul 2003 10:52:37 +0200", "Message-ID: <1@stocks.example>",
                                   "X-Nettlegard: Filtered", "X-Note: see below", "."));
    EXPECT_EQ(mails[1].sender, "tips@stocks.example");
    EXPECT_THAT(mails[1].recipients, ElementsAre("bob@localhost"));
    EXPECT_THAT(SplitCrLf(mails[1].data), Contains("Subject: Filtered: Stock news"));

    EXPECT_THAT(mails[2].recipients, ElementsAre("winner@lotto.example"));
    EXPECT_EQ(mails[2].login, "");
    EXPECT_THAT(mails[2].data, AllOf(HasSubstr("Subject: Returned mail: User unknown"), HasSubstr("You won.")));

    // The notice lands in the mailbox; the next check passes over it.
    dovecot.Deliver("alice", notice.data);
    ASSERT_EQ(e.jobs.ReceiveIdentityMail(), JobResult::Completed);
    // The notice's subject still contains "stock", so the rule would hit it and a further notice
    // could follow after each processing. The mails left on the server are also listed once, not
    // twice.
    EXPECT_THAT(jobtest::JobRig::Describe(e.rig.dm->cdsInBox), ElementsAre("Lunch | -1", "Notes | -1"));
    EXPECT_THAT(e.rig.dm->cdsDelBox.Rows(), IsEmpty());
}

TEST_F(Edition11EndToEnd, AMessageTakenByAnotherClientMeanwhileIsAnErrorAndNoWrongDeletion) {
    ASSERT_EQ(e.jobs.ReceiveIdentityMail(), JobResult::Completed);
    {
        TPOP3Send other;
        other.Host = "127.0.0.1";
        other.Port = "110";
        other.AuthType = MailboxAuth::UserPass;
        other.Username = "alice";
        other.Password = "alice pw";
        ASSERT_TRUE(other.Login());
        // Message 1 is "Lunch", so all later numbers move down by one: "Offers", checked as number
        // 2, is now number 1.
        ASSERT_TRUE(other.Dele(1));
        // POP3 removes marked messages when the session is ended properly, so the log-out is what
        // makes the deletion real before processing starts.
        other.Logout();
    }

    EXPECT_EQ(e.jobs.ProcessDelBox(), JobResult::Failed);

    // Deleting by the old numbers 2 to 5 would now take "Weekly newsletter", "Lottery winner",
    // "Stock tip" and the accepted "Notes".
    EXPECT_THAT(Subjects(dovecot.Messages("alice")),
                UnorderedElementsAre("Offers", "Weekly newsletter", "Lottery winner", "Stock tip", "Notes"));
    EXPECT_THAT(e.log.Text(), Contains("Deleting message #2 from account \"Home\" | Error"));
    // The failed account keeps its four rows; the fifth is gone because bob's account is still
    // processed after or before the error.
    EXPECT_EQ(e.rig.dm->cdsDelBox.Count(), 4u);
    EXPECT_THAT(dovecot.Messages("bob"), IsEmpty());
}

} // namespace
} // namespace ntg::edition11::testing
