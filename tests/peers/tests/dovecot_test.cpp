// Dovecot as a peer: seeded Maildir served over POP3 (plain and APOP) and IMAP, and stopped for
// good, stalled processes included.
#include "tests/peers/peers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <signal.h>
#include <stdlib.h>

#include "checks.h"

namespace peers {
namespace {

using checks::LineSession;
using testing::HasSubstr;
using testing::StartsWith;

const std::string kFirst =
    "From: Ann <ann@example.org>\r\nSubject: first\r\n\r\nHello, Alice.\r\n";
const std::string kSecond =
    "From: Bob <bob@example.org>\r\nSubject: second\r\n\r\n.A line that starts with a dot\r\nBye.\r\n";

DovecotOptions AliceWithTwoMessages() {
    return {.users = {{"alice", "secret", {kFirst, kSecond}}, {"bob@example.org", "pa55word", {}}}};
}

std::string Curl(const std::string& args, int expected_status = 0) {
    int status = -1;
    const std::string output = checks::Run("curl -sS --max-time 20 " + args + " 2>&1", status);
    EXPECT_EQ(status, expected_status) << "curl " << args << ":\n" << output;
    return output;
}

std::string Md5Hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EXPECT_EQ(EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr), 1);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

TEST(DovecotPeer, ServesSeededMessagesOverPop3AndImap) {
    Dovecot dovecot(AliceWithTwoMessages());

    EXPECT_EQ(Curl("--user alice:secret pop3://127.0.0.1/"),
              "1 " + std::to_string(kFirst.size()) + "\r\n2 " + std::to_string(kSecond.size()) + "\r\n");
    EXPECT_EQ(Curl("--user alice:secret pop3://127.0.0.1/1"), kFirst);
    EXPECT_EQ(Curl("--user alice:secret pop3://127.0.0.1/2"), kSecond);
    EXPECT_EQ(Curl("--user alice:secret 'imap://127.0.0.1/INBOX;UID=1'"), kFirst);
    EXPECT_EQ(Curl("--user alice:secret 'imap://127.0.0.1/INBOX;UID=2'"), kSecond);
    Curl("--user alice:wrong pop3://127.0.0.1/", 67);  // CURLE_LOGIN_DENIED

    // Mail delivered while Dovecot runs is served too.
    dovecot.Deliver("bob@example.org", kSecond);
    EXPECT_EQ(Curl("--user bob@example.org:pa55word pop3://127.0.0.1/1"), kSecond);
}

TEST(DovecotPeer, AcceptsApopAndKeepsWhatIsNotDeleted) {
    Dovecot dovecot(AliceWithTwoMessages());
    LineSession pop3("127.0.0.1", 110);

    const std::string greeting = pop3.ReadLine();
    const size_t open = greeting.find('<');
    const size_t close = greeting.find('>', open);
    ASSERT_NE(close, std::string::npos) << "no APOP time stamp in " << greeting;
    const std::string stamp = greeting.substr(open, close - open + 1);

    EXPECT_THAT(pop3.Ask("APOP alice " + Md5Hex(stamp + "wrong")), StartsWith("-ERR"));
    EXPECT_THAT(pop3.Ask("APOP alice " + Md5Hex(stamp + "secret")), StartsWith("+OK"));
    EXPECT_EQ(pop3.Ask("STAT"), "+OK 2 " + std::to_string(kFirst.size() + kSecond.size()));
    EXPECT_THAT(pop3.Ask("DELE 1"), StartsWith("+OK"));
    EXPECT_THAT(pop3.Ask("QUIT"), StartsWith("+OK"));

    EXPECT_EQ(dovecot.Messages("alice"), std::vector<std::string>{kSecond});
    EXPECT_EQ(dovecot.Messages("bob@example.org"), std::vector<std::string>{});
}

TEST(DovecotPeer, StopsEveryProcessEvenStalledOnes) {
    std::vector<pid_t> pids;
    {
        Dovecot dovecot(AliceWithTwoMessages());
        LineSession pop3("127.0.0.1", 110);
        pop3.ReadLine();
        ASSERT_THAT(pop3.Ask("USER alice"), StartsWith("+OK"));
        ASSERT_THAT(pop3.Ask("PASS secret"), StartsWith("+OK"));
        const std::vector<pid_t> sessions = dovecot.Processes("pop3");
        ASSERT_EQ(sessions.size(), 1u);

        // Tests of time-outs stall a session or the master; the stop must end them all the same.
        pids = dovecot.Daemon().Processes();
        ASSERT_EQ(kill(sessions[0], SIGSTOP), 0);
        ASSERT_EQ(kill(dovecot.MasterPid(), SIGSTOP), 0);
    }
    ASSERT_GT(pids.size(), 2u);
    for (pid_t pid : pids) EXPECT_TRUE(checks::ProcessGone(pid)) << "process " << pid;
    EXPECT_TRUE(checks::TcpPortFree("127.0.0.1", 110));
    EXPECT_TRUE(checks::TcpPortFree("127.0.0.1", 143));
}

// Runs `start`, which must fail with a PeerError that says `words`.
template <typename Start>
void ExpectStartFails(Start start, const std::string& words) {
    try {
        start();
        ADD_FAILURE() << "the peer started";
    } catch (const PeerError& error) {
        EXPECT_THAT(error.what(), HasSubstr(words));
    }
}

TEST(DovecotPeer, FailsClearlyWhenItCannotStart) {
    // Dovecot's own complaint reaches the test.
    ExpectStartFails([] { Dovecot({.users = {{"alice", "secret"}}, .pop3_port = 110, .imap_port = 110}); },
                     "duplicate listener");

    Dovecot first(AliceWithTwoMessages());
    ExpectStartFails([] { Dovecot second(AliceWithTwoMessages()); }, "port 110 is already in use");
    EXPECT_TRUE(first.Daemon().Running());

    ExpectStartFails([] { Dovecot({.users = {{"alice:x", "secret"}}}); }, "unusable account name");

    // Outside netns-run a peer would take the machine's own ports.
    unsetenv("SUITE_IN_NETNS");
    ExpectStartFails([] { Dovecot({.pop3_port = 1110, .imap_port = 1143}); }, "netns-run");
    setenv("SUITE_IN_NETNS", "1", 1);
}

}  // namespace
}  // namespace peers
