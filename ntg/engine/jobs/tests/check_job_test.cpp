// The check of all accounts against scripted mailboxes: what it shows while it
// runs, how it sorts messages, and that every way out leaves the engine idle.
#include "ntg/engine/jobs/tests/job_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace ntg::jobtest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Lines = std::vector<std::string>;
using std::chrono::milliseconds;

std::vector<std::string> Numbered(int count, const std::string& prefix = "message") {
    std::vector<std::string> messages;
    for (int i = 1; i <= count; ++i)
        messages.push_back(Message({"From: sender" + std::to_string(i) + "@example.net",
                                    "Subject: " + prefix + " " + std::to_string(i)}));
    return messages;
}

class CheckJob : public ::testing::Test {
protected:
    CheckJob() {
        rig.UseFakeServer(server);
        rig.AddIdentity("anna");
    }

    // The engine is idle again, whichever way the job ended.
    void ExpectIdle() {
        EXPECT_TRUE(rig.dm->Stopped);
        EXPECT_FALSE(rig.jobs->JobRunning());
        EXPECT_TRUE(rig.jobs->CanStartJob());
        ASSERT_FALSE(rig.editing.empty());
        EXPECT_TRUE(rig.editing.back());
        EXPECT_EQ(rig.views.Tray(), TrayState::Idle);
        EXPECT_FALSE(rig.status.StopEnabled());
        EXPECT_FALSE(rig.status.Visible());
        EXPECT_EQ(rig.views.StatusText(), "");
        EXPECT_FALSE(rig.host.Busy());
    }

    JobRig rig;
    FakeServer server;
};

TEST_F(CheckJob, ShowsEveryStepAndEndsIdle) {
    server.Add("alice", "secret", Numbered(10));
    rig.AddAccount({});

    EXPECT_EQ(rig.jobs->ReceiveIdentityMail(), JobResult::Completed);

    const Lines& said = rig.status.Descriptions();
    EXPECT_EQ(said.front(), "Connecting to server '127.0.0.1'");
    EXPECT_THAT(said, Contains("Checking for new messages on '127.0.0.1'"));
    // The default text ends with a blank and another one follows it.
    EXPECT_THAT(said, Contains("Receiving message  3 of 10"));
    EXPECT_EQ(said.back(), "The requested tasks were completed successfully.");
    EXPECT_THAT(rig.views.StatusTexts(),
                ElementsAre("Connecting to server '127.0.0.1'", "The requested tasks were completed successfully."));

    std::int64_t size = 0;
    for (const auto& message : server.boxes["alice"].messages) size += static_cast<std::int64_t>(message.size());
    ASSERT_EQ(rig.status.Tasks().size(), 1u);
    EXPECT_EQ(rig.status.Tasks()[0].caption, "Checking for new messages on '127.0.0.1' - 10 (" +
                                                 std::to_string(size / 1024) + "Kb)");
    EXPECT_EQ(rig.status.Tasks()[0].image, TaskImage::Done);
    EXPECT_EQ(rig.status.Tasks()[0].status, "Completed");
    EXPECT_EQ(rig.status.ProgressMaximum(), 10);
    EXPECT_EQ(rig.status.ProgressPosition(), 10);

    EXPECT_EQ(rig.dm->cdsInBox.Count(), 10u);
    EXPECT_EQ(rig.dm->cdsDelBox.Count(), 0u);
    EXPECT_EQ(rig.editing, (std::vector<bool>{false, true}));
    EXPECT_THAT(rig.views.TrayStates(), ElementsAre(TrayState::Checking, TrayState::Idle));
    EXPECT_THAT(rig.views.ClearedSelections(), ElementsAre(MessageBox::InBox, MessageBox::DelBox));
    EXPECT_EQ(rig.views.TabRebuilds(), 1);
    EXPECT_THAT(rig.views.Caption(), ::testing::HasSubstr("User: anna"));
    EXPECT_THAT(rig.host.Sleeps(), ElementsAre(milliseconds(1000)));
    // Headers only: nothing was fetched whole, nothing deleted.
    for (const auto& op : server.log) {
        EXPECT_EQ(op.find("RETR"), std::string::npos) << op;
        EXPECT_EQ(op.find("DELE"), std::string::npos) << op;
    }
    ExpectIdle();
}

TEST_F(CheckJob, StopDuringTheThirdOfTenMessagesKeepsWhatWasReadAndSkipsTheOtherAccounts) {
    server.Add("alice", "secret", Numbered(10));
    server.Add("bob", "secret", Numbered(2));
    rig.AddAccount({});
    rig.AddAccount({.description = "Work", .login = "bob"});
    rig.host.OnPump = [this] {
        if (rig.status.Description() == "Receiving message  3 of 10") rig.jobs->Stop();
    };

    EXPECT_EQ(rig.jobs->ReceiveIdentityMail(), JobResult::Canceled);

    EXPECT_EQ(rig.dm->cdsInBox.Count(), 3u);
    ASSERT_EQ(rig.status.Tasks().size(), 1u);
    EXPECT_EQ(rig.status.Tasks()[0].image, TaskImage::Failed);
    EXPECT_EQ(rig.status.Tasks()[0].status, "Canceled");
    EXPECT_EQ(rig.status.Description(), "The processing of requested tasks was interrupted.");
    EXPECT_THAT(server.log, Contains("alice LOGOUT"));
    EXPECT_THAT(server.log, ::testing::Not(Contains("bob LOGIN")));
    EXPECT_THAT(rig.host.Sleeps(), ElementsAre(milliseconds(2000), milliseconds(1000)));
    ExpectIdle();
}

TEST_F(CheckJob, AFailedLoginIsReportedAndTheNextAccountIsChecked) {
    server.Add("alice", "secret", Numbered(2));
    server.Add("bob", "secret", Numbered(3));
    rig.AddAccount({.password = "wrong"});
    rig.AddAccount({.description = "Work", .login = "bob"});

    EXPECT_EQ(rig.jobs->ReceiveIdentityMail(), JobResult::Failed);

    ASSERT_EQ(rig.status.Tasks().size(), 2u);
    EXPECT_EQ(rig.status.Tasks()[0].image, TaskImage::Failed);
    EXPECT_EQ(rig.status.Tasks()[0].status, "Failed");
    EXPECT_EQ(rig.status.Tasks()[1].status, "Completed");
    EXPECT_THAT(rig.status.Descriptions(), Contains("The processing of requested tasks was failed."));
    EXPECT_EQ(rig.host.Sleeps().front(), milliseconds(3000));
    EXPECT_EQ(rig.dm->cdsInBox.Count(), 3u);
    // A check with a failed account does not end as a success.
    EXPECT_EQ(rig.status.Description(), "The processing of requested tasks was failed.");
    ExpectIdle();
}

TEST_F(CheckJob, AnUnknownProtocolIsReportedLikeAFailedLogin) {
    server.Add("bob", "secret", Numbered(1));
    rig.AddAccount({.proto = "XXXX"});
    rig.AddAccount({.description = "Work", .login = "bob"});

    EXPECT_EQ(rig.jobs->ReceiveIdentityMail(), JobResult::Failed);

    ASSERT_EQ(rig.status.Tasks().size(), 2u);
    EXPECT_EQ(rig.status.Tasks()[0].status, "Failed");
    EXPECT_EQ(rig.status.Tasks()[1].status, "Completed");
    EXPECT_EQ(rig.dm->cdsInBox.Count(), 1u);
    ExpectIdle();
}

TEST_F(CheckJob, AFailedStatSkipsTheAccountSilently) {
    server.Add("alice", "secret", Numbered(2));
    server.Add("bob", "secret", Numbered(1));
    server.failStat.insert("alice");
    rig.AddAccount({});
    rig.AddAccount({.description = "Work", .login = "bob"});

    EXPECT_EQ(rig.jobs->ReceiveIdentityMail(), JobResult::Completed);

    ASSERT_EQ(rig.status.Tasks().size(), 1u);
    EXPECT_EQ(rig.status.Tasks()[0].caption.find("Checking for new messages on '127.0.0.1' - 1 ("), 0u);
    EXPECT_THAT(server.log, ::testing::Not(Contains("alice LOGOUT")));
    EXPECT_EQ(rig.dm->cdsInBox.Count(), 1u);
    ExpectIdle();
}

TEST_F(CheckJob, AnEmptyMailboxCompletesWithZeroCounts) {
    server.Add("alice", "secret", {});
    rig.AddAccount({});

    EXPECT_EQ(rig.jobs->ReceiveIdentityMail(), JobResult::Completed);
    ASSERT_EQ(rig.status.Tasks().size(), 1u);
    EXPECT_EQ(rig.status.Tasks()[0].caption, "Checking for new messages on '127.0.0.1' - 0 (0Kb)");
    EXPECT_EQ(rig.status.Tasks()[0].status, "Completed");
}

TEST_F(CheckJob, OnlyTheCurrentIdentitysAccountsAreChecked) {
    server.Add("alice", "secret", Numbered(1));
    server.Add("bob", "secret", Numbered(1));
    rig.AddAccount({});
    rig.AddIdentity("other");
    rig.AddAccount({.login = "bob"});

    rig.jobs->ReceiveIdentityMail();
    EXPECT_THAT(server.log, ::testing::Not(Contains("alice LOGIN")));
    EXPECT_THAT(server.log, Contains("bob LOGIN"));
}

TEST_F(CheckJob, SortsMessagesByFriendsBlackListRulesAndAttachments) {
    const std::string exe = "Content-Type: multipart/mixed; boundary=\"b\"";
    const std::string exeBody =
        "--b\r\nContent-Type: text/plain\r\n\r\nsee attached\r\n--b\r\nContent-Type: application/octet-stream; "
        "name=\"run.exe\"\r\nContent-Disposition: attachment; filename=\"run.exe\"\r\n\r\nTVqQ\r\n--b--";
    server.Add("alice", "secret",
               {
                   Message({"From: Friend <pal@friends.org>", "Subject: viagra from a friend"}),
                   Message({"From: bad@spam.example", "Subject: listed"}),
                   Message({"From: pal@friends.org", "Subject: friend on the black list too", "X-Tag: spam"}),
                   Message({"From: x@y.example", "Subject: buy viagra now"}),
                   Message({"From: x@y.example", "Subject: accepted newsletter"}),
                   Message({"From: x@y.example", "Subject: bounce me"}),
                   Message({"From: x@y.example", "Subject: tell me"}),
                   Message({"From: x@y.example", "Subject: notice", "X-Nettlegard: Filtered"}),
                   Message({"From: pal@friends.org", "Subject: friend with exe", exe}, exeBody),
                   Message({"From: a@b.example", "Subject: plain"}),
                   Message({"From: a@b.example", "Subject: alternative",
                            "Content-Type: Multipart/Alternative; boundary=x"}),
                   Message({"From: a@b.example", "Subject: mixed case", "Content-TYPE: MultiPart/MIXED;boundary=x"}),
               });
    rig.AddAccount({});
    rig.AddFriend("PAL@friends.org");
    rig.AddBlackListed("SPAM.example");
    rig.AddBlackListed("friends.org");
    rig.AddRule(rig.AddCategory("Pills", 1), "3", 1, "viagra");
    rig.AddRule(rig.AddCategory("Letters", 2), "3", 1, "newsletter");
    rig.AddRule(rig.AddCategory("Bounce", 3), "3", 1, "bounce");
    rig.AddRule(rig.AddCategory("Notice", 4), "3", 1, "tell");
    rig.AddRule(rig.AddCategory("Programs", 1), "6", 1, "*.exe");
    rig.settings.CheckAttachments = true;

    EXPECT_EQ(rig.jobs->ReceiveIdentityMail(), JobResult::Completed);

    EXPECT_THAT(JobRig::Describe(rig.dm->cdsInBox),
                ElementsAre("viagra from a friend | 0",  // a friend: no header rule, attachment check without hit
                            "friend on the black list too | 0", "accepted newsletter | 0", "plain | 0",
                            "alternative | 0", "mixed case | 0"));
    EXPECT_THAT(JobRig::Describe(rig.dm->cdsDelBox),
                ElementsAre("listed | 1 | Contains in BlackList",
                            ::testing::StartsWith("buy viagra now | 1 | "),
                            ::testing::StartsWith("bounce me | 3 | "),
                            ::testing::StartsWith("tell me | 4 | "),
                            ::testing::StartsWith("friend with exe | 1 | ")));
    EXPECT_THAT(JobRig::Describe(rig.dm->cdsDelBox)[1], ::testing::HasSubstr("viagra"));

    auto attachment = [this](const std::string& subject) {
        for (auto* table : {&rig.dm->cdsInBox, &rig.dm->cdsDelBox})
            if (auto row = table->Find("subject", subject)) return table->Field(*row, "attachment").AsBoolean();
        throw std::runtime_error("no row " + subject);
    };
    EXPECT_TRUE(attachment("friend with exe"));
    EXPECT_TRUE(attachment("mixed case"));
    EXPECT_FALSE(attachment("alternative"));
    EXPECT_FALSE(attachment("plain"));
}

TEST_F(CheckJob, WithoutAttachmentCheckFriendsKeepMinusOneAndAcceptKeepsTwo) {
    server.Add("alice", "secret",
               {Message({"From: pal@friends.org", "Subject: hi"}), Message({"From: a@b.example", "Subject: newsletter"}),
                Message({"From: a@b.example", "Subject: nothing"})});
    rig.AddAccount({});
    rig.AddFriend("pal@friends.org");
    rig.AddRule(rig.AddCategory("Letters", 2), "3", 1, "newsletter");

    rig.jobs->ReceiveIdentityMail();
    EXPECT_THAT(JobRig::Describe(rig.dm->cdsInBox), ElementsAre("hi | -1", "newsletter | 2", "nothing | -1"));
    EXPECT_THAT(server.log, ::testing::Not(Contains("alice RETR 1")));
}

TEST_F(CheckJob, RowsCarryTheDecodedHeaderAndAFailedTopGivesNoRow) {
    server.Add("alice", "secret",
               {Message({"From: =?UTF-8?B?0JDQvdC90LA=?= <anna@example.ru>", "To: Bob <bob@example.org>, c@d.org",
                         "Subject: =?ISO-8859-1?Q?Gr=FC=DFe?=", "Date: Tue, 1 Jul 2003 10:52:37 +0200",
                         "Organization: ACME"}),
                Message({"From: x@y.example", "Subject: lost"})});
    server.failTop.insert(2);
    rig.AddAccount({});

    rig.jobs->ReceiveIdentityMail();
    ASSERT_EQ(rig.dm->cdsInBox.Count(), 1u);
    const auto row = *rig.dm->cdsInBox.Get(rig.dm->cdsInBox.RowAt(0));
    EXPECT_EQ(row["from"].AsText(), "Анна <anna@example.ru>");
    EXPECT_EQ(row["to"].AsText(), "bob@example.org");
    EXPECT_EQ(row["subject"].AsText(), "Grüße");
    EXPECT_EQ(row["organization"].AsText(), "ACME");
    EXPECT_EQ(row["date"].AsDateTime().time_since_epoch().count(), 1057049557);
    EXPECT_EQ(row["messagenum"].AsInteger(), 1);
    EXPECT_EQ(row["size"].AsInteger(), static_cast<std::int64_t>(server.boxes["alice"].messages[0].size()));
    EXPECT_THAT(row["header"].AsText(), ::testing::HasSubstr("Subject: Grüße\r\nDate:"));
}

// A server that claims two billion messages and then drops the connection.
class LostAfterStat : public MailboxSession {
public:
    explicit LostAfterStat(int& tops) : tops_(tops) {}
    bool Login() override { return true; }
    void Logout() override {}
    bool Reset() override { return false; }
    bool NoOp() override { return false; }
    bool Stat() override {
        StatCount = 2'000'000'000;
        return true;
    }
    bool List(int) override { return false; }
    bool Retr(int) override { return false; }
    bool Dele(int) override { return false; }
    bool Top(int, int) override { return ++tops_, false; }
    bool Uidl(int) override { return false; }

private:
    int& tops_;
};

TEST_F(CheckJob, ALostConnectionEndsTheAccountInsteadOfTryingEveryClaimedNumber) {
    int tops = 0;
    rig.sessions = [&tops](std::string_view) -> std::unique_ptr<MailboxSession> {
        return std::make_unique<LostAfterStat>(tops);
    };
    rig.AddAccount({});
    rig.jobs->ReceiveIdentityMail();
    EXPECT_EQ(tops, 1);
    EXPECT_EQ(rig.dm->cdsInBox.Count(), 0u);
    ExpectIdle();
}

TEST(ListedSize, ReadsTheNumberAfterTheFirstBlankAndZeroForAnythingElse) {
    const Lines list = {"1 100", "2 abc", "3", "4 -5", "5 12 ", "6 99999999999"};
    const std::vector<std::pair<int, std::int64_t>> cases = {{1, 100}, {2, 0}, {3, 0},           {4, 0},
                                                             {5, 12},  {6, 99999999999}, {7, 0}, {0, 0}};
    for (const auto& [number, size] : cases) EXPECT_EQ(ListedSize(list, number), size) << number;
}

TEST_F(CheckJob, OfflineGivesTheWarningAndNothingElse) {
    rig.AddAccount({});
    rig.online = false;
    EXPECT_EQ(rig.jobs->ReceiveIdentityMail(), JobResult::NotStarted);
    ASSERT_EQ(rig.prompter.Boxes().size(), 1u);
    EXPECT_EQ(rig.prompter.Boxes()[0].kind, RecordingPrompter::Kind::Warning);
    EXPECT_EQ(rig.prompter.Boxes()[0].text, "Build the connection please");
    EXPECT_TRUE(rig.editing.empty());
    EXPECT_THAT(server.log, IsEmpty());
    EXPECT_TRUE(rig.jobs->CanStartJob());
}

TEST_F(CheckJob, DialsBeforeTheOnlineTestAndHangsUpAfterTheCheck) {
    server.Add("alice", "secret", {});
    rig.AddAccount({});
    rig.phonebook.entries = {"Modem"};
    rig.connections.Add("Modem");
    rig.settings.DialUpEnabled = true;
    rig.settings.DialUpConnection = "Modem";
    rig.settings.HangUpAfterJob = true;
    Lines callsAtTest;
    rig.onOnlineTest = [&] { callsAtTest = rig.phonebook.calls; };

    EXPECT_EQ(rig.jobs->ReceiveIdentityMail(), JobResult::Completed);
    EXPECT_THAT(callsAtTest, ElementsAre("up Modem"));
    EXPECT_THAT(rig.phonebook.calls, ElementsAre("up Modem", "down Modem"));
}

TEST_F(CheckJob, ARunningMailClientRefusesTheCheckAndKeepsTheBoxes) {
    server.Add("alice", "secret", Numbered(2));
    rig.AddAccount({});
    rig.jobs->ReceiveIdentityMail();
    rig.mailClientRuns = true;
    EXPECT_EQ(rig.jobs->ReceiveIdentityMail(), JobResult::NotStarted);
    EXPECT_EQ(rig.dm->cdsInBox.Count(), 2u);
}

TEST_F(CheckJob, NoSecondJobStartsFromTheEventPump) {
    server.Add("alice", "secret", Numbered(3));
    rig.AddAccount({});
    std::vector<JobResult> nested;
    int timerRuns = 0;
    rig.host.OnPump = [&] {
        if (rig.status.Description() != "Receiving message  2 of 3") return;
        EXPECT_TRUE(rig.jobs->JobRunning());
        EXPECT_FALSE(rig.jobs->CanStartJob());
        nested.push_back(rig.jobs->ReceiveIdentityMail());
        nested.push_back(rig.jobs->ProcessDelBox());
        nested.push_back(rig.jobs->ProcessMail());
        nested.push_back(rig.jobs->RunMailClient());
        const auto before = server.log.size();
        rig.jobs->TimerFired();
        timerRuns += server.log.size() != before;
    };
    EXPECT_EQ(rig.jobs->ReceiveIdentityMail(), JobResult::Completed);
    for (JobResult result : nested) EXPECT_EQ(result, JobResult::NotStarted);
    EXPECT_FALSE(nested.empty());
    EXPECT_EQ(timerRuns, 0);
    EXPECT_EQ(rig.dm->cdsInBox.Count(), 3u);
}

TEST_F(CheckJob, TheGuardHoldsWhileAStoppedCheckIsStillFinishing) {
    server.Add("alice", "secret", Numbered(3));
    rig.AddAccount({});
    JobResult nested = JobResult::Completed;
    rig.host.OnPump = [&] {
        if (rig.status.Description() == "Receiving message  1 of 3") rig.jobs->Stop();
        // Stopped is true now, yet the check has not ended.
        if (rig.status.Description() == "The processing of requested tasks was interrupted.")
            nested = rig.jobs->ReceiveIdentityMail();
    };
    EXPECT_EQ(rig.jobs->ReceiveIdentityMail(), JobResult::Canceled);
    EXPECT_EQ(nested, JobResult::NotStarted);
}

TEST_F(CheckJob, AnErrorInMidCheckLeavesTheEngineIdleAndReady) {
    server.Add("alice", "secret", Numbered(4));
    rig.AddAccount({});
    server.onTop = [](int number) {
        if (number == 2) throw std::runtime_error("connection reset");
    };
    EXPECT_EQ(rig.jobs->ReceiveIdentityMail(), JobResult::Failed);
    ASSERT_FALSE(rig.prompter.Boxes().empty());
    EXPECT_EQ(rig.prompter.Boxes().back().text, "connection reset");
    ExpectIdle();

    server.onTop = nullptr;
    EXPECT_EQ(rig.jobs->ReceiveIdentityMail(), JobResult::Completed);
    EXPECT_EQ(rig.dm->cdsInBox.Count(), 4u);
}

} // namespace
} // namespace ntg::jobtest
