// The IMAP4 session against a scripted server: which commands each mailbox operation sends and
// what it makes of the answers.
#include "ntg/engine/mailbox/imap_session.h"

#include <gtest/gtest.h>

#include "platform/net/tests/scripted_server.h"

namespace ntg {
namespace {

using net::testing::ReadLine;
using net::testing::Reply;
using net::testing::Script;
using net::testing::ScriptedServer;
using net::testing::Send;

using Lines = std::vector<std::string>;

// The log-in uses up tags A001 and A002, so the first command a test adds after these steps must
// be answered under tag A003.
const Script kLoggedIn{Reply("* OK ready"), ReadLine(), Reply("* CAPABILITY IMAP4rev1"), Reply("A001 OK done"),
                       ReadLine(), Reply("A002 OK Logged in")};

// Works on a copy, so kLoggedIn stays the same for the next test. The steps in rest follow the
// LOGIN answer directly.
Script LoggedInThen(Script rest) {
    Script script = kLoggedIn;
    script.insert(script.end(), rest.begin(), rest.end());
    return script;
}

// Must run before Login, which needs the name and password. The scripted server's own port is not
// set here; each test hands it to the TIMAP constructor.
void PointAt(TIMAP& session) {
    session.Host = "127.0.0.1";
    session.Port = "993";  // never used
    session.Timeout = 2000;
    session.Username = "alice";
    session.Password = "pw";
}

// One session runs through all the operations, so the tags in the script depend on the order of
// the calls below. An added or moved call that sends a command shifts the tag of every later reply
// and of the transcript at the end.
TEST(ImapSession, MapsTheMailboxOperations) {
    const std::string header = "From: a@example.org\r\nSubject: one\r\n\r\n";
    const std::string message = header + "Body.\r\n";
    // The {n} before a literal announces its length in bytes. It is computed from the same string
    // that is sent, so header and message can be edited without breaking the framing.
    ScriptedServer server({LoggedInThen({
        ReadLine(), Reply("* 4 EXISTS"), Reply("* 0 RECENT"), Reply("A003 OK [READ-WRITE] Select completed"),
        ReadLine(), Send("* 1 FETCH (RFC822.HEADER {" + std::to_string(header.size()) + "}\r\n" + header + ")\r\n"),
        Reply("A004 OK Fetch completed"),
        ReadLine(), Reply("* 2 FETCH (RFC822.SIZE 1234)"), Reply("A005 OK Fetch completed"),
        ReadLine(), Reply("A006 OK Store completed"),
        ReadLine(), Reply("* 4 EXISTS"), Reply("A007 OK Select completed"),
        ReadLine(), Send("* 3 FETCH (BODY[] {" + std::to_string(message.size()) + "}\r\n" + message + ")\r\n"),
        Reply("A008 OK Fetch completed"),
        ReadLine(), Reply("A009 OK Store completed"),
        ReadLine(), Reply("A010 OK NOOP completed"),
        ReadLine(), Reply("A011 OK Close completed"),
        ReadLine(), Reply("* BYE Logging out"), Reply("A012 OK Logout completed"),
    })});
    TIMAP session(server.Port());
    PointAt(session);
    ASSERT_TRUE(session.Login()) << session.ResultString;
    EXPECT_EQ(session.ResultString, "OK Logged in");

    ASSERT_TRUE(session.Stat());
    EXPECT_EQ(session.StatCount, 4);
    // The script gives no byte total. StatSize repeats the message count, 4, taken from "* 4
    // EXISTS".
    EXPECT_EQ(session.StatSize, 4);
    ASSERT_TRUE(session.List(0));
    // Nothing is sent for this: the transcript goes from A003 SELECT straight to A004 FETCH. The
    // lines are built from the count Stat left behind, with 1 standing as the size of each
    // message.
    EXPECT_EQ(session.FullResult, (Lines{"1 1", "2 1", "3 1", "4 1"}));

    ASSERT_TRUE(session.Top(1, 0));
    // The blank line that closes the header is kept as an empty last line, while the ")" after the
    // literal is not part of the result.
    EXPECT_EQ(session.FullResult, (Lines{"From: a@example.org", "Subject: one", ""}));
    ASSERT_TRUE(session.List(2));
    // With a number, List does ask the server. "* 2 FETCH (RFC822.SIZE 1234)" becomes "2 1234",
    // the shape of a POP3 listing line.
    EXPECT_EQ(session.FullResult, Lines{"2 1234"});

    // As in a DelBox run: marks with a Retr (and its SELECT) between them; the numbers stay valid.
    ASSERT_TRUE(session.Dele(5));
    // Sends SELECT (A007) and then the fetch (A008). Selecting again does not expunge in IMAP, so
    // message 3 keeps its number after the mark on 5. BODY.PEEK[] reads the message without
    // setting its \Seen flag.
    ASSERT_TRUE(session.Retr(3));
    EXPECT_EQ(session.FullResult, (Lines{"From: a@example.org", "Subject: one", "", "Body."}));
    ASSERT_TRUE(session.Dele(3));
    // Fails without a command: A009 STORE is followed directly by A010 NOOP.
    EXPECT_FALSE(session.Uidl(0));
    EXPECT_TRUE(session.NoOp());
    // Sends CLOSE before LOGOUT. CLOSE is what removes the messages marked \Deleted; LOGOUT alone
    // would leave them in the mailbox.
    session.Logout();

    EXPECT_EQ(server.AllReceived(),
              "A001 CAPABILITY\r\n"
              "A002 LOGIN \"alice\" \"pw\"\r\n"
              "A003 SELECT \"INBOX\"\r\n"
              "A004 FETCH 1 (RFC822.HEADER)\r\n"
              "A005 FETCH 2 (RFC822.SIZE)\r\n"
              "A006 STORE 5 +FLAGS.SILENT (\\Deleted)\r\n"
              "A007 SELECT \"INBOX\"\r\n"
              "A008 FETCH 3 (BODY.PEEK[])\r\n"
              "A009 STORE 3 +FLAGS.SILENT (\\Deleted)\r\n"
              "A010 NOOP\r\n"
              "A011 CLOSE\r\n"
              "A012 LOGOUT\r\n");
}

// Stat is not called here, so no count is known and the first command after the log-in is a FETCH
// with no SELECT before it.
TEST(ImapSession, FailuresLeaveNoLines) {
    ScriptedServer server({LoggedInThen({
        ReadLine(), Reply("A003 BAD No mailbox selected"),
        ReadLine(), Reply("A004 NO Mailbox is locked"),
        ReadLine(), Reply("A005 BAD Invalid messageset"),
        ReadLine(), Reply("A006 OK Fetch completed"),
        ReadLine(), Reply("A007 NO [EXPUNGEISSUED] gone"),
        ReadLine(), Reply("A008 BAD No mailbox selected"),
    })});
    TIMAP session(server.Port());
    PointAt(session);
    ASSERT_TRUE(session.Login());
    EXPECT_FALSE(session.Top(1, 0));
    EXPECT_TRUE(session.FullResult.empty());
    // ResultString holds the tagged answer with its tag cut off: "A003 BAD ..." is kept as "BAD
    // ...".
    EXPECT_EQ(session.ResultString, "BAD No mailbox selected");
    EXPECT_EQ(session.ResultCode, 0);

    // Retr's own SELECT may fail; the fetch still decides.
    EXPECT_FALSE(session.Retr(9));
    EXPECT_TRUE(session.FullResult.empty());
    // List(n) is always true; a size that cannot be had is -1.
    EXPECT_TRUE(session.List(7));
    // A006 is answered OK but with no FETCH line before it, so the size is unknown although the
    // command succeeded.
    EXPECT_EQ(session.FullResult, Lines{"7 -1"});
    EXPECT_FALSE(session.Dele(2));
    EXPECT_FALSE(session.Reset());
    EXPECT_TRUE(session.List(0));
    // The count is still zero without a Stat, so the list is empty and yet a success. No command
    // goes out; the transcript ends with A008.
    EXPECT_TRUE(session.FullResult.empty()) << "nothing was selected";
    EXPECT_EQ(server.AllReceived().substr(std::string("A001 CAPABILITY\r\nA002 LOGIN \"alice\" \"pw\"\r\n").size()),
              "A003 FETCH 1 (RFC822.HEADER)\r\nA004 SELECT \"INBOX\"\r\nA005 FETCH 9 (BODY.PEEK[])\r\n"
              "A006 FETCH 7 (RFC822.SIZE)\r\nA007 STORE 2 +FLAGS.SILENT (\\Deleted)\r\nA008 CLOSE\r\n");
}

// Each block has a server and a session of its own, so a refused log-in leaves nothing behind for
// the next one.
TEST(ImapSession, LoginRefusals) {
    {
        // Credentials that could carry a command of their own: no connection at all.
        ScriptedServer server({kLoggedIn});
        TIMAP session(server.Port());
        PointAt(session);
        session.Password = "pw\r\nA9 DELETE INBOX";
        EXPECT_FALSE(session.Login());
        // The text of the refusal must not repeat the password, the one place where DELETE occurs.
        EXPECT_EQ(session.ResultString.find("DELETE"), std::string::npos);
        EXPECT_TRUE(server.Received().empty());
    }
    {
        ScriptedServer server({{Reply("* OK ready"), ReadLine(), Reply("* CAPABILITY IMAP4rev1 LOGINDISABLED"),
                                Reply("A001 OK done")}});
        TIMAP session(server.Port());
        PointAt(session);
        EXPECT_FALSE(session.Login());
        EXPECT_NE(session.ResultString.find("LOGINDISABLED"), std::string::npos) << session.ResultString;
        // The transcript ends after CAPABILITY: once the server announces LOGINDISABLED, neither
        // name nor password is sent.
        EXPECT_EQ(server.AllReceived(), "A001 CAPABILITY\r\n");
    }
    {
        ScriptedServer server({{Reply("* BYE overloaded")}});
        TIMAP session(server.Port());
        PointAt(session);
        EXPECT_FALSE(session.Login());
        // This text is the session's own and replaces the server's "overloaded". No command is
        // sent after a BYE greeting.
        EXPECT_EQ(session.ResultString, "the server refused the connection");
    }
    {
        ScriptedServer server({{Reply("* OK ready"), ReadLine(), Reply("* CAPABILITY IMAP4rev1"),
                                Reply("A001 OK done"), ReadLine(), Reply("A002 NO [AUTHENTICATIONFAILED] no")}});
        TIMAP session(server.Port());
        PointAt(session);
        EXPECT_FALSE(session.Login());
        EXPECT_EQ(session.ResultString, "NO [AUTHENTICATIONFAILED] no");
        EXPECT_FALSE(session.NoOp()) << "a refused session is closed";
    }
}

}  // namespace
}  // namespace ntg
