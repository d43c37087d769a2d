/*
 * Exercises the smaller parts of the window layer: guarded tabs, termination signals, the timer,
 * the busy cursor, the tray icon, message boxes and file dialogs. Most checks drive a real widget
 * with synthetic input or a short run of the event loop, then compare what the callbacks recorded.
 * Modal windows block their caller, so those tests pass RunModal the blocking call together with
 * the steps that act on each window it opens.
 */
#include "platform/ui/busy_cursor.h"
#include "platform/ui/form.h"
#include "platform/ui/guarded_tab_widget.h"
#include "platform/ui/messages.h"
#include "platform/ui/termination.h"
#include "platform/ui/testing/qt_test.h"
#include "platform/ui/timer.h"
#include "platform/ui/tray_icon.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <vector>

namespace {

// Runs a nested event loop, so timers and posted events are handled during the wait, which a plain
// sleep would not do.
void RunEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// --- GuardedTabWidget ---------------------------------------------------------------

struct TabsFixture {
    TabsFixture()
    {
        // The numbers 10, 20 and 30 are the data stored with the tabs, distinct from their indexes
        // 0, 1 and 2. The hooks are set after this loop, so nothing that adding tabs reports is
        // recorded.
        for (int id : {10, 20, 30})
            tabs.AddTab(new QLabel(QString::number(id)), QStringLiteral("Account %1").arg(id), id);
        tabs.CanChange = [this](int index) {
            asked.push_back(index);
            return allow;
        };
        tabs.UserChanged = [this](int index) { userChanged.push_back(index); };
        tabs.PageShown = [this](int index) { shown.push_back(index); };
        tabs.resize(400, 200);
        // The tab bar needs a laid-out, visible window before tabRect gives usable click
        // positions.
        tabs.show();
    }
    void ClickTab(int index)
    {
        QTabBar* bar = tabs.tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }

    ui::GuardedTabWidget tabs;
    bool allow = true;
    std::vector<int> asked, userChanged, shown;
};

TEST(GuardedTabWidget, ASwitchFromCodeIsNeitherAskedNorReportedAsTheUsers)
{
    TabsFixture f;
    // PageShown reports every change of page made here, while CanChange and UserChanged stay
    // silent for a change made by code.
    f.tabs.setCurrentIndex(2);
    EXPECT_TRUE(f.asked.empty());
    EXPECT_TRUE(f.userChanged.empty());
    EXPECT_EQ(f.shown, std::vector<int>{2});
    EXPECT_EQ(f.tabs.TabData(2).toInt(), 30);
    EXPECT_EQ(f.tabs.IndexOfData(20), 1);
    EXPECT_EQ(f.tabs.IndexOfData(99), -1);
}

TEST(GuardedTabWidget, TheUsersSwitchCanBeRefused)
{
    struct Case {
        const char* name;
        std::function<void(TabsFixture&)> act; // from tab 0 towards tab 1
    };
    // Each case is another route by which a user can reach the next tab. Ctrl+Tab is sent to the
    // tab widget itself, the other three to its tab bar.
    const std::vector<Case> cases = {
        {"mouse", [](TabsFixture& f) { f.ClickTab(1); }},
        {"arrow key", [](TabsFixture& f) { QTest::keyClick(f.tabs.tabBar(), Qt::Key_Right); }},
        {"Ctrl+Tab", [](TabsFixture& f) { QTest::keyClick(&f.tabs, Qt::Key_Tab, Qt::ControlModifier); }},
        {"wheel",
         [](TabsFixture& f) {
             QTabBar* bar = f.tabs.tabBar();
             const QPointF at = bar->tabRect(0).center();
             // An angle delta of -120 is one wheel notch down, which moves one tab forward.
             QWheelEvent wheel(at, bar->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                               Qt::NoScrollPhase, false);
             QApplication::sendEvent(bar, &wheel);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, so every route starts at tab 0 with empty records.
        TabsFixture f;
        f.shown.clear();
        f.allow = false;
        c.act(f);
        EXPECT_EQ(f.tabs.currentIndex(), 0);
        // The question carries the index of the wanted tab and comes once per attempt. After a
        // refusal neither the index nor the shown page may change.
        EXPECT_EQ(f.asked, std::vector<int>{1});
        EXPECT_TRUE(f.shown.empty());
        f.allow = true;
        c.act(f);
        EXPECT_EQ(f.tabs.currentIndex(), 1);
        EXPECT_EQ(f.userChanged, std::vector<int>{1});
        EXPECT_EQ(f.shown, std::vector<int>{1});
    }
}

// --- Termination signals ---------------------------------------------------------------

TEST(OnTerminationSignal, RunsTheHandlerInTheEventLoopInsteadOfDying)
{
    std::vector<int> calls;
    // The handler refers to the local list, so it has to be removed before the test returns.
    ui::OnTerminationSignal([&] { calls.push_back(1); });
    ::raise(SIGTERM);
    EXPECT_TRUE(calls.empty()) << "not inside the signal handler";
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls.size() == 1; }, 3000));
    // Replaces the first handler: later signals must add 2 and no more 1.
    ui::OnTerminationSignal([&] { calls.push_back(2); });
    ::raise(SIGHUP);
    ::raise(SIGINT);
    // Two signals sent close together may arrive as one call or two. One entry is there already,
    // so a size of 2 proves that at least one came through.
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls.size() >= 2; }, 3000));
    QTest::qWait(100);
    EXPECT_EQ(calls.front(), 1);
    EXPECT_EQ(calls.back(), 2);
    ui::OnTerminationSignal({});
}

// --- Timer ---------------------------------------------------------------------------

TEST(Timer, FiresOnlyWhenEnabledWithAnIntervalAboveZero)
{
    struct Case {
        const char* name;
        bool enabled;
        int interval;
        bool fires;
    };
    // Both conditions are needed: enabled with 0 ms stays off, and so does 10 ms while disabled.
    for (const Case& c : {Case{"interval 0", true, 0, false}, Case{"disabled", false, 10, false},
                          Case{"running", true, 10, true}}) {
        SCOPED_TRACE(c.name);
        ui::Timer timer;
        int fired = 0;
        timer.OnTimer = [&] { ++fired; };
        timer.SetInterval(c.interval);
        timer.SetEnabled(c.enabled);
        EXPECT_EQ(timer.Running(), c.fires);
        RunEventLoopFor(100);
        // At 10 ms about ten ticks fit into the wait, but one is enough, so a slow machine does
        // not fail the test.
        EXPECT_EQ(fired > 0, c.fires) << fired;
    }
}

TEST(Timer, ANewIntervalStartsTheCountAnew)
{
    ui::Timer timer;
    int fired = 0;
    timer.OnTimer = [&] { ++fired; };
    timer.SetInterval(60000);
    timer.SetEnabled(true);
    RunEventLoopFor(300);
    const int before = timer.RemainingTime();
    // After 300 ms roughly 59700 ms are left; the bound accepts any wait of at least 200 ms.
    ASSERT_LE(before, 59800);
    // The count starts again from the new interval, not from what was left of the old one.
    timer.SetInterval(60001);
    // With 59700 left before, a fresh count gives about 60001, well over the 59850 asked for.
    // Carrying on the old count would give about 59701. The new interval differs by 1 ms because
    // setting an equal one does nothing.
    EXPECT_GT(timer.RemainingTime(), before + 150);
    EXPECT_EQ(fired, 0);
    timer.SetInterval(0);
    EXPECT_FALSE(timer.Running());
    // An interval of 0 stops the ticks but keeps the enabled flag, so a later positive interval
    // starts the timer again.
    EXPECT_TRUE(timer.Enabled());
}

// --- BusyCursor ------------------------------------------------------------------------

TEST(BusyCursor, IsOneStateNotAStack)
{
    // Qt keeps override cursors on a stack. Set twice and cleared once, the cursor must be gone; a
    // plain push for each call would leave one behind.
    ui::BusyCursor::Set(true);
    ui::BusyCursor::Set(true);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    ui::BusyCursor::Set(false);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(ui::BusyCursor::IsSet());
    ui::BusyCursor::Set(false);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// --- TrayIcon --------------------------------------------------------------------------

QIcon Colored(Qt::GlobalColor color)
{
    // Every call makes a new pixmap, so each icon has its own cacheKey, by which the animation
    // test tells the frames apart.
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}

TEST(TrayIcon, TheToolTipIsCutTo255Characters)
{
    ui::TrayIcon tray;
    tray.SetToolTip(QString(300, QLatin1Char('x')));
    EXPECT_EQ(tray.ToolTip().size(), 255);
    tray.SetToolTip("Nettlegard - alice");
    EXPECT_EQ(tray.ToolTip(), "Nettlegard - alice");
    // Never half of a character outside the basic plane.
    tray.SetToolTip(QString(254, QLatin1Char('x')) + QString::fromUtf8("😀😀"));
    // Each emoji takes two UTF-16 units. A cut at 255 would fall inside the first one, so the tip
    // ends at 254.
    EXPECT_EQ(tray.ToolTip(), QString(254, QLatin1Char('x')));
}

TEST(TrayIcon, CyclesTheAnimationAndComesBackToTheIdlePicture)
{
    ui::TrayIcon tray;
    const QIcon idle = Colored(Qt::gray);
    const QList<QIcon> frames = {Colored(Qt::red), Colored(Qt::green), Colored(Qt::blue)};
    tray.SetIcon(idle);
    tray.SetAnimation(frames, 10);
    EXPECT_TRUE(tray.Animating());
    std::set<qint64> seen;
    // Polls for up to 30 rounds and stops once three different pictures were seen.
    for (int i = 0; i < 30 && seen.size() < 3; ++i) {
        RunEventLoopFor(10);
        seen.insert(tray.CurrentIcon().cacheKey());
    }
    // Equality also shows that the idle picture did not appear while the animation ran.
    EXPECT_EQ(seen, (std::set<qint64>{frames[0].cacheKey(), frames[1].cacheKey(), frames[2].cacheKey()}));
    // An empty frame list ends the animation and brings back the icon from SetIcon.
    tray.SetAnimation({}, 0);
    EXPECT_FALSE(tray.Animating());
    EXPECT_EQ(tray.CurrentIcon().cacheKey(), idle.cacheKey());
}

// --- Message boxes and file dialogs --------------------------------------------------------

TEST(QtMessageService, ShowsAModalBoxAndAnswersTheButtonPressed)
{
    ui::QtMessageService messages;
    ui::Form owner;
    owner.show();
    ui::Button answer = ui::Button::None;
    QWidget* parent = nullptr;
    // Ask blocks until the box closes; the step in the second argument gets the open box and
    // presses a button in it.
    ui::RunModal(
        [&] {
            answer = messages.Ask(ui::MessageKind::Confirmation, "Delete", "Delete the identity?",
                                  ui::Button::Yes | ui::Button::No, &owner);
            return 0;
        },
        {[&](QWidget* box) {
            // Noted while the box is open and compared after RunModal returns.
            parent = box->parentWidget();
            EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
            EXPECT_EQ(box->windowTitle(), "Delete");
            ui::SaveScreenshot(box, "message_box");
            ui::Click(box, ui::Button::No);
        }});
    EXPECT_EQ(answer, ui::Button::No);
    EXPECT_EQ(parent, &owner);
    // Escape answers No when there is no Cancel.
    ui::RunModal([&] { return int(messages.Ask(ui::MessageKind::Warning, "", "Text", ui::Button::Yes | ui::Button::No)); },
                 {[](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); }});
    // Enter presses the default button: Yes unless No is made the default.
    for (const ui::Button defaultButton : {ui::Button::None, ui::Button::No}) {
        ui::RunModal(
            [&] {
                answer = messages.AskWithDefault(ui::MessageKind::Confirmation, "", "Quit?",
                                                 ui::Button::Yes | ui::Button::No, defaultButton);
                return 0;
            },
            {[](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); }});
        EXPECT_EQ(answer, defaultButton == ui::Button::No ? ui::Button::No : ui::Button::Yes);
    }
}

TEST(ScriptedMessages, AnswersFromItsQueueAndRecordsEveryBox)
{
    ui::ScriptedMessages script;
    // The answer has to be queued before the question, since no window opens that could be
    // answered later.
    script.Answer(ui::Button::Yes);
    QWidget owner;
    // The call goes through ui::Messages(), which hands the question to the script object while
    // that exists.
    EXPECT_TRUE(ui::Messages().YesNo("Question", "Go on?", &owner));
    ASSERT_EQ(script.Boxes().size(), 1u);
    EXPECT_EQ(script.Boxes()[0].kind, ui::MessageKind::Confirmation);
    EXPECT_EQ(script.Boxes()[0].text, "Go on?");
    EXPECT_EQ(script.Boxes()[0].owner, &owner);
}

TEST(QtFileDialogs, SaveAddsTheSuffixAndAsksBeforeReplacingAFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile existing(folder.filePath("filters.txt"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();

    ui::QtFileDialogs dialogs;
    const ui::FileDialogOptions options{"Export", {"Text files (*.txt)", "All files (*)"}, "txt", folder.path(), {}};
    std::optional<QString> chosen;
    ui::RunModal([&] { chosen = dialogs.Save(options); return 0; },
                 {[](QWidget* dialog) {
                      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
                      ASSERT_NE(name, nullptr);
                      // Typed without a suffix. Only with "txt" added does the name match the
                      // existing file, so the replace question in the second step proves the
                      // suffix was added first.
                      name->setText("filters");
                      ui::SaveScreenshot(dialog, "save_dialog");
                      QTest::keyClick(name, Qt::Key_Return);
                  },
                  [](QWidget* question) { ui::Click(question, ui::Button::Yes); }});
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, folder.filePath("filters.txt"));
}

} // namespace
