// The real program end to end: `ntg --home DIR /tray` on a private X server with a notification
// area (trayer), inside the test's own network namespace, against Dovecot. The tray icon appears,
// a click shows the main window, the tray menu's "Receive Mail" runs the check and "Process Mail"
// deletes the black-listed message on the server; the tray menu's "Exit" ends the program. Input
// comes through the X server (xdotool); the tray icon's window carries the caption as its name.
// Screenshots of the whole screen go to NTG_SCREENSHOT_DIR.
#include "ntg/engine/jobs/tests/job_test_support.h"
#include "ntg/ui/tests/program_test_support.h"
#include "tests/peers/peers.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QtGui/qguiapplication_platform.h>
#include <QRect>
#include <QTest>

#include <xcb/xcb.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr int kWaitMs = 30000;

QString Run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(15000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString Xdotool(const QStringList& arguments)
{
    return Run("xdotool", arguments);
}

// Visible windows whose name contains `text`.
QStringList VisibleWindows(const QString& text)
{
    return Xdotool({"search", "--onlyvisible", "--name", QRegularExpression::escape(text)}).split('\n', Qt::SkipEmptyParts);
}

QRect Geometry(const QString& window)
{
    // "WINDOW=…\nX=…\nY=…\nWIDTH=…\nHEIGHT=…\nSCREEN=…"
    QRect rect;
    for (const QString& line : Xdotool({"getwindowgeometry", "--shell", window}).split('\n')) {
        const int value = line.section('=', 1).toInt();
        if (line.startsWith("X="))
            rect.moveLeft(value);
        else if (line.startsWith("Y="))
            rect.moveTop(value);
        else if (line.startsWith("WIDTH="))
            rect.setWidth(value);
        else if (line.startsWith("HEIGHT="))
            rect.setHeight(value);
    }
    return rect;
}

QString WindowName(const QString& window)
{
    return Xdotool({"getwindowname", window});
}

// The visible windows named after the caption, split into the tray icon (small) and the main window.
struct Windows {
    QString tray;
    QString main;
};

Windows Find()
{
    Windows found;
    for (const QString& window : VisibleWindows("User: anna")) {
        if (Geometry(window).width() <= 64)
            found.tray = window;
        else
            found.main = window;
    }
    return found;
}

bool WaitFor(const std::function<bool()>& condition, int ms = kWaitMs)
{
    return QTest::qWaitFor(condition, ms);
}

void Screenshot(const QString& name)
{
    const QByteArray folder = qgetenv("NTG_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QTest::qWait(500); // a window just mapped paints a moment later
    Run("import", {"-window", "root", QString::fromUtf8(folder) + "/" + name + ".png"});
}

xcb_connection_t* Connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// What a window manager does when it iconifies a window: WM_STATE becomes IconicState (3).
void Iconify(const QString& window)
{
    const auto atom = [](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            Connection(), xcb_intern_atom(Connection(), 0, std::strlen(name), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return value;
    };
    const xcb_atom_t wmState = atom("WM_STATE");
    const std::uint32_t state[] = {3, XCB_WINDOW_NONE};
    xcb_change_property(Connection(), XCB_PROP_MODE_REPLACE, window.toUInt(), wmState, wmState, 32, 2, state);
    xcb_flush(Connection());
}

void ClickTray(const QString& tray, int button)
{
    Xdotool({"mousemove", "--window", tray, "8", "8", "click", QString::number(button)});
}

// Opens the tray menu and takes an item by keys (Down from the top, Up from the bottom).
void TrayMenu(const QString& tray, const QStringList& keys)
{
    ClickTray(tray, 3);
    QTest::qWait(800);
    Xdotool(QStringList{"key", "--delay", "150"} + keys + QStringList{"Return"});
}

std::vector<std::string> Subjects(const std::vector<std::string>& messages)
{
    std::vector<std::string> subjects;
    for (const std::string& message : messages) {
        const auto at = message.find("Subject: ");
        subjects.push_back(at == std::string::npos ? "" : message.substr(at + 9, message.find('\r', at) - at - 9));
    }
    return subjects;
}

TEST(NtgProgram, TrayStartCheckAndProcessing)
{
    // The program counts as online with an address other than loopback: a pair of virtual links.
    ASSERT_EQ(std::system("ip link add ntg0 type veth peer name ntg1 && ip addr add 192.0.2.1/24 dev ntg0 && "
                          "ip link set ntg0 up && ip link set ntg1 up"),
              0);
    peers::Dovecot dovecot(peers::DovecotOptions{
        .users = {{"alice",
                   "alice pw",
                   {ntg::jobtest::Message({"From: carol@example.org", "To: alice@example.org", "Subject: Notes"}),
                    ntg::jobtest::Message({"From: offers@spamhaus.example", "To: alice@example.org",
                                           "Subject: Offers"}),
                    ntg::jobtest::Message({"From: dave@example.org", "To: alice@example.org",
                                           "Subject: Status"})}}}});
    ntg::jobtest::TempFolder dir;
    const fs::path home = dir.path() / "home";
    fs::create_directories(home);
    programtest::PrepareDataFolder(home, {{}}, {"spamhaus"});
    // "Auto process mail" every hour: processing ends without its information box.
    std::ofstream(home / "misc.ini") << "[timer]\nenable=1\nhours=1\nminuts=0\n";

    QProcess ntg;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", QString::fromStdString(dir.path().string()));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString((dir.path() / "config").string()));
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString((dir.path() / "runtime").string()));
    environment.insert("LANG", "C.UTF-8");
    ntg.setProcessEnvironment(environment);
    ntg.setProcessChannelMode(QProcess::MergedChannels);
    const fs::path log = dir.path() / "ntg.log";
    ntg.setStandardOutputFile(QString::fromStdString(log.string()));
    ntg.start(qEnvironmentVariable("NTG_PROGRAM"),
              {"--home", QString::fromStdString(home.string()), "/tray"});
    ASSERT_TRUE(ntg.waitForStarted(10000));
    const auto dumpLog = [&] {
        if (::testing::Test::HasFailure())
            std::cerr << "--- ntg:\n" << peers::ReadFile(log) << "\n";
    };

    // In the tray only.
    ASSERT_TRUE(WaitFor([] { return !Find().tray.isEmpty(); })) << (dumpLog(), "no tray icon");
    EXPECT_TRUE(Find().main.isEmpty());
    Screenshot("ntg-e2e-tray-start");

    // A click shows the main window; the icon goes.
    ClickTray(Find().tray, 1);
    ASSERT_TRUE(WaitFor([] { return !Find().main.isEmpty(); })) << (dumpLog(), "no main window");
    EXPECT_TRUE(WaitFor([] { return Find().tray.isEmpty(); }));
    const QString mainWindow = Find().main;
    EXPECT_GE(Geometry(mainWindow).width(), 640);
    Screenshot("ntg-e2e-main-window");

    EXPECT_THAT(WindowName(mainWindow).toStdString(), HasSubstr("User: anna"));

    // Minimising hides it to the tray again. The test's X server has no window manager, so the
    // test does what one does when it iconifies a window: it marks the window's WM_STATE iconic.
    Iconify(mainWindow);
    ASSERT_TRUE(WaitFor([] { return Find().main.isEmpty() && !Find().tray.isEmpty(); }))
        << (dumpLog(), "not back in the tray");

    // "Receive Mail" from the tray menu: the status window shows during the check and hides a
    // second after its end; the caption (the icon's name) then tells the time of the check.
    const QString beforeCheck = WindowName(Find().tray);
    TrayMenu(Find().tray, {"Down"});
    WaitFor([] { return !VisibleWindows("Nettlegard").isEmpty(); }, 10000);
    Screenshot("ntg-e2e-status-window");
    ASSERT_TRUE(WaitFor([] { return VisibleWindows("Nettlegard").isEmpty() && !Find().tray.isEmpty(); }))
        << (dumpLog(), "the check did not end");
    const QString afterCheck = WindowName(Find().tray);
    EXPECT_THAT(afterCheck.toStdString(), HasSubstr("Last check:"));
    EXPECT_NE(afterCheck, beforeCheck);
    EXPECT_EQ(dovecot.Messages("alice").size(), 3u); // a check deletes nothing

    // "Process Mail" deletes the black-listed message on the server and keeps the others.
    TrayMenu(Find().tray, {"Down", "Down"});
    EXPECT_TRUE(WaitFor([&] { return dovecot.Messages("alice").size() == 2; })) << (dumpLog(), "not processed");
    EXPECT_THAT(Subjects(dovecot.Messages("alice")), ElementsAre("Notes", "Status"));
    ASSERT_TRUE(WaitFor([] { return VisibleWindows("Nettlegard").isEmpty() && !Find().tray.isEmpty(); }));

    // The tray menu's "Exit" (its last item) ends the program.
    TrayMenu(Find().tray, {"Up"});
    EXPECT_TRUE(ntg.waitForFinished(20000)) << (dumpLog(), "still running");
    EXPECT_EQ(ntg.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ntg.exitCode(), 0);
    dumpLog();
    if (ntg.state() != QProcess::NotRunning) {
        ntg.kill();
        ntg.waitForFinished(5000);
    }
}

} // namespace
