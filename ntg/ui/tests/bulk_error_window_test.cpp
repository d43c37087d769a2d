// "Send error messages" over a real engine in a private network namespace: the in-box comes from a
// real check of two POP3 mailboxes in Dovecot, the error messages go to aiosmtpd sinks. The engine's
// job host is the headless one, whose pump hook plays the user while the passes run.
#include "ntg/ui/bulk_error_window.h"

#include "ntg/engine/jobs/tests/job_test_support.h"
#include "ntg/ui/translation.h"
#include "platform/ui/testing/qt_test.h"
#include "tests/peers/peers.h"

#include <QCoreApplication>
#include <QEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Lines = std::vector<std::string>;
using ntg::jobtest::Message;

const std::string kHome1 = Message({"From: Lotto Office <winner@lotto.example>", "Subject: a lottery"}, "You won.\r\n.\r\nEnd.");
const std::string kHome2 = Message({"From: shop@pills.example", "Subject: c pills"}, "Cheap.");
const std::string kWork1 = Message({"From: tips@stocks.example", "Subject: b stocks"}, "Buy.");

// What the task list shows: "<caption> | <status>" per row.
Lines Tasks(const QWidget* window)
{
    const auto* tasks = ui::ChildAs<QTreeWidget>(window, "lvTasks");
    Lines shown;
    for (int i = 0; i < tasks->topLevelItemCount(); ++i)
        shown.push_back((tasks->topLevelItem(i)->text(0) + " | " + tasks->topLevelItem(i)->text(1)).toStdString());
    return shown;
}

// A step may come before the window's first activation, which starts the run. The activation
// is then handed over here: pumping window events would also run the next step.
void WaitForTheEnd(QWidget* window)
{
    if (!ui::ChildAs<QPushButton>(window, "btnClose")->isEnabled()) {
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(window, &activate);
    }
    ASSERT_TRUE(ui::ChildAs<QPushButton>(window, "btnClose")->isEnabled()) << "the run did not end";
}

class BulkWindowTest : public ::testing::Test {
protected:
    BulkWindowTest() : dovecot({.users = {{"alice", "alice pw", {kHome1, kHome2}}, {"bob", "bob pw", {kWork1}}}})
    {
        std::ofstream(rig.folder.path() / "language.ini") << "[Config]\nLanguage=English\n";
        std::ofstream(rig.folder.path() / "English.lng")
            << "[English]\nStatusErrorMessageSend.lvTasks.Columns[1].Caption=State\n";
        ntg::SetLanguageFolders(rig.folder.path());
        rig.AddIdentity("anna");
        home = rig.AddAccount({.description = "Home", .login = "alice", .password = "alice pw",
                               .email = "alice@example.org", .smtpHost = "127.0.0.1"});
        work = rig.AddAccount({.description = "Work", .login = "bob", .password = "bob pw",
                               .email = "bob@example.org", .smtpHost = "127.0.0.2"});
        rig.settings.TimerEnabled = true; // no information box after the check
        if (rig.jobs->ReceiveIdentityMail() != ntg::JobResult::Completed)
            ADD_FAILURE() << "the check failed";
        rig.dm->cdsInBox.SetIndex("subject_asc"); // the accounts interleave
    }

    void SelectAll()
    {
        for (const auto row : rig.dm->cdsInBox.Rows())
            rig.dm->cdsInBox.SetField(row, "Selected", true);
    }

    std::unique_ptr<ntg::TStatusErrorMessageSend> MakeWindow()
    {
        return std::make_unique<ntg::TStatusErrorMessageSend>(*rig.dm, *rig.jobs, rig.host);
    }

    peers::Dovecot dovecot;
    ntg::jobtest::JobRig rig;
    int home = 0;
    int work = 0;
};

TEST_F(BulkWindowTest, TwoAccountsRunToTheEndThenCloseCloses)
{
    peers::SmtpSink homeSmtp;
    peers::SmtpSink workSmtp({.address = "127.0.0.2"});
    SelectAll();
    auto window = MakeWindow();
    EXPECT_TRUE(window->ForInBox());
    const int result = ui::RunModal(*window, {[&](QWidget* shown) {
        WaitForTheEnd(shown);
        EXPECT_THAT(Tasks(shown),
                    ElementsAre("Connect to POP3 server  127.0.0.1 | Done", "Retrive headers from  127.0.0.1 | Done",
                                "Connecting to SMTP  127.0.0.1 | Done", "Send error messages to  127.0.0.1 | Done",
                                "Connect to POP3 server  127.0.0.1 | Done", "Retrive headers from  127.0.0.1 | Done",
                                "Connecting to SMTP  127.0.0.2 | Done", "Send error messages to  127.0.0.2 | Done"));
        const auto* tasks = ui::ChildAs<QTreeWidget>(shown, "lvTasks");
        EXPECT_EQ(tasks->headerItem()->text(0), "Task");
        EXPECT_EQ(tasks->headerItem()->text(1), "State");
        EXPECT_FALSE(tasks->topLevelItem(0)->icon(0).isNull());
        const auto* progress = ui::ChildAs<QProgressBar>(shown, "ProgressBar");
        EXPECT_EQ(progress->maximum(), 6);
        EXPECT_EQ(progress->value(), 6);
        EXPECT_FALSE(ui::ChildAs<QPushButton>(shown, "btnAbort")->isEnabled());
        EXPECT_TRUE(ui::ChildAs<QPushButton>(shown, "btnClose")->isEnabled());
        ui::SaveScreenshot(shown, "bulk_error_messages_done");
        ui::Click(shown, "btnClose");
    }});
    EXPECT_EQ(result, ui::ModalResult::Cancel);
    EXPECT_FALSE(window->Aborted());
    EXPECT_EQ(window->ProgressMaximum(), 6);
    ASSERT_EQ(homeSmtp.Transactions().size(), 2u);
    ASSERT_EQ(workSmtp.Transactions().size(), 1u);
    EXPECT_EQ(workSmtp.Transactions()[0].sender, "MAILER-DAEMON@127.0.0.1");
    EXPECT_THAT(workSmtp.Transactions()[0].recipients, ElementsAre("tips@stocks.example"));
    // The box stays ordered by account, and the fetched rows hold the whole message.
    Lines headers;
    for (const auto row : rig.dm->cdsInBox.Rows())
        headers.push_back(rig.dm->cdsInBox.Field(row, "header").AsText());
    EXPECT_THAT(headers, ElementsAre(kHome1, kHome2, kWork1));
}

TEST_F(BulkWindowTest, EscapeAndClosingAreRefusedWhileTheRunGoesOnAndAbortStopsIt)
{
    peers::SmtpSink homeSmtp;
    peers::SmtpSink workSmtp({.address = "127.0.0.2"});
    SelectAll();
    auto window = MakeWindow();
    bool stayedOpen = true;
    int pumps = 0;
    rig.host.OnPump = [&] {
        if (++pumps != 1)
            return;
        // The first status change: a user tries every way out, then presses "Abort".
        ui::PressKey(window.get(), Qt::Key_Escape);
        window->close();
        window->reject();
        stayedOpen = window->isVisible();
        ui::Click(window.get(), "btnAbort");
    };
    ui::RunModal(*window, {[&](QWidget* shown) {
        WaitForTheEnd(shown);
        ui::PressKey(shown, Qt::Key_Escape); // once the run has ended, Escape is "Close"
    }});
    EXPECT_TRUE(stayedOpen);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->Aborted());
    // Aborted during the first row of the fetch: the sending sees the flag at once, so nothing is sent.
    EXPECT_THAT(homeSmtp.Transactions(), IsEmpty());
    EXPECT_THAT(workSmtp.Transactions(), IsEmpty());
    const Lines tasks = Tasks(window.get());
    ASSERT_EQ(tasks.size(), 8u);
    EXPECT_EQ(tasks[2], "Connecting to SMTP  127.0.0.1 | ");
    EXPECT_EQ(tasks[4], "Connect to POP3 server  127.0.0.1 | ");
}

TEST_F(BulkWindowTest, NoMarkedRowGivesNoTaskAndAnEmptyBar)
{
    auto window = MakeWindow();
    ui::RunModal(*window, {[&](QWidget* shown) {
        WaitForTheEnd(shown);
        EXPECT_THAT(Tasks(shown), IsEmpty());
        const auto* progress = ui::ChildAs<QProgressBar>(shown, "ProgressBar");
        EXPECT_GT(progress->maximum(), 0) << "not the busy indicator";
        EXPECT_EQ(progress->value(), 0);
        ui::SaveScreenshot(shown, "bulk_error_messages_empty");
        ui::Click(shown, "btnClose");
    }});
    EXPECT_EQ(window->ProgressMaximum(), 0);
}

TEST_F(BulkWindowTest, TheInBoxPageWindowRunsForTheInBoxAndIsFreed)
{
    peers::SmtpSink homeSmtp;
    peers::SmtpSink workSmtp({.address = "127.0.0.2"});
    rig.dm->cdsInBox.SetField(rig.dm->cdsInBox.Rows().front(), "Selected", true);
    ntg::BulkErrorWindowQt bulk(*rig.dm, *rig.jobs, rig.host);
    QWidget page;
    ui::RunModal([&] { bulk.ShowForInBox(&page); return 0; }, {[&](QWidget* shown) {
        EXPECT_EQ(shown->objectName(), "StatusErrorMessageSend");
        WaitForTheEnd(shown);
        EXPECT_EQ(Tasks(shown).size(), 4u);
        ui::Click(shown, "btnClose");
    }});
    EXPECT_EQ(page.findChild<ntg::TStatusErrorMessageSend*>(), nullptr);
    EXPECT_EQ(homeSmtp.Transactions().size(), 1u);
}

} // namespace
