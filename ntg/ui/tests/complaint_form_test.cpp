// The complaint window over a real engine, driven by clicks, in a private network namespace: aiosmtpd
// sinks take the mail, dnsmasq answers the reverse look-ups and a small whois fake the Check.
#include "ntg/ui/complaint_form.h"

#include "ntg/engine/complaints/tests/fake_whois.h"
#include "ntg/engine/jobs/tests/job_test_support.h"
#include "ntg/ui/action_windows_qt.h"
#include "ntg/ui/password_dialog.h"
#include "ntg/ui/translation.h"
#include "platform/mime/mime.h"
#include "platform/ui/action.h"
#include "platform/ui/testing/qt_test.h"
#include "tests/peers/peers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Kind = ntg::RecordingPrompter::Kind;
using Lines = std::vector<std::string>;

const std::string kSpam = ntg::jobtest::Message(
    {"From: Lotto Office <winner@lotto.example>", "To: alice@example.org", "Subject: Lottery winner",
     "Received: from relay (62.1.2.3) by mx (10.0.0.1)", "Received: from gw (192.168.1.1) (172.16.5.5) (127.0.0.1)",
     "Received: from edge (8.8.4.4) (62.1.2.3)", "Reply-To: Claims@Lotto.example, claims@lotto.example"},
    "Write to agent@claims.example.\r\n");

Lines Items(const QListWidget* list)
{
    Lines items;
    for (int i = 0; i < list->count(); ++i)
        items.push_back(list->item(i)->text().toStdString());
    return items;
}

Lines Items(const QComboBox* combo)
{
    Lines items;
    for (int i = 0; i < combo->count(); ++i)
        items.push_back(combo->itemText(i).toStdString());
    return items;
}

class ComplaintFormTest : public ::testing::Test {
protected:
    ComplaintFormTest()
    {
        std::ofstream(rig.folder.path() / "language.ini") << "[Config]\nLanguage=English\n";
        ntg::SetLanguageFolders(rig.folder.path());
        rig.AddIdentity("anna");
        accountId = rig.AddAccount({.login = "alice", .password = "alice pw", .email = "alice@example.org"});
        fields = {kSpam, "Lotto Office <winner@lotto.example>", "01.07.2003 10:52:37", accountId, 1,
                  "Alice <alice@example.org>", "Lottery winner"};
    }

    std::unique_ptr<ntg::TComplaintForm> MakeForm(ntg::WhoisSettings whois = {})
    {
        return std::make_unique<ntg::TComplaintForm>(*rig.jobs, *rig.dm, rig.host, std::move(whois));
    }

    // The boxes shown since the last call, as "<text> | <caption>".
    Lines NewBoxes()
    {
        Lines fresh;
        const auto& all = rig.prompter.Boxes();
        for (std::size_t i = seenBoxes; i < all.size(); ++i)
            fresh.push_back(all[i].text + " | " + all[i].caption);
        seenBoxes = all.size();
        return fresh;
    }

    void SetAccount(std::string_view field, dataset::Value value)
    {
        const auto row = rig.dm->cdsAccounts.Find("id", dataset::Value(std::int64_t{accountId}));
        ASSERT_TRUE(row);
        ASSERT_TRUE(rig.dm->cdsAccounts.SetField(*row, field, std::move(value)));
    }

    static void Check(QWidget* form, const char* list, int item)
    {
        ui::ChildAs<QListWidget>(form, list)->item(item)->setCheckState(Qt::Checked);
    }

    ntg::jobtest::JobRig rig;
    int accountId = 0;
    ntg::ComplaintFields fields;
    std::size_t seenBoxes = 0;
};

TEST_F(ComplaintFormTest, TemplatesAreReadOrWrittenAtCreation)
{
    // "admin.txt" of one line: that subject and no text; "user.txt" is missing and is written.
    std::ofstream(rig.folder.path() / "admin.txt") << "Spam from your network\r\n";
    auto form = MakeForm();

    EXPECT_EQ(ui::ChildAs<QLineEdit>(form.get(), "eAdminSubjMsg")->text(), "Spam from your network");
    EXPECT_EQ(ui::ChildAs<QPlainTextEdit>(form.get(), "memoAdminComplaintMessage")->toPlainText(), "");
    EXPECT_EQ(ui::ChildAs<QLineEdit>(form.get(), "eUserMsgSubject")->text(), "UCE Complaint");
    EXPECT_EQ(ui::ChildAs<QPlainTextEdit>(form.get(), "memoUserMsgText")->toPlainText(),
              "You have sent the attached unsolicited e-mail to my\ne-mail account.\n\n"
              "I do not wish to receive such messages in the \nfuture.\n"
              "Please remove my name from your lists immediately.");
    EXPECT_THAT(peers::ReadFile(rig.folder.path() / "user.txt"), ::testing::StartsWith("UCE Complaint\r\nYou have sent"));
    const QString errorTemplate = ui::ChildAs<QPlainTextEdit>(form.get(), "mErrMsgText")->toPlainText();
    EXPECT_TRUE(errorTemplate.startsWith("From: Mail Delivery Subsystem <MAILER-DAEMON@%POP3>\nTo: %SPAMER\n"));
    EXPECT_TRUE(errorTemplate.endsWith("\n%MSG"));
    EXPECT_TRUE(ui::ChildAs<QPlainTextEdit>(form.get(), "mErrMsgText")->isReadOnly());
    for (const char* box : {"cbAdminAppSubj", "cbAdminIncOrigMes", "cbUserMsgAppenSubj", "cbUserMsgIncOrigMsg"})
        EXPECT_TRUE(ui::ChildAs<QCheckBox>(form.get(), box)->isChecked()) << box;
    EXPECT_TRUE(ui::ChildAs<QPushButton>(form.get(), "btnSendErrMsg")->isEnabled());
    for (const char* button : {"btnSend2Admin", "btnCheck", "btnSend2User"})
        EXPECT_FALSE(ui::ChildAs<QPushButton>(form.get(), button)->isEnabled()) << button;
    EXPECT_EQ(form->windowTitle(), "Complaint");
}

TEST_F(ComplaintFormTest, ShowingListsTheRouteAndTheAddressesAndKeepsTheLastClick)
{
    auto form = MakeForm();
    ntg::PasswordDlg passwordDlg;
    ntg::ActionWindowsQt windows(*rig.dm, *rig.filters, passwordDlg);
    windows.SetComplaintForm(form.get());
    ui::RunModal([&] { windows.Complain(fields); return 0; },
                 {[&](QWidget* shown) {
                     ASSERT_EQ(shown, form.get());
                     EXPECT_EQ(ui::ChildAs<QTabWidget>(shown, "PageControl")->currentIndex(), 0);
                     // Public addresses only, sorted, each once.
                     EXPECT_THAT(Items(ui::ChildAs<QComboBox>(shown, "cbIPList")), ElementsAre("62.1.2.3", "8.8.4.4"));
                     EXPECT_EQ(ui::ChildAs<QComboBox>(shown, "cbIPList")->currentText(), "62.1.2.3");
                     EXPECT_TRUE(ui::ChildAs<QPushButton>(shown, "btnCheck")->isEnabled());
                     // Sorted without regard to case; addresses differing only in case once.
                     auto* users = ui::ChildAs<QListWidget>(shown, "cblUserMail");
                     EXPECT_THAT(Items(users), ElementsAre("agent@claims.example", "alice@example.org",
                                                           "Claims@Lotto.example", "winner@lotto.example"));
                     EXPECT_FALSE(ui::ChildAs<QPushButton>(shown, "btnSend2User")->isEnabled());
                     Check(shown, "cblUserMail", 2);
                     EXPECT_TRUE(ui::ChildAs<QPushButton>(shown, "btnSend2User")->isEnabled());
                     ui::ChildAs<QTabWidget>(shown, "PageControl")->setCurrentIndex(1);
                     ui::SaveScreenshot(shown, "complaint_users");
                     ui::ChildAs<QTabWidget>(shown, "PageControl")->setCurrentIndex(0);
                     ui::SaveScreenshot(shown, "complaint_admin");
                     ui::PressKey(shown, Qt::Key_Escape);
                 }});
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->Commands().SenderText, fields.SenderText);
    EXPECT_EQ(form->Commands().AccountId, accountId);

    // A message without public addresses; the user page's action keeps the state of the last click.
    fields.MessageText = ntg::jobtest::Message({"From: a@b.example", "Received: from (10.1.2.3) (192.168.0.9)"});
    ui::RunModal([&] { windows.Complain(fields); return 0; },
                 {[&](QWidget* shown) {
                     ui::ChildAs<QTabWidget>(shown, "PageControl")->setCurrentIndex(2);
                     ui::SaveScreenshot(shown, "complaint_error_message");
                     EXPECT_THAT(Items(ui::ChildAs<QComboBox>(shown, "cbIPList")), IsEmpty());
                     EXPECT_FALSE(ui::ChildAs<QPushButton>(shown, "btnCheck")->isEnabled());
                     EXPECT_THAT(Items(ui::ChildAs<QListWidget>(shown, "cblUserMail")), ElementsAre("a@b.example"));
                     EXPECT_TRUE(ui::ChildAs<QPushButton>(shown, "btnSend2User")->isEnabled());
                     ui::Click(shown, "btnClose");
                 }});
    EXPECT_THAT(NewBoxes(), IsEmpty());
}

TEST_F(ComplaintFormTest, TheWhoisCheckFillsTheAdminListAndTheComplaintGoesToTheCheckedAddresses)
{
    peers::DnsServer dns({}); // no reverse names: the registry is asked
    peers::ResolvConf resolv;
    ntg::FakeWhois registry("127.0.0.45",
                            {{"62.1.2.3", "OrgAbuseEmail: abuse@isp.example\nOrgTechEmail: noc@isp.example\n"}});
    peers::SmtpSink sink;
    ntg::WhoisSettings whois;
    whois.RegistryServer = "127.0.0.45";
    whois.WhiteDomainsFile = rig.folder.path() / "wdlist.ini";
    whois.Query.timeout = std::chrono::milliseconds(500);
    auto form = MakeForm(whois);
    form->Commands().MessageText() = kSpam;
    form->Commands().AccountId = accountId;
    form->Commands().OwnEmail = fields.OwnEmail;
    form->Commands().OriginalSubject = fields.OriginalSubject;

    ui::RunModal(*form, {[&](QWidget* shown) {
                     ui::Click(shown, "btnCheck");
                     auto* admins = ui::ChildAs<QListWidget>(shown, "clbAdminMailList");
                     EXPECT_THAT(Items(admins), ElementsAre("abuse@isp.example", "noc@isp.example"));
                     EXPECT_THAT(ui::ChildAs<QPlainTextEdit>(shown, "memoIPInformation")->toPlainText().toStdString(),
                                 HasSubstr("OrgAbuseEmail: abuse@isp.example"));
                     EXPECT_FALSE(ui::ChildAs<QPushButton>(shown, "btnSend2Admin")->isEnabled());
                     Check(shown, "clbAdminMailList", 0);
                     Check(shown, "clbAdminMailList", 1);
                     ASSERT_TRUE(ui::ChildAs<QPushButton>(shown, "btnSend2Admin")->isEnabled());
                     ui::ChildAs<QCheckBox>(shown, "cbAdminIncOrigMes")->setChecked(false);
                     ui::Click(shown, "btnSend2Admin");
                     EXPECT_TRUE(ui::ChildAs<QTabWidget>(shown, "PageControl")->isEnabled());

                     // An address whois knows nothing about.
                     ui::ChildAs<QComboBox>(shown, "cbIPList")->setCurrentIndex(1);
                     ui::Click(shown, "btnCheck");
                     EXPECT_THAT(Items(admins), IsEmpty());
                     ui::Click(shown, "btnClose");
                 }});

    const auto mails = sink.Transactions();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].sender, "alice@example.org");
    EXPECT_THAT(mails[0].recipients, ElementsAre("abuse@isp.example", "noc@isp.example"));
    EXPECT_EQ(mails[0].data, "From: alice@example.org\r\nTo: abuse@isp.example, noc@isp.example\r\n"
                             "Subject: UCE Complaint(Lottery winner)\r\n\r\n"
                             "One of your users is sending SPAM. Take \r\nappropriate measures, please.\r\n");
    EXPECT_THAT(NewBoxes(), ElementsAre("Admin message sent. | Information", "NO COMPLAINT | Error"));
}

TEST_F(ComplaintFormTest, SendCommandsShowSuccessOnlyWhenEverythingWasAccepted)
{
    auto form = MakeForm();
    const auto send = [&](const char* button, const std::function<void(QWidget*)>& before = {}) {
        ui::RunModal([&] { form->ShowFor(fields); return 0; },
                     {[&](QWidget* shown) {
                         if (before)
                             before(shown);
                         ui::Click(shown, button);
                         EXPECT_TRUE(ui::ChildAs<QTabWidget>(shown, "PageControl")->isEnabled()) << button;
                         ui::Click(shown, "btnClose");
                     }});
    };
    {
        peers::SmtpSink sink;
        send("btnSendErrMsg");
        send("btnSend2User", [](QWidget* shown) {
            ui::ChildAs<QLineEdit>(shown, "eUserMsgSubject")->setText("Stop it");
            Check(shown, "cblUserMail", 3);
        });
        const auto mails = sink.Transactions();
        ASSERT_EQ(mails.size(), 2u);
        EXPECT_EQ(mails[0].sender, "MAILER-DAEMON@127.0.0.1");
        EXPECT_THAT(mails[0].recipients, ElementsAre("winner@lotto.example"));
        EXPECT_THAT(mails[0].data, HasSubstr("\r\n<alice@example.org>\r\n"));
        EXPECT_THAT(mails[0].data, ::testing::EndsWith("\r\n" + kSpam));
        EXPECT_EQ(mails[1].sender, "alice@example.org");
        EXPECT_THAT(mails[1].recipients, ElementsAre("winner@lotto.example"));
        EXPECT_THAT(mails[1].data, HasSubstr("\r\nSubject: Stop it(Lottery winner)\r\n"));
        EXPECT_THAT(mails[1].data, HasSubstr("--- Below this line is a copy of the message.\r\n" + kSpam));
        EXPECT_THAT(NewBoxes(), ElementsAre("Error message sent. | Information", "User message sent. | Information"));
    }
    {
        peers::SmtpSink refusing({.refusals = {{peers::SmtpStage::Rcpt, 550, ""}}});
        send("btnSendErrMsg");
        EXPECT_TRUE(refusing.Transactions().empty());
        EXPECT_THAT(NewBoxes(),
                    ElementsAre("SMTP send error\nwinner@lotto.example\n550 5.0.0 Refused by the test | Error"));
    }
    SetAccount("smtp_host", dataset::Value(std::string(" ")));
    send("btnSendErrMsg");
    EXPECT_THAT(NewBoxes(),
                ElementsAre("Because of SMTP Server absent (Settings->Accounts) this function is not available | Error"));
}

} // namespace
