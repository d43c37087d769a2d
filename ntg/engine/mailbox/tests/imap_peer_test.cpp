// The IMAP4 session against a real Dovecot on loopback port 143, in the test's private network
// namespace.
#include <gtest/gtest.h>

#include <filesystem>

#include "ntg/engine/mailbox/imap_session.h"
#include "ntg/engine/mailbox/pop3_session.h"
#include "platform/mime/mime.h"
#include "platform/net/imap_client.h"
#include "tests/peers/peers.h"

namespace ntg {
namespace {

using Lines = std::vector<std::string>;

const std::string kUser = "alice";
const std::string kPassword = "wonder land";

std::string Seeded(int n) {
    return "From: sender" + std::to_string(n) + "@example.org\r\nTo: alice@example.org\r\nSubject: message " +
           std::to_string(n) + "\r\n\r\nBody of " + std::to_string(n) + ".\r\n.leading dot\r\n" +
           std::string(static_cast<std::size_t>(n) * 100, 'x') + "\r\n";
}

peers::DovecotOptions Options() {
    peers::DovecotOptions options;
    options.users = {{kUser, kPassword, {Seeded(1), Seeded(2), Seeded(3), Seeded(4), Seeded(5)}}};
    return options;
}

template <typename Session>
void Configure(Session& session, const peers::Dovecot& dovecot) {
    session.Host = dovecot.Address();
    session.AuthType = MailboxAuth::UserPass;
    session.Timeout = 10000;
    session.Username = kUser;
    session.Password = kPassword;
}

// The Maildir flags of every message ("S" for seen, "T" for deleted, ...), in delivery order.
Lines MaildirFlags(const peers::Dovecot& dovecot) {
    Lines names;
    for (const char* sub : {"new", "cur"}) {
        for (const auto& entry : std::filesystem::directory_iterator(dovecot.Maildir(kUser) / sub)) {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    Lines flags;
    for (const std::string& name : names) {
        const auto info = name.find(":2,");
        flags.push_back(info == std::string::npos ? "" : name.substr(info + 3));
    }
    return flags;
}

TEST(ImapPeer, ReadsTheMailboxLikePop3AndLeavesItUnread) {
    peers::Dovecot dovecot(Options());
    TIMAP session;
    Configure(session, dovecot);
    session.Port = "993";  // stored IMAP accounts carry any port; 143 is used
    ASSERT_TRUE(session.Login()) << session.ResultString;

    ASSERT_TRUE(session.Stat()) << session.ResultString;
    EXPECT_EQ(session.StatCount, 5);
    EXPECT_EQ(session.StatSize, 5);
    ASSERT_TRUE(session.List(0));
    EXPECT_EQ(session.FullResult, (Lines{"1 1", "2 1", "3 1", "4 1", "5 1"}));
    ASSERT_TRUE(session.List(2));
    EXPECT_EQ(session.FullResult, Lines{"2 " + std::to_string(Seeded(2).size())});

    std::vector<Lines> headers;
    for (int n = 1; n <= 5; ++n) {
        ASSERT_TRUE(session.Top(n, 0)) << session.ResultString;
        headers.push_back(session.FullResult);
        ASSERT_TRUE(session.Retr(n)) << session.ResultString;
        EXPECT_EQ(session.FullResult, mime::SplitLines(Seeded(n)));
    }
    EXPECT_EQ(headers[2], (Lines{"From: sender3@example.org", "To: alice@example.org", "Subject: message 3", ""}));
    EXPECT_FALSE(session.Top(6, 0));
    EXPECT_TRUE(session.FullResult.empty());
    EXPECT_FALSE(session.Uidl(0));
    EXPECT_TRUE(session.NoOp());
    session.Logout();

    // Reading whole messages marked none of them as seen.
    EXPECT_EQ(MaildirFlags(dovecot), Lines(5, ""));
    EXPECT_EQ(dovecot.Messages(kUser).size(), 5u);

    // The POP3 session of the same mailbox sees the same headers.
    TPOP3Send pop3;
    Configure(pop3, dovecot);
    pop3.Port = std::to_string(dovecot.Pop3Port());
    ASSERT_TRUE(pop3.Login()) << pop3.ResultString;
    for (int n = 1; n <= 5; ++n) {
        ASSERT_TRUE(pop3.Top(n, 0));
        EXPECT_EQ(pop3.FullResult, headers[n - 1]) << n;
    }
    pop3.Logout();
}

// The check above can fail: a fetch of RFC822, as a plain IMAP client makes it, sets \Seen.
TEST(ImapPeer, FetchingRfc822WouldMarkTheMessageSeen) {
    peers::Dovecot dovecot(Options());
    net::ImapClient client;
    ASSERT_TRUE(client.Connect(dovecot.Address()));
    ASSERT_TRUE(client.Login(kUser, kPassword)) << client.Status();
    ASSERT_TRUE(client.Select("INBOX"));
    std::string message;
    ASSERT_TRUE(client.Fetch(2, "(RFC822)", "RFC822", message));
    EXPECT_EQ(message, Seeded(2));
    client.Logout();
    EXPECT_EQ(MaildirFlags(dovecot), (Lines{"", "S", "", "", ""}));
}

TEST(ImapPeer, DeletionMarksAreCarriedOutAtLogout) {
    peers::Dovecot dovecot(Options());
    {
        TIMAP dropped;
        Configure(dropped, dovecot);
        ASSERT_TRUE(dropped.Login());
        ASSERT_TRUE(dropped.Stat());
        ASSERT_TRUE(dropped.Dele(1));
    }  // destroyed without Logout: the mark stays, the message too
    EXPECT_EQ(dovecot.Messages(kUser).size(), 5u);
    EXPECT_EQ(MaildirFlags(dovecot)[0], "T");

    // A DelBox run: marks 3 and 5 with a SELECT (of Retr) between them.
    TIMAP session;
    Configure(session, dovecot);
    ASSERT_TRUE(session.Login());
    ASSERT_TRUE(session.Stat());
    ASSERT_TRUE(session.Dele(3));
    ASSERT_TRUE(session.Retr(4));
    EXPECT_EQ(session.FullResult, mime::SplitLines(Seeded(4))) << "numbers stay valid after a mark";
    ASSERT_TRUE(session.Dele(5));
    EXPECT_EQ(dovecot.Messages(kUser).size(), 5u) << "nothing is removed before Logout";
    session.Logout();
    // The mark the dropped session left is carried out with the new ones.
    EXPECT_EQ(dovecot.Messages(kUser), (Lines{Seeded(2), Seeded(4)}));
}

TEST(ImapPeer, WrongPasswordFails) {
    peers::Dovecot dovecot(Options());
    TIMAP session;
    Configure(session, dovecot);
    session.Password = "not the password";
    EXPECT_FALSE(session.Login());
    EXPECT_TRUE(session.ResultString.starts_with("NO ")) << session.ResultString;
    EXPECT_FALSE(session.Stat());
}

}  // namespace
}  // namespace ntg
