// The HTTPMail session against a scripted HTTPMail service: what each mailbox operation asks and
// what it makes of the answers.
#include "ntg/engine/mailbox/hotmail_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/net/tests/scripted_server.h"

namespace ntg {
namespace {

using net::testing::ReadLine;
using net::testing::Script;
using net::testing::ScriptedServer;
using net::testing::Send;

using Lines = std::vector<std::string>;

// The length is computed from the body, so the client can tell where the answer ends without
// waiting for the connection to close.
std::string Response(const std::string& status, const Lines& headers, const std::string& body) {
    std::string response = "HTTP/1.1 " + status + "\r\n";
    for (const std::string& header : headers) response += header + "\r\n";
    return response + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// One connection: the request line, then the answer; the rest of the request is recorded.
Script Answer(const std::string& response) { return {ReadLine(), Send(response)}; }

// Declares the prefixes D, hm and m that the entries use; an entry parsed outside this wrapper
// would have undeclared names.
std::string Multistatus(const std::string& responses) {
    return "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\" xmlns:hm=\"urn:schemas:httpmail:\" "
           "xmlns:m=\"urn:schemas:mailheader:\">" +
           responses + "</D:multistatus>";
}

// The texts go into the XML unescaped, so callers must pass markup-ready values such as "&lt;". An
// empty date leaves the element out altogether, which is how a message without a date is made.
std::string Entry(const std::string& id, const std::string& from, const std::string& subject,
                  const std::string& date, const std::string& size) {
    return "<D:response><D:href>http://localhost/folders/inbox/" + id + ".eml</D:href><D:propstat><D:prop>"
           "<D:id>" + id + "</D:id><m:from>" + from + "</m:from><m:subject>" + subject + "</m:subject>" +
           (date.empty() ? "" : "<m:date>" + date + "</m:date>") + "<D:getcontentlength>" + size +
           "</D:getcontentlength></D:prop></D:propstat></D:response>";
}

const std::string kLoginAnswer = Response(
    "207 Multi-Status", {"Set-Cookie: MSPAuth=abc"},
    Multistatus("<D:response><D:propstat><D:prop><hm:msgfolderroot>http://localhost/folders/</hm:msgfolderroot>"
                "</D:prop></D:propstat></D:response>"));

// The trash folder comes first and the in-box second, so a client that took folders by position
// instead of by their hm:special value would mix them up.
const std::string kFolders = Response(
    "207 Multi-Status", {},
    Multistatus("<D:response><D:href>http://localhost/folders/trash/</D:href><D:propstat><D:prop>"
                "<hm:special>deleteditems</hm:special></D:prop></D:propstat></D:response>"
                "<D:response><D:href>http://localhost/folders/inbox/</D:href><D:propstat><D:prop>"
                "<hm:special>Inbox</hm:special></D:prop></D:propstat></D:response>"));

// Each entry has its own trait: m1 is plain, m2 has escaped angle brackets and a line break within
// CDATA that could pass for an extra header line, and m3 has no date. The sizes add up to 3575.
const std::string kInbox = Response(
    "207 Multi-Status", {},
    Multistatus(Entry("m1", "ann@example.org", "first", "2003-07-01T10:52:37Z", "120") +
                Entry("m2", "\"Bob\" &lt;bob@example.org&gt;", "<![CDATA[second\nBcc: x@example.org]]>",
                      "2003-12-24T23:05:09Z", "3400") +
                Entry("m3", "carl@example.org", "third", "", "55")));

// A time zone for the test's dates, restored afterwards.
class ZoneGuard {
public:
    explicit ZoneGuard(const char* zone) {
        // Copied into a string, because the pointer from getenv may not outlive the setenv call
        // that follows.
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneGuard() {
        if (old_) ::setenv("TZ", old_->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Empty when TZ was not set at all, in which case the destructor removes the variable instead
    // of setting it to an empty text.
    std::optional<std::string> old_;
};

// The server is declared before the session, so the session is destroyed first and its server
// still exists at that moment.
class HotmailSession : public testing::Test {
protected:
    // The service's scripts: log-in, folders, in-box, then `more` connections.
    void Serve(std::vector<Script> more) {
        // The scripts are used in order, one per connection. Log-in takes the first three, so a
        // test's own answers begin at index 3 of what the server received.
        std::vector<Script> scripts{Answer(kLoginAnswer), Answer(kFolders), Answer(kInbox)};
        scripts.insert(scripts.end(), more.begin(), more.end());
        server.emplace(std::move(scripts));
        net::HttpMailSettings settings;
        settings.url = "http://127.0.0.1:" + server->Port() + "/svcs/hotmail/httpmail.asp";
        session.emplace(settings);
        session->Host = "192.0.2.1";  // not used: the service has one address
        session->Port = "1";
        session->Username = "alice@hotmail.com";
        session->Password = "pw";
    }

    std::optional<ScriptedServer> server;
    std::optional<TMyHotmail> session;
};

// Walks through a whole session with just two answers beyond log-in, one for Retr and one for
// Dele; whatever else asked the service would disturb the order or the count checked at the end.
TEST_F(HotmailSession, MapsTheMailboxOperations) {
    // Central European time with summer time, so the two dates get different offsets: 10:52:37Z in
    // July becomes 12:52:37 +0200, and 23:05:09Z on 24 December becomes 00:05:09 +0100 on the
    // 25th.
    ZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
    Serve({Answer(Response("200 OK", {}, "From: ann@example.org\r\nSubject: first\r\n\r\nHello.\r\n")),
           Answer(Response("201 Created", {}, ""))});
    ASSERT_TRUE(session->Login());
    EXPECT_EQ(session->Client().Username, "alice");

    ASSERT_TRUE(session->Stat());
    EXPECT_EQ(session->StatCount, 3);
    EXPECT_EQ(session->StatSize, 120 + 3400 + 55);
    ASSERT_TRUE(session->List(0));
    EXPECT_EQ(session->FullResult, (Lines{"1 120", "2 3400", "3 55"}));
    ASSERT_TRUE(session->List(2));
    EXPECT_EQ(session->FullResult, Lines{"2 3400"});

    // Top describes the listing's entry: no request. A line break in the subject makes no line.
    ASSERT_TRUE(session->Top(2, 0));
    EXPECT_EQ(session->FullResult, (Lines{"From: \"Bob\" <bob@example.org>", "Subject: second Bcc: x@example.org",
                                          "Date: Thu, 25 Dec 2003 00:05:09 +0100", ""}));
    // Asking for five body lines still gives the header and the blank line alone, since the
    // listing holds no body.
    ASSERT_TRUE(session->Top(1, 5));
    EXPECT_EQ(session->FullResult,
              (Lines{"From: ann@example.org", "Subject: first", "Date: Tue, 1 Jul 2003 12:52:37 +0200", ""}));
    ASSERT_TRUE(session->Top(3, 0));
    EXPECT_EQ(session->FullResult, (Lines{"From: carl@example.org", "Subject: third", ""})) << "no date listed";

    ASSERT_TRUE(session->Retr(1));
    EXPECT_EQ(session->FullResult, (Lines{"From: ann@example.org", "Subject: first", "", "Hello."}));
    ASSERT_TRUE(session->Dele(2));
    // The listing is the one taken at log-in, so the deletion does not shorten or renumber it.
    ASSERT_TRUE(session->List(0));
    EXPECT_EQ(session->FullResult.size(), 3u) << "a moved message keeps its number";

    EXPECT_FALSE(session->NoOp());
    EXPECT_FALSE(session->Reset());
    EXPECT_FALSE(session->Uidl(0));
    session->Logout();

    const Lines received = server->Received();
    // Three connections for log-in, one for Retr(1) and one for Dele(2).
    ASSERT_EQ(received.size(), 5u) << "Stat, List, Top and the refused operations ask nothing";
    EXPECT_TRUE(received[3].starts_with("GET http://localhost/folders/inbox/m1.eml HTTP/1.1\r\n")) << received[3];
    // Deleting is a move into the trash folder. The destination is that folder's address followed
    // by m2, without the ".eml" of the source.
    EXPECT_TRUE(received[4].starts_with("MOVE http://localhost/folders/inbox/m2.eml HTTP/1.1\r\n"
                                        "Destination: http://localhost/folders/trash/m2\r\n"))
        << received[4];
}

TEST_F(HotmailSession, LogsInWithThePartBeforeTheAtSign) {
    // A Digest challenge makes the client repeat its request with an Authorization header, the
    // place where the user name it really sends can be seen.
    const std::string challenge = Response(
        "401 Unauthorized", {"WWW-Authenticate: Digest realm=\"hotmail.com\", nonce=\"n\", qop=\"auth\""}, "");
    // Built without Serve, because the challenge has to come before the log-in answer. The
    // authorised repeat takes a connection of its own, hence four in all and the header at index
    // 1.
    server.emplace(std::vector<Script>{Answer(challenge), Answer(kLoginAnswer), Answer(kFolders), Answer(kInbox)});
    net::HttpMailSettings settings;
    settings.url = "http://127.0.0.1:" + server->Port() + "/svcs/hotmail/httpmail.asp";
    TMyHotmail hotmail(settings);
    // The blanks on both sides of the name check that the part before the "@" is also trimmed.
    hotmail.Username = " bob.smith @hotmail.com";
    hotmail.Password = "pw";
    ASSERT_TRUE(hotmail.Login());
    const Lines received = server->Received();
    ASSERT_EQ(received.size(), 4u);
    EXPECT_NE(received[1].find("Authorization: Digest username=\"bob.smith\", "), std::string::npos) << received[1];
}

TEST_F(HotmailSession, FailuresAreReportedAsSuch) {
    // In order, these answer Retr(1), Retr(2) and Dele(3).
    Serve({Answer(Response("200 OK", {}, "Subject: first\r\n\r\nHello.\r\n")),
           Answer(Response("404 Not Found", {}, "gone")), Answer(Response("403 Forbidden", {}, ""))});
    ASSERT_TRUE(session->Login());
    ASSERT_TRUE(session->Stat());
    ASSERT_TRUE(session->Retr(1));
    // The second fetch fails: no lines of the first message stand in for message 2.
    EXPECT_FALSE(session->Retr(2));
    EXPECT_TRUE(session->FullResult.empty());
    // The status line stays readable as the reason for the failure, although the lines are
    // cleared.
    EXPECT_EQ(session->ResultString, "HTTP/1.1 404 Not Found");
    // A refused move keeps the caller's record of the message.
    EXPECT_FALSE(session->Dele(3));
    // Numbers outside the listing ask nothing.
    for (int number : {0, 4, -1}) {
        EXPECT_FALSE(session->Retr(number));
        EXPECT_FALSE(session->Top(number, 0));
        EXPECT_TRUE(session->FullResult.empty());
        // List(0) means the whole listing and would succeed, so 9 takes its place as a number out
        // of range.
        EXPECT_FALSE(session->List(number == 0 ? 9 : number));
        EXPECT_FALSE(session->Dele(number));
    }
    // Three for log-in plus the two fetches and the refused move; the loop adds nothing.
    EXPECT_EQ(server->Received().size(), 6u);
}

TEST_F(HotmailSession, LoginFailureAndAccountWithoutInbox) {
    // 403 is neither a redirection nor a challenge: the client asks again until it gives up.
    server.emplace(std::vector<Script>(net::THotmail::kMaxLoginRetries + 1, Answer(Response("403 Forbidden", {}, ""))));
    net::HttpMailSettings settings;
    settings.url = "http://127.0.0.1:" + server->Port() + "/svcs/hotmail/httpmail.asp";
    {
        TMyHotmail refused(settings);
        refused.Username = "alice";
        EXPECT_FALSE(refused.Login());
        // After a failed log-in there is no listing to count, so Stat reports failure and the
        // count stays 0.
        EXPECT_FALSE(refused.Stat());
        EXPECT_EQ(refused.StatCount, 0);
    }
    const std::string folders_without_inbox = Response(
        "207 Multi-Status", {},
        Multistatus("<D:response><D:href>http://localhost/folders/trash/</D:href><D:propstat><D:prop>"
                    "<hm:special>deleteditems</hm:special></D:prop></D:propstat></D:response>"));
    // The account has a trash folder but no in-box. Log-in itself succeeds, and the lack shows in
    // the operations that need the listing.
    ScriptedServer no_inbox({Answer(kLoginAnswer), Answer(folders_without_inbox)});
    settings.url = "http://127.0.0.1:" + no_inbox.Port() + "/svcs/hotmail/httpmail.asp";
    TMyHotmail hotmail(settings);
    hotmail.Username = "alice";
    ASSERT_TRUE(hotmail.Login());
    EXPECT_FALSE(hotmail.Stat());
    EXPECT_FALSE(hotmail.List(0));
    EXPECT_FALSE(hotmail.Retr(1));
}

TEST(HeaderDate, WritesTheLocalTimeWithItsOffset) {
    using namespace std::chrono;
    const sys_seconds when = sys_days{year{2003} / July / 1} + hours{10} + minutes{52} + seconds{37};
    // In POSIX zone texts the sign is the reverse of the header's: the number is what must be
    // added to local time to reach UTC, so 3:30 is written as -0330 and -14 as +1400. The last
    // zone also passes midnight, so weekday and day must change with the hour: 10:52 on Tuesday
    // the 1st becomes 00:52 on Wednesday the 2nd.
    const std::vector<std::pair<const char*, std::string>> zones{
        {"UTC0", "Tue, 1 Jul 2003 10:52:37 +0000"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "Tue, 1 Jul 2003 12:52:37 +0200"},
        {"<-0330>3:30", "Tue, 1 Jul 2003 07:22:37 -0330"},
        {"<+14>-14", "Wed, 2 Jul 2003 00:52:37 +1400"},
    };
    for (const auto& [zone, text] : zones) {
        // Created anew for each zone, so the earlier setting is restored before the next one is
        // applied.
        ZoneGuard guard(zone);
        EXPECT_EQ(HeaderDate(when), text) << zone;
    }
}

}  // namespace
}  // namespace ntg
