// Runs on a private X server with trayer as the notification area (suite_add_test XVFB).
#include "platform/ui/tray_icon.h"

#include <QEventLoop>
#include <QMenu>
#include <QPixmap>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Real pointer input through the X server, as a person's click arrives.
void ClickAt(const QPoint& at, int button)
{
    QProcess xdotool;
    xdotool.start("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click",
                              QString::number(button)});
    ASSERT_TRUE(xdotool.waitForFinished(10000)) << "xdotool did not end";
    ASSERT_EQ(xdotool.exitCode(), 0) << "xdotool failed";
}

// How many windows of the X server have a name that matches `pattern`.
int WindowsNamed(const QString& pattern)
{
    QProcess search;
    search.start("xdotool", {"search", "--name", pattern});
    search.waitForFinished(5000);
    return QString::fromLatin1(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).size();
}

TEST(TrayIconOnX11, SitsInTheNotificationAreaAndAnswersClicks)
{
    ASSERT_TRUE(QTest::qWaitFor([] { return ui::TrayIcon::Available(); }, 5000)) << "no notification area";
    QPixmap picture(16, 16);
    picture.fill(Qt::darkGreen);
    ui::TrayIcon tray;
    QMenu menu;
    menu.addAction("Exit");
    tray.SetIcon(QIcon(picture));
    tray.SetToolTip("Nettlegard");
    tray.SetMenu(&menu);
    QSignalSpy clicks(&tray, &ui::TrayIcon::Clicked);
    tray.SetVisible(true);

    // Until the tray takes the icon, it stands at the screen's corner; trayer keeps its icons at the right.
    QRect place;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            place = tray.Geometry();
            return !place.isEmpty() && place.left() > 0;
        },
        5000))
        << "the icon never got a place in the tray";

    // The icon's window is named after the tip, for the tray and for tools.
    EXPECT_EQ(WindowsNamed("^Nettlegard$"), 1);
    tray.SetToolTip("Nettlegard (busy)");
    EXPECT_EQ(WindowsNamed("^Nettlegard \\(busy\\)$"), 1);

    QSignalSpy contextClicks(&tray, &ui::TrayIcon::ContextClicked);
    ClickAt(place.center(), 1);
    EXPECT_TRUE(clicks.wait(3000)) << "no click at " << place.center().x() << "," << place.center().y();
    ClickAt(place.center(), 3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }, 3000)) << "the right button shows no menu";
    EXPECT_EQ(contextClicks.size(), 1);
    menu.hide();
}

} // namespace
