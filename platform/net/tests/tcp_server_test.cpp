/*
 * Runs TcpServer in this process and talks to it through real TcpClient connections. Handlers run
 * on the server's threads, so the counters they share with the tests are atomic, and a test first
 * reads a line the handler sent before it relies on that handler's progress. Thread leaks are
 * found by comparing the process's thread count before and after.
 */
#include "platform/net/tcp_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace net {
namespace {

using namespace std::chrono_literals;

// Linux lists one directory per thread under /proc/self/task; names starting with a dot are "."
// and "..". If the directory cannot be opened the result is 0.
std::size_t ThreadCount() {
    std::size_t count = 0;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(dir)) {
            count += entry->d_name[0] != '.' ? 1 : 0;
        }
        ::closedir(dir);
    }
    return count;
}

// Uses EXPECT because ASSERT returns without a value and so works only in void functions. On
// failure the test goes on with an unconnected client.
std::unique_ptr<TcpClient> Connect(const TcpServer& server) {
    auto client = std::make_unique<TcpClient>();
    client->SetTimeout(10s);
    EXPECT_TRUE(client->Connect("127.0.0.1", std::to_string(server.Port())));
    return client;
}

// Puts a failure's text in angle brackets, so one string comparison covers both outcomes and a
// mismatch prints the reason.
std::string Line(TcpClient& client) {
    std::string line;
    return client.ReadLine(line) ? line : "<" + std::string(ErrorText(client.LastError())) + ">";
}

// Waits up to a few seconds for `done`.
template <typename Done>
bool Eventually(Done done) {
    // 500 rounds of 10 ms make about five seconds; the call after the loop covers a change during
    // the last sleep.
    for (int i = 0; i < 500; ++i) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

TEST(TcpServerTest, EachConnectionRunsTheHandlerOnItsOwnThreadWithItsPeer) {
    // Declared before the server that captures it by reference, so it is destroyed after it.
    std::atomic<int> sessions = 0;
    TcpServer server([&](TcpClient& connection, const PeerAddress& peer) {
        ++sessions;
        // The comparison yields a bool that to_string prints as 1 or 0, so the expected greeting
        // does not depend on the client's port.
        connection.SendLine("hello " + peer.Address + " " + std::to_string(peer.Port > 0));
        std::string line;
        while (connection.ReadLine(line)) {
            connection.SendLine("echo " + line);
        }
    });
    ASSERT_TRUE(server.Bind("127.0.0.1", 0));
    ASSERT_GT(server.Port(), 0);
    ASSERT_TRUE(server.Start());
    auto first = Connect(server);
    auto second = Connect(server);
    EXPECT_EQ(Line(*first), "hello 127.0.0.1 1");
    EXPECT_EQ(Line(*second), "hello 127.0.0.1 1");
    // Both are served at once: the second answers while the first is still open.
    second->SendLine("two");
    EXPECT_EQ(Line(*second), "echo two");
    first->SendLine("one");
    EXPECT_EQ(Line(*first), "echo one");
    EXPECT_EQ(server.SessionCount(), 2u);
    EXPECT_EQ(sessions, 2);
}

TEST(TcpServerTest, BindReportsWhyItCannotListen) {
    // Never started: Bind alone must already hold the port for the first case to fail.
    TcpServer taken([](TcpClient&, const PeerAddress&) {});
    ASSERT_TRUE(taken.Bind("127.0.0.1", 0));
    const struct {
        std::string address;
        int port;
        std::string error;
    } cases[] = {
        {"127.0.0.1", taken.Port(), "address already in use"},
        {"localhost", 0, "not an IP address"},
        {"127.0.0.256", 0, "not an IP address"},
        {"127.0.0.1 ", 0, "not an IP address"},
        {"127.0.0.1", 65536, "port out of range"},
        {"127.0.0.1", -1, "port out of range"},
        // A documentation address that no interface of a test machine has.
        {"192.0.2.1", 0, "address not available on this machine"},
    };
    for (const auto& c : cases) {
        TcpServer server([](TcpClient&, const PeerAddress&) {});
        std::string error;
        EXPECT_FALSE(server.Bind(c.address, c.port, &error)) << c.address << ":" << c.port;
        EXPECT_EQ(error, c.error) << c.address << ":" << c.port;
        // A failed Bind leaves nothing to start.
        EXPECT_FALSE(server.Start());
    }
    TcpServer ipv6([](TcpClient&, const PeerAddress&) {});
    EXPECT_TRUE(ipv6.Bind("::1", 0));
}

TEST(TcpServerTest, APrivilegedPortNeedsPrivilege) {
    // As an ordinary user, in a child, so that the test process keeps its rights.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once the user id is dropped, the process has no right left to
        // change its group. Exit code 3 tells the parent to skip, 0 means the expected refusal and
        // 1 any other outcome. The child leaves through _exit, so it does not run the exit
        // handlers inherited from the test process.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(3);
        }
        TcpServer server([](TcpClient&, const PeerAddress&) {});
        std::string error;
        const bool bound = server.Bind("127.0.0.1", 1, &error);
        ::_exit(!bound && error == "permission denied (ports below 1024 need privilege)" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) {
        GTEST_SKIP() << "cannot become an ordinary user here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(TcpServerTest, StopEndsBlockedSessionsAndJoinsEveryThread) {
    const std::size_t idle = ThreadCount();
    std::atomic<int> closed = 0;
    TcpServer server([&](TcpClient& connection, const PeerAddress&) {
        std::string line;
        connection.SendLine("ready");
        // Stop must wake this blocked read with Closed; a handler that ended any other way is not
        // counted.
        if (!connection.ReadLine(line) && connection.LastError() == Error::Closed) {
            ++closed;
        }
    });
    ASSERT_TRUE(server.Bind("127.0.0.1", 0));
    ASSERT_TRUE(server.Start());
    std::vector<std::unique_ptr<TcpClient>> clients;
    for (int i = 0; i < 5; ++i) {
        clients.push_back(Connect(server));
        // Receiving "ready" proves that this session's thread is running before threads are
        // counted.
        EXPECT_EQ(Line(*clients.back()), "ready");
    }
    // Five session threads and the one that accepts connections.
    EXPECT_EQ(ThreadCount(), idle + 6);
    const auto stopping = std::chrono::steady_clock::now();
    server.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, 2s);
    EXPECT_EQ(closed, 5);
    EXPECT_EQ(server.SessionCount(), 0u);
    EXPECT_EQ(ThreadCount(), idle);
    EXPECT_FALSE(server.Running());
    EXPECT_EQ(server.Port(), 0);
    for (auto& client : clients) {
        std::string rest;
        // The clients must see an orderly end of stream, not a reset.
        EXPECT_TRUE(client->ReadUntilClose(rest));
    }
}

TEST(TcpServerTest, EndedSessionsGiveBackTheirThreads) {
    TcpServer server([](TcpClient& connection, const PeerAddress&) { connection.SendLine("bye"); });
    ASSERT_TRUE(server.Bind("127.0.0.1", 0));
    ASSERT_TRUE(server.Start());
    // Taken after Start, so the accepting thread belongs to the baseline and only session threads
    // have to disappear.
    const std::size_t listening = ThreadCount();
    for (int i = 0; i < 50; ++i) {
        auto client = Connect(server);
        EXPECT_EQ(Line(*client), "bye");
    }
    // A client can read "bye" before the session's thread has ended, so the counts are polled.
    EXPECT_TRUE(Eventually([&] { return server.SessionCount() == 0 && ThreadCount() == listening; }));
}

TEST(TcpServerTest, LimitsEndIdleAndFloodingPeersAndRefuseOneSessionTooMany) {
    std::atomic<int> timeouts = 0;
    std::atomic<int> overlong = 0;
    TcpServer server(
        [&](TcpClient& connection, const PeerAddress&) {
            connection.SendLine("ready");
            std::string line;
            while (connection.ReadLine(line)) {
                connection.SendLine("ok");
            }
            // Both counters change before the closing line is sent, so a client that has read that
            // line sees the final values.
            timeouts += connection.LastError() == Error::Timeout ? 1 : 0;
            overlong += connection.LastError() == Error::LineTooLong ? 1 : 0;
            connection.SendLine("-ERR closing");
        },
        {.IdleTimeout = 300ms, .MaxLineBytes = 10, .MaxSessions = 2});
    server.SetBusyLine("-ERR busy");
    ASSERT_TRUE(server.Bind("127.0.0.1", 0));
    ASSERT_TRUE(server.Start());

    auto idle = Connect(server);
    auto flooding = Connect(server);
    // Reading both greetings makes sure the two allowed sessions are running before the third
    // client connects.
    EXPECT_EQ(Line(*idle), "ready");
    EXPECT_EQ(Line(*flooding), "ready");
    auto third = Connect(server);
    EXPECT_EQ(Line(*third), "-ERR busy");
    EXPECT_EQ(Line(*third), "<connection closed by the server>");

    // Exactly ten characters, the longest line allowed; the line end does not count.
    flooding->SendLine("0123456789");
    EXPECT_EQ(Line(*flooding), "ok");
    // More input than the line bound, and more follows: the last reply still arrives whole.
    flooding->Send(std::string(100000, 'x'));
    EXPECT_EQ(Line(*flooding), "-ERR closing");
    EXPECT_EQ(Line(*idle), "-ERR closing");
    EXPECT_EQ(timeouts, 1);
    EXPECT_EQ(overlong, 1);
}

TEST(TcpServerTest, RestartsOnANewBinding) {
    TcpServer server([](TcpClient& connection, const PeerAddress&) { connection.SendLine("hi"); });
    ASSERT_TRUE(server.Bind("127.0.0.1", 0));
    ASSERT_TRUE(server.Start());
    const int first = server.Port();
    ASSERT_TRUE(server.Bind("127.0.0.1", 0));  // stops the running server first
    EXPECT_FALSE(server.Running());
    ASSERT_TRUE(server.Start());
    EXPECT_NE(server.Port(), 0);
    auto client = Connect(server);
    EXPECT_EQ(Line(*client), "hi");
    TcpClient old;
    // The kernel may hand out the same port again. Only when the ports differ must the first one
    // refuse connections.
    EXPECT_TRUE(first == server.Port() || !old.Connect("127.0.0.1", std::to_string(first)));
}

}  // namespace
}  // namespace net
