// The DelBox processing against scripted mailboxes: sessions per account,
// stopping, failures that keep rows, and messages that moved since the check.
#include "ntg/engine/jobs/tests/job_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace ntg::jobtest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
using Lines = std::vector<std::string>;

constexpr int kKill = 1, kKillAfterError = 3;

std::string Mail(const std::string& subject) { return Message({"From: x@y.example", "Subject: " + subject}); }

Lines Subjects(const std::vector<std::string>& messages) {
    Lines subjects;
    for (const auto& message : messages) {
        const auto at = message.find("Subject: ");
        subjects.push_back(message.substr(at + 9, message.find('\r', at) - at - 9));
    }
    return subjects;
}

class DelBoxProcessing : public ::testing::Test {
protected:
    DelBoxProcessing() {
        rig.UseFakeServer(server);
        rig.AddIdentity("anna");
        // Port 1: nothing listens, so a bounce that is tried shows "SMTP send error".
        home = rig.AddAccount({.smtpPort = 1});
        work = rig.AddAccount({.description = "Work", .login = "bob", .smtpPort = 1});
        rig.AddRule(rig.AddCategory("Junk", kKill), "3", 1, "kill");
        rig.AddRule(rig.AddCategory("Bounce", kKillAfterError), "3", 1, "bounce");
    }

    void Check() {
        ASSERT_NE(rig.jobs->ReceiveIdentityMail(), JobResult::NotStarted);
        server.log.clear();
        rig.status.ClearTasks();
    }

    void ExpectIdle() {
        EXPECT_TRUE(rig.dm->Stopped);
        EXPECT_TRUE(rig.jobs->CanStartJob());
        EXPECT_TRUE(rig.editing.back());
        EXPECT_EQ(rig.views.Tray(), TrayState::Idle);
        EXPECT_FALSE(rig.status.StopEnabled());
        EXPECT_FALSE(rig.status.Visible());
    }

    std::vector<RecordingPrompter::Box> BoxesOf(RecordingPrompter::Kind kind) const {
        std::vector<RecordingPrompter::Box> boxes;
        for (const auto& box : rig.prompter.Boxes())
            if (box.kind == kind) boxes.push_back(box);
        return boxes;
    }

    JobRig rig;
    FakeServer server;
    int home = 0, work = 0;
};

TEST_F(DelBoxProcessing, AlternatingAccountsGetASessionAndATaskLineAtEveryChange) {
    server.Add("alice", "secret", {Mail("kill 1"), Mail("keep"), Mail("kill 3")});
    server.Add("bob", "secret", {Mail("kill 2")});
    Check();
    ASSERT_TRUE(rig.dm->cdsDelBox.SetIndex("subject_asc"));

    EXPECT_EQ(rig.jobs->ProcessDelBox(), JobResult::Completed);

    EXPECT_THAT(server.log, ElementsAre("alice LOGIN", "alice STAT", "alice UIDL 1", "alice DELE 1", "alice LOGOUT",
                                        "bob LOGIN", "bob STAT", "bob UIDL 1", "bob DELE 1", "bob LOGOUT",
                                        // our own deletion moved "kill 3" up to number 2
                                        "alice LOGIN", "alice STAT", "alice UIDL 2", "alice DELE 2", "alice LOGOUT"));
    ASSERT_EQ(rig.status.Tasks().size(), 3u);
    EXPECT_EQ(rig.status.Tasks()[0].caption, "Deleting message from Home  (3)");
    EXPECT_EQ(rig.status.Tasks()[1].caption, "Deleting message from Work  (2)");
    EXPECT_EQ(rig.status.Tasks()[2].caption, "Deleting message from Home  (1)");
    for (const auto& task : rig.status.Tasks()) {
        EXPECT_EQ(task.status, "Complete");
        EXPECT_EQ(task.image, TaskImage::Done);
    }
    EXPECT_THAT(rig.status.Descriptions(), Contains("Deleting message #3 from account \"Home\""));
    EXPECT_THAT(rig.status.Descriptions(), Contains("Login alice"));
    EXPECT_EQ(rig.status.Description(), "The requested tasks were completed successfully.");
    EXPECT_EQ(rig.dm->cdsDelBox.Count(), 0u);
    EXPECT_EQ(rig.dm->cdsInBox.Count(), 1u);
    EXPECT_THAT(Subjects(server.boxes["alice"].messages), ElementsAre("keep"));
    EXPECT_TRUE(server.boxes["bob"].messages.empty());
    ASSERT_EQ(rig.prompter.Boxes().size(), 1u);
    EXPECT_EQ(rig.prompter.Boxes()[0].kind, RecordingPrompter::Kind::Information);
    EXPECT_EQ(rig.prompter.Boxes()[0].text, "The processing of requested tasks is complete.");
    EXPECT_THAT(rig.views.TrayStates(), Contains(TrayState::Processing));
    ExpectIdle();
}

TEST_F(DelBoxProcessing, StopKeepsTheRemainingRows) {
    server.Add("alice", "secret", {Mail("kill 1"), Mail("kill 2"), Mail("kill 3")});
    Check();
    // Pressed while the first row is under way: that row is finished, the others stay.
    rig.host.OnPump = [this] {
        if (rig.status.Description() == "Login alice") rig.jobs->Stop();
    };

    EXPECT_EQ(rig.jobs->ProcessDelBox(), JobResult::Canceled);

    EXPECT_EQ(rig.dm->cdsDelBox.Count(), 2u);
    EXPECT_THAT(Subjects(server.boxes["alice"].messages), ElementsAre("kill 2", "kill 3"));
    EXPECT_EQ(rig.status.Description(), "The processing of requested tasks was interrupted.");
    ASSERT_EQ(rig.status.Tasks().size(), 1u);
    EXPECT_EQ(rig.status.Tasks()[0].status, "Canceled");
    EXPECT_EQ(rig.status.Tasks()[0].image, TaskImage::Failed);
    ExpectIdle();
    // A next run carries on where this one stopped.
    rig.host.OnPump = nullptr;
    EXPECT_EQ(rig.jobs->ProcessDelBox(), JobResult::Completed);
    EXPECT_TRUE(server.boxes["alice"].messages.empty());
}

TEST_F(DelBoxProcessing, AFailedLoginKeepsThatAccountsRowsAndEndsWithTheFailure) {
    server.Add("alice", "secret", {Mail("kill a1"), Mail("kill a2")});
    server.Add("bob", "secret", {Mail("kill b1")});
    Check();
    server.boxes["alice"].password = "changed";

    EXPECT_EQ(rig.jobs->ProcessDelBox(), JobResult::Failed);

    EXPECT_THAT(JobRig::Describe(rig.dm->cdsDelBox), ElementsAre(::testing::StartsWith("kill a1 | 1"),
                                                                 ::testing::StartsWith("kill a2 | 1")));
    EXPECT_EQ(server.boxes["alice"].messages.size(), 2u);
    EXPECT_TRUE(server.boxes["bob"].messages.empty());
    EXPECT_THAT(server.log, Not(Contains("alice STAT")));
    ASSERT_EQ(rig.status.Tasks().size(), 2u);
    EXPECT_EQ(rig.status.Tasks()[0].status, "Failed");
    EXPECT_EQ(rig.status.Tasks()[0].image, TaskImage::Failed);
    EXPECT_EQ(rig.status.Tasks()[1].status, "Complete");
    EXPECT_EQ(rig.status.Description(), "The processing of requested tasks was failed.");
    ASSERT_EQ(BoxesOf(RecordingPrompter::Kind::Warning).size(), 1u);
    EXPECT_EQ(BoxesOf(RecordingPrompter::Kind::Warning)[0].text, "The processing of requested tasks was failed.");
    EXPECT_TRUE(BoxesOf(RecordingPrompter::Kind::Information).empty());
    ExpectIdle();
}

TEST_F(DelBoxProcessing, AnUnknownProtocolKeepsTheRows) {
    server.Add("alice", "secret", {Mail("kill a1")});
    Check();
    rig.sessions = [](std::string_view) { return std::unique_ptr<MailboxSession>(); };
    EXPECT_EQ(rig.jobs->ProcessDelBox(), JobResult::Failed);
    EXPECT_EQ(rig.dm->cdsDelBox.Count(), 1u);
    EXPECT_EQ(rig.status.Tasks().at(0).status, "Failed");
}

// Another client deletes a good message between the check and the processing;
// the numbers of the later messages move up by one.
class MovedMessages : public DelBoxProcessing, public ::testing::WithParamInterface<bool> {};

TEST_P(MovedMessages, AreNeverReplacedByAWrongDeletion) {
    FakeServer::Mailbox& box = server.Add("alice", "secret", {Mail("kill 1"), Mail("good 2"), Mail("kill 3"),
                                                              Mail("good 4")});
    box.uidl = GetParam();
    Check();
    server.RemoveMessage("alice", 2);

    EXPECT_EQ(rig.jobs->ProcessDelBox(), JobResult::Failed);

    // "kill 1" did not move and is gone; "kill 3" is now number 2, and number 3 is "good 4".
    EXPECT_THAT(Subjects(server.boxes["alice"].messages), ElementsAre("kill 3", "good 4"));
    EXPECT_THAT(server.log, Not(Contains("alice DELE 3")));
    EXPECT_THAT(JobRig::Describe(rig.dm->cdsDelBox), ElementsAre(::testing::StartsWith("kill 3 | 1")));
    EXPECT_EQ(rig.status.Tasks().at(0).status, "Failed");
}

INSTANTIATE_TEST_SUITE_P(ByUniqueIdAndByHeaderDigest, MovedMessages, ::testing::Bool());

TEST_F(DelBoxProcessing, ABounceGoesOutOnlyWithTheWholeMessage) {
    server.Add("alice", "secret", {Mail("bounce 1"), Mail("bounce 2")});
    Check();
    server.failRetr.insert(1);

    EXPECT_EQ(rig.jobs->ProcessDelBox(), JobResult::Failed);

    // Message 1 could not be read: no bounce, no deletion. Message 2 was bounced (the SMTP server of
    // the account is not there, which the bounce reports itself) and deleted.
    EXPECT_THAT(server.log, ElementsAre("alice LOGIN", "alice STAT", "alice UIDL 1", "alice RETR 1", "alice STAT",
                                        "alice UIDL 2", "alice RETR 2", "alice DELE 2", "alice LOGOUT"));
    EXPECT_THAT(Subjects(server.boxes["alice"].messages), ElementsAre("bounce 1"));
    EXPECT_EQ(rig.dm->cdsDelBox.Count(), 1u);
    ASSERT_EQ(BoxesOf(RecordingPrompter::Kind::Error).size(), 1u);
    EXPECT_EQ(BoxesOf(RecordingPrompter::Kind::Error)[0].text, "SMTP send error");
}

TEST_F(DelBoxProcessing, NoCheckStartsUnderTheRunningProcessing) {
    server.Add("alice", "secret", {Mail("kill 1"), Mail("kill 2")});
    Check();
    std::vector<JobResult> nested;
    std::vector<bool> editingSeen;
    rig.host.OnPump = [&] {
        if (!rig.jobs->JobRunning()) return;
        editingSeen.push_back(rig.editing.back());
        nested.push_back(rig.jobs->ReceiveIdentityMail());
        rig.jobs->TimerFired();
    };

    EXPECT_EQ(rig.jobs->ProcessDelBox(), JobResult::Completed);

    ASSERT_FALSE(nested.empty());
    for (JobResult result : nested) EXPECT_EQ(result, JobResult::NotStarted);
    for (bool enabled : editingSeen) EXPECT_FALSE(enabled);
    EXPECT_THAT(server.log, Not(Contains("alice TOP 1")));
    EXPECT_TRUE(server.boxes["alice"].messages.empty());
}

TEST_F(DelBoxProcessing, RowsOfAnotherIdentitysAccountsStay) {
    server.Add("alice", "secret", {Mail("kill 1")});
    Check();
    rig.AddIdentity("other");

    EXPECT_EQ(rig.jobs->ProcessDelBox(), JobResult::Completed);
    EXPECT_EQ(rig.dm->cdsDelBox.Count(), 1u);
    EXPECT_TRUE(server.log.empty());
    EXPECT_EQ(server.boxes["alice"].messages.size(), 1u);
}

TEST_F(DelBoxProcessing, AnErrorInMidRunLeavesTheEngineIdle) {
    FakeServer::Mailbox& box = server.Add("alice", "secret", {Mail("kill 1"), Mail("kill 2")});
    box.uidl = false;  // confirmation by header: TOP runs again
    Check();
    server.onTop = [](int) { throw std::runtime_error("connection reset"); };

    EXPECT_EQ(rig.jobs->ProcessDelBox(), JobResult::Failed);
    EXPECT_EQ(rig.prompter.Boxes().back().text, "connection reset");
    ExpectIdle();
    EXPECT_EQ(rig.dm->cdsDelBox.Count(), 2u);
}

TEST_F(DelBoxProcessing, ARunningMailClientRefusesTheRun) {
    server.Add("alice", "secret", {Mail("kill 1")});
    Check();
    rig.mailClientRuns = true;
    EXPECT_EQ(rig.jobs->ProcessDelBox(), JobResult::NotStarted);
    EXPECT_TRUE(server.log.empty());
    EXPECT_EQ(rig.dm->cdsDelBox.Count(), 1u);
}

TEST_F(DelBoxProcessing, AutoProcessMailShowsNoBox) {
    server.Add("alice", "secret", {Mail("kill 1")});
    Check();
    rig.settings.TimerEnabled = true;
    EXPECT_EQ(rig.jobs->ProcessDelBox(), JobResult::Completed);
    EXPECT_TRUE(rig.prompter.Boxes().empty());
}

TEST_F(DelBoxProcessing, TheTimerChecksAndThenProcessesWhileIdle) {
    server.Add("alice", "secret", {Mail("kill 1"), Mail("keep 2")});
    rig.settings.TimerEnabled = true;
    rig.jobs->TimerFired();
    EXPECT_THAT(Subjects(server.boxes["alice"].messages), ElementsAre("keep 2"));
    EXPECT_EQ(rig.dm->cdsInBox.Count(), 1u);
    EXPECT_EQ(rig.dm->cdsDelBox.Count(), 0u);

    // With nothing for the DelBox, the timer runs no processing.
    server.log.clear();
    rig.jobs->TimerFired();
    EXPECT_THAT(server.log, Not(Contains("alice DELE 1")));
    EXPECT_EQ(rig.dm->cdsInBox.Count(), 1u);
}

TEST_F(DelBoxProcessing, ProcessMailStartsTheMailProgramOnlyWhenTheIdentityWantsIt) {
    server.Add("alice", "secret", {Mail("kill 1"), Mail("kill 2")});
    Check();
    EXPECT_EQ(rig.jobs->ProcessMail(), JobResult::Completed);
    EXPECT_EQ(rig.mailClientStarts, 0);
    EXPECT_THAT(rig.views.Caption(), ::testing::HasSubstr("Last check:"));
    // Nothing left: the action is disabled.
    EXPECT_EQ(rig.jobs->ProcessMail(), JobResult::NotStarted);

    server.Add("alice", "secret", {Mail("kill 3")});
    Check();
    const auto identity = *rig.dm->cdsIdentities.Current();
    ASSERT_TRUE(rig.dm->cdsIdentities.SetField(identity, "startmailclient", true));
    EXPECT_EQ(rig.jobs->ProcessMail(), JobResult::Completed);
    EXPECT_EQ(rig.mailClientStarts, 1);

    server.Add("alice", "secret", {Mail("kill 4")});
    Check();
    ASSERT_TRUE(rig.dm->cdsIdentities.SetField(identity, "startmailclient", false));
    EXPECT_EQ(rig.jobs->RunMailClient(), JobResult::Completed);
    EXPECT_EQ(rig.mailClientStarts, 2);
}

TEST(HeaderNotice, KeepsEveryValueOnItsOwnLine) {
    JobRig rig;
    dataset::Record row = rig.dm->cdsDelBox.NewRecord();
    row.Set("from", "Spammer <s@x.example>\r\nBcc: victim@y.example");
    row.Set("subject", "Hi\nthere\r");
    row.Set("to", "alice@example.org");
    row.Set("header", "From: Spammer <s@x.example>\r\nSubject: Hi\r\n.\r\nX-Last: 1");
    EXPECT_THAT(HeaderNoticeLines(row),
                ElementsAre("From:Spammer <s@x.example>  Bcc: victim@y.example", "Subject: Filtered :Hi there ",
                            "To: alice@example.org", "X-Nettlegard: Filtered", "", "From: Spammer <s@x.example>",
                            "Subject: Hi", ".", "X-Last: 1"));
}

} // namespace
} // namespace ntg::jobtest
