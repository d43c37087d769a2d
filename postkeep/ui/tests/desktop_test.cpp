// The real program on a private X server with a notification area (trayer):
// "/TRAY" shows only the tray icon, a double click on it (xdotool) shows the
// main window and takes the icon away; without a notification area the
// window shows at start. The tray icon's window carries its tip as its name.
#include "postkeep/tests/test_support.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <iostream>

namespace {

using postkeep::testing::TempDir;

// Upper bound of 20 seconds, not a fixed delay: a wait ends as soon as its condition holds, so
// only a failing test spends all of it.
constexpr int kWaitMs = 20000;

// Borrows the X connection that Qt opened for this test process. Qt owns it, so callers must not
// disconnect it. The test has to run on Qt's X11 platform, because nativeInterface returns null on
// others.
xcb_connection_t* Connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// Runs xdotool and blocks for at most ten seconds. A tool that cannot start gives an empty string,
// the same as one that prints nothing.
QString Xdotool(const QStringList& arguments)
{
    QProcess xdotool;
    xdotool.start("xdotool", arguments);
    xdotool.waitForFinished(10000);
    return QString::fromUtf8(xdotool.readAllStandardOutput()).trimmed();
}

std::vector<xcb_window_t> Search(const QStringList& arguments)
{
    std::vector<xcb_window_t> found;
    // xdotool prints one decimal window id per line, so "4194305\n4194310" becomes two entries.
    // Empty output gives an empty vector, because empty parts are skipped.
    for (const QString& id : Xdotool(QStringList{"search"} + arguments).split('\n', Qt::SkipEmptyParts))
        found.push_back(id.toUInt());
    return found;
}

bool Viewable(xcb_window_t window)
{
    // The window may vanish between the search and this call. The reply is then null and the
    // window counts as not viewable. A reply is allocated by xcb and must be freed here.
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(Connection(), xcb_get_window_attributes(Connection(), window), nullptr);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

QRect Geometry(xcb_window_t window)
{
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(Connection(), xcb_get_geometry(Connection(), window), nullptr);
    if (!geometry)
        return {};
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(Connection())).data;
    // A window's own x and y are relative to its parent, and a tray icon sits inside the tray's
    // window. Translating its corner (0, 0) to the root gives the screen position that the mouse
    // needs.
    xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
        Connection(), xcb_translate_coordinates(Connection(), window, screen->root, 0, 0), nullptr);
    const QRect rect(at ? at->dst_x : 0, at ? at->dst_y : 0, geometry->width, geometry->height);
    std::free(at);
    std::free(geometry);
    return rect;
}

void Screenshot(const QString& name)
{
    const QByteArray folder = qgetenv("NTG_SCREENSHOT_DIR");
    // Without the variable the call returns at once, so ordinary runs skip both the picture and
    // the half second of waiting.
    if (folder.isEmpty())
        return;
    QTest::qWait(500); // a window just mapped paints a moment later
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromUtf8(folder) + "/" + name + ".png");
}

bool WaitFor(const std::function<bool()>& condition, int ms = kWaitMs)
{
    return QTest::qWaitFor(condition, ms);
}

int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed port asks the kernel to choose a free one, and getsockname then reads back which
    // it was. The socket is closed before returning, so nothing holds the port afterwards.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Runs the program as a child process whose home, settings and log all lie below one folder. The
// settings file must exist before the start, since it carries the port.
class Program {
public:
    Program(const std::filesystem::path& dir, const QStringList& arguments)
    {
        std::filesystem::create_directories(dir / "home");
        postkeep::testing::WriteFile(dir / "home" / "quillmere.ini",
                                     "[POP3]\nPort=" + std::to_string(FreePort()) + "\n");
        // Starting from the test's own environment passes DISPLAY on, so the program appears on
        // the same X server that the test searches.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", QString::fromStdString(dir.string()));
        environment.insert("POSTKEEP_HOME", QString::fromStdString((dir / "home").string()));
        environment.insert("NTG_HOME", QString::fromStdString((dir / "client").string()));
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString((dir / "config").string()));
        environment.insert("LANG", "C.UTF-8");
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        log_ = dir / "program.log";
        process_.setStandardOutputFile(QString::fromStdString(log_.string()));
        process_.start(qEnvironmentVariable("POSTKEEP_PROGRAM"), arguments);
        // A constructor cannot hold ASSERT_TRUE, which returns from the function on failure. A
        // failed start is recorded here and the test's waits fail later.
        EXPECT_TRUE(process_.waitForStarted(10000));
    }
    ~Program()
    {
        process_.terminate(); // the program ends cleanly on SIGTERM
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
        // The log is read only after the process has ended, so it also holds what the program
        // wrote while closing.
        if (::testing::Test::HasFailure())
            std::cerr << "--- program output:\n" << postkeep::testing::ReadFile(log_) << "\n";
    }

    std::vector<xcb_window_t> Windows(const QString& name) const
    {
        // By default xdotool accepts a window that meets any one condition. "--all" demands both
        // the process id and the name, which keeps out windows of other programs.
        return Search({"--all", "--pid", QString::number(process_.processId()), "--name", name});
    }
    // The main window: the program's large window named "Postkeep", viewable.
    xcb_window_t ViewableMainWindow() const
    {
        // The icon and the main window share one name, so width tells them apart: 200 or more is
        // the main window, under 64 is the icon, and anything between is neither.
        for (const xcb_window_t window : Windows("^Postkeep$"))
            if (Geometry(window).width() >= 200 && Viewable(window))
                return window;
        return 0;
    }
    // The tray icon: the program's small viewable window named after its tip.
    xcb_window_t TrayIcon() const
    {
        for (const xcb_window_t window : Windows("^Postkeep$"))
            if (Geometry(window).width() < 64 && Viewable(window))
                return window;
        return 0;
    }

private:
    QProcess process_;
    std::filesystem::path log_;
};

TEST(Desktop, TrayStartShowsOnlyTheIconUntilItIsDoubleClicked)
{
    // Declared before the program, so it is destroyed after it: the process has ended before its
    // folder goes.
    TempDir dir;
    Program program(dir.path(), {"/TRAY"});
    xcb_window_t icon = 0;
    ASSERT_TRUE(WaitFor([&] { return (icon = program.TrayIcon()) != 0; })) << "no tray icon";
    // Gives a wrongly shown main window time to appear. Checked at once, its absence would prove
    // little.
    QTest::qWait(500);
    EXPECT_EQ(program.ViewableMainWindow(), 0u);
    Screenshot("postkeep-desktop-tray");
    const QRect at = Geometry(icon);
    // Two presses of button 1, 80 milliseconds apart, in the middle of the icon, close enough
    // together to count as a double click.
    Xdotool({"mousemove", QString::number(at.center().x()), QString::number(at.center().y()), "click", "--repeat",
             "2", "--delay", "80", "1"});
    ASSERT_TRUE(WaitFor([&] { return program.ViewableMainWindow() != 0; })) << "the main window did not show";
    EXPECT_TRUE(WaitFor([&] { return program.TrayIcon() == 0; })) << "the tray icon stayed";
    Screenshot("postkeep-desktop-restored");
}

// Its own ctest entry runs it on an X server without a notification area (XVFB_NO_TRAY).
TEST(DesktopNoTray, WithoutANotificationAreaTheWindowShows)
{
    // Precondition: with a tray running, the program could show its icon and the test would say
    // nothing about the fallback.
    ASSERT_TRUE(Search({"--classname", "trayer"}).empty());
    TempDir dir;
    Program program(dir.path(), {"/tray"});
    EXPECT_TRUE(WaitFor([&] { return program.ViewableMainWindow() != 0; })) << "the main window did not show";
    EXPECT_EQ(program.TrayIcon(), 0u);
}

} // namespace
