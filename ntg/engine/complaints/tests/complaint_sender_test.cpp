// The "User unknown" error message sent without the complaint window, to a
// real SMTP server (aiosmtpd) in the test's private network namespace.
#include "ntg/engine/complaints/complaint_sender.h"
#include "ntg/engine/jobs/tests/job_test_support.h"
#include "ntg/engine/records/password_scrambling.h"
#include "platform/net/smtp_client.h"
#include "tests/peers/peers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ntg::jobtest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class ErrorMessage : public ::testing::Test {
protected:
    ErrorMessage() {
        rig.AddIdentity("anna");
        rig.AddAccount({.host = "pop.example.org", .email = "alice@example.org"});
        account = *rig.dm->cdsAccounts.Get(*rig.dm->cdsAccounts.Current());
        row = rig.dm->cdsDelBox.NewRecord();
        row.Set("from", "Lotto Office <winner@lotto.example>");
        row.Set("subject", "Lottery winner");
        row.Set("date", dataset::DateTime(std::chrono::seconds(1057049557)));
    }

    ComplaintSender Sender() {
        return ComplaintSender({rig.settings, *rig.translator, rig.prompter, rig.dialer,
                                [this] { return rig.mailClientRuns; }, rig.folder.path()});
    }

    void SetAccount(std::string_view field, dataset::Value value) {
        ASSERT_TRUE(rig.dm->cdsAccounts.SetField(*rig.dm->cdsAccounts.Current(), field, std::move(value)));
        account = *rig.dm->cdsAccounts.Get(*rig.dm->cdsAccounts.Current());
    }

    JobRig rig;
    dataset::Record account = rig.dm->cdsAccounts.NewRecord();
    dataset::Record row = rig.dm->cdsDelBox.NewRecord();
};

TEST_F(ErrorMessage, GoesToTheSenderThroughTheAccountsServerWithItsLogin) {
    peers::SmtpSink sink({.logins = {{"alice-smtp", "smtp secret"}}});
    SetAccount("SMTPAuth", true);
    SetAccount("SMTPUsername", "alice-smtp");
    SetAccount("SMTPPassword", ScramblePassword(std::string(1, '\x03') + "smtp secret", "alice-smtp", true));
    ComplaintSender sender = Sender();
    sender.MessageText = "Subject: Lottery winner\r\n\r\nYou won.\r\n.\r\n%EMAIL stays";

    EXPECT_EQ(sender.SendErrorForCurrent(account, row), ComplaintSender::Result::Delivered);

    const auto mails = sink.Transactions();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].login, "alice-smtp");
    EXPECT_EQ(mails[0].sender, "MAILER-DAEMON@pop.example.org");
    EXPECT_THAT(mails[0].recipients, ElementsAre("winner@lotto.example"));
    std::string expected;
    for (const auto& line : sender.ErrorMessage(account, row)) expected += line + "\r\n";
    EXPECT_EQ(mails[0].data, expected);
    EXPECT_THAT(mails[0].data, HasSubstr("From: Mail Delivery Subsystem <MAILER-DAEMON@pop.example.org>\r\n"
                                         "To: winner@lotto.example\r\n"));
    EXPECT_THAT(mails[0].data, HasSubstr("The original message was received at " + DateText(row["date"]) + "\r\n"));
    // The quoted message is put in last, so its own placeholders stay.
    EXPECT_THAT(mails[0].data, HasSubstr("copy of the message.\r\n\r\nSubject: Lottery winner\r\n\r\nYou won.\r\n.\r\n"
                                         "%EMAIL stays\r\n"));
    EXPECT_THAT(rig.prompter.Boxes(), IsEmpty());
}

TEST_F(ErrorMessage, WithoutAnSmtpServerNothingIsSent) {
    SetAccount("smtp_host", "  ");
    EXPECT_EQ(Sender().SendErrorForCurrent(account, row), ComplaintSender::Result::NoSmtpServer);
    ASSERT_EQ(rig.prompter.Boxes().size(), 1u);
    EXPECT_EQ(rig.prompter.Boxes()[0].text,
              "Because of SMTP Server absent (Settings->Accounts) this function is not available");
    EXPECT_EQ(rig.prompter.Boxes()[0].caption, "Error");
}

TEST_F(ErrorMessage, ARefusedLoginIsReported) {
    peers::SmtpSink sink({.logins = {{"alice-smtp", "right"}}});
    SetAccount("SMTPAuth", true);
    SetAccount("SMTPUsername", "alice-smtp");
    SetAccount("SMTPPassword", std::string(1, '\x03') + "wrong");
    EXPECT_EQ(Sender().SendErrorForCurrent(account, row), ComplaintSender::Result::SmtpLoginFailed);
    ASSERT_EQ(rig.prompter.Boxes().size(), 1u);
    EXPECT_EQ(rig.prompter.Boxes()[0].text, "SMTP send error");
    EXPECT_TRUE(sink.Transactions().empty());
}

TEST_F(ErrorMessage, NoRecipientOrAnUnsafeOneDeliversNothingAndSaysNothing) {
    peers::SmtpSink sink;
    for (const char* from : {"", "Someone <>", "Evil <evil@x.example\r\nRCPT TO:victim@x.example>"}) {
        row.Set("from", from);
        EXPECT_EQ(Sender().SendErrorForCurrent(account, row), ComplaintSender::Result::Refused);
    }
    EXPECT_TRUE(sink.Transactions().empty());
    EXPECT_THAT(rig.prompter.Boxes(), IsEmpty());
}

TEST_F(ErrorMessage, ARefusedRecipientIsReportedButNotShown) {
    peers::SmtpSink sink({.refusals = {{peers::SmtpStage::Rcpt, 550, "winner@lotto.example"}}});
    EXPECT_EQ(Sender().SendErrorForCurrent(account, row), ComplaintSender::Result::Refused);
    EXPECT_TRUE(sink.Transactions().empty());
    EXPECT_THAT(rig.prompter.Boxes(), IsEmpty()) << "the processing goes on silently";
}

TEST_F(ErrorMessage, ARefusalLeavesTheSessionReadyForTheNextMessage) {
    peers::SmtpSink sink({.refusals = {{peers::SmtpStage::Rcpt, 550, "bad@x.example"}}});
    net::SmtpClient smtp;
    ASSERT_TRUE(OpenAccountSmtp(smtp, account, EditionPolicy{}));
    const Delivery refused = SendOverSmtp(smtp, "me@own.example", {"good@x.example", "bad@x.example"}, {"Subject: 1"});
    EXPECT_EQ(refused.result, SendResult::Refused);
    EXPECT_EQ(refused.refusedAddress, "bad@x.example");
    EXPECT_EQ(refused.reply, "550 5.0.0 Refused by the test");
    EXPECT_TRUE(SendOverSmtp(smtp, "me@own.example", {"good@x.example"}, {"Subject: 2"}).Delivered());
    smtp.Quit();
    const auto mails = sink.Transactions();
    ASSERT_EQ(mails.size(), 1u) << "the refused message went to nobody";
    EXPECT_THAT(mails[0].recipients, ElementsAre("good@x.example"));
    EXPECT_EQ(mails[0].data, "Subject: 2\r\n");
}

TEST_F(ErrorMessage, ARunningMailClientStopsIt) {
    peers::SmtpSink sink;
    rig.mailClientRuns = true;
    EXPECT_EQ(Sender().SendErrorForCurrent(account, row), ComplaintSender::Result::MailClientRuns);
    EXPECT_TRUE(sink.Transactions().empty());
}

TEST_F(ErrorMessage, TheTemplateFileIsWrittenOnceAndThenUsed) {
    const auto file = rig.folder.path() / "error.txt";
    ASSERT_TRUE(std::filesystem::exists(file));  // written by the jobs' own sender
    EXPECT_EQ(Sender().ErrorTemplate().front(), "From: Mail Delivery Subsystem <MAILER-DAEMON@%POP3>");

    peers::WriteFile(file, "From: postmaster@%pop3\r\nTo: %spamer\r\n\r\n%Email is unknown\r\n");
    ComplaintSender sender = Sender();
    EXPECT_THAT(sender.ErrorMessage(account, row),
                ElementsAre("From: postmaster@pop.example.org", "To: winner@lotto.example", "",
                            "alice@example.org is unknown"));
}

} // namespace
} // namespace ntg::jobtest
