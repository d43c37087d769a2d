/*
 * Tests that an action runs its update handler before it executes, however it is triggered, and
 * that idle updates stay out of running jobs. The first three tests call or click directly and
 * count handler calls; the last one needs a real event loop, which RunEventLoopFor supplies.
 * Handlers capture locals by reference, so the counters and logs must not be used after their test
 * ends.
 */
#include "platform/ui/action.h"
#include "platform/ui/ownership.h"
#include "platform/ui/testing/qt_test.h"

#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// Runs the event loop as the program does (QTest::qWait never lets it wait idle).
void RunEventLoopFor(int ms)
{
    QEventLoop loop;
    // The loop is the timer's context object, so the quit cannot reach a loop that is already
    // gone.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST(Action, ExecuteRunsTheUpdateFirstAndNothingMoreWhenDisabled)
{
    struct Case {
        const char* name;
        bool enabledBefore;
        bool enabledByUpdate;
        bool ran;
    };
    // The state after the update decides, not the one before. In row three the action starts
    // disabled, its update enables it, and it runs; in row two the update disables it, so the log
    // holds only "update".
    for (const Case& c : {Case{"enabled", true, true, true}, Case{"disabled by its update", true, false, false},
                          Case{"enabled by its update", false, true, true}, Case{"disabled", false, false, false}}) {
        SCOPED_TRACE(c.name);
        QObject owner;
        ui::Action action(&owner, "Receive", "Receive Mail");
        Log log;
        action.SetEnabled(c.enabledBefore);
        action.OnUpdate = [&] {
            log.push_back("update");
            action.SetEnabled(c.enabledByUpdate);
        };
        action.OnExecute = [&] { log.push_back("execute"); };
        EXPECT_EQ(action.Execute(), c.ran);
        EXPECT_EQ(log, c.ran ? (Log{"update", "execute"}) : Log{"update"});
    }
}

TEST(Action, ButtonsMenusAndToolButtonsAllGoThroughExecute)
{
    QWidget window;
    ui::Action action(&window, "ProcessMail", "Process");
    int updates = 0;
    int executions = 0;
    bool allow = true;
    action.OnUpdate = [&] {
        ++updates;
        action.SetEnabled(allow);
    };
    action.OnExecute = [&] { ++executions; };

    auto* button = new QPushButton(&window);
    ui::Bind(button, &action);
    auto* tool = new QToolButton(&window);
    // A tool button takes the QAction directly, without Bind, yet BoundAction must find the same
    // action for it.
    tool->setDefaultAction(action.qaction());
    window.show();
    EXPECT_EQ(button->text(), "Process");
    EXPECT_EQ(ui::BoundAction(button), &action);
    EXPECT_EQ(ui::BoundAction(tool), &action);

    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(tool, Qt::LeftButton);
    action.qaction()->trigger(); // a menu item
    // Three triggers give exactly three updates, so neither binding nor showing the window may add
    // one.
    EXPECT_EQ(updates, 3);
    EXPECT_EQ(executions, 3);

    // The update may refuse at the last moment, while the button still shows it enabled.
    allow = false;
    // The button is still enabled from the last update, so the click gets through. The update then
    // disables the action, which stops the execution and greys the button.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(executions, 3);
    EXPECT_FALSE(button->isEnabled());

    action.SetCaption("Process DelBox");
    action.SetVisible(false);
    EXPECT_EQ(button->text(), "Process DelBox");
    EXPECT_TRUE(button->isHidden());
}

// The command is declared before the action, so it outlives the callbacks that refer to it.
TEST(Action, MirrorsACommandObject)
{
    struct Command {
        bool enabled = false;
        std::function<void()> changed;
        int updates = 0;
        int runs = 0;
    } command;
    QObject owner;
    ui::Action action(&owner, "AddAccount");
    action.Mirror({.caption = "Add account",
                   .enabled = [&] { return command.enabled; },
                   .subscribe = [&](std::function<void()> f) { command.changed = std::move(f); },
                   .update = [&] { ++command.updates; },
                   .execute = [&] { ++command.runs; }});
    EXPECT_EQ(action.Caption(), "Add account");
    EXPECT_FALSE(action.Enabled());
    command.enabled = true;
    // The test plays the command's part and calls the function that subscribe stored, which makes
    // the action read the enabled state again.
    command.changed();
    EXPECT_TRUE(action.Enabled());
    EXPECT_TRUE(action.Execute());
    EXPECT_EQ(command.updates, 1);
    EXPECT_EQ(command.runs, 1);
}

TEST(ActionUpdater, RunsWhenTheLoopGoesIdleButNotWhileAJobPumpsEvents)
{
    QObject owner;
    ui::Action action(&owner, "Idle");
    int updates = 0;
    action.OnUpdate = [&] { ++updates; };

    // A job started from the event loop pumps events for a while, as a check does.
    int duringJob = -1;
    QTimer::singleShot(0, [&] {
        const int before = updates;
        // Five rounds of 20 ms ask for about 100 ms of pumping, which leaves the 200 ms loop time
        // to go idle afterwards.
        for (int i = 0; i < 5; ++i) {
            QTimer::singleShot(1, [] {}); // something to handle meanwhile
            ui::PumpEventsFor(std::chrono::milliseconds(20));
            ui::PumpEvents();
        }
        duringJob = updates - before;
    });
    RunEventLoopFor(200);
    EXPECT_EQ(duringJob, 0);
    // Without this check an updater that never runs would pass the one above.
    EXPECT_GT(updates, 0);

    // Once idle, the loop waits without running the handlers again and again.
    const int settled = updates;
    RunEventLoopFor(200);
    // One more update is allowed, since the new loop may go idle once; a handler that kept waking
    // the loop would exceed it.
    EXPECT_LE(updates - settled, 1);
}

} // namespace
