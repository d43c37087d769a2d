// The collector's program without windows: its settings file, the server's
// binding and rebinding, the autostart entry, and the end that waits for a run.
#include "postkeep/app.h"

#include "platform/net/tests/scripted_server.h"
#include "postkeep/logger.h"
#include "postkeep/tests/test_support.h"
#include "postkeep/users.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

namespace postkeep {
namespace {

using namespace std::chrono_literals;
using postkeep::testing::ReadFile;
using postkeep::testing::TempDir;
using postkeep::testing::WriteFile;
using ::testing::HasSubstr;

// A listening loopback socket on a port the system chose; closed at the end.
class Listener {
public:
    // The port is left at zero, so bind lets the system pick one, and getsockname then reads back
    // which it was.
    Listener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 1);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        // The address holds the port in network byte order; callers get it in host order, ready
        // for settings texts and for Greeting.
        port_ = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd_); }
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A port where nothing listens now.
int FreePort()
{
    // The number is copied out before the temporary Listener is destroyed, so the socket is
    // already closed when the caller uses the port.
    return Listener().Port();
}

// The first line a server on the port sends, or nullopt when the connection is refused.
std::optional<std::string> Greeting(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    // Tests use a failed connection as a result of its own: nullopt shows that the server has left
    // a port.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    std::string line;
    char c = 0;
    // Reading one byte at a time stops exactly at the line end. A "\r" before it stays in the
    // line, and a connection closed early gives what came so far, possibly an empty string, which
    // still differs from nullopt.
    while (::read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    ::close(fd);
    return line;
}

// A clock whose waits end when the test lets them, or at the stop event.
class TestClock final : public CollectorClock {
public:
    // Time stands still for the collector: each call returns the same point, so progress depends
    // on Release and the stop event alone.
    std::chrono::steady_clock::time_point Now() override { return {}; }
    // The requested duration is ignored. False means that the wait ran out, here through a
    // Release, and true that the stop event ended it.
    bool Wait(std::chrono::milliseconds, const StopEvent& stop) override
    {
        for (;;) {
            {
                // The lock covers only the look at the counter. Holding it through the wait below
                // would keep Release out for that time.
                std::lock_guard lock(mutex_);
                if (released_ > 0) {
                    // Each Release pays for one Wait. As releases are counted, one made before the
                    // collector reaches its Wait is not lost.
                    --released_;
                    return false;
                }
            }
            // The short wait doubles as the polling interval: a Release is noticed after about 2
            // ms, a stop at once.
            if (stop.WaitFor(2ms))
                return true;
        }
    }
    void Release()
    {
        std::lock_guard lock(mutex_);
        ++released_;
    }

private:
    std::mutex mutex_;
    int released_ = 0;
};

// Each test gets its own folder and clock. The app is a local of the test body, so it is destroyed
// before these members, which it uses through the paths and the clock pointer in its parts.
class AppTest : public ::testing::Test {
protected:
    Roots Folders() const { return Roots{dir_ / "home", dir_ / "client"}; }
    AppParts Parts()
    {
        AppParts parts;
        parts.NoPhonebook = true;
        parts.AutostartFolder = dir_ / "autostart";
        parts.Executable = "/opt/postkeep/bin/postkeep";
        // Only the address is handed over; the fixture keeps ownership, and the clock has to
        // outlive the app.
        parts.Clock = &clock_;
        parts.Collector.Pop3Timeout = 5s;
        return parts;
    }
    // The tests call this before they construct the app, so that the app finds the file when it
    // starts.
    void WriteSettings(const std::string& text)
    {
        std::filesystem::create_directories(dir_ / "home");
        WriteFile(dir_ / "home" / "quillmere.ini", text);
    }
    std::string Log() const { return ReadFile(dir_ / "client" / "Logs" / "log.txt"); }
    // Waits until the log holds `text`.
    bool LogShows(const std::string& text) const
    {
        // The log is written by another thread, so it is read again after each 1 ms pause; a text
        // that never comes costs at least five seconds before the result is false.
        for (int i = 0; i < 5000; ++i) {
            if (Log().find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    TempDir dir_;
    TestClock clock_;
};

TEST_F(AppTest, SettingsFileGivesItsValuesOrTheDefaults)
{
    struct Case {
        const char* text;
        AppSettings expected;
    };
    // The second case spells sections and keys in differing case and splits one section in two,
    // and all its values must still count. The third has a port that is no number and an empty
    // interval, which both fall back to the defaults.
    const Case cases[] = {
        {"", AppSettings{}},
        {"[pop3]\nInterface=0.0.0.0\nport=2110\n[MULTIPOP]\nInterval=5\n[MultiPop]\nHangup=0\n[startup]\nRun at "
         "startup=1\n",
         AppSettings{"0.0.0.0", 2110, 5, false, true}},
        {"[POP3]\nPort=abc\n[MultiPOP]\nInterval=\n", AppSettings{}},
    };
    for (const Case& c : cases) {
        WriteSettings(c.text);
        EXPECT_EQ(ReadAppSettings(ini::IniFile(dir_ / "home" / "quillmere.ini")), c.expected) << c.text;
    }
    // With the file gone the app must start on the defaults, and starting must not create the
    // file.
    std::filesystem::remove(dir_ / "home" / "quillmere.ini");
    PostkeepApp app(Folders(), Parts());
    EXPECT_EQ(app.Settings(), AppSettings{});
    EXPECT_FALSE(std::filesystem::exists(dir_ / "home" / "quillmere.ini"));
}

TEST(AppFields, PortAndIntervalTextsAreCheckedBeforeUse)
{
    struct Case {
        const char* text;
        std::optional<int> port;
        std::optional<int> interval;
    };
    // The two parsers differ at the edges: a port must lie in 1 to 65535, while an interval may
    // also be 0 or 65536. Surrounding spaces are accepted by both; a sign, trailing letters, an
    // empty text and a number too large for int are not.
    for (const Case& c : {Case{"110", 110, 110}, Case{" 65535 ", 65535, 65535}, Case{"0", std::nullopt, 0},
                          Case{"65536", std::nullopt, 65536}, Case{"-1", std::nullopt, std::nullopt},
                          Case{"", std::nullopt, std::nullopt}, Case{"12a", std::nullopt, std::nullopt},
                          Case{"99999999999", std::nullopt, std::nullopt}}) {
        EXPECT_EQ(ParsePortText(c.text), c.port) << c.text;
        EXPECT_EQ(ParseIntervalText(c.text), c.interval) << c.text;
    }
}

TEST_F(AppTest, OptionsWithANewPortMoveTheServerThere)
{
    const int first = FreePort();
    WriteSettings("[POP3]\nPort=" + std::to_string(first) + "\n");
    PostkeepApp app(Folders(), Parts());
    ASSERT_TRUE(app.StartServer());
    EXPECT_THAT(Greeting(first).value_or("refused"), HasSubstr("+OK"));

    AppSettings settings = app.Settings();
    // The server still listens on the first port here, so the system cannot choose that one again
    // and the move is a real one.
    settings.Port = FreePort();
    settings.Interval = 7;
    settings.Hangup = false;
    std::string error;
    ASSERT_TRUE(app.ApplyOptions(settings, &error)) << error;
    EXPECT_THAT(Greeting(settings.Port).value_or("refused"), HasSubstr("+OK"));
    // Rebinding must also give up the old port, not just open the new one.
    EXPECT_FALSE(Greeting(first).has_value());
    EXPECT_THAT(Log(), HasSubstr("POP3. Binding to interface(s): 127.0.0.1:" + std::to_string(first)));
    EXPECT_THAT(Log(), HasSubstr("POP3. Rebinding to interface(s): 127.0.0.1:" + std::to_string(settings.Port)));
    EXPECT_EQ(app.Collector().Interval, 7);
    EXPECT_FALSE(app.Collector().HangupImmediately);
    // Reading the file afresh shows that the options were saved, not only applied in memory.
    EXPECT_EQ(ReadAppSettings(ini::IniFile(dir_ / "home" / "quillmere.ini")), settings);
}

TEST_F(AppTest, AutostartEntryIsWrittenAndRemoved)
{
    PostkeepApp app(Folders(), Parts());
    const std::filesystem::path entry = dir_ / "autostart" / "Postkeep.desktop";
    AppSettings settings = app.Settings();
    settings.Port = FreePort();
    settings.RunAtStartup = true;
    std::string error;
    ASSERT_TRUE(app.ApplyOptions(settings, &error)) << error;
    EXPECT_THAT(ReadFile(entry), HasSubstr("Exec=\"/opt/postkeep/bin/postkeep\" /tray\n"));
    settings.RunAtStartup = false;
    ASSERT_TRUE(app.ApplyOptions(settings, &error)) << error;
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_FALSE(app.Settings().RunAtStartup);
}

TEST_F(AppTest, FailedBindIsLoggedWithItsRemedyAndCollectingGoesOn)
{
    // Stays open until the test ends, so the server's bind to this port has to fail.
    const Listener taken;
    WriteSettings("[POP3]\nPort=" + std::to_string(taken.Port()) + "\n");
    PostkeepApp app(Folders(), Parts());
    std::string error;
    EXPECT_FALSE(app.StartServer(&error));
    EXPECT_THAT(error, HasSubstr("Choose another port in Edit > Options"));
    EXPECT_THAT(Log(), HasSubstr("[Error]  "));
    EXPECT_THAT(Log(), HasSubstr("The POP3 server cannot listen on 127.0.0.1:" + std::to_string(taken.Port())));
    app.StartCollector();
    // Lets one wait of the collector end, which is enough for the one run the log is searched for.
    clock_.Release();
    EXPECT_TRUE(LogShows("Collecting mail complete"));
    EXPECT_TRUE(app.Collector().Running());
    // Below 1024 the remedy names the capability too.
    EXPECT_THAT(PostkeepApp::BindFailureText("127.0.0.1", 110, "Permission denied"),
                HasSubstr("cap_net_bind_service"));
}

TEST_F(AppTest, EndingDuringARunWaitsForTheRun)
{
    using namespace net::testing;
    // A remote server that answers STAT slowly.
    ScriptedServer remote({Script{Reply("+OK ready"), ReadLine(), Reply("+OK"), ReadLine(), Reply("+OK"), ReadLine(),
                                  Pause(400ms), Reply("+OK 0 0"), ReadLine(), Reply("+OK bye")}});
    {
        // The users file has to exist before the app is constructed below. It holds one local user
        // whose only account points at the scripted server.
        std::filesystem::create_directories(dir_ / "client");
        TLocalUser user;
        user.SetLogin("alice");
        user.SetPassword("pw");
        std::filesystem::create_directories(dir_ / "home" / "MailDB" / "alice");
        user.Box.SetFolder((dir_ / "home" / "MailDB" / "alice").string());
        TAccount account;
        account.Server = "127.0.0.1";
        account.Port = std::stoi(remote.Port());
        account.Login = "alice";
        account.Password = "secret";
        account.ConnectionName = "LAN";
        user.Accounts.push_back(account);
        ASSERT_TRUE(SaveUsersFile(dir_ / "client" / "users.qmd", {user}));
    }
    {
        // The inner block is the point of the test: leaving it destroys the app while the run is
        // still busy.
        PostkeepApp app(Folders(), Parts());
        app.StartCollector();
        clock_.Release();
        ASSERT_TRUE(LogShows("Collecting mail..."));
        // The server holds its STAT answer back for 400 ms, so after 100 ms the run should still
        // be waiting for it.
        std::this_thread::sleep_for(100ms); // into the slow STAT
    }
    // Read only after the app is gone, so the log includes what its ending wrote.
    const std::string log = Log();
    const std::size_t complete = log.find("Collecting mail complete");
    ASSERT_NE(complete, std::string::npos);
    EXPECT_LT(complete, log.find("Mail collector terminated"));
    // QUIT shows that the session was carried to its regular end and not cut off when the app
    // ended.
    EXPECT_THAT(remote.AllReceived(), HasSubstr("QUIT"));
}

} // namespace
} // namespace postkeep
