// Edition 1.1's check and processing against scripted mailboxes: the step
// log line by line, failures, Stop, the job guard, and messages that another
// client removed between the check and the processing.
#include "ntg/edition11/tests/edition11_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ntg::edition11::testing {
namespace {

using jobtest::AccountSpec;
using jobtest::FakeServer;
using jobtest::Message;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using Lines = std::vector<std::string>;

// The action ids given to the two rule categories below; they end up in the idaction field of the
// DelBox rows.
constexpr int kKill = 1, kKillAfterError = 3;

// The sender is the same in every mail, so only the subject decides whether a rule hits.
std::string Mail(const std::string& subject) { return Message({"From: x@y.example", "Subject: " + subject}); }

// One identity with two accounts, alice first and bob second. A test that adds no mailbox for one
// of them makes that account's log-in fail, and the check then ends as Failed.
class Edition11Jobs : public ::testing::Test {
protected:
    Edition11Jobs() {
        e.rig.UseFakeServer(server);
        e.rig.AddIdentity("anna");
        // Port 1: nothing listens, so a bounce that is tried is not delivered.
        home = e.rig.AddAccount({.smtpPort = 1});
        work = e.rig.AddAccount({.description = "Work", .login = "bob", .smtpPort = 1});
        // "kill" in a subject leads to a plain deletion, "bounce" to an error message before the
        // deletion.
        e.rig.AddRule(e.rig.AddCategory("Junk", kKill), "3", 1, "kill");
        e.rig.AddRule(e.rig.AddCategory("Bounce", kKillAfterError), "3", 1, "bounce");
    }

    Lines ServerLog(const std::string& login) const {
        Lines ops;
        // The space keeps a login from matching a longer one that starts with it; the login and
        // the space are then cut off, so "alice TOP 1" becomes "TOP 1".
        for (const auto& entry : server.log)
            if (entry.starts_with(login + " ")) ops.push_back(entry.substr(login.size() + 1));
        return ops;
    }

    // Declared before the rig, which uses it, and therefore destroyed after it.
    FakeServer server;
    Edition11Rig e;
    int home = 0, work = 0;
};

TEST_F(Edition11Jobs, TheCheckWritesEveryStepOfEveryAccount) {
    server.Add("alice", "secret", {Mail("hello"), Mail("kill me")});
    server.Add("bob", "secret", {Mail("status")});
    server.failTop = {};

    ASSERT_EQ(e.jobs.ReceiveIdentityMail(), JobResult::Completed);

    // The expected sizes come from the mail texts themselves, so changing Mail doesn't break the
    // captions.
    const std::string size1 = std::to_string(Mail("hello").size()), size2 = std::to_string(Mail("kill me").size());
    EXPECT_THAT(e.log.Text(),
                ElementsAre("Receiving \"anna\" identity mail", "", "Login alice@127.0.0.1 | Ok",
                            "Status Information | Ok", "Message Size Listing | Ok",
                            "Retrieving message #1 (" + size1 + "b size) | Ok",
                            "Retrieving message #2 (" + size2 + "b size) | Ok", "Logout", "",
                            "Login bob@127.0.0.1 | Ok", "Status Information | Ok", "Message Size Listing | Ok",
                            "Retrieving message #1 (" + std::to_string(Mail("status").size()) + "b size) | Ok",
                            "Logout", "", "Done"));
    // -1 is the action id of a header that no rule hit.
    EXPECT_THAT(jobtest::JobRig::Describe(e.rig.dm->cdsInBox), ElementsAre("hello | -1", "status | -1"));
    EXPECT_THAT(jobtest::JobRig::Describe(e.rig.dm->cdsDelBox),
                ElementsAre("kill me | 1 | \"Subject\" contains \"kill\""));
    // Description and message count are overwritten by each account, so bob's values are left at
    // the end.
    EXPECT_EQ(e.log.description, "Work");
    EXPECT_EQ(e.log.messages, "1");
    // The windows of the check are gone, and the engine is idle again.
    EXPECT_FALSE(e.log.visible);
    EXPECT_FALSE(e.panel.visible);
    EXPECT_TRUE(e.rig.dm->Stopped);
    EXPECT_TRUE(e.rig.editing.back());
    // The tabs are rebuilt once for the whole check, not once per account.
    EXPECT_EQ(e.rig.views.TabRebuilds(), 1);
}

TEST_F(Edition11Jobs, AFailedLoginShowsErrorAndTheNextAccountFollowsAtOnce) {
    // The mailbox has another password than the account, so the server refuses the log-in.
    server.Add("alice", "other", {Mail("hello")});
    server.Add("bob", "secret", {Mail("status")});

    EXPECT_EQ(e.jobs.ReceiveIdentityMail(), JobResult::Failed);

    EXPECT_THAT(e.log.Text(), ElementsAre("Receiving \"anna\" identity mail", "", "Login alice@127.0.0.1 | Error",
                                          "Login bob@127.0.0.1 | Ok", "Status Information | Ok",
                                          "Message Size Listing | Ok", ::testing::StartsWith("Retrieving message #1"),
                                          "Logout", "", "Done"));
    EXPECT_THAT(ServerLog("alice"), ElementsAre("LOGIN"));
    // The next account follows without a waiting pause.
    EXPECT_THAT(e.rig.host.Sleeps(), IsEmpty());
}

TEST_F(Edition11Jobs, AFailedStatEndsTheAccountWithoutStatus) {
    server.Add("alice", "secret", {Mail("hello")});
    server.Add("bob", "secret", {Mail("status")});
    server.failStat = {"alice"};

    e.jobs.ReceiveIdentityMail();

    const Lines text = e.log.Text();
    ASSERT_GE(text.size(), 5u);
    // The line carries no " | " part because CheckAccount returns before it sets a status; the
    // next line already belongs to bob.
    EXPECT_EQ(text[3], "Status Information");
    EXPECT_EQ(text[4], "Login bob@127.0.0.1 | Ok");
    EXPECT_THAT(ServerLog("alice"), ElementsAre("LOGIN", "STAT"));
}

TEST_F(Edition11Jobs, StopEndsTheCheckAfterTheCurrentMessageWithTheAccountsLogout) {
    server.Add("alice", "secret", {Mail("one"), Mail("two"), Mail("three")});
    server.Add("bob", "secret", {Mail("status")});
    // Presses Stop while the header of message 2 is being fetched, in the middle of a loop round.
    server.onTop = [this](int number) {
        if (number == 2) e.jobs.Stop();
    };

    EXPECT_EQ(e.jobs.ReceiveIdentityMail(), JobResult::Canceled);

    // TOP 2 is completed, TOP 3 is never sent, and the session still ends with LOGOUT.
    EXPECT_THAT(ServerLog("alice"), ElementsAre("LOGIN", "STAT", "UIDL", "TOP 1", "TOP 2", "LOGOUT"));
    EXPECT_THAT(ServerLog("bob"), IsEmpty());
    EXPECT_EQ(e.log.Text().back(), "Done");
    // Message 2 was in hand when Stop came, so it still gets its row.
    EXPECT_EQ(e.rig.dm->cdsInBox.Count(), 2u);
    EXPECT_TRUE(e.rig.dm->Stopped);
}

TEST_F(Edition11Jobs, ProcessingLogsEachRowAndBouncesBeforeTheDeletion) {
    server.Add("alice", "secret", {Mail("hello"), Mail("kill me"), Mail("bounce me")});
    // Bob's mailbox does not exist: his account fails.
    ASSERT_EQ(e.jobs.ReceiveIdentityMail(), JobResult::Failed);
    // Drops the entries of the check, so the RETR found below can only come from the processing.
    server.log.clear();

    // Bob's failed check left no rows, so the processing never opens his account and can complete.
    EXPECT_EQ(e.jobs.ProcessDelBox(), JobResult::Completed) << ::testing::PrintToString(e.log.Text());

    // One log-in serves both rows, while the statistics are asked for per row. The deletion line
    // of message 3 stands above its bounce line, though its status is filled in afterwards.
    // Message 3 keeps its number after 2 is marked, because the server removes marked messages
    // only at logout.
    EXPECT_THAT(e.log.Text(),
                ElementsAre("Sending header of the message | Done", "Login alice@127.0.0.1 | Ok",
                            "Retrieving account statistics | Ok", "Deleting message #2 from account \"Home\" | Ok",
                            "Retrieving account statistics | Ok", "Deleting message #3 from account \"Home\" | Ok",
                            "Sending error message | Done", "Logout"));
    EXPECT_EQ(e.rig.dm->cdsDelBox.Count(), 0u);
    EXPECT_THAT(ServerLog("alice"), Contains("RETR 3"));
    EXPECT_THAT(server.boxes["alice"].messages, ElementsAre(Mail("hello")));
    EXPECT_FALSE(e.log.visible);
    // The processing leaves the engine's idle flag as it was.
    EXPECT_TRUE(e.rig.dm->Stopped);
}

TEST_F(Edition11Jobs, AMessageRemovedByAnotherClientIsAnErrorAndNothingElseIsDeleted) {
    server.Add("alice", "secret", {Mail("hello"), Mail("kill me"), Mail("kill me too")});
    server.Add("bob", "secret", {});
    ASSERT_EQ(e.jobs.ReceiveIdentityMail(), JobResult::Completed);
    // The box shrinks from three messages to two: "kill me too" moves from number 3 to 2, and
    // number 3 no longer exists. Neither row finds its message under its old number.
    server.RemoveMessage("alice", 1);
    // Without unique ids the header identifies the message.
    server.boxes["alice"].uidl = false;

    EXPECT_EQ(e.jobs.ProcessDelBox(), JobResult::Failed);

    EXPECT_THAT(e.log.Text(), Contains("Deleting message #2 from account \"Home\" | Error"));
    EXPECT_THAT(e.log.Text(), Contains("Deleting message #3 from account \"Home\" | Error"));
    // The log line alone would not prove this: no delete command may reach the server.
    EXPECT_THAT(ServerLog("alice"), Not(Contains(::testing::StartsWith("DELE"))));
    EXPECT_EQ(server.boxes["alice"].messages.size(), 2u);
    // Rows that were not confirmed stay in the DelBox.
    EXPECT_EQ(e.rig.dm->cdsDelBox.Count(), 2u);
}

TEST_F(Edition11Jobs, NothingStartsWhileTheProcessingRuns) {
    server.Add("alice", "secret", {Mail("hello"), Mail("kill me")});
    server.Add("bob", "secret", {});
    ASSERT_EQ(e.jobs.ReceiveIdentityMail(), JobResult::Completed);
    std::vector<JobResult> meanwhile;
    // The hook runs inside Process, while the job guard is held, and tries to start other jobs
    // from there.
    e.log.onAddLine = [&](const std::string& caption) {
        if (!caption.starts_with("Retrieving account statistics")) return;
        // The window's events between steps: the timer, "Receive Mail", edition 2.4's jobs.
        e.jobs.TimerFired();
        meanwhile.push_back(e.jobs.ReceiveIdentityMail());
        meanwhile.push_back(e.rig.jobs->ReceiveIdentityMail());
        // The row is still in the DelBox at this moment, so NotStarted comes from the guard and
        // not from the test for an empty table.
        meanwhile.push_back(e.jobs.ProcessMail());
    };

    EXPECT_EQ(e.jobs.ProcessDelBox(), JobResult::Completed);

    // Three entries mean that the hook fired once, for the single DelBox row. TimerFired returns
    // nothing that could be recorded.
    EXPECT_THAT(meanwhile, ElementsAre(JobResult::NotStarted, JobResult::NotStarted, JobResult::NotStarted));
    EXPECT_EQ(e.rig.dm->cdsDelBox.Count(), 0u);
    EXPECT_EQ(e.rig.dm->cdsInBox.Count(), 1u);
}

TEST_F(Edition11Jobs, ARunningMailClientStartsNothing) {
    server.Add("alice", "secret", {Mail("hello")});
    // Replaces the scan of real processes with a fixed answer.
    e.mailClientRuns = true;
    EXPECT_EQ(e.jobs.ReceiveIdentityMail(), JobResult::NotStarted);
    EXPECT_THAT(server.log, IsEmpty());
    // Not even the title line is written, as the refusal comes before Check.
    EXPECT_THAT(e.log.lines, IsEmpty());
}

TEST_F(Edition11Jobs, TheTimerChecksAndThenProcesses) {
    server.Add("alice", "secret", {Mail("hello"), Mail("kill me")});
    // Bob has no mailbox, so the check ends as Failed. The timer processes the DelBox all the
    // same, as only a canceled check holds it back.
    e.jobs.TimerFired();
    EXPECT_EQ(e.rig.dm->cdsDelBox.Count(), 0u);
    EXPECT_THAT(server.boxes["alice"].messages, ElementsAre(Mail("hello")));
}

} // namespace
} // namespace ntg::edition11::testing
