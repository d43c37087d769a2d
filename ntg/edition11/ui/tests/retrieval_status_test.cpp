// The "Retrieval Status" window and the status panel: edition 1.1's check
// writes into the real window, Close hides it, Stop and View reach their handlers.
#include "ntg/edition11/tests/edition11_test_support.h"
#include "ntg/edition11/ui/retrieval_status_form.h"
#include "ntg/edition11/ui/status_panel.h"
#include "platform/ui/testing/qt_test.h"

#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ntg::edition11 {
namespace {

using jobtest::FakeServer;
using jobtest::Message;
using ::testing::ElementsAre;

// Leaves out the separator when a line has no status, so a bare step reads "Logout" and a spacer
// line is an empty string.
std::vector<std::string> LogLines(const QTreeWidget& view) {
    std::vector<std::string> lines;
    for (int i = 0; i < view.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = view.topLevelItem(i);
        std::string line = item->text(0).toStdString();
        if (!item->text(1).isEmpty()) line += " | " + item->text(1).toStdString();
        lines.push_back(line);
    }
    return lines;
}

TEST(RetrievalStatusForm, StartsWithoutAccountAndItsCloseButtonHides) {
    TRetrievalStatusForm form;
    EXPECT_EQ(form.windowTitle(), "Retrieval Status");
    EXPECT_EQ(ui::ChildAs<QLabel>(&form, "AccountDesc")->text(), "N/A");
    EXPECT_EQ(ui::ChildAs<QLabel>(&form, "MsgMumber")->text(), "N/A");
    EXPECT_EQ(ui::ChildAs<QLabel>(&form, "MsgTotalSize")->text(), "N/A");
    auto* view = ui::ChildAs<QTreeWidget>(&form, "LogView");
    EXPECT_EQ(view->headerItem()->text(0), "Command");
    EXPECT_EQ(view->headerItem()->text(1), "Status");
    EXPECT_EQ(view->columnWidth(0), 300);
    EXPECT_EQ(ui::ChildAs<QPushButton>(&form, "CancelButton")->text(), "&Close");

    // Opened through the StepLog call, as a job would do it, and closed through the button, as a
    // user would.
    form.Show();
    EXPECT_TRUE(form.isVisible());
    ui::Click(&form, "CancelButton");
    EXPECT_FALSE(form.isVisible());
}

TEST(StatusPanel, StopAndViewReachTheirHandlersAndTheBarCounts) {
    StatusPanel panel;
    int stops = 0, views = 0;
    panel.OnStop = [&] { ++stops; };
    panel.OnView = [&] { ++views; };
    ui::Click(&panel, "StopButton");
    ui::Click(&panel, "ShowStatusButton");
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(views, 1);

    auto* bar = ui::ChildAs<QProgressBar>(&panel, "RetrievalProgressBar");
    // The panel raises a maximum of 0 to 1, so the step below moves the bar from 0 to 1 and leaves
    // it full.
    panel.SetProgressMaximum(0);
    panel.SetProgressPosition(0);
    panel.StepProgress();
    // An empty mailbox: a still, full-range bar, never the busy indicator.
    EXPECT_GT(bar->maximum(), 0);
    // Two steps from 0 with a maximum of 3 must give 2; a new maximum followed by position 0
    // starts the count afresh.
    panel.SetProgressMaximum(3);
    panel.SetProgressPosition(0);
    panel.StepProgress();
    panel.StepProgress();
    EXPECT_EQ(bar->value(), 2);
}

// The window as the check leaves it when it is asked to stay: every step of one account.
class LogRecorder : public TRetrievalStatusForm {
public:
    // Only records the call, so the window keeps its lines and its visibility when the check asks
    // to hide it. The Close button is not affected, since it calls hide() directly.
    void Hide() override { hidden = true; }
    bool hidden = false;
};

TEST(RetrievalStatusForm, ShowsTheStepsOfACheck) {
    FakeServer server;
    // Two messages, so the log should hold two retrieval lines; the word "kill" of the rule below
    // occurs only in the second subject.
    server.Add("alice", "secret",
               {Message({"From: x@y.example", "Subject: hello"}), Message({"From: x@y.example", "Subject: kill me"})});
    testing::Edition11Rig e;
    e.rig.UseFakeServer(server);
    e.rig.AddIdentity("anna");
    e.rig.AddAccount({});
    e.rig.AddRule(e.rig.AddCategory("Junk", 1), "3", 1, "kill");
    LogRecorder form;
    StatusPanel panel;
    // The real form serves as the step log and the real panel as the check panel. Both are
    // declared before `jobs` and so outlive it, as does the rig that the last lambda refers to.
    Jobs jobs(JobsEnvironment{*e.rig.jobs, *e.rig.dm, *e.rig.translator, e.rig.host, form, panel, e.rig.views,
                              e.rig.prompter, e.rig.clock, [] { return false; }, e.rig.sessions,
                              [&] { return &e.rig.filters->Engine(); }});

    // Asserted and not just expected: after an unfinished check, the log compared below would say
    // little.
    ASSERT_EQ(jobs.ReceiveIdentityMail(), JobResult::Completed);

    EXPECT_TRUE(form.hidden);
    EXPECT_FALSE(panel.isVisible());
    const auto* view = ui::ChildAs<QTreeWidget>(&form, "LogView");
    // The full log in order. Empty strings are the spacer lines around the account's block, and
    // "Logout" and "Done" carry no status. The retrieval lines are matched only up to the bracket,
    // so the test does not depend on what follows it.
    EXPECT_THAT(LogLines(*view),
                ElementsAre("Receiving \"anna\" identity mail", "", "Login alice@127.0.0.1 | Ok", "Status Information | Ok",
                            "Message Size Listing | Ok", ::testing::StartsWith("Retrieving message #1 ("),
                            ::testing::StartsWith("Retrieving message #2 ("), "Logout", "", "Done"));
    EXPECT_EQ(ui::ChildAs<QLabel>(&form, "AccountDesc")->text(), "Home");
    // The label holds the number of messages on the server, killed one included.
    EXPECT_EQ(ui::ChildAs<QLabel>(&form, "MsgMumber")->text(), "2");
    ui::SaveScreenshot(&form, "edition11-retrieval-status");
}

} // namespace
} // namespace ntg::edition11
