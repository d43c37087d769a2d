// The IMAP client against a scripted server: the exact commands it sends, the log-in rules, and
// what it makes of literals, refusals and hostile answers.
#include "platform/net/imap_client.h"

#include <gtest/gtest.h>

#include "platform/net/tests/scripted_server.h"

namespace net {
namespace {

using namespace std::chrono_literals;
using testing::HangUp;
using testing::ReadLine;
using testing::Reply;
using testing::Script;
using testing::ScriptedServer;
using testing::Send;

// Allows a log-in: IMAP4rev1 is there and LOGINDISABLED is not. It also offers LITERAL+, yet the
// literal tests below expect the plain {5} form, with which the client waits for the server's
// go-ahead.
constexpr const char* kCaps = "* CAPABILITY IMAP4rev1 LITERAL+ AUTH=PLAIN";

// Gives the tables a present value to set against std::nullopt. Text("") is an empty string that
// was found, which is a different result from finding nothing.
std::optional<std::string> Text(std::string_view text) { return std::string(text); }

// Printable ASCII is quoted, with a backslash before each quote and backslash. Eight-bit text
// becomes a literal whose count is in bytes: "p\xC3\xA4ss" shows four characters but gives {5}.
// CR, LF and NUL yield no value, since a line break would let the rest of the text pass as a
// command of its own.
TEST(ImapString, QuotesOrMakesALiteral) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"alice", Text("\"alice\"")},
        {"", Text("\"\"")},
        {"a b(c)*%{1}", Text("\"a b(c)*%{1}\"")},
        {R"(say "hi" \o/)", Text(R"("say \"hi\" \\o/")")},
        {"p\xC3\xA4ss", Text("{5}\r\np\xC3\xA4ss")},
        {"a\r\nA2 DELETE INBOX", std::nullopt},
        {"a\nb", std::nullopt},
        {"a\rb", std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
    };
    for (const auto& [text, wire] : cases) {
        EXPECT_EQ(ImapString(text), wire) << text;
    }
}

// A value comes back only if the message number matches, the item is present and the whole answer
// parses. Keywords and item names match in any case. A list loses its outer parentheses, and NIL,
// an empty literal and an empty list all give an empty string, not nullopt.
TEST(ImapFetchItem, ReadsTheItemOfTheRightMessage) {
    struct Case {
        std::string response;
        std::int64_t number;
        std::string item;
        std::optional<std::string> value;
    };
    // Literals are taken by count: {5} covers a, b, CR, LF and c, so the line break inside does
    // not end the value. The row with a hundred nested lists is balanced but still refused, so
    // nesting has a limit. The row with -3 fails although the caller asks for that same number.
    const std::vector<Case> cases{
        {"* 3 FETCH (BODY[] {5}\r\nab\r\nc)", 3, "BODY[]", Text("ab\r\nc")},
        {"* 3 fetch (UID 9 FLAGS (\\Seen \\Deleted) body[] {0}\r\n)", 3, "BODY[]", Text("")},
        {"* 3 FETCH (FLAGS (\\Seen) UID 9)", 3, "flags", Text("\\Seen")},
        {"* 3 FETCH (RFC822.SIZE 442)", 3, "RFC822.SIZE", Text("442")},
        {"* 3 FETCH (RFC822.HEADER \"a: \\\"b\\\"\")", 3, "RFC822.HEADER", Text("a: \"b\"")},
        {"* 3 FETCH (RFC822.HEADER NIL)", 3, "RFC822.HEADER", Text("")},
        {"* 3 FETCH (BODY[HEADER.FIELDS (FROM TO)] {2}\r\nab BODY[] {1}\r\nx)", 3, "BODY[]", Text("x")},
        {"* 3 FETCH (ENVELOPE (NIL \"s\" ((\"a\" NIL \"b\" \"c\")) NIL) RFC822.SIZE 7)", 3, "RFC822.SIZE",
         Text("7")},
        {"* 3 FETCH (FLAGS ())", 3, "FLAGS", Text("")},
        // Another message, another kind of answer, a missing item.
        {"* 4 FETCH (BODY[] {1}\r\nx)", 3, "BODY[]", std::nullopt},
        {"* 3 EXPUNGE", 3, "BODY[]", std::nullopt},
        {"* 3 FETCH (FLAGS (\\Seen))", 3, "BODY[]", std::nullopt},
        {"* OK [ALERT] 3 FETCH", 3, "BODY[]", std::nullopt},
        // Garbled: a literal longer than the answer, an open list, trailing bytes, bad quoting.
        {"* 3 FETCH (BODY[] {9}\r\nab)", 3, "BODY[]", std::nullopt},
        {"* 3 FETCH (BODY[] {99999999999999999999999}\r\nab)", 3, "BODY[]", std::nullopt},
        {"* 3 FETCH (BODY[] {2}\nab)", 3, "BODY[]", std::nullopt},
        {"* 3 FETCH (BODY[] \"ab)", 3, "BODY[]", std::nullopt},
        {"* 3 FETCH (FLAGS (\\Seen) BODY[] \"x\"", 3, "BODY[]", std::nullopt},
        {"* 3 FETCH (BODY[] \"x\") junk", 3, "BODY[]", std::nullopt},
        {"* 3 FETCH (BODY[] \"x\"  )", 3, "BODY[]", std::nullopt},
        {"* 3 FETCH (BODY[ \"x\")", 3, "BODY[]", std::nullopt},
        {"* 3 FETCH (BODY[]\"x\")", 3, "BODY[]", std::nullopt},
        {"* 3 FETCH (X " + std::string(100, '(') + std::string(100, ')') + " BODY[] \"x\")", 3, "BODY[]",
         std::nullopt},
        {"* -3 FETCH (BODY[] \"x\")", -3, "BODY[]", std::nullopt},
        {"", 3, "BODY[]", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImapFetchItem(c.response, c.number, c.item), c.value) << c.response;
    }
}

// A client pointed at a scripted server, with short waits so a wrong script fails fast.
struct Client : ImapClient {
    // The result is stored rather than asserted, because the ASSERT macros return from the
    // function and cannot stand in a constructor. Each test decides for itself whether a failed
    // connection is an error.
    explicit Client(const ScriptedServer& server) {
        // Set before Connect, so that the wait for the greeting is bounded too.
        SetTimeout(2000ms);
        connected = Connect("127.0.0.1", server.Port());
    }
    bool connected;
};

// The name becomes the last part of the test's name, so it must be unique and made of letters and
// digits. The status is the last tagged answer without its tag, and it is empty when no tagged
// answer arrived.
struct LoginCase {
    const char* name;
    Script server;
    // Everything the client writes on the connection, compared byte for byte, so a stray command
    // or a leaked password fails the case.
    std::string sent;
    bool result;
    std::string status;
};

class ImapLogin : public ::testing::TestWithParam<LoginCase> {};

TEST_P(ImapLogin, SendsCredentialsOnlyWhenAllowed) {
    const LoginCase& c = GetParam();
    ScriptedServer server({c.server});
    Client client(server);
    ASSERT_TRUE(client.connected) << client.LastError();
    EXPECT_EQ(client.Login("alice", "pw"), c.result) << client.LastError();
    EXPECT_EQ(client.Status(), c.status);
    client.Disconnect();
    // Asked for last, because AllReceived ends the script and no later command would get an
    // answer.
    EXPECT_EQ(server.AllReceived(), c.sent);
}

// The tag is A002 because Login asks for the capabilities first, which uses up A001.
const std::string kLogin = "A002 LOGIN \"alice\" \"pw\"\r\n";

// Each ReadLine step stands for one line from the client. After PREAUTH no LOGIN goes out, so the
// status is still that of CAPABILITY. LOGINDISABLED in the greeting holds even if CAPABILITY is
// then refused. A refused CAPABILITY with nothing known does not stop the log-in, whereas a list
// that lacks IMAP4rev1 does. In the last case the line breaks off before any tagged answer, so the
// status stays empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImapLogin,
    ::testing::Values(
        LoginCase{"CapabilityThenLogin",
                  {Reply("* OK ready"), ReadLine(), Reply(kCaps), Reply("A001 OK done"), ReadLine(),
                   Reply("A002 OK [CAPABILITY IMAP4rev1 IDLE] Logged in")},
                  "A001 CAPABILITY\r\n" + kLogin, true, "OK [CAPABILITY IMAP4rev1 IDLE] Logged in"},
        LoginCase{"WrongPassword",
                  {Reply("* OK ready"), ReadLine(), Reply(kCaps), Reply("A001 OK done"), ReadLine(),
                   Reply("A002 NO [AUTHENTICATIONFAILED] Authentication failed.")},
                  "A001 CAPABILITY\r\n" + kLogin, false, "NO [AUTHENTICATIONFAILED] Authentication failed."},
        LoginCase{"PreauthSendsNoLogin",
                  {Reply("* PREAUTH welcome back"), ReadLine(), Reply(kCaps), Reply("A001 OK done")},
                  "A001 CAPABILITY\r\n", true, "OK done"},
        LoginCase{"LoginDisabledSendsNoCredentials",
                  {Reply("* OK ready"), ReadLine(), Reply("* CAPABILITY IMAP4rev1 STARTTLS LOGINDISABLED"),
                   Reply("A001 OK done")},
                  "A001 CAPABILITY\r\n", false, "OK done"},
        LoginCase{"LoginDisabledInTheGreetingAndCapabilityRefused",
                  {Reply("* OK [CAPABILITY IMAP4rev1 LOGINDISABLED] ready"), ReadLine(), Reply("A001 BAD what")},
                  "A001 CAPABILITY\r\n", false, "BAD what"},
        LoginCase{"WithoutImap4rev1SendsNoCredentials",
                  {Reply("* OK ready"), ReadLine(), Reply("* CAPABILITY IMAP4 IMAP2"), Reply("A001 OK done")},
                  "A001 CAPABILITY\r\n", false, "OK done"},
        LoginCase{"Imap4rev1InAnyCase",
                  {Reply("* OK ready"), ReadLine(), Reply("* capability imap4REV1"), Reply("A001 ok done"),
                   ReadLine(), Reply("A002 OK in")},
                  "A001 CAPABILITY\r\n" + kLogin, true, "OK in"},
        LoginCase{"RefusedCapabilityStillLogsIn",
                  {Reply("* OK ready"), ReadLine(), Reply("A001 BAD unknown command"), ReadLine(),
                   Reply("A002 OK in")},
                  "A001 CAPABILITY\r\n" + kLogin, true, "OK in"},
        LoginCase{"ServerGoneDuringCapability", {Reply("* OK ready"), ReadLine(), Send("* CAPA"), HangUp()},
                  "A001 CAPABILITY\r\n", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImapClient, GreetingMustBeOkOrPreauth) {
    // "* OKAY" shows that the keyword is compared as a whole word and not as a prefix.
    for (const char* greeting : {"* BYE too many connections", "+OK this is POP3", "* OKAY", ""}) {
        ScriptedServer server({{Reply(greeting)}});
        Client client(server);
        EXPECT_FALSE(client.connected) << greeting;
        EXPECT_FALSE(client.IsConnected());
    }
    // An empty script accepts the connection and says nothing, so only the 300 ms limit can end
    // Connect.
    ScriptedServer silent(std::vector<Script>{Script{}});
    ImapClient client;
    client.SetTimeout(300ms);
    EXPECT_FALSE(client.Connect("127.0.0.1", silent.Port()));
    EXPECT_EQ(client.LastError(), "connection timed out");
}

// The check comes before the first command: even CAPABILITY is not sent, and the server's record
// stays empty. The script still offers a full CAPABILITY exchange, so a client that did write
// would show up in the record.
TEST(ImapClient, CredentialsWithLineBreaksOrNulAreNeverSent) {
    for (const auto& [user, password] : std::vector<std::pair<std::string, std::string>>{
             {"alice\r\nA9 DELETE INBOX", "pw"}, {"alice", "pw\nA9 LOGOUT"}, {"alice", std::string("p\0w", 3)}}) {
        ScriptedServer server({{Reply("* OK ready"), ReadLine(), Reply(kCaps), Reply("A001 OK done")}});
        Client client(server);
        ASSERT_TRUE(client.connected);
        EXPECT_FALSE(client.Login(user, password));
        // Errors may end up in logs, so the text must not repeat the password.
        EXPECT_EQ(client.LastError().find(password), std::string::npos);
        client.Disconnect();
        EXPECT_EQ(server.AllReceived(), "");
    }
}

TEST(ImapClient, EightBitPasswordGoesAsLiteralAfterTheGoAhead) {
    // The LOGIN takes two ReadLine steps, as the line break after {5} ends one line and the
    // literal with its closing CRLF makes the next. The "+" between them must come first, or the
    // client would hold the password back.
    ScriptedServer server({{Reply("* OK ready"), ReadLine(), Reply(kCaps), Reply("A001 OK done"), ReadLine(),
                            Reply("+ go ahead"), ReadLine(), Reply("A002 OK in")}});
    Client client(server);
    ASSERT_TRUE(client.Login("alice", "p\xC3\xA4ss"));
    client.Disconnect();
    EXPECT_EQ(server.AllReceived(), "A001 CAPABILITY\r\nA002 LOGIN \"alice\" {5}\r\np\xC3\xA4ss\r\n");
}

TEST(ImapClient, LiteralRefusedByTheServerIsNotSent) {
    // The untagged OK is not a go-ahead, so the client has to keep waiting. The tagged NO then
    // ends the command before the literal is sent.
    ScriptedServer server({{Reply("* OK ready"), ReadLine(), Reply(kCaps), Reply("A001 OK done"), ReadLine(),
                            Reply("* OK still here"), Reply("A002 NO too long"), ReadLine(),
                            Reply("A003 OK nothing")}});
    Client client(server);
    EXPECT_FALSE(client.Login("alice", "p\xC3\xA4ss"));
    EXPECT_EQ(client.Status(), "NO too long");
    // A refusal shows in Status() alone; LastError() stays empty because the exchange itself
    // worked.
    EXPECT_EQ(client.LastError(), "");
    EXPECT_TRUE(client.Noop()) << "the connection stays usable";
    client.Disconnect();
    // Neither the password nor the CRLF that would close the command follows {5}; the next bytes
    // are already A003.
    EXPECT_EQ(server.AllReceived(), "A001 CAPABILITY\r\nA002 LOGIN \"alice\" {5}\r\nA003 NOOP\r\n");
}

TEST(ImapClient, ReadsTheMailbox) {
    // Holds a lone ")" and a line that looks like the start of another FETCH answer. Only a reader
    // that counts the literal's bytes gets past both.
    const std::string message = "Subject: x\r\n\r\nline 1\r\n)\r\n* 1 FETCH (BODY[] {3}\r\n";
    // Each ReadLine is followed by the answers to one command, whose tag must match the client's
    // count. There is no log-in here, so SELECT is A001.
    ScriptedServer server({{
        Reply("* OK ready"),
        ReadLine(), Reply("* FLAGS (\\Answered \\Seen \\Deleted)"), Reply("* 4 EXISTS"), Reply("* 1 RECENT"),
        Reply("* OK [UIDVALIDITY 1] UIDs valid"), Reply("A001 OK [READ-WRITE] Select completed"),
        // An unsolicited answer for another message comes first; the item may stand after others.
        ReadLine(), Reply("* 1 FETCH (FLAGS (\\Seen))"),
        Send("* 2 FETCH (FLAGS () BODY[] {" + std::to_string(message.size()) + "}\r\n" + message + ")\r\n"),
        Reply("A002 OK Fetch completed"),
        ReadLine(), Send("* 2 FETCH (RFC822.HEADER {14}\r\nSubject: x\r\n\r\n)\r\n"), Reply("A003 OK done"),
        ReadLine(), Reply("* 2 FETCH (RFC822.SIZE 49)"), Reply("A004 OK done"),
        ReadLine(), Reply("A005 OK done"),
        ReadLine(), Reply("* 3 EXISTS"), Reply("A006 OK done"),
        ReadLine(), Reply("A007 OK done"),
        ReadLine(), Reply("* BYE bye"), Reply("A008 OK Logout completed"), HangUp(),
    }});
    Client client(server);
    ASSERT_TRUE(client.connected);
    ASSERT_TRUE(client.Select("INBOX"));
    EXPECT_EQ(client.SelectedCount(), 4);
    std::string value;
    // The request names BODY.PEEK[], which does not mark the message as seen, but the answer calls
    // the item BODY[]. The answer for message 1 that arrives first must be passed over.
    ASSERT_TRUE(client.FetchMessage(2, value)) << client.LastError();
    EXPECT_EQ(value, message);
    ASSERT_TRUE(client.FetchHeader(2, value));
    EXPECT_EQ(value, "Subject: x\r\n\r\n");
    EXPECT_EQ(client.FetchSize(2), 49);
    EXPECT_TRUE(client.Store(2, "+FLAGS.SILENT (\\Deleted)"));
    EXPECT_TRUE(client.Noop());
    // The server announced 3 messages during NOOP, and the count still holds the 4 from SELECT.
    EXPECT_EQ(client.SelectedCount(), 4) << "the count of the SELECT";
    EXPECT_TRUE(client.Close());
    // The untagged BYE belongs to an orderly logout. The client drops the connection itself, so no
    // Disconnect is needed before the record is read.
    client.Logout();
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(server.AllReceived(),
              "A001 SELECT \"INBOX\"\r\n"
              "A002 FETCH 2 (BODY.PEEK[])\r\n"
              "A003 FETCH 2 (RFC822.HEADER)\r\n"
              "A004 FETCH 2 (RFC822.SIZE)\r\n"
              "A005 STORE 2 +FLAGS.SILENT (\\Deleted)\r\n"
              "A006 NOOP\r\n"
              "A007 CLOSE\r\n"
              "A008 LOGOUT\r\n");
}

TEST(ImapClient, RefusalsAndMissingItems) {
    ScriptedServer server({{
        Reply("* OK ready"),
        ReadLine(), Reply("A001 NO Mailbox doesn't exist"),
        ReadLine(), Reply("A002 BAD No mailbox selected"),
        ReadLine(), Reply("A003 OK nothing fetched"),
        ReadLine(), Reply("* 1 FETCH (RFC822.SIZE lots)"), Reply("A004 OK done"),
        ReadLine(), Reply("A005 OK done"),
    }});
    Client client(server);
    EXPECT_FALSE(client.Select("Nowhere"));
    EXPECT_EQ(client.Status(), "NO Mailbox doesn't exist");
    EXPECT_EQ(client.SelectedCount(), 0);
    // Starts with text in it to show that a failed fetch empties the output and leaves no old
    // message behind.
    std::string value = "old";
    EXPECT_FALSE(client.FetchMessage(1, value));
    EXPECT_EQ(value, "");
    EXPECT_EQ(client.Status(), "BAD No mailbox selected");
    EXPECT_FALSE(client.FetchHeader(1, value));
    // The server said OK but sent no such item; that counts as a failure, and the error names the
    // item.
    EXPECT_NE(client.LastError().find("RFC822.HEADER"), std::string::npos);
    // "lots" is no number, and -1 keeps this apart from a message of size 0.
    EXPECT_EQ(client.FetchSize(1), -1);
    // This and the next two calls are refused for a line break or NUL in an argument. They do not
    // even use up a tag: the size request was A004 and the NOOP below is A005.
    EXPECT_FALSE(client.Store(1, "+FLAGS (\\Deleted)\r\nA9 EXPUNGE"));
    EXPECT_FALSE(client.Fetch(1, "(FLAGS)\r\nA9 EXPUNGE", "FLAGS", value));
    EXPECT_FALSE(client.Select(std::string("IN\0BOX", 6)));
    EXPECT_TRUE(client.Noop()) << "refused arguments send nothing";
    client.Disconnect();
    EXPECT_EQ(server.AllReceived(),
              "A001 SELECT \"Nowhere\"\r\nA002 FETCH 1 (BODY.PEEK[])\r\nA003 FETCH 1 (RFC822.HEADER)\r\n"
              "A004 FETCH 1 (RFC822.SIZE)\r\nA005 NOOP\r\n");
}

TEST(ImapClient, HostileAnswersCloseTheConnection) {
    // The first count fits in 64 bits and is merely far too large, while the second overflows
    // them. In the {1} case the literal is complete but the line after it has no end. The last
    // script keeps the connection open, so the timeout has to end the wait.
    const std::vector<Script> answers{
        // A literal far beyond the reply limit is refused before anything is read into memory.
        {Reply("* OK ready"), ReadLine(), Reply("* 1 FETCH (BODY[] {99999999999999}")},
        {Reply("* OK ready"), ReadLine(), Reply("* 1 FETCH (BODY[] {99999999999999999999999999}")},
        // Cut in the middle of a literal, in the middle of a line, and a line that is no answer.
        {Reply("* OK ready"), ReadLine(), Send("* 1 FETCH (BODY[] {10}\r\nabc"), HangUp()},
        {Reply("* OK ready"), ReadLine(), Send("* 1 FETCH (BODY[] {1}\r\nx)"), HangUp()},
        {Reply("* OK ready"), ReadLine(), Reply("HTTP/1.1 400 Bad Request")},
        {Reply("* OK ready"), ReadLine(), Reply("+ go ahead")},
        // A stalled server.
        {Reply("* OK ready"), ReadLine(), Send("* 1 FETCH (BODY[] {10}\r\nabc")},
    };
    for (const Script& answer : answers) {
        ScriptedServer server({answer});
        ImapClient client;
        client.SetTimeout(500ms);
        ASSERT_TRUE(client.Connect("127.0.0.1", server.Port()));
        std::string value;
        EXPECT_FALSE(client.FetchMessage(1, value));
        // After such an answer the client cannot tell where the next one begins, so the connection
        // must not be used again.
        EXPECT_FALSE(client.IsConnected());
        EXPECT_NE(client.LastError(), "");
        EXPECT_FALSE(client.Noop());
        // The next command fails at once, and its error replaces the one that describes the bad
        // answer.
        EXPECT_EQ(client.LastError(), "not connected");
    }
}

}  // namespace
}  // namespace net
