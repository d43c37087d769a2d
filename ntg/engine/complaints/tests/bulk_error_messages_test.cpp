// The bulk error messages without their window, against real peers in the test's private network
// namespace: the in-box comes from a real check of two POP3 mailboxes in Dovecot, the error
// messages go to aiosmtpd sinks (the accounts' SMTP servers, or mail exchangers named by dnsmasq).
#include "ntg/engine/complaints/bulk_error_messages.h"
#include "ntg/engine/complaints/complaint_sender.h"
#include "ntg/engine/jobs/tests/job_test_support.h"
#include "platform/mime/mime.h"
#include "tests/peers/peers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ntg::jobtest {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Lines = std::vector<std::string>;
using Status = BulkTaskStatus;

class MemoryTaskView : public BulkTaskView {
public:
    struct Task {
        std::string caption;
        std::vector<std::pair<Status, std::string>> statuses;  // every one set, in order
    };
    int AddTask(const std::string& caption) override {
        tasks.push_back({caption, {}});
        return static_cast<int>(tasks.size()) - 1;
    }
    void SetTaskStatus(int index, Status status, const std::string& text) override {
        tasks.at(static_cast<std::size_t>(index)).statuses.emplace_back(status, text);
    }
    void SetProgressMaximum(int maximum) override { progressMaximum = maximum; }
    void StepProgress() override { ++progress; }
    void SetAbortEnabled(bool enabled) override { abortEnabled = enabled; }
    void SetCloseEnabled(bool enabled) override { closeEnabled = enabled; }

    // The status each task row shows now ("" while none).
    Lines Shown() const {
        Lines shown;
        for (const auto& task : tasks) shown.push_back(task.statuses.empty() ? "" : task.statuses.back().second);
        return shown;
    }

    std::vector<Task> tasks;
    int progressMaximum = -1;
    int progress = 0;
    bool abortEnabled = true;
    bool closeEnabled = false;
};

// Subjects chosen so that ordering the in-box by subject interleaves the two accounts.
const std::string kHome1 = Message({"From: Lotto Office <winner@lotto.example>", "Subject: a lottery"}, "You won.\r\n.\r\nEnd.");
const std::string kHome2 = Message({"From: shop@pills.example", "Subject: c pills"}, "Cheap.");
const std::string kHome3 = Message({"From: Bank <alerts@bank.example>", "Subject: e bank"}, "Verify.");
const std::string kWork1 = Message({"From: tips@stocks.example", "Subject: b stocks"}, "Buy.");
const std::string kWork2 = Message({"From: Deals <deals@shop.example>", "Subject: d deals"}, "Sale.");

// Dovecot said that the user's POP3 session ended with QUIT (not merely by a closed connection).
bool LoggedOut(const std::string& log, const std::string& user) {
    for (const auto& line : mime::SplitLines(log))
        if (line.find("pop3(" + user + ")") != std::string::npos && line.find("Logged out") != std::string::npos)
            return true;
    return false;
}

class BulkRun : public ::testing::Test {
protected:
    BulkRun()
        : dovecot({.users = {{"alice", "alice pw", {kHome1, kHome2, kHome3}}, {"bob", "bob pw", {kWork1, kWork2}}}}) {
        rig.AddIdentity("anna");
        home = rig.AddAccount({.description = "Home", .login = "alice", .password = "alice pw",
                               .email = "alice@example.org", .smtpHost = "127.0.0.1"});
        work = rig.AddAccount({.description = "Work", .login = "bob", .password = "bob pw",
                               .email = "bob@example.org", .smtpHost = "127.0.0.2"});
        rig.settings.TimerEnabled = true;  // no information box after the check
        if (rig.jobs->ReceiveIdentityMail() != JobResult::Completed) ADD_FAILURE() << "the check failed";
        rig.dm->cdsInBox.SetIndex("subject_asc");
    }

    BulkErrorMessages Bulk() {
        return BulkErrorMessages({*rig.dm, rig.jobs->Complaints(), rig.host, view, {},
                                  [this](MailboxSession& session, std::int64_t account, int number) {
                                      return rig.jobs->LocateMessage(session, account, number);
                                  }});
    }

    void SelectAll() {
        for (const auto row : rig.dm->cdsInBox.Rows()) rig.dm->cdsInBox.SetField(row, "Selected", true);
    }

    void SetAccount(int id, std::string_view field, dataset::Value value) {
        const auto row = rig.dm->cdsAccounts.Find("id", dataset::Value(std::int64_t{id}));
        ASSERT_TRUE(row);
        ASSERT_TRUE(rig.dm->cdsAccounts.SetField(*row, field, std::move(value)));
    }

    void UseModem() {
        rig.phonebook.entries = {"Modem"};
        rig.connections.Add("Modem");
        rig.settings.DialUpEnabled = true;
        rig.settings.DialUpConnection = "Modem";
        rig.settings.HangUpAfterJob = true;
    }

    // The in-box column in its current order.
    Lines Column(std::string_view field) const {
        Lines values;
        for (const auto row : rig.dm->cdsInBox.Rows()) values.push_back(rig.dm->cdsInBox.Field(row, field).AsText());
        return values;
    }

    static Lines Recipients(const peers::SmtpSink& sink) {
        Lines recipients;
        for (const auto& mail : sink.Transactions()) {
            EXPECT_EQ(mail.recipients.size(), 1u);
            recipients.push_back(mail.sender + " > " + mail.recipients.at(0));
        }
        return recipients;
    }

    peers::Dovecot dovecot;
    JobRig rig;
    int home = 0;
    int work = 0;
    MemoryTaskView view;
};

TEST_F(BulkRun, InterleavedAccountsGiveTwoGroupsEachWithItsOwnServers) {
    ASSERT_THAT(Column("subject"), ElementsAre("a lottery", "b stocks", "c pills", "d deals", "e bank"));
    SelectAll();
    peers::SmtpSink homeSmtp({.address = "127.0.0.1"}), workSmtp({.address = "127.0.0.2"});
    BulkErrorMessages bulk = Bulk();
    bulk.Show();

    ASSERT_EQ(bulk.Groups(), 2);
    Lines captions;
    for (const auto& task : view.tasks) captions.push_back(task.caption);
    EXPECT_THAT(captions, ElementsAre("Connect to POP3 server  127.0.0.1", "Retrive headers from  127.0.0.1",
                                      "Connecting to SMTP  127.0.0.1", "Send error messages to  127.0.0.1",
                                      "Connect to POP3 server  127.0.0.1", "Retrive headers from  127.0.0.1",
                                      "Connecting to SMTP  127.0.0.2", "Send error messages to  127.0.0.2"));
    EXPECT_EQ(view.progressMaximum, 10);
    EXPECT_THAT(Column("subject"), ElementsAre("a lottery", "c pills", "e bank", "b stocks", "d deals"));

    std::vector<bool> runningSeen;
    rig.host.OnPump = [&] { runningSeen.push_back(bulk.Running()); };
    bulk.Run();

    EXPECT_THAT(view.Shown(), Each("Done"));
    EXPECT_THAT(runningSeen, Each(true));
    EXPECT_FALSE(bulk.Running());
    EXPECT_EQ(view.progress, 10);
    EXPECT_FALSE(view.abortEnabled);
    EXPECT_TRUE(view.closeEnabled);
    // Each row now holds its whole message, byte for byte, and the box stays ordered by account.
    EXPECT_THAT(Column("header"), ElementsAre(kHome1, kHome2, kHome3, kWork1, kWork2));
    EXPECT_THAT(Recipients(homeSmtp),
                ElementsAre("MAILER-DAEMON@127.0.0.1 > winner@lotto.example", "MAILER-DAEMON@127.0.0.1 > shop@pills.example",
                            "MAILER-DAEMON@127.0.0.1 > alerts@bank.example"));
    EXPECT_THAT(Recipients(workSmtp), ElementsAre("MAILER-DAEMON@127.0.0.1 > tips@stocks.example",
                                                  "MAILER-DAEMON@127.0.0.1 > deals@shop.example"));
    // The error message quotes the fetched message whole, its lone "." line too.
    EXPECT_TRUE(homeSmtp.Transactions()[0].data.ends_with("copy of the message.\r\n\r\n" + kHome1));
    // The first group logged out of its mailbox and its SMTP server before the second began.
    EXPECT_TRUE(LoggedOut(dovecot.Log(), "alice")) << dovecot.Log();
    EXPECT_THAT(homeSmtp.Log(), HasSubstr("QUIT"));

    // A second activation starts nothing.
    bulk.Run();
    EXPECT_EQ(homeSmtp.Transactions().size(), 3u);
}

TEST_F(BulkRun, AMailboxLoginFailureEndsTheFetchButTheHeadersStillGoOut) {
    SelectAll();
    SetAccount(home, "password", std::string(1, '\x03') + "wrong");
    peers::SmtpSink homeSmtp({.address = "127.0.0.1"}), workSmtp({.address = "127.0.0.2"});
    BulkErrorMessages bulk = Bulk();
    bulk.Show();
    const Lines stored = Column("header");
    bulk.Run();

    EXPECT_THAT(view.Shown(), ElementsAre("Error", "", "Done", "Done", "", "", "Done", "Done"));
    EXPECT_EQ(Column("header"), stored) << "nothing fetched, also for the later account";
    ASSERT_EQ(homeSmtp.Transactions().size(), 3u);
    EXPECT_EQ(workSmtp.Transactions().size(), 2u);
    EXPECT_TRUE(homeSmtp.Transactions()[0].data.ends_with(mime::JoinLines(mime::SplitLines(stored[0]), true)));
    EXPECT_EQ(view.progress, 5);
}

TEST_F(BulkRun, AnSmtpLoginFailureEndsTheSending) {
    SelectAll();
    peers::SmtpSink homeSmtp({.address = "127.0.0.1", .logins = {{"alice-smtp", "right"}}});
    peers::SmtpSink workSmtp({.address = "127.0.0.2"});
    SetAccount(home, "SMTPAuth", true);
    SetAccount(home, "SMTPUsername", "alice-smtp");
    SetAccount(home, "SMTPPassword", std::string(1, '\x03') + "wrong");
    BulkErrorMessages bulk = Bulk();
    bulk.Show();
    bulk.Run();

    EXPECT_THAT(view.Shown(), ElementsAre("Done", "Done", "Error", "", "Done", "Done", "", ""));
    EXPECT_TRUE(homeSmtp.Transactions().empty());
    EXPECT_TRUE(workSmtp.Transactions().empty()) << "no later group either";
}

TEST_F(BulkRun, AbortDuringTheFetchSendsNothingButStillDialsAndHangsUp) {
    SelectAll();
    UseModem();
    peers::SmtpSink homeSmtp({.address = "127.0.0.1"}), workSmtp({.address = "127.0.0.2"});
    BulkErrorMessages bulk = Bulk();
    bulk.Show();
    rig.host.OnPump = [&] {
        if (bulk.Status(0, BulkErrorMessages::Fetch) == Status::Done) bulk.Abort();
    };
    bulk.Run();

    EXPECT_TRUE(bulk.Aborted());
    EXPECT_THAT(view.Shown(), ElementsAre("Done", "Done", "", "", "", "", "", ""));
    EXPECT_EQ(Column("header")[0], kHome1);
    EXPECT_NE(Column("header")[1], kHome2) << "no row after the abort is fetched";
    EXPECT_TRUE(homeSmtp.Transactions().empty());
    EXPECT_TRUE(workSmtp.Transactions().empty());
    EXPECT_THAT(rig.phonebook.calls, ElementsAre("up Modem", "down Modem"));
    EXPECT_FALSE(view.abortEnabled);
    EXPECT_TRUE(view.closeEnabled);
}

TEST_F(BulkRun, TheBuiltInSenderLogsInNowhereAndAnErrorStaysAfterALaterSuccess) {
    peers::DnsServer dns({.mx = {{"lotto.example", "mx.lotto.example", 10}, {"pills.example", "mx.pills.example", 10},
                                 {"bank.example", "mx.bank.example", 10}},
                          .hosts = {{"mx.lotto.example", "127.0.0.10"}, {"mx.pills.example", "127.0.0.11"},
                                    {"mx.bank.example", "127.0.0.10"}}});
    peers::ResolvConf resolv;
    peers::SmtpSink accepting({.address = "127.0.0.10"});
    peers::SmtpSink refusing({.address = "127.0.0.11", .refusals = {{peers::SmtpStage::Rcpt, 550, ""}}});
    rig.settings.BuiltInSmtp = true;
    SetAccount(home, "smtp_host", "");
    // The home account's three rows: delivered, refused ("c pills"), delivered.
    for (const auto row : rig.dm->cdsInBox.Rows())
        if (rig.dm->cdsInBox.Field(row, "idaccount").AsInteger() == home) rig.dm->cdsInBox.SetField(row, "Selected", true);
    BulkErrorMessages bulk = Bulk();
    bulk.Show();
    bulk.Run();

    ASSERT_EQ(view.tasks.size(), 4u);
    EXPECT_EQ(view.tasks[2].caption, "Connecting to SMTP  ");
    EXPECT_THAT(view.Shown(), ElementsAre("Done", "Done", "Done", "Error"));
    std::vector<Status> sendStatuses;
    for (const auto& [status, text] : view.tasks[3].statuses) sendStatuses.push_back(status);
    EXPECT_THAT(sendStatuses, ElementsAre(Status::Run, Status::Done, Status::Run, Status::Error));
    EXPECT_EQ(bulk.Status(0, BulkErrorMessages::Send), Status::Error);
    EXPECT_THAT(Recipients(accepting), ElementsAre("MAILER-DAEMON@127.0.0.1 > winner@lotto.example",
                                                   "MAILER-DAEMON@127.0.0.1 > alerts@bank.example"));
    EXPECT_EQ(accepting.Transactions()[0].login, "");
    EXPECT_EQ(view.progressMaximum, 6);
    EXPECT_EQ(view.progress, 6);
}

TEST_F(BulkRun, AMessageThatMovedIsNotFetchedButItsStoredHeaderGoesOut) {
    SelectAll();
    // Another program deleted "e bank" (the last of the home mailbox) since the check.
    const Lines stored = Column("header");
    std::vector<std::filesystem::path> files;
    for (const char* sub : {"new", "cur"})
        for (const auto& entry : std::filesystem::directory_iterator(dovecot.Maildir("alice") / sub))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.filename() < b.filename(); });
    std::filesystem::remove(files.at(2));
    peers::SmtpSink homeSmtp({.address = "127.0.0.1"}), workSmtp({.address = "127.0.0.2"});
    BulkErrorMessages bulk = Bulk();
    bulk.Show();
    bulk.Run();

    EXPECT_THAT(view.Shown(), ElementsAre("Done", "Error", "Done", "Done", "Done", "Done", "Done", "Done"));
    EXPECT_EQ(Column("header")[2], stored[4]) << "e bank keeps its stored header";
    EXPECT_EQ(homeSmtp.Transactions().size(), 3u);
    EXPECT_EQ(view.progress, 9);
}

TEST_F(BulkRun, NoSelectedRowMakesNoTasksAndOnlyDials) {
    UseModem();
    peers::SmtpSink homeSmtp({.address = "127.0.0.1"});
    BulkErrorMessages bulk = Bulk();
    bulk.Show();
    EXPECT_TRUE(view.tasks.empty());
    EXPECT_EQ(view.progressMaximum, 0);
    bulk.Run();
    EXPECT_TRUE(homeSmtp.Transactions().empty());
    EXPECT_THAT(rig.phonebook.calls, ElementsAre("up Modem", "down Modem"));
    EXPECT_TRUE(view.closeEnabled);
}

} // namespace
} // namespace ntg::jobtest
