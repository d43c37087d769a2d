// The real program on a private X server with a notification area (trayer), inside the test's own
// network namespace, against pyftpdlib and Python's HTTP server: the tray icon's tips through a
// whole publishing cycle, the close box, a second start, the about window and "&Ende". Input comes
// through the X server (xdotool); the tray icon's window carries its tip as its name. Screenshots
// of the whole screen go to NTG_SCREENSHOT_DIR.
#include "farbeacon/about.h"
#include "farbeacon/settings.h"
#include "platform/sys/spawn.h"
#include "tests/peers/ftp.h"
#include "tests/peers/http_server.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QtGui/qguiapplication_platform.h>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QUrl>

#include <xcb/xcb.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <sstream>

namespace fs = std::filesystem;

namespace farbeacon {
namespace {

using ::testing::ElementsAre;

constexpr int kWaitMs = 20000;

// --- The X server -------------------------------------------------------------------------------

xcb_connection_t* Connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_atom_t Atom(const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(Connection(), xcb_intern_atom(Connection(), 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

QString Xdotool(const QStringList& arguments)
{
    QProcess xdotool;
    xdotool.start("xdotool", arguments);
    xdotool.waitForFinished(10000);
    return QString::fromUtf8(xdotool.readAllStandardOutput()).trimmed();
}

// `text` as a regular expression of xdotool (POSIX) that matches it alone.
QString Exactly(const QString& text)
{
    QString pattern = "^";
    for (const QChar c : text) {
        if (QStringLiteral("()[]{}.*+?^$|\\").contains(c))
            pattern += '\\';
        pattern += c;
    }
    return pattern + "$";
}

std::vector<xcb_window_t> Search(const QStringList& arguments)
{
    std::vector<xcb_window_t> found;
    for (const QString& id : Xdotool(QStringList{"search"} + arguments).split('\n', Qt::SkipEmptyParts))
        found.push_back(id.toUInt());
    return found;
}

bool Viewable(xcb_window_t window)
{
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(Connection(), xcb_get_window_attributes(Connection(), window), nullptr);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

// The window's place on the screen and its size.
QRect Geometry(xcb_window_t window)
{
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(Connection(), xcb_get_geometry(Connection(), window), nullptr);
    if (!geometry)
        return {};
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(Connection())).data;
    xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
        Connection(), xcb_translate_coordinates(Connection(), window, screen->root, 0, 0), nullptr);
    const QRect rect(at ? at->dst_x : 0, at ? at->dst_y : 0, geometry->width, geometry->height);
    std::free(at);
    std::free(geometry);
    return rect;
}

// What the window manager's close box sends.
void CloseBox(xcb_window_t window)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = Atom("WM_PROTOCOLS");
    event.data.data32[0] = Atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(Connection(), 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(Connection());
}

// Keys to `window`, through the X server's input as a person's typing arrives.
void Keys(xcb_window_t window, const QStringList& keys)
{
    Xdotool({"windowfocus", "--sync", QString::number(window)});
    QTest::qWait(200);
    Xdotool(QStringList{"key", "--delay", "80"} + keys);
}

void ClickAt(const QPoint& at)
{
    Xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

void Screenshot(const QString& name)
{
    const QByteArray folder = qgetenv("NTG_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QTest::qWait(500); // a window just mapped paints a moment later
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromUtf8(folder) + "/" + name + ".png");
}

bool WaitFor(const std::function<bool()>& condition, int ms = kWaitMs)
{
    return QTest::qWaitFor(condition, ms);
}

// --- The program --------------------------------------------------------------------------------

class Program {
public:
    Program(const fs::path& dir, const QStringList& arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", QString::fromStdString(dir.string()));
        environment.insert("FARBEACON_HOME", QString::fromStdString((dir / "home").string()));
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString((dir / "config").string()));
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString((dir / "runtime").string()));
        environment.insert("PATH", QString::fromStdString((dir / "bin").string()) + ":" + environment.value("PATH"));
        environment.insert("OPENED_LOG", QString::fromStdString((dir / "opened").string()));
        environment.insert("LANG", "C.UTF-8");
        for (const char* proxy : {"http_proxy", "https_proxy", "all_proxy", "ftp_proxy", "HTTP_PROXY", "ALL_PROXY"})
            environment.remove(proxy);
        process_.setProcessEnvironment(environment);
        log_ = dir / ("program-" + std::to_string(++started_) + ".log");
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setStandardOutputFile(QString::fromStdString(log_.string()));
        process_.start(qEnvironmentVariable("FARBEACON_PROGRAM"), arguments);
        EXPECT_TRUE(process_.waitForStarted(10000)) << "cannot start " << qEnvironmentVariable("FARBEACON_PROGRAM").toStdString();
    }
    ~Program()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
        if (::testing::Test::HasFailure())
            std::cerr << "--- " << log_ << ":\n" << Log() << "\n";
    }

    qint64 Pid() const { return process_.processId(); }
    bool Running() const { return process_.state() == QProcess::Running; }
    // Waits for the end; the exit code, or -1 when it did not end.
    int Finished(int ms = kWaitMs)
    {
        if (!WaitFor([this] { return process_.state() == QProcess::NotRunning; }, ms))
            return -1;
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    std::string Log() const
    {
        std::error_code ec;
        return fs::exists(log_, ec) ? peers::ReadFile(log_) : std::string();
    }

    // The program's top-level windows named `name` (a regular expression).
    std::vector<xcb_window_t> Windows(const QString& name) const
    {
        return Search({"--all", "--pid", QString::number(Pid()), "--name", name});
    }
    // The main window: the largest window named "Farbeacon".
    xcb_window_t MainWindow() const
    {
        xcb_window_t largest = 0;
        int area = 0;
        for (const xcb_window_t window : Windows("^Farbeacon$")) {
            const QRect rect = Geometry(window);
            if (rect.width() * rect.height() > area) {
                area = rect.width() * rect.height();
                largest = window;
            }
        }
        return largest;
    }
    // The tray icon's window, found by its tip.
    xcb_window_t TrayIcon(const QString& tip) const
    {
        const auto found = Windows(Exactly(tip));
        for (const xcb_window_t window : found) {
            if (Geometry(window).width() < 64 && Viewable(window))
                return window;
        }
        return 0;
    }
    bool WaitForTip(const QString& tip) const
    {
        return WaitFor([&] { return TrayIcon(tip) != 0; });
    }
    // A viewable window of the program named `name`, other than `except` (a message box over the
    // main window, the about window).
    xcb_window_t Dialog(const QString& name, xcb_window_t except = 0) const
    {
        for (const xcb_window_t window : Windows(name)) {
            if (window != except && Viewable(window) && Geometry(window).width() > 64)
                return window;
        }
        return 0;
    }

private:
    inline static int started_ = 0;
    QProcess process_;
    fs::path log_;
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("FARBEACON_PROGRAM"));
        dir_ = fs::temp_directory_path() / ("farbeacon-program-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        for (const char* folder : {"home", "config", "bin"})
            fs::create_directories(dir_ / folder);
        fs::create_directories(dir_ / "runtime");
        fs::permissions(dir_ / "runtime", fs::perms::owner_all);
        // The desktop's opener: records what the program asks it to open.
        peers::WriteFile(dir_ / "bin" / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$OPENED_LOG\"\n", 0755);
        peers::WriteFile(dir_ / "ip(muster).htm", "<p>%IP%</p>\r\n");
    }
    void TearDown() override { fs::remove_all(dir_); }

    void Store(bool networkAccess, const std::string& echoUrl)
    {
        PublisherSettings settings;
        settings.server = "127.0.0.1";
        settings.remoteFolder = "www";
        settings.user = "alice";
        settings.password = "Pa55-w0rd";
        settings.wrapperFile = (dir_ / "ip(muster).htm").string();
        settings.remoteName = "ip.htm";
        settings.networkAccess = networkAccess;
        settings.passive = true;
        settings.echoUrl = echoUrl;
        settings.echoName = "Loopback";
        ASSERT_TRUE(settings.Save(SettingsFile(dir_ / "home")));
    }
    std::vector<std::string> Opened() const
    {
        std::vector<std::string> lines;
        std::error_code ec;
        if (!fs::exists(dir_ / "opened", ec))
            return lines;
        std::istringstream in(peers::ReadFile(dir_ / "opened"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(QUrl::fromPercentEncoding(QByteArray::fromStdString(line)).toStdString());
        return lines;
    }

    fs::path dir_;
};

void Ip(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{"ip"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const auto result = sys::RunProgram(argv, std::chrono::seconds(10));
    ASSERT_TRUE(result && result->exitCode == 0) << (result ? result->errors : "ip did not run");
}

void Signal(peers::Peer& daemon, int signal)
{
    for (const pid_t pid : daemon.Processes())
        ::kill(pid, signal);
}

TEST_F(ProgramTest, PublishesFromTheTrayAndEndsCleanly)
{
    ASSERT_EQ(QGuiApplication::primaryScreen()->size(), QSize(1024, 768));
    peers::FtpServer ftp({.users = {{.name = "alice", .password = "Pa55-w0rd", .folders = {"www"}}}});
    peers::HttpServer echo({.pages = {{.path = "/ip", .body = "203.0.113.7\n"}}});
    Store(false, echo.Url() + "/ip?client=Ab3dE5f");
    const fs::path uploaded = ftp.Home("alice") / "www" / "ip.htm";

    // Started with the session: hidden, publishing, and the first upload hangs at the server.
    Signal(ftp.Daemon(), SIGSTOP);
    Program program(dir_, {"/AUTOSTART"});
    ASSERT_TRUE(program.WaitForTip("Farbeacon (aktiviert)")) << "no active tray icon";
    ASSERT_NE(program.MainWindow(), 0u);
    EXPECT_FALSE(Viewable(program.MainWindow()));

    // The computer gets a public address: the change watch publishes it within five seconds.
    Ip({"addr", "add", "100.64.0.1/32", "dev", "lo"});
    ASSERT_TRUE(program.WaitForTip("Farbeacon (IP im Update)")) << "the upload never showed";
    Screenshot("farbeacon_tray_updating");
    Signal(ftp.Daemon(), SIGCONT);
    ASSERT_TRUE(program.WaitForTip("Farbeacon (aktiviert)"));
    ASSERT_TRUE(WaitFor([&] { return fs::exists(uploaded); }));
    EXPECT_EQ(peers::ReadFile(uploaded), "<p>100.64.0.1</p>\n");

    // A click on the icon shows the window; the tip shows on hover.
    const QRect icon = Geometry(program.TrayIcon("Farbeacon (aktiviert)"));
    ClickAt(icon.center());
    ASSERT_TRUE(WaitFor([&] { return Viewable(program.MainWindow()); }));
    // A pointer that comes to rest on the icon brings up its tip.
    Xdotool({"mousemove", QString::number(icon.left() - 20), QString::number(icon.center().y() + 40)});
    QTest::qWait(300);
    Xdotool({"mousemove", QString::number(icon.center().x()), QString::number(icon.center().y())});
    QTest::qWait(300);
    Xdotool({"mousemove", QString::number(icon.center().x() + 1), QString::number(icon.center().y())});
    QTest::qWait(1500);
    Screenshot("farbeacon_main_and_tip");

    // Typing one character switches the publisher off.
    const xcb_window_t main = program.MainWindow();
    Keys(main, {"x", "BackSpace"});
    ASSERT_TRUE(program.WaitForTip("Farbeacon (deaktiviert)"));

    // The close box hides the window; the program goes on in the tray.
    CloseBox(main);
    ASSERT_TRUE(WaitFor([&] { return !Viewable(main); }));
    QTest::qWait(500);
    EXPECT_TRUE(program.Running());
    EXPECT_NE(program.TrayIcon("Farbeacon (deaktiviert)"), 0u);
    ClickAt(icon.center());
    ASSERT_TRUE(WaitFor([&] { return Viewable(main); }));

    // A second start warns and ends; the first one goes on unchanged.
    {
        Program second(dir_, {});
        xcb_window_t warning = 0;
        ASSERT_TRUE(WaitFor([&] { return (warning = second.Dialog("^Farbeacon$")) != 0; })) << "no warning";
        Screenshot("farbeacon_second_start");
        Keys(warning, {"Return"});
        EXPECT_EQ(second.Finished(), 0);
        EXPECT_EQ(second.TrayIcon("Farbeacon"), 0u);
    }
    EXPECT_TRUE(program.Running());
    EXPECT_TRUE(Viewable(main));

    // Network access and "Man. Update": the address comes from the echo service.
    Keys(main, {"alt+n", "alt+u"});
    ASSERT_TRUE(WaitFor([&] { return fs::exists(uploaded) && peers::ReadFile(uploaded) == "<p>203.0.113.7</p>\n"; }))
        << peers::ReadFile(uploaded);
    EXPECT_EQ(echo.Requests(1).at(0).target, "/ip?client=Ab3dE5f");
    EXPECT_TRUE(program.WaitForTip("Farbeacon (deaktiviert)"));

    // The help page beside the program opens in the browser.
    Keys(main, {"alt+h"});
    ASSERT_TRUE(WaitFor([&] { return Opened().size() == 1; }));
    EXPECT_EQ(Opened()[0], "file://" + fs::canonical(fs::path(qEnvironmentVariable("FARBEACON_PROGRAM").toStdString()))
                                           .parent_path()
                                           .parent_path()
                                           .append("share/Farbeacon/hilfe.htm")
                                           .string());

    // The about window, centred, and its two addresses.
    Keys(main, {"alt+i"});
    xcb_window_t about = 0;
    ASSERT_TRUE(WaitFor([&] { return (about = program.Dialog("^Info .*ber Farbeacon$")) != 0; }));
    QTest::qWait(300);
    const QRect place = Geometry(about);
    EXPECT_EQ(place.topLeft(), QPoint((1024 - place.width()) / 2, (768 - place.height()) / 2));
    Screenshot("farbeacon_about");
    Keys(about, {"alt+e", "alt+v"});
    ASSERT_TRUE(WaitFor([&] { return Opened().size() == 3; })) << Opened().size();
    const std::vector<std::string> opened = Opened();
    EXPECT_THAT(std::vector(opened.begin() + 1, opened.end()), ElementsAre(MakerMailAddress(), UpdatePageAddress()));
    Keys(about, {"alt+f"});
    ASSERT_TRUE(WaitFor([&] { return !Viewable(about); }));

    // "&Ende" asks first (No is the default); Yes saves the settings and removes the icon.
    Keys(main, {"alt+e"});
    xcb_window_t question = 0;
    ASSERT_TRUE(WaitFor([&] { return (question = program.Dialog("^Farbeacon$", main)) != 0; }));
    Screenshot("farbeacon_end_question");
    Keys(question, {"Return"});
    ASSERT_TRUE(WaitFor([&] { return !Viewable(question); }));
    QTest::qWait(500);
    EXPECT_TRUE(program.Running()) << "Return answers No";
    Keys(main, {"alt+e"});
    ASSERT_TRUE(WaitFor([&] { return (question = program.Dialog("^Farbeacon$", main)) != 0; }));
    Keys(question, {"alt+j"}); // "&Ja"
    EXPECT_EQ(program.Finished(), 0);
    EXPECT_TRUE(Search({"--name", "^Farbeacon \\("}).empty()) << "the tray icon is gone";
    const PublisherSettings saved = PublisherSettings::Load(SettingsFile(dir_ / "home"));
    EXPECT_TRUE(saved.networkAccess);
    EXPECT_EQ(saved.server, "127.0.0.1");
    EXPECT_EQ(saved.password, "Pa55-w0rd");
    EXPECT_EQ(saved.echoUrl, echo.Url() + "/ip?client=Ab3dE5f");
}

// The end of the session (a termination signal) saves the settings as "&Ende" does.
TEST_F(ProgramTest, TheEndOfTheSessionSavesTheSettings)
{
    Store(false, "http://127.0.0.1/ip");
    Program program(dir_, {});
    xcb_window_t main = 0;
    ASSERT_TRUE(WaitFor([&] { return (main = program.MainWindow()) != 0 && Viewable(main); }));
    Keys(main, {"End", "Z"});
    QTest::qWait(1000);
    ::kill(static_cast<pid_t>(program.Pid()), SIGTERM);
    EXPECT_EQ(program.Finished(), 0);
    EXPECT_EQ(PublisherSettings::Load(SettingsFile(dir_ / "home")).server, "127.0.0.1Z");
    EXPECT_TRUE(Search({"--name", "^Farbeacon"}).empty()) << "no window left";
}

// Run with XVFB_SCREEN=640x480x24 (ctest's farbeacon_program_small_screen_tests).
TEST_F(ProgramTest, SmallScreenAboutWindowSitsTopLeft)
{
    ASSERT_EQ(QGuiApplication::primaryScreen()->size(), QSize(640, 480));
    Program program(dir_, {});
    xcb_window_t main = 0;
    ASSERT_TRUE(WaitFor([&] { return (main = program.MainWindow()) != 0 && Viewable(main); }));
    const QRect window = Geometry(main);
    EXPECT_LE(window.width(), 640);
    EXPECT_LE(window.height(), 480);
    Keys(main, {"alt+i"});
    xcb_window_t about = 0;
    ASSERT_TRUE(WaitFor([&] { return (about = program.Dialog("^Info .*ber Farbeacon$")) != 0; }));
    QTest::qWait(300);
    EXPECT_EQ(Geometry(about).topLeft(), QPoint(0, 0));
    Screenshot("farbeacon_about_small_screen");
}

} // namespace
} // namespace farbeacon
