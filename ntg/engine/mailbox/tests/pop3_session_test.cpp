// The POP3 session against a scripted server: the exact bytes it sends, and what it makes of
// well-formed, refused, cut, over-long and garbled replies.
#include "ntg/engine/mailbox/pop3_session.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/crypto/crypto.h"
#include "platform/net/tests/scripted_server.h"

namespace ntg {
namespace {

using namespace std::chrono_literals;
using net::testing::HangUp;
using net::testing::Pause;
using net::testing::ReadLine;
using net::testing::Reply;
using net::testing::Script;
using net::testing::ScriptedServer;
using net::testing::Send;

using Lines = std::vector<std::string>;

// The example of RFC 1939: this greeting and password give this APOP digest.
constexpr const char* kApopGreeting = "+OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>";
// The digest is the MD5, in hex, of the time stamp with its brackets followed directly by the
// password. It fits only kApopGreeting and "tanstaaf", so a change to either needs a new digest
// here.
constexpr const char* kApopLine = "APOP mrose c4c9334bac560ecc979e58001b3e22fb\r\n";
// Both lines are received only if the server's script answers USER with +OK, because PASS waits
// for that answer.
constexpr const char* kUserPass = "USER mrose\r\nPASS tanstaaf\r\n";

// AuthType is left as the session sets it; tests that need a certain method choose it themselves.
// The 1000 ms time-out bounds the cases in which the server falls silent, and tests shorten it
// where a script pauses.
void PointAt(TPOP3Send& session, const ScriptedServer& server) {
    session.Host = "127.0.0.1";
    session.Port = server.Port();
    session.Timeout = 1000;
    session.Username = "mrose";
    session.Password = "tanstaaf";
}

// server and sent run in parallel: one script and one string of received bytes for each
// connection. In sent, {""} means that a connection was made and nothing was sent over it.
struct LoginCase {
    // Becomes part of the test's name, so it must be unique within the suite and made of letters
    // and digits.
    const char* name;
    MailboxAuth auth;
    std::vector<Script> server;
    Lines sent;  // bytes received by the server, per connection
    bool result;
    // The last complete status line, word for word. It is empty when the connection ended or timed
    // out before a whole line came.
    std::string status;
    std::string timestamp;
};

class Pop3Login : public ::testing::TestWithParam<LoginCase> {};

// Everything is compared after a single Login call, so a case describes the final state even when
// that call made two connections.
TEST_P(Pop3Login, SendsExactlyTheExpectedCredentials) {
    const LoginCase& c = GetParam();
    ScriptedServer server(c.server);
    TPOP3Send session;
    PointAt(session, server);
    session.AuthType = c.auth;
    EXPECT_EQ(session.Login(), c.result);
    EXPECT_EQ(session.ResultString, c.status);
    EXPECT_EQ(session.TimeStamp, c.timestamp);
    EXPECT_EQ(session.ResultCode, c.result ? 1 : 0);
    // Received() keeps the connections apart. A fall-back sent over the connection that refused
    // APOP would therefore fail, even with the right bytes.
    EXPECT_EQ(server.Received(), c.sent);
}

// The part of kApopGreeting from "<" to ">", brackets included. It stays in TimeStamp even when
// the log-in fails or uses USER/PASS.
const std::string kRfcStamp = "<1896.697170952@dbc.mtview.ca.us>";

// With Any, a complete time stamp in the greeting leads to APOP, and a refusal to USER/PASS on a
// second connection; without a stamp USER/PASS is sent at once. Apop has no fall-back and sends
// nothing if the stamp is missing. "< 7.8@host >" is trimmed to "<7.8@host>" before it is hashed,
// so the digest covers "<7.8@host>tanstaaf". A refused USER ends the log-in before the password
// goes out. "+ok" does not count as success, as the check is case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    Cases, Pop3Login,
    ::testing::Values(
        LoginCase{"ApopWithTheGreetingsTimeStamp", MailboxAuth::Any,
                  {{Reply(kApopGreeting), ReadLine(), Reply("+OK maildrop has 2 messages")}},
                  {kApopLine}, true, "+OK maildrop has 2 messages", kRfcStamp},
        LoginCase{"ApopRefusedThenUserPassOnASecondConnection", MailboxAuth::Any,
                  {{Reply(kApopGreeting), ReadLine(), Reply("-ERR APOP not allowed")},
                   {Reply("+OK again"), ReadLine(), Reply("+OK user"), ReadLine(), Reply("+OK in")}},
                  {kApopLine, kUserPass}, true, "+OK in", kRfcStamp},
        LoginCase{"UserPassOnlyIgnoresTheTimeStamp", MailboxAuth::UserPass,
                  {{Reply(kApopGreeting), ReadLine(), Reply("+OK"), ReadLine(), Reply("+OK in")}},
                  {kUserPass}, true, "+OK in", kRfcStamp},
        LoginCase{"ApopOnlyWithoutTimeStampSendsNoCredentials", MailboxAuth::Apop,
                  {{Reply("+OK POP3 ready")}}, {""}, false, "+OK POP3 ready", ""},
        LoginCase{"ApopOnlyRefusedDoesNotFallBack", MailboxAuth::Apop,
                  {{Reply(kApopGreeting), ReadLine(), Reply("-ERR bad digest")}},
                  {kApopLine}, false, "-ERR bad digest", kRfcStamp},
        LoginCase{"OpeningBracketWithoutCloseIsNoTimeStamp", MailboxAuth::Any,
                  {{Reply("+OK ready <1.2@host"), ReadLine(), Reply("+OK"), ReadLine(), Reply("+OK in")}},
                  {kUserPass}, true, "+OK in", ""},
        LoginCase{"BlanksInsideTheBracketsAreTrimmed", MailboxAuth::Any,
                  {{Reply("+OK x < 7.8@host > y"), ReadLine(), Reply("+OK")}},
                  {"APOP mrose " + crypto::Md5Hex("<7.8@host>tanstaaf") + "\r\n"}, true, "+OK", "<7.8@host>"},
        LoginCase{"RefusedUserSendsNoPassword", MailboxAuth::Any,
                  {{Reply("+OK ready"), ReadLine(), Reply("-ERR no such user")}},
                  {"USER mrose\r\n"}, false, "-ERR no such user", ""},
        LoginCase{"WrongPassword", MailboxAuth::UserPass,
                  {{Reply("+OK ready"), ReadLine(), Reply("+OK"), ReadLine(), Reply("-ERR [AUTH] failed")}},
                  {kUserPass}, false, "-ERR [AUTH] failed", ""},
        LoginCase{"GreetingWithoutOk", MailboxAuth::Any, {{Reply("-ERR too busy")}}, {""}, false,
                  "-ERR too busy", ""},
        LoginCase{"LowerCaseOkIsNoOk", MailboxAuth::Any, {{Reply("+ok ready")}}, {""}, false, "+ok ready", ""},
        LoginCase{"GreetingCutByHangUp", MailboxAuth::Any, {{Send("+OK rea"), HangUp()}}, {""}, false, "", ""},
        LoginCase{"SilentServerTimesOut", MailboxAuth::Any, {{}}, {""}, false, "", ""},
        LoginCase{"ServerGoneAfterRefusedApop", MailboxAuth::Any,
                  {{Reply(kApopGreeting), ReadLine(), Reply("-ERR no"), HangUp()}}, {kApopLine}, false, "",
                  kRfcStamp}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Pop3Session, LineBreaksOrNulInCredentialsFailBeforeConnecting) {
    // The cases are CR LF in the name, a bare LF in the password and a NUL in the password. The
    // length 4 is needed for the last: without it the string would end at the NUL and be a
    // harmless "pw".
    for (const auto& [user, password] : std::vector<std::pair<std::string, std::string>>{
             {"mrose\r\nDELE 1", "tanstaaf"}, {"mrose", "pw\nQUIT"}, {"mrose", std::string("pw\0x", 4)}}) {
        // This script would accept the log-in, so a failure has to come from the session's own
        // check.
        ScriptedServer server({{Reply("+OK ready"), ReadLine(), Reply("+OK"), ReadLine(), Reply("+OK")}});
        TPOP3Send session;
        PointAt(session, server);
        session.Username = user;
        session.Password = password;
        EXPECT_FALSE(session.Login());
        // No server has spoken, so the session makes up this status itself, in the form of a POP3
        // refusal.
        EXPECT_TRUE(session.ResultString.starts_with("-ERR"));
        EXPECT_EQ(session.ResultString.find(password), std::string::npos);
        EXPECT_TRUE(server.Received().empty()) << "no connection may be made";
    }
}

TEST(Pop3Session, ConnectionRefused) {
    TPOP3Send session;
    {
        // The server exists just long enough to supply a port number. Once it is destroyed,
        // connecting to that port is refused.
        ScriptedServer server({});
        PointAt(session, server);
    }  // nothing listens on the port any more
    EXPECT_FALSE(session.Login());
    // A failed connection brings no status line, so the text stays empty, unlike the "-ERR" set
    // for bad credentials.
    EXPECT_EQ(session.ResultString, "");
}

// One operation after a USER/PASS log-in.
struct OperationCase {
    const char* name;
    std::function<bool(TPOP3Send&)> call;
    Script reply;  // the server's steps after reading the command
    // The command alone; the test puts kUserPass in front before it compares.
    std::string sent;
    bool result;
    std::string status;
    // Cases that leave out the last three members expect an empty FullResult and zero figures, so
    // operations other than Stat are also checked for leaving the figures alone.
    Lines lines = {};
    int count = 0;
    std::int64_t size = 0;
};

class Pop3Operation : public ::testing::TestWithParam<OperationCase> {};

TEST_P(Pop3Operation, SendsTheCommandAndReadsTheReply) {
    const OperationCase& c = GetParam();
    // The last ReadLine takes the command under test, so c.reply starts with the server's answer
    // to it. The greeting has no time stamp, which makes the log-in use USER/PASS.
    Script script{Reply("+OK ready"), ReadLine(), Reply("+OK"), ReadLine(), Reply("+OK in"), ReadLine()};
    script.insert(script.end(), c.reply.begin(), c.reply.end());
    ScriptedServer server({script});
    TPOP3Send session;
    PointAt(session, server);
    ASSERT_TRUE(session.Login());
    EXPECT_EQ(c.call(session), c.result);
    EXPECT_EQ(session.ResultString, c.status);
    EXPECT_EQ(session.ResultCode, c.result ? 1 : 0);
    EXPECT_EQ(session.FullResult, c.lines);
    EXPECT_EQ(session.StatCount, c.count);
    EXPECT_EQ(session.StatSize, c.size);
    EXPECT_EQ(server.AllReceived(), kUserPass + c.sent);
}

// Gives the many Stat cases a plain function to name in place of a lambda each.
bool Stat(TPOP3Send& s) { return s.Stat(); }

// Stat succeeds on +OK even if its numbers are unusable; each bad number becomes 0 by itself. In
// "+OK 99999999999 12" the count does not fit an int and gives 0, while the size is still 12. In
// "+OK 2 320 octets" the trailing word spoils the size. Retr takes one leading dot off: "...two"
// gives "..two" and ". " gives " ", while a lone "." ends the reply. A cut, stalled or over-long
// reply fails but keeps "+OK" and the lines already complete; the half line "line tw" is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, Pop3Operation,
    ::testing::Values(
        OperationCase{"StatCountAndSize", Stat, {Reply("+OK 2 320")}, "STAT\r\n", true, "+OK 2 320", {}, 2, 320},
        OperationCase{"StatWordAfterSizeGivesSizeZero", Stat, {Reply("+OK 2 320 octets")}, "STAT\r\n", true,
                      "+OK 2 320 octets", {}, 2, 0},
        OperationCase{"StatOkAloneGivesZeros", Stat, {Reply("+OK")}, "STAT\r\n", true, "+OK"},
        OperationCase{"StatGarbageNumbersGiveZero", Stat, {Reply("+OK -3 0x1F")}, "STAT\r\n", true, "+OK -3 0x1F"},
        OperationCase{"StatOverflowingCountGivesZero", Stat, {Reply("+OK 99999999999 12")}, "STAT\r\n", true,
                      "+OK 99999999999 12", {}, 0, 12},
        OperationCase{"StatSizeAboveTwoGigabytes", Stat, {Reply("+OK 7 5000000000")}, "STAT\r\n", true,
                      "+OK 7 5000000000", {}, 7, 5000000000},
        OperationCase{"StatRefused", Stat, {Reply("-ERR locked")}, "STAT\r\n", false, "-ERR locked"},
        OperationCase{"StatStatusCut", Stat, {Send("+OK 2 3"), HangUp()}, "STAT\r\n", false, ""},
        OperationCase{"ListOneIsStatusOnly", [](TPOP3Send& s) { return s.List(3); }, {Reply("+OK 3 120")},
                      "LIST 3\r\n", true, "+OK 3 120"},
        OperationCase{"ListAll", [](TPOP3Send& s) { return s.List(0); },
                      {Send("+OK 2 messages\r\n1 120\r\n2 200\r\n.\r\n")}, "LIST\r\n", true, "+OK 2 messages",
                      {"1 120", "2 200"}},
        OperationCase{"ListAllRefusedReadsNoMore", [](TPOP3Send& s) { return s.List(0); },
                      {Send("-ERR no\r\n1 120\r\n.\r\n")}, "LIST\r\n", false, "-ERR no"},
        OperationCase{"UidlAll", [](TPOP3Send& s) { return s.Uidl(0); },
                      {Send("+OK\r\n1 whqtswO00WBw418f9t5JxYwZ\r\n.\r\n")}, "UIDL\r\n", true, "+OK",
                      {"1 whqtswO00WBw418f9t5JxYwZ"}},
        OperationCase{"UidlOne", [](TPOP3Send& s) { return s.Uidl(2); }, {Reply("+OK 2 QhdPYR:00WBw1Ph7x7")},
                      "UIDL 2\r\n", true, "+OK 2 QhdPYR:00WBw1Ph7x7"},
        OperationCase{"TopHeaderOnly", [](TPOP3Send& s) { return s.Top(1, 0); },
                      {Send("+OK\r\nFrom: a@b\r\nSubject: hi\r\n\r\n.\r\n")}, "TOP 1 0\r\n", true, "+OK",
                      {"From: a@b", "Subject: hi", ""}},
        OperationCase{"TopWithBodyLines", [](TPOP3Send& s) { return s.Top(12, 5); }, {Send("+OK\r\n.\r\n")},
                      "TOP 12 5\r\n", true, "+OK"},
        OperationCase{"RetrUndoesDotStuffing", [](TPOP3Send& s) { return s.Retr(1); },
                      {Send("+OK 40 octets\r\nSubject: x\r\n\r\n..\r\n...two\r\n.x\r\n. \r\nend.\r\n.\r\n")},
                      "RETR 1\r\n", true, "+OK 40 octets",
                      {"Subject: x", "", ".", "..two", "x", " ", "end."}},
        OperationCase{"RetrCutByHangUpFailsWithoutPadding", [](TPOP3Send& s) { return s.Retr(1); },
                      {Send("+OK\r\nline one\r\nline tw"), HangUp()}, "RETR 1\r\n", false, "+OK", {"line one"}},
        OperationCase{"RetrStalledTimesOutAndFails", [](TPOP3Send& s) { return s.Retr(1); },
                      {Send("+OK\r\nline one\r\n"), Pause(5s)}, "RETR 1\r\n", false, "+OK", {"line one"}},
        OperationCase{"RetrOverLongLineFails", [](TPOP3Send& s) { return s.Retr(1); },
                      {Send("+OK\r\nok\r\n" + std::string(net::TcpClient::kMaxLineBytes + 1, 'x') + "\r\n.\r\n")},
                      "RETR 1\r\n", false, "+OK", {"ok"}},
        OperationCase{"RetrRefused", [](TPOP3Send& s) { return s.Retr(9); }, {Reply("-ERR no such message")},
                      "RETR 9\r\n", false, "-ERR no such message"},
        OperationCase{"Dele", [](TPOP3Send& s) { return s.Dele(2); }, {Reply("+OK marked")}, "DELE 2\r\n", true,
                      "+OK marked"},
        OperationCase{"Reset", [](TPOP3Send& s) { return s.Reset(); }, {Reply("+OK")}, "RSET\r\n", true, "+OK"},
        OperationCase{"NoOp", [](TPOP3Send& s) { return s.NoOp(); }, {Reply("+OK")}, "NOOP\r\n", true, "+OK"},
        OperationCase{"GarbageStatus", [](TPOP3Send& s) { return s.NoOp(); }, {Reply("OK sure")}, "NOOP\r\n", false,
                      "OK sure"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Pop3Session, ACutReplyEndsTheConnection) {
    // Whatever follows a cut reply can't be told apart from the next answer: nothing more is sent.
    ScriptedServer server({{Reply("+OK"), ReadLine(), Reply("+OK"), ReadLine(), Reply("+OK"), ReadLine(),
                            Send("+OK\r\nSubject: half"), Pause(1s), Send("\r\n.\r\n+OK deleted\r\n")}});
    TPOP3Send session;
    PointAt(session, server);
    // Shorter than the 1 s pause in the script, so Top gives up in the middle of the line. The
    // rest arrives later, together with a "+OK deleted" that would pass for the answer to Dele.
    session.Timeout = 200;
    ASSERT_TRUE(session.Login());
    EXPECT_FALSE(session.Top(1, 0));
    EXPECT_FALSE(session.Dele(1));
    // Must not send QUIT either: the transcript ends with TOP, although Dele and Logout were both
    // called after it.
    session.Logout();
    EXPECT_EQ(server.AllReceived(), std::string(kUserPass) + "TOP 1 0\r\n");
}

// The script has two connections because a session that has quit opens a new one at its next
// Login.
TEST(Pop3Session, LogoutQuitsAndTheSessionCanLogInAgain) {
    ScriptedServer server({{Reply("+OK"), ReadLine(), Reply("+OK"), ReadLine(), Reply("+OK"), ReadLine(),
                            Reply("+OK 3 900"), ReadLine(), Reply("+OK bye"), HangUp()},
                           {Reply("+OK"), ReadLine(), Reply("+OK"), ReadLine(), Reply("+OK")}});
    TPOP3Send session;
    PointAt(session, server);
    ASSERT_TRUE(session.Login());
    ASSERT_TRUE(session.Stat());
    EXPECT_EQ(session.StatCount, 3);
    session.Logout();
    // Logout waits for the answer to QUIT and keeps it as the status.
    EXPECT_EQ(session.ResultString, "+OK bye");
    EXPECT_FALSE(session.NoOp()) << "closed after QUIT";
    ASSERT_TRUE(session.Login());
    EXPECT_EQ(session.StatCount, 0) << "a new connection starts with no figures";
    // One string for each connection: STAT and QUIT belong to the first, and the second holds
    // nothing but the log-in.
    EXPECT_EQ(server.Received(), (Lines{std::string(kUserPass) + "STAT\r\nQUIT\r\n", kUserPass}));
}

TEST(Pop3Session, DestroyingTheSessionDoesNotQuit) {
    ScriptedServer server({{Reply("+OK"), ReadLine(), Reply("+OK"), ReadLine(), Reply("+OK"), ReadLine(),
                            Reply("+OK marked")}});
    {
        // The inner scope ends the session before the transcript is read, so a QUIT sent by the
        // destructor would show up in it.
        TPOP3Send session;
        PointAt(session, server);
        ASSERT_TRUE(session.Login());
        ASSERT_TRUE(session.Dele(1));
    }
    // Without QUIT a POP3 server does not carry out the deletion, so a session that is dropped
    // halfway leaves message 1 in the mailbox.
    EXPECT_EQ(server.AllReceived(), std::string(kUserPass) + "DELE 1\r\n");
}

TEST(Pop3Session, WorksThroughTheMailboxInterface) {
    ScriptedServer server({{Reply("+OK"), ReadLine(), Reply("+OK"), ReadLine(), Reply("+OK"), ReadLine(),
                            Send("+OK\r\n1 10\r\n.\r\n")}});
    // From here on the test uses the base type alone, for the fields, the calls and the deletion
    // at the end, the way code that does not know the protocol would.
    std::unique_ptr<MailboxSession> session = std::make_unique<TPOP3Send>();
    session->Host = "127.0.0.1";
    session->Port = server.Port();
    session->Timeout = 2000;
    session->AuthType = MailboxAuth::UserPass;
    session->Username = "mrose";
    session->Password = "tanstaaf";
    ASSERT_TRUE(session->Login());
    ASSERT_TRUE(session->List(0));
    EXPECT_EQ(session->FullResult, Lines{"1 10"});
}

}  // namespace
}  // namespace ntg

namespace ntg {
namespace {

// RetrTo: lines handed on as they came, the reply's end and its failures.
struct RetrToCase {
    // Used as the test's name, under the same limits as in the other case lists: unique, letters
    // and digits.
    const char* name;
    net::testing::Script reply;
    int refuseAfter;  // lines the sink takes before it refuses; -1: all
    bool result;
    // The lines the sink accepted, in order. A line it refuses is not among them.
    Lines lines;
    bool connected;   // the session still answers afterwards
};

class Pop3RetrTo : public ::testing::TestWithParam<RetrToCase> {};

// Compares the lines, the return value and the state of the connection, because a failed reply may
// or may not leave the session usable.
TEST_P(Pop3RetrTo, HandsOnEachLineAsSent) {
    const RetrToCase& c = GetParam();
    using namespace net::testing;
    // As in Pop3Operation, the last ReadLine takes the command itself, here the one RetrTo sends.
    Script script{Reply("+OK ready"), ReadLine(), Reply("+OK"), ReadLine(), Reply("+OK in"), ReadLine()};
    script.insert(script.end(), c.reply.begin(), c.reply.end());
    // Answers the NoOp made after RetrTo. In the cases that lose the connection this step has
    // nothing to answer.
    script.insert(script.end(), {ReadLine(), Reply("+OK still here")});
    ScriptedServer server({script});
    TPOP3Send session;
    PointAt(session, server);
    // Shorter than the 3 s pause of the Stalled case, so RetrTo times out well before the server
    // goes on.
    session.Timeout = 500;
    ASSERT_TRUE(session.Login());
    Lines lines;
    const bool result = session.RetrTo(2, [&](std::string_view line) {
        // Compares the number of lines taken so far. With refuseAfter 1 the first call sees 0 and
        // stores "one"; the second sees 1 and refuses "two".
        if (c.refuseAfter >= 0 && static_cast<int>(lines.size()) == c.refuseAfter) {
            return false;
        }
        // Copies the characters, so the stored lines do not depend on the buffer that the view
        // points into.
        lines.emplace_back(line);
        return true;
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(lines, c.lines);
    // Here lies the difference from Retr: the lines go to the sink and are not gathered in the
    // session as well.
    EXPECT_TRUE(session.FullResult.empty());
    // NoOp shows whether the connection still works; a success also proves that the reply was read
    // to its end, since a leftover line would be taken for the status.
    EXPECT_EQ(session.NoOp(), c.connected);
    // The error text must be empty exactly when the session still answers, so a caller can tell a
    // refused message from a lost connection.
    EXPECT_EQ(session.ConnectionError().empty(), c.connected);
}

// The dots stay as they were sent: ".." and "...two" arrive unchanged, where Retr would give "."
// and "..two". The lone "." still ends the reply and is not handed on. An -ERR answer is complete
// in itself, so the connection survives it. After a hang-up, a time-out or a refusal by the sink
// the rest of the reply has not been read, and the connection is given up.
INSTANTIATE_TEST_SUITE_P(
    Cases, Pop3RetrTo,
    ::testing::Values(
        RetrToCase{"KeepsTheStuffedDots",
                   {net::testing::Send("+OK 9 octets\r\nSubject: x\r\n\r\n..\r\n...two\r\nend.\r\n.\r\n")},
                   -1, true, {"Subject: x", "", "..", "...two", "end."}, true},
        RetrToCase{"Refused", {net::testing::Reply("-ERR no such message")}, -1, false, {}, true},
        RetrToCase{"CutByHangUp",
                   {net::testing::Send("+OK\r\nline one\r\nline tw"), net::testing::HangUp()},
                   -1, false, {"line one"}, false},
        RetrToCase{"Stalled", {net::testing::Send("+OK\r\nline one\r\n"), net::testing::Pause(3s)}, -1, false,
                   {"line one"}, false},
        RetrToCase{"SinkRefusesAndTheConnectionCloses",
                   {net::testing::Send("+OK\r\none\r\ntwo\r\nthree\r\n.\r\n")}, 1, false, {"one"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ntg
