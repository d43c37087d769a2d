/*
 * Checks how TcpClient frames lines, enforces its byte caps and time-outs, and names its failures.
 * Most tests build a Connected, whose server plays a script in the background while the test
 * reads, then look at both the data and LastError, since a bare false does not say why a call
 * failed. Two tests at the end work on raw sockets instead, to get a port with no listener and a
 * listener that does not accept.
 */
#include "platform/net/tcp_client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/net/tests/scripted_server.h"

namespace net {
namespace {

using namespace std::chrono_literals;
using testing::HangUp;
using testing::Pause;
using testing::ReadLine;
using testing::Reply;
using testing::ScriptedServer;
using testing::Send;

// A client connected to a server that plays `script`.
struct Connected {
    // The time-out is set before Connect so that it covers the connection attempt too.
    explicit Connected(testing::Script script, std::chrono::milliseconds timeout = 2000ms)
        : server({std::move(script)}) {
        client.SetTimeout(timeout);
        EXPECT_TRUE(client.Connect("127.0.0.1", server.Port())) << ErrorText(client.LastError());
    }
    // Declared before the client: it must be listening when the constructor body connects, and
    // since members are destroyed in reverse order, the client goes first.
    ScriptedServer server;
    TcpClient client;
};

// Stops at the first failed read of whatever kind, so callers check LastError to tell a normal
// close from a time-out or a cap.
std::vector<std::string> ReadAllLines(TcpClient& client) {
    std::vector<std::string> lines;
    std::string line;
    while (client.ReadLine(line)) {
        lines.push_back(line);
    }
    return lines;
}

// The length 10 counts the NUL and the CR LF, which a plain literal would lose at the NUL. An
// empty line is a valid result and must not be taken for the end.
TEST(TcpClient, LinesEndOnlyAtCrLfWhereverTheChunksSplit) {
    // The CR LF of the first line straddles two sends; lone LF, lone CR and NUL stay in the line.
    Connected c({Send("first\r"), Pause(50ms), Send("\nlone\nfeed\r\n\r\nlone\rcr\r\n"),
                 Send(std::string("nul\0byte\r\n", 10)), HangUp()});
    EXPECT_EQ(ReadAllLines(c.client),
              (std::vector<std::string>{"first", "lone\nfeed", "", "lone\rcr", std::string("nul\0byte", 8)}));
    EXPECT_EQ(c.client.LastError(), Error::Closed);
}

TEST(TcpClient, ALineCutByCloseFailsEmpty) {
    Connected c({Send("whole\r\npart"), HangUp()});
    std::string line;
    ASSERT_TRUE(c.client.ReadLine(line));
    EXPECT_FALSE(c.client.ReadLine(line));
    // The string held "whole" before this call; a failed ReadLine must leave neither the old line
    // nor the fragment "part" in it.
    EXPECT_EQ(line, "");
    EXPECT_EQ(c.client.LastError(), Error::Closed);
}

TEST(TcpClient, LineCapIsOneMebibyte) {
    // The cap counts the text without its CR LF, so a line of exactly this size passes and one
    // more byte fails.
    const std::string longest(TcpClient::kMaxLineBytes, 'x');
    Connected c({Send(longest + "\r\n" + longest + "y\r\n"), HangUp()});
    std::string line;
    ASSERT_TRUE(c.client.ReadLine(line));
    EXPECT_EQ(line.size(), TcpClient::kMaxLineBytes);
    EXPECT_FALSE(c.client.ReadLine(line));
    EXPECT_EQ(c.client.LastError(), Error::LineTooLong);
}

TEST(TcpClient, AnEndlessLineFailsWithoutWaitingForItsEnd) {
    // The server never ends the line nor closes: the cap, not the time-out, must stop the read.
    Connected c({Send(std::string(3 * TcpClient::kMaxLineBytes, 'x'))}, 10s);
    std::string line;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(c.client.ReadLine(line));
    EXPECT_EQ(c.client.LastError(), Error::LineTooLong);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

// Line ends count towards the limit: each line is 8 characters plus CR LF, so two lines use up all
// 20 bytes. The refused read consumes nothing, and after BeginReply resets the count the same six
// bytes can still be read.
TEST(TcpClient, ReplyLimitCountsEveryReadSinceBeginReply) {
    Connected c({Send("12345678\r\n12345678\r\nabcdef"), HangUp()});
    c.client.SetReplyLimit(20);
    c.client.BeginReply();
    std::string data;
    ASSERT_TRUE(c.client.ReadLine(data));  // 10 bytes
    ASSERT_TRUE(c.client.ReadLine(data));  // 20 bytes: exactly the limit
    EXPECT_FALSE(c.client.ReadBytes(1, data));
    EXPECT_EQ(c.client.LastError(), Error::ReplyTooLong);
    c.client.BeginReply();
    ASSERT_TRUE(c.client.ReadBytes(6, data));
    EXPECT_EQ(data, "abcdef");
}

TEST(TcpClient, ReadUntilCloseStopsAtTheReplyLimit) {
    Connected c({Send(std::string(5000, 'z')), HangUp()});
    c.client.SetReplyLimit(4096);
    c.client.BeginReply();
    std::string data;
    EXPECT_FALSE(c.client.ReadUntilClose(data));
    EXPECT_EQ(c.client.LastError(), Error::ReplyTooLong);
    // The bytes up to the limit are handed over even though the call fails.
    EXPECT_EQ(data.size(), 4096u);
}

// ReadBytes must join the two halves of the digits and leave "rest of" for the next call. For
// ReadUntilClose the peer's close is the expected end, so it reports success and the client is no
// longer connected.
TEST(TcpClient, ReadBytesAndReadUntilCloseTakeExactlyWhatCame) {
    Connected c({Send("HEAD\r\n01234"), Pause(30ms), Send("56789rest of"), Pause(30ms), Send(" it"), HangUp()});
    std::string data;
    ASSERT_TRUE(c.client.ReadLine(data));
    ASSERT_TRUE(c.client.ReadBytes(10, data));
    EXPECT_EQ(data, "0123456789");
    ASSERT_TRUE(c.client.ReadUntilClose(data));
    EXPECT_EQ(data, "rest of it");
    EXPECT_FALSE(c.client.IsConnected());
}

// Unlike ReadLine, a ReadBytes that breaks off leaves the partial data with the caller.
TEST(TcpClient, ReadBytesCutByCloseKeepsWhatWasRead) {
    Connected c({Send("0123"), HangUp()});
    std::string data;
    EXPECT_FALSE(c.client.ReadBytes(10, data));
    EXPECT_EQ(c.client.LastError(), Error::Closed);
    EXPECT_EQ(data, "0123");
}

TEST(TcpClient, TimeOutCountsFromTheLastByteReceived) {
    // Twenty bytes 50 ms apart take twice the 500 ms time-out, but no gap comes near it.
    testing::Script trickle;
    // One send per character, each followed by a pause, makes a line that takes longer than the
    // time-out in total while bytes keep coming.
    for (char ch : std::string("slow but still fine")) {
        trickle.push_back(Send(std::string(1, ch)));
        trickle.push_back(Pause(50ms));
    }
    trickle.push_back(Send("\r\n"));
    // Six times the time-out, so the second ReadLine has to give up before the reply goes out.
    trickle.push_back(Pause(3s));  // then silence
    trickle.push_back(Reply("too late"));
    Connected c(std::move(trickle), 500ms);
    std::string line;
    ASSERT_TRUE(c.client.ReadLine(line)) << ErrorText(c.client.LastError());
    EXPECT_EQ(line, "slow but still fine");
    EXPECT_FALSE(c.client.ReadLine(line));
    EXPECT_EQ(c.client.LastError(), Error::Timeout);
}

// Send adds nothing and SendLine appends CR LF, so both calls together form the one line the
// script waits for. Reading "ok" proves that line arrived before the client closes.
TEST(TcpClient, SendsExactBytes) {
    ScriptedServer server({{ReadLine(), Reply("ok")}});
    TcpClient client;
    ASSERT_TRUE(client.Connect("127.0.0.1", server.Port()));
    ASSERT_TRUE(client.Send("raw"));
    ASSERT_TRUE(client.SendLine(" line"));
    std::string line;
    ASSERT_TRUE(client.ReadLine(line));
    EXPECT_EQ(line, "ok");
    client.Close();
    EXPECT_EQ(server.AllReceived(), "raw line\r\n");
}

TEST(TcpClient, SendToAClosedPeerFailsWithoutSignal) {
    Connected c({HangUp()});
    std::string line;
    EXPECT_FALSE(c.client.ReadLine(line));  // wait until the peer is gone
    const std::string block(64 * 1024, 'x');
    bool sent = true;
    // The first sends can still succeed, because the kernel accepts the bytes before the peer's
    // reset comes back; the loop repeats until the failure shows. A SIGPIPE raised here would end
    // the whole test process.
    for (int i = 0; i < 100 && sent; ++i) {
        sent = c.client.Send(block);
    }
    EXPECT_FALSE(sent);
    EXPECT_EQ(c.client.LastError(), Error::Closed);
}

TEST(TcpClient, SendTimesOutWhenThePeerStopsReading) {
    Connected c({Pause(10s)}, 300ms);
    const std::string block(1024 * 1024, 'x');
    bool sent = true;
    // Sends succeed while the kernel's socket buffers have room. Up to 256 MiB is offered so that
    // they fill and a send really blocks.
    for (int i = 0; i < 256 && sent; ++i) {
        sent = c.client.Send(block);
    }
    EXPECT_FALSE(sent);
    EXPECT_EQ(c.client.LastError(), Error::Timeout);
}

TEST(TcpClient, ConnectFailures) {
    TcpClient client;
    client.SetTimeout(2000ms);
    std::string line;
    EXPECT_FALSE(client.ReadLine(line));
    EXPECT_EQ(client.LastError(), Error::NotConnected);

    EXPECT_FALSE(client.Connect("127.0.0.1", "no-such-service-name"));
    EXPECT_EQ(client.LastError(), Error::Resolve);

    // A port that was just free: nothing listens there.
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Binding to port 0 let the kernel choose a port; getsockname tells which one.
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ::close(probe);
    EXPECT_FALSE(client.Connect("127.0.0.1", std::to_string(ntohs(address.sin_port))));
    EXPECT_EQ(client.LastError(), Error::Connect);
    EXPECT_FALSE(client.IsConnected());

    // Service names resolve: "pop3" is port 110, where nothing listens outside the peer tests.
    client.Connect("127.0.0.1", "pop3");
    // Whether the connection succeeds depends on the machine, so only a failure to resolve the
    // name is ruled out.
    EXPECT_NE(client.LastError(), Error::Resolve);
}

TEST(TcpClient, ConnectTimesOutWhenTheServerNeverAnswers) {
    // A listener with a full accept queue drops further handshakes, so the connect hangs.
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));

    // The vector keeps every connected filler open, so each goes on holding its place in the
    // queue. The kernel may admit a connection or so even with a backlog of 0, hence several
    // attempts.
    std::vector<TcpClient> fillers(4);
    bool timed_out = false;
    for (auto& filler : fillers) {
        filler.SetTimeout(300ms);
        if (!filler.Connect("127.0.0.1", port)) {
            // Only a time-out counts; a refusal or another error leaves the flag false and fails
            // the test.
            timed_out = filler.LastError() == Error::Timeout;
            break;
        }
    }
    ::close(listener);
    EXPECT_TRUE(timed_out);
}

}  // namespace
}  // namespace net
