// The complaint window's commands without the window, against real peers in the test's private
// network namespace: Dovecot holds the messages, aiosmtpd sinks are the SMTP servers and mail
// exchangers, dnsmasq gives the MX records, and a small whois fake answers on port 43.
#include "ntg/engine/complaints/complaint_commands.h"
#include "ntg/engine/complaints/tests/fake_whois.h"
#include "ntg/engine/jobs/tests/job_test_support.h"
#include "platform/mime/mime.h"
#include "tests/peers/peers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ntg::jobtest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using Kind = RecordingPrompter::Kind;
using Lines = std::vector<std::string>;

const std::string kSpam = Message({"From: Lotto Office <winner@lotto.example>", "To: alice@example.org",
                                   "Subject: Lottery winner", "Received: from relay (62.1.2.3)"},
                                  "You won.\r\n.\r\n%EMAIL stays");
const std::string kOther = Message({"From: carol@example.org", "Subject: Meeting notes"}, "Notes.");

class ComplaintWindow : public ::testing::Test {
protected:
    ComplaintWindow() {
        rig.AddIdentity("anna");
        accountId = rig.AddAccount({.login = "alice", .password = "alice pw", .email = "alice@example.org"});
        commands.SenderText = "Lotto Office <winner@lotto.example>";
        commands.DateText = "01.07.2003 10:52:37";
        commands.AccountId = accountId;
        commands.MessageNumber = 1;
        commands.OwnEmail = "Alice <alice@example.org>";
        commands.OriginalSubject = "Lottery winner";
        commands.MessageText() = kSpam;
    }

    void SetAccount(std::string_view field, dataset::Value value) {
        const auto row = rig.dm->cdsAccounts.Find("id", dataset::Value(std::int64_t{accountId}));
        ASSERT_TRUE(row);
        ASSERT_TRUE(rig.dm->cdsAccounts.SetField(*row, field, std::move(value)));
    }

    // The boxes shown since the last call.
    std::vector<RecordingPrompter::Box> NewBoxes() {
        const auto& all = rig.prompter.Boxes();
        std::vector<RecordingPrompter::Box> fresh(all.begin() + static_cast<std::ptrdiff_t>(seenBoxes), all.end());
        seenBoxes = all.size();
        return fresh;
    }

    JobRig rig;
    int accountId = 0;
    std::size_t seenBoxes = 0;
    std::vector<bool> pages;  // every switch of the page control
    ComplaintCommands commands{{rig.jobs->Complaints(), rig.dm->cdsAccounts, rig.host,
                                [this](bool enabled) { pages.push_back(enabled); },
                                {},
                                [this](MailboxSession& session, std::int64_t account, int number) {
                                    return rig.jobs->LocateMessage(session, account, number);
                                }}};
    const ComplaintPage adminPage{"UCE Complaint", {"One of your users is sending SPAM. Take ", "appropriate measures, please."}};
};

TEST_F(ComplaintWindow, TwoCheckedAdminAddressesGiveOneToLineAndTwoRecipients) {
    peers::SmtpSink sink;
    const Lines admins{"abuse@isp.example", "noc@isp.example"};
    EXPECT_EQ(commands.SendAdminComplaint(adminPage, admins), SendResult::Delivered);

    const auto mails = sink.Transactions();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].sender, "alice@example.org");
    EXPECT_EQ(mails[0].recipients, admins);
    EXPECT_EQ(mails[0].data,
              mime::JoinLines(ComplaintText("alice@example.org", admins, adminPage, "Lottery winner", kSpam), true));
    EXPECT_THAT(mails[0].data, HasSubstr("From: alice@example.org\r\nTo: abuse@isp.example, noc@isp.example\r\n"
                                         "Subject: UCE Complaint(Lottery winner)\r\n\r\n"));
    const auto boxes = NewBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, Kind::Information);
    EXPECT_EQ(boxes[0].text, "Admin message sent.");
    EXPECT_EQ(boxes[0].caption, "Information");
    EXPECT_THAT(pages, ElementsAre(false, true));
    EXPECT_FALSE(rig.host.Busy());
}

TEST_F(ComplaintWindow, TheErrorMessageGoesFromTheMailerDaemonToTheSenderWhole) {
    peers::SmtpSink sink;
    // A template written by the user: its placeholders in any case.
    peers::WriteFile(rig.folder.path() / "error.txt",
                     "From: MAILER-DAEMON@%pop3\r\nTo: %Spamer\r\nSubject: Returned mail\r\n\r\n<%email> unknown\r\n%msg\r\n");
    ComplaintSender sender({rig.settings, *rig.translator, rig.prompter, rig.dialer, [] { return false; },
                            rig.folder.path()});
    sender.MessageText = kSpam;
    ComplaintCommands window({sender, rig.dm->cdsAccounts, rig.host});
    window.SenderText = commands.SenderText;
    window.AccountId = accountId;

    EXPECT_EQ(window.SendErrorMessage(), SendResult::Delivered);
    const auto mails = sink.Transactions();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].sender, "MAILER-DAEMON@127.0.0.1");
    EXPECT_THAT(mails[0].recipients, ElementsAre("winner@lotto.example"));
    // The quoted message arrives whole, its lone "." line and its placeholders too.
    EXPECT_EQ(mails[0].data, "From: MAILER-DAEMON@127.0.0.1\r\nTo: winner@lotto.example\r\nSubject: Returned mail\r\n\r\n"
                             "<alice@example.org> unknown\r\n" + kSpam);
    const auto boxes = NewBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Error message sent.");
}

TEST_F(ComplaintWindow, ARefusalGivesTheSendErrorWithTheAddressAndNoSuccess) {
    struct Case {
        peers::SmtpRefusal refusal;
        std::string box;
    };
    const Case cases[] = {
        {{peers::SmtpStage::Rcpt, 550, "noc@isp.example"}, "SMTP send error\nnoc@isp.example\n550 5.0.0 Refused by the test"},
        {{peers::SmtpStage::Data, 554, ""}, "SMTP send error\n554 5.0.0 Refused by the test"},
        {{peers::SmtpStage::Mail, 451, ""}, "SMTP send error\nalice@example.org\n451 4.0.0 Refused by the test"},
    };
    for (const auto& c : cases) {
        peers::SmtpSink sink({.refusals = {c.refusal}});
        EXPECT_EQ(commands.SendAdminComplaint(adminPage, {"abuse@isp.example", "noc@isp.example"}), SendResult::Refused);
        EXPECT_TRUE(sink.Transactions().empty()) << "nothing goes out half";
        const auto boxes = NewBoxes();
        ASSERT_EQ(boxes.size(), 1u) << c.box;
        EXPECT_EQ(boxes[0].kind, Kind::Error);
        EXPECT_EQ(boxes[0].text, c.box);
        EXPECT_EQ(boxes[0].caption, "Error");
    }
    EXPECT_EQ(pages, (std::vector<bool>{false, true, false, true, false, true}));
}

TEST_F(ComplaintWindow, TheBuiltInSenderReportsWhatTheExchangerRefused) {
    peers::DnsServer dns({.mx = {{"lotto.example", "mx.lotto.example", 10}, {"isp.example", "mx.isp.example", 10}},
                          .hosts = {{"mx.lotto.example", "127.0.0.10"}, {"mx.isp.example", "127.0.0.11"}}});
    peers::ResolvConf resolv;
    peers::SmtpSink accepting({.address = "127.0.0.10"});
    peers::SmtpSink refusing({.address = "127.0.0.11", .refusals = {{peers::SmtpStage::Rcpt, 550, ""}}});
    rig.settings.BuiltInSmtp = true;
    SetAccount("smtp_host", "");  // no SMTP server, and none is needed

    EXPECT_EQ(commands.SendErrorMessage(), SendResult::Delivered);
    ASSERT_EQ(accepting.Transactions().size(), 1u);
    EXPECT_EQ(accepting.Transactions()[0].sender, "MAILER-DAEMON@127.0.0.1");
    EXPECT_EQ(accepting.Transactions()[0].login, "");
    EXPECT_EQ(NewBoxes().at(0).text, "Error message sent.");

    EXPECT_EQ(commands.SendAdminComplaint(adminPage, {"abuse@isp.example"}), SendResult::Refused);
    const auto boxes = NewBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, Kind::Error);
    EXPECT_EQ(boxes[0].text, "SMTP send error\nabuse@isp.example\n550 5.0.0 Refused by the test");
}

TEST_F(ComplaintWindow, RefusalsBeforeAnyWork) {
    peers::SmtpSink sink;
    SetAccount("smtp_host", "  ");
    EXPECT_EQ(commands.SendUserComplaint(adminPage, {"winner@lotto.example"}), SendResult::NoSmtpServer);
    auto boxes = NewBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Because of SMTP Server absent (Settings->Accounts) this function is not available");
    EXPECT_EQ(boxes[0].caption, "Error");

    rig.mailClientRuns = true;  // its refusal is the check's own box
    EXPECT_EQ(commands.SendErrorMessage(), SendResult::MailClientRuns);
    EXPECT_THAT(NewBoxes(), IsEmpty());

    // An account of another identity, or one deleted meanwhile: no server to send through.
    rig.mailClientRuns = false;
    commands.AccountId = 9999;
    EXPECT_EQ(commands.SendErrorMessage(), SendResult::NoSmtpServer);
    EXPECT_THAT(pages, IsEmpty());
    EXPECT_TRUE(sink.Transactions().empty());
}

TEST_F(ComplaintWindow, LineBreaksFromDecodedHeadersAddNoHeaderLine) {
    peers::SmtpSink sink;
    // Encoded words may carry CR LF; decoding brings them into the texts.
    const Lines decoded = mime::DecodedHeaderLines(
        {"From: =?utf-8?B?" + mime::EncodeBase64("winner@lotto.example\r\nBcc: victim@x.example") + "?=",
         "Subject: =?utf-8?B?" + mime::EncodeBase64("Prize\r\nBcc: victim@x.example") + "?="});
    ASSERT_THAT(decoded[0], HasSubstr("\r\nBcc: "));
    commands.SenderText = decoded[0].substr(6);
    commands.OriginalSubject = decoded[1].substr(9);

    EXPECT_EQ(commands.SendUserComplaint(adminPage, {"winner@lotto.example"}), SendResult::Delivered);
    ASSERT_EQ(sink.Transactions().size(), 1u);
    const std::string data = sink.Transactions()[0].data;
    const Lines header = mime::SplitLines(data.substr(0, data.find("\r\n\r\n")));
    EXPECT_EQ(header, (Lines{"From: alice@example.org", "To: winner@lotto.example",
                             "Subject: UCE Complaint(Prize  Bcc: victim@x.example)"}));

    // The sender's address itself holds the line break: refused before anything is sent.
    NewBoxes();
    EXPECT_EQ(commands.SendErrorMessage(), SendResult::Refused);
    EXPECT_EQ(sink.Transactions().size(), 1u);
    const auto boxes = NewBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_THAT(boxes[0].text, HasSubstr("SMTP send error\nwinner@lotto.example\r\nBcc: victim@x.example\n"));
}

// Deletes the user's `index`-th message (from 0, oldest first) as another mail program would.
void RemoveMessage(const peers::Dovecot& dovecot, const std::string& user, std::size_t index) {
    std::vector<std::filesystem::path> files;
    for (const char* sub : {"new", "cur"})
        for (const auto& entry : std::filesystem::directory_iterator(dovecot.Maildir(user) / sub))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.filename() < b.filename(); });
    std::filesystem::remove(files.at(index));
}

TEST_F(ComplaintWindow, FetchMessageTakesTheCheckedMessageOrNothing) {
    peers::Dovecot dovecot({.users = {{"alice", "alice pw", {kSpam, kOther}}}});
    peers::SmtpSink sink;
    ASSERT_EQ(rig.jobs->ReceiveIdentityMail(), JobResult::Completed);
    NewBoxes();

    commands.MessageNumber = 2;
    EXPECT_TRUE(commands.FetchMessage());
    EXPECT_EQ(commands.MessageText(), kOther);

    // A send without the message fetches it first, and quotes it.
    commands.MessageNumber = 1;
    commands.MessageText().clear();
    EXPECT_EQ(commands.SendErrorMessage(), SendResult::Delivered);
    ASSERT_EQ(sink.Transactions().size(), 1u);
    EXPECT_TRUE(sink.Transactions()[0].data.ends_with("copy of the message.\r\n\r\n" + kSpam));

    // Another program deleted message 1: message 2 moved up, and is not taken for it.
    RemoveMessage(dovecot, "alice", 0);
    NewBoxes();
    commands.MessageText() = "stale";
    EXPECT_FALSE(commands.FetchMessage());
    EXPECT_EQ(commands.MessageText(), "");
    auto boxes = NewBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Retrive message error");
    EXPECT_EQ(boxes[0].caption, "Error");

    // A refused log-in, and a protocol without a session kind, fail the same way.
    SetAccount("password", std::string(1, '\x03') + "wrong");
    EXPECT_FALSE(commands.FetchMessage());
    SetAccount("proto", "XYZ");
    EXPECT_FALSE(commands.FetchMessage());
    EXPECT_EQ(NewBoxes().size(), 2u);

    // While the blocking mail client runs: its refusal alone.
    rig.mailClientRuns = true;
    EXPECT_FALSE(commands.FetchMessage());
    EXPECT_THAT(NewBoxes(), IsEmpty());
}

TEST_F(ComplaintWindow, CheckFillsTheAdminListOrSaysNoComplaint) {
    peers::DnsServer dns({});  // no reverse names: the registry is asked
    peers::ResolvConf resolv;
    FakeWhois registry("127.0.0.45", {{"127.0.3.1", "OrgAbuseEmail: abuse@net.example\nOrgTechEmail: noc@net.example\n"}});
    WhoisSettings whois;
    whois.RegistryServer = "127.0.0.45";
    whois.WhiteDomainsFile = rig.folder.path() / "wdlist.ini";
    whois.Query.timeout = std::chrono::milliseconds(500);
    ComplaintCommands window({rig.jobs->Complaints(), rig.dm->cdsAccounts, rig.host,
                              [this](bool enabled) { pages.push_back(enabled); }, {}, {}, whois});
    rig.phonebook.entries = {"Modem"};
    rig.connections.Add("Modem");
    rig.settings.DialUpEnabled = true;
    rig.settings.DialUpConnection = "Modem";
    rig.settings.HangUpAfterJob = true;

    std::string shown = "(none)";
    EXPECT_EQ(window.Check("127.0.3.1", [&](const std::string& text) { shown = text; }),
              (Lines{"abuse@net.example", "noc@net.example"}));
    EXPECT_THAT(shown, HasSubstr("OrgAbuseEmail: abuse@net.example"));
    EXPECT_THAT(NewBoxes(), IsEmpty());
    EXPECT_THAT(rig.phonebook.calls, ElementsAre("up Modem", "down Modem"));
    EXPECT_THAT(pages, ElementsAre(false, true));

    EXPECT_THAT(window.Check("127.0.3.2", [&](const std::string& text) { shown = text; }), IsEmpty());
    EXPECT_EQ(shown, "");
    const auto boxes = NewBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "NO COMPLAINT");
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_FALSE(rig.host.Busy());
}

} // namespace
} // namespace ntg::jobtest
