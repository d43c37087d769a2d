/*
 * Plays short SMTP conversations against SmtpClient over real loopback sockets. In the dialogue
 * tests a ScriptedServer supplies the canned replies, the client runs its commands in protocol
 * order, and the bytes the server recorded are compared with an exact transcript. Because
 * AllReceived stops the server, it comes last in those tests. The table at the end needs no
 * socket: it checks the message encoding on its own.
 */
#include "platform/net/smtp_client.h"

#include <gtest/gtest.h>

#include "platform/net/tests/scripted_server.h"

namespace net {
namespace {

using namespace std::chrono_literals;
using testing::HangUp;
using testing::ReadLine;
using testing::Reply;
using testing::ScriptedServer;

// A client with short waits, so a misbehaving script fails fast.
struct Client : SmtpClient {
    Client() { SetTimeouts(2000ms, 2000ms); }
};

TEST(SmtpClient, DeliversWithTheExactDialogue) {
    // The five ReadLine steps after 354 match the five lines that Data sends for this body: the
    // subject, two dot-stuffed lines, "end" and the closing dot. With a step too few, "250 queued"
    // would go out before the message had ended.
    ScriptedServer server({{Reply("220 sink ESMTP"), ReadLine(),
                            Reply("250-sink"), Reply("250-SIZE 1000"), Reply("250 8BITMIME"),
                            ReadLine(), Reply("250 ok"), ReadLine(), Reply("251 forwarded"),
                            ReadLine(), Reply("354 go"), ReadLine(), ReadLine(), ReadLine(), ReadLine(),
                            ReadLine(), Reply("250 queued"), ReadLine(), HangUp()}});
    Client client;
    ASSERT_TRUE(client.Connect("127.0.0.1", server.Port())) << client.LastError();
    ASSERT_TRUE(client.Hello("me.example"));
    // The lookup ignores case: the server wrote SIZE.
    EXPECT_TRUE(client.HasExtension("size"));
    EXPECT_FALSE(client.HasExtension("AUTH"));
    ASSERT_TRUE(client.MailFrom("a@x"));
    ASSERT_TRUE(client.RcptTo("b@y"));
    // 251 differs from the usual 250 but still counts as an accepted recipient.
    EXPECT_EQ(client.LastReply().code, 251);
    // The body mixes a lone LF and lone CRs. Each must become CR LF, and a line starting with a
    // dot gains one more, so "..two" travels as "...two".
    ASSERT_TRUE(client.Data("Subject: t\n.\r..two\rend"));
    client.Quit();
    EXPECT_EQ(server.AllReceived(),
              "EHLO me.example\r\nMAIL FROM:<a@x>\r\nRCPT TO:<b@y>\r\nDATA\r\n"
              "Subject: t\r\n..\r\n...two\r\nend\r\n.\r\nQUIT\r\n");
}

TEST(SmtpClient, FallsBackToHeloAndReportsRefusals) {
    ScriptedServer server({{Reply("220 old"), ReadLine(), Reply("502 what"), ReadLine(), Reply("250 hi"),
                            ReadLine(), Reply("550-no such"), Reply("550 user"), HangUp()}});
    Client client;
    ASSERT_TRUE(client.Connect("127.0.0.1", server.Port()));
    ASSERT_TRUE(client.Hello("me"));
    EXPECT_FALSE(client.MailFrom("a@x"));
    EXPECT_EQ(client.LastReply().code, 550);
    EXPECT_EQ(client.LastReply().Text(), "no such user");
    EXPECT_EQ(server.AllReceived(), "EHLO me\r\nHELO me\r\nMAIL FROM:<a@x>\r\n");
}

TEST(SmtpClient, RefusesInjectionBeforeSending) {
    ScriptedServer server({{Reply("220 x"), ReadLine(), Reply("250 x")}});
    Client client;
    ASSERT_TRUE(client.Connect("127.0.0.1", server.Port()));
    ASSERT_TRUE(client.Hello("me"));
    // The explicit length 3 keeps the NUL inside the string; built from the bare literal it would
    // end after "a".
    for (const std::string& bad : std::vector<std::string>{"a@x>\r\nRCPT TO:<c@d", "a@x\nb", std::string("a\0b", 3), "<a@x>", "a>b"}) {
        EXPECT_FALSE(client.MailFrom(bad));
        EXPECT_FALSE(client.RcptTo(bad));
    }
    EXPECT_FALSE(client.Authenticate("u\r\nQUIT", "p"));
    EXPECT_FALSE(client.Command("NOOP\r\nQUIT", {}));
    client.Quit();
    // The transcript is the real check: none of the refused calls may have put a single byte on
    // the wire between EHLO and QUIT.
    EXPECT_EQ(server.AllReceived(), "EHLO me\r\nQUIT\r\n");
}

// With both mechanisms offered PLAIN wins, although LOGIN is listed first, and everything goes in
// one command. With LOGIN alone, each 334 prompt is answered by a line of its own. The same client
// object serves both connections.
TEST(SmtpClient, AuthenticatesWithPlainOrLogin) {
    ScriptedServer plain({{Reply("220 x"), ReadLine(), Reply("250-x"), Reply("250 AUTH LOGIN PLAIN"), ReadLine(),
                           Reply("235 ok")}});
    Client client;
    ASSERT_TRUE(client.Connect("127.0.0.1", plain.Port()));
    ASSERT_TRUE(client.Hello("me"));
    EXPECT_TRUE(client.Authenticate("user", "pass"));
    client.Quit();
    EXPECT_EQ(plain.AllReceived(), "EHLO me\r\nAUTH PLAIN AHVzZXIAcGFzcw==\r\nQUIT\r\n");

    ScriptedServer login({{Reply("220 x"), ReadLine(), Reply("250-x"), Reply("250 AUTH LOGIN"), ReadLine(),
                           Reply("334 VXNlcm5hbWU6"), ReadLine(), Reply("334 UGFzc3dvcmQ6"), ReadLine(),
                           Reply("535 bad")}});
    ASSERT_TRUE(client.Connect("127.0.0.1", login.Port()));
    ASSERT_TRUE(client.Hello("me"));
    EXPECT_FALSE(client.Authenticate("user", "wrong"));
    EXPECT_EQ(client.LastReply().code, 535);
    client.Quit();
    EXPECT_EQ(login.AllReceived(), "EHLO me\r\nAUTH LOGIN\r\ndXNlcg==\r\nd3Jvbmc=\r\nQUIT\r\n");
}

TEST(SmtpClient, HostileRepliesFail) {
    const std::vector<testing::Script> scripts = {
        {Reply("554 go away")},                  // refusing greeting
        {Reply("22O bad digits")},               // malformed code
        {Reply("220-one"), Reply("250 mixed")},  // codes differ within one reply
        {Reply("220-never"), HangUp()},          // cut short
        {testing::Send(std::string(70000, 'x') + "\r\n")},  // beyond the reply cap
    };
    for (const auto& script : scripts) {
        ScriptedServer server({script});
        Client client;
        // Connect reads the greeting itself, so a bad one has to fail here, before any command.
        EXPECT_FALSE(client.Connect("127.0.0.1", server.Port()));
        EXPECT_FALSE(client.LastError().empty());
    }
}

// Output ends with exactly one dot line: "a" and "a\r\n" give the same bytes, with no blank line
// added, and an empty body is just the dot.
TEST(SmtpClient, DataBytesTable) {
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"", ".\r\n"},
        {"a", "a\r\n.\r\n"},
        {"a\r\n", "a\r\n.\r\n"},
        {".", "..\r\n.\r\n"},
        {"x\r\n.\r\ny", "x\r\n..\r\ny\r\n.\r\n"},
        {"x\n.\ny", "x\r\n..\r\ny\r\n.\r\n"},          // bare LF
        {"x\r.\ry", "x\r\n..\r\ny\r\n.\r\n"},          // bare CR
        {"a\r\n\r\nb", "a\r\n\r\nb\r\n.\r\n"},
        {"..x", "...x\r\n.\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SmtpClient::DataBytes(c.in), c.out) << c.in;
    }
}

}  // namespace
}  // namespace net
