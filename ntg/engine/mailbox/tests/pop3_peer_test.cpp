// The POP3 session against a real Dovecot on loopback, in the test's private network namespace.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>

#include "ntg/engine/mailbox/pop3_session.h"
#include "platform/crypto/crypto.h"
#include "tests/peers/peers.h"

namespace ntg {
namespace {

using Lines = std::vector<std::string>;

// ApopRefusedThenUserPass spells this name out in the log line it searches for, so the two must
// change together.
const std::string kUser = "mrose";
const std::string kPassword = "tanstaaf";
const std::string kPlain = "From: a@example.org\r\nSubject: plain\r\n\r\nHello.\r\n";
// Lines that start with "." travel byte-stuffed; the session must give them back as written.
const std::string kDotted =
    "From: b@example.org\r\nSubject: dots\r\n\r\n.leading dot\r\n..two dots\r\n.\r\nlast line\r\n";

// Drops the line ends and keeps blank lines: "a\r\n\r\nb\r\n" gives "a", "", "b". The text must
// end with \r\n, as both messages above do. Empty text gives no lines.
Lines SplitLines(std::string_view text) {
    Lines lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        lines.emplace_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// The order of the messages matters: kPlain becomes number 1 and kDotted number 2, and the tests
// address them by these numbers.
peers::DovecotOptions Options() {
    peers::DovecotOptions options;
    options.users = {{kUser, kPassword, {kPlain, kDotted}}};
    options.imap_port = 0;
    return options;
}

// Call it before Login; tests then overwrite single fields, such as Password or Timeout, which is
// given in milliseconds. UserPass is the default, so a test that is not about the log-in method
// makes no APOP attempt.
void Configure(TPOP3Send& session, const peers::Dovecot& dovecot, MailboxAuth auth = MailboxAuth::UserPass) {
    session.Host = dovecot.Address();
    session.Port = std::to_string(dovecot.Pop3Port());
    session.AuthType = auth;
    session.Timeout = 10000;
    session.Username = kUser;
    session.Password = kPassword;
}

// Stores the user's password only as an MD5 hash: USER/PASS still works, APOP (which needs the
// clear password on the server) is refused. Dovecot reads its passwd file anew when it changes.
void HashStoredPassword(peers::Dovecot& dovecot) {
    const auto passwd = dovecot.Daemon().Dir() / "passwd";
    const auto fresh = dovecot.Daemon().Dir() / "passwd.new";
    // Written under another name in the same directory and then renamed over the old file. The
    // rename replaces it in one step, so Dovecot finds either the old entry or the complete new
    // one, not a half-written file.
    peers::WriteFile(fresh, kUser + ":{PLAIN-MD5}" + crypto::Md5Hex(kPassword) + "::::::\n", 0600);
    std::filesystem::rename(fresh, passwd);
}

TEST(Pop3Peer, ApopLogin) {
    peers::Dovecot dovecot(Options());
    // Any must end up with APOP as well, because the greeting carries a time stamp. A new session
    // is used for each round; both rounds share one server and one log.
    for (MailboxAuth auth : {MailboxAuth::Any, MailboxAuth::Apop}) {
        TPOP3Send session;
        Configure(session, dovecot, auth);
        // The defaults: "localhost" (::1 refused, then 127.0.0.1) and the service name "pop3".
        session.Host = "localhost";
        session.Port = "pop3";
        ASSERT_TRUE(session.Login()) << session.ResultString;
        EXPECT_TRUE(session.TimeStamp.starts_with("<")) << session.TimeStamp;
        session.Logout();
    }
    // The log covers both rounds. One APOP entry would satisfy this line; the next one shows that
    // neither round logged in with USER/PASS.
    EXPECT_NE(dovecot.Log().find("method=APOP"), std::string::npos) << dovecot.Log();
    EXPECT_EQ(dovecot.Log().find("method=PLAIN"), std::string::npos) << "no USER/PASS fall-back";
}

// Dovecot delays every log-in from an address that failed before (2 s, then 4, 8, 15): each test
// makes at most one failed attempt per server.
TEST(Pop3Peer, ApopRefusedThenUserPass) {
    peers::Dovecot dovecot(Options());
    HashStoredPassword(dovecot);
    TPOP3Send session;
    Configure(session, dovecot, MailboxAuth::Any);
    // A single Login call covers both attempts: APOP is refused because only a hash is stored,
    // then USER/PASS succeeds.
    ASSERT_TRUE(session.Login()) << session.ResultString;
    EXPECT_FALSE(session.TimeStamp.empty());
    ASSERT_TRUE(session.Stat());
    EXPECT_EQ(session.StatCount, 2);
    session.Logout();
    const std::string log = dovecot.Log();
    // The three searches follow the attempts: one failure, made with APOP, and then the log-in
    // with the plain method.
    EXPECT_NE(log.find("auth failed, 1 attempts"), std::string::npos) << log;
    EXPECT_NE(log.find("method=APOP"), std::string::npos) << log;
    EXPECT_NE(log.find("Login: user=<mrose>, method=PLAIN"), std::string::npos) << log;
}

TEST(Pop3Peer, WrongPasswordFails) {
    peers::Dovecot dovecot(Options());
    TPOP3Send session;
    // Any would try APOP first and then USER/PASS, which makes two failed attempts on one server
    // and brings in the log-in delay.
    Configure(session, dovecot, MailboxAuth::UserPass);
    session.Password = "not the password";
    EXPECT_FALSE(session.Login());
    EXPECT_TRUE(session.ResultString.starts_with("-ERR")) << session.ResultString;
}

TEST(Pop3Peer, ReadsTheMailbox) {
    peers::Dovecot dovecot(Options());
    TPOP3Send session;
    Configure(session, dovecot);
    ASSERT_TRUE(session.Login()) << session.ResultString;

    ASSERT_TRUE(session.Stat());
    EXPECT_EQ(session.StatCount, 2);
    // The sizes count \r\n as two bytes and leave out the dots added for the transfer, so they
    // equal the string lengths.
    EXPECT_EQ(session.StatSize, static_cast<std::int64_t>(kPlain.size() + kDotted.size()));

    ASSERT_TRUE(session.List(0));
    EXPECT_EQ(session.FullResult,
              (Lines{"1 " + std::to_string(kPlain.size()), "2 " + std::to_string(kDotted.size())}));
    ASSERT_TRUE(session.List(2));
    EXPECT_EQ(session.ResultString, "+OK 2 " + std::to_string(kDotted.size()));
    // The answer for one message is the status line alone. The two lines of the earlier List(0)
    // must be gone.
    EXPECT_TRUE(session.FullResult.empty());
    EXPECT_FALSE(session.List(3));

    ASSERT_TRUE(session.Uidl(0));
    ASSERT_EQ(session.FullResult.size(), 2u);
    EXPECT_TRUE(session.FullResult[1].starts_with("2 "));
    // substr(2) cuts off "1 " and "2 ", so the unique ids are compared and not the message
    // numbers.
    EXPECT_NE(session.FullResult[0].substr(2), session.FullResult[1].substr(2));

    ASSERT_TRUE(session.Top(2, 0));
    EXPECT_EQ(session.FullResult, (Lines{"From: b@example.org", "Subject: dots", ""}));

    ASSERT_TRUE(session.Retr(2));
    // kDotted has a line that is just ".". It travels as ".."; a session that took it for the end
    // of the reply would lose "last line".
    EXPECT_EQ(session.FullResult, SplitLines(kDotted));
    ASSERT_TRUE(session.Retr(1));
    EXPECT_EQ(session.FullResult, SplitLines(kPlain));
    EXPECT_FALSE(session.Retr(5));
    EXPECT_TRUE(session.ResultString.starts_with("-ERR"));

    EXPECT_TRUE(session.NoOp());
    session.Logout();
    // Looked at after Logout because POP3 removes marked messages at QUIT; an earlier look would
    // prove nothing.
    EXPECT_EQ(dovecot.Messages(kUser).size(), 2u) << "reading deletes nothing";
}

TEST(Pop3Peer, DeleTakesEffectAtLogoutOnly) {
    peers::Dovecot dovecot(Options());
    {
        // The inner scope makes the destructor run, and the connection end, before the mailbox is
        // checked and the second session logs in.
        TPOP3Send dropped;
        Configure(dropped, dovecot);
        ASSERT_TRUE(dropped.Login());
        ASSERT_TRUE(dropped.Dele(1));
    }  // destroyed without QUIT
    EXPECT_EQ(dovecot.Messages(kUser).size(), 2u);

    TPOP3Send session;
    Configure(session, dovecot);
    ASSERT_TRUE(session.Login());
    ASSERT_TRUE(session.Dele(1));
    EXPECT_FALSE(session.Retr(1)) << "a marked message is gone for the session";
    session.Logout();
    EXPECT_EQ(dovecot.Messages(kUser), Lines{kDotted});
}

TEST(Pop3Peer, ResetUndoesDele) {
    peers::Dovecot dovecot(Options());
    TPOP3Send session;
    Configure(session, dovecot);
    ASSERT_TRUE(session.Login());
    ASSERT_TRUE(session.Dele(1));
    ASSERT_TRUE(session.Dele(2));
    ASSERT_TRUE(session.Reset());
    // Asks the server for a fresh count. 2 instead of 0 shows that both marks are lifted, and the
    // check after Logout shows that QUIT removed nothing.
    ASSERT_TRUE(session.Stat());
    EXPECT_EQ(session.StatCount, 2);
    session.Logout();
    EXPECT_EQ(dovecot.Messages(kUser), (Lines{kPlain, kDotted}));
}

TEST(Pop3Peer, StoppedServerHitsTheTimeOut) {
    peers::Dovecot dovecot(Options());
    TPOP3Send session;
    Configure(session, dovecot);
    session.Timeout = 1000;
    ASSERT_TRUE(session.Login());
    // Looked up after Login, when a pop3 process is serving this session. An empty list would
    // leave nothing to stop, and the test would prove nothing.
    const auto servers = dovecot.Processes("pop3");
    ASSERT_FALSE(servers.empty());
    for (pid_t pid : servers) {
        // A stopped process keeps its connection open, so Retr meets silence and not a hang-up.
        // That leaves the time-out as the way out.
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    }
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(session.Retr(1));
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(session.FullResult.empty());
    EXPECT_EQ(session.ResultString, "");
    // The time-out is 1000 ms. The lower bound shows that Retr really waited, with some slack for
    // the clock; the upper one leaves room for a slow machine.
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::seconds(8));
    EXPECT_FALSE(session.NoOp()) << "the connection was given up";
    // A stopped process does not act on an ordinary termination signal until it is continued, so
    // the processes are woken before the server is taken down.
    for (pid_t pid : servers) {
        ::kill(pid, SIGCONT);
    }
}

}  // namespace
}  // namespace ntg
