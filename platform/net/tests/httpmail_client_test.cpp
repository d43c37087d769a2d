#include "platform/net/httpmail_client.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "platform/crypto/crypto.h"
#include "platform/net/tests/scripted_server.h"

namespace net {
namespace {

using testing::HangUp;
using testing::ReadLine;
using testing::Script;
using testing::ScriptedServer;
using testing::Send;

constexpr const char* kAgent = "Outlook-Express/6.0 (MSIE 6.0; Windows NT 5.1; .NET CLR 1.0.3705; TmstmpExt)";

const std::string kLoginBody =
    "<?xml version=\"1.0\"?>\r\n"
    "<D:propfind xmlns:D=\"DAV:\" xmlns:h=\"http://schemas.microsoft.com/hotmail/\" "
    "xmlns:hm=\"urn:schemas:httpmail:\">\r\n"
    "\t<D:prop>\r\n"
    "\t\t<h:adbar/>\r\n\t\t<hm:contacts/>\r\n\t\t<hm:inbox/>\r\n\t\t<hm:outbox/>\r\n\t\t<hm:sendmsg/>\r\n"
    "\t\t<hm:sentitems/>\r\n\t\t<hm:deleteditems/>\r\n\t\t<hm:drafts/>\r\n\t\t<hm:msgfolderroot/>\r\n"
    "\t\t<h:maxpoll/>\r\n\t\t<h:sig/>\r\n"
    "\t</D:prop>\r\n"
    "</D:propfind>\r\n";

const std::string kFolderListBody =
    "<?xml version=\"1.0\"?>\r\n"
    "<D:propfind xmlns:D=\"DAV:\" xmlns:hm=\"urn:schemas:httpmail:\">\r\n"
    "\t<D:prop>\r\n"
    "\t\t<D:isfolder/>\r\n\t\t<D:displayname/>\r\n\t\t<hm:special/>\r\n\t\t<D:hassubs/>\r\n\t\t<D:nosubs/>\r\n"
    "\t\t<hm:unreadcount/>\r\n\t\t<D:visiblecount/>\r\n\t\t<hm:special/>\r\n"
    "\t</D:prop>\r\n"
    "</D:propfind>\r\n";

const std::string kMessageListBody =
    "<?xml version=\"1.0\"?>\r\n"
    "<D:propfind xmlns:D=\"DAV:\" xmlns:hm=\"urn:schemas:httpmail:\" xmlns:m=\"urn:schemas:mailheader:\">\r\n"
    "\t<D:prop>\r\n"
    "\t\t<D:id/>\r\n\t\t<m:to/>\r\n\t\t<m:from/>\r\n\t\t<m:subject/>\r\n\t\t<m:date/>\r\n"
    "\t\t<D:getcontentlength/>\r\n"
    "\t</D:prop>\r\n"
    "</D:propfind>\r\n";

std::string Response(const std::string& status, const std::vector<std::string>& headers, const std::string& body) {
    std::string response = "HTTP/1.1 " + status + "\r\n";
    for (const std::string& header : headers) response += header + "\r\n";
    response += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return response;
}

// One connection: wait for the request line, answer, then record the rest
// of the request until the client closes.
Script Answer(const std::string& response) { return {ReadLine(), Send(response)}; }

std::string Multistatus(const std::string& responses) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
           "<D:multistatus xmlns:D=\"DAV:\" xmlns:hm=\"urn:schemas:httpmail:\" xmlns:m=\"urn:schemas:mailheader:\">" +
           responses + "</D:multistatus>";
}

const std::string kLoginAnswer = Multistatus(
    "<D:response><D:href>http://localhost/cgi-bin/login.asp</D:href><D:propstat><D:prop>"
    "<hm:msgfolderroot>http://localhost/folders/</hm:msgfolderroot>"
    "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>");

const std::string kFolderAnswer = Multistatus(
    "\r\n  <D:response><D:href>http://localhost/folders/inbox/</D:href>"
    "<D:propstat><D:prop><hm:special>inbox</hm:special></D:prop></D:propstat></D:response>\r\n"
    "  <D:response><D:href>http://localhost/folders/trash/</D:href>"
    "<D:propstat><D:prop><hm:special>deleteditems</hm:special></D:prop></D:propstat></D:response>\r\n"
    "  <D:response><D:href>http://localhost/folders/mine/</D:href></D:response>\r\n");

const std::string kInboxAnswer = Multistatus(
    "\r\n <D:response><D:href>http://localhost/folders/inbox/m1.eml</D:href><D:propstat><D:prop>"
    "<D:id>m1</D:id><m:from>\"Ann\" &lt;ann@example.org&gt;</m:from><m:subject>Hi &amp; bye</m:subject>"
    "<m:date>2003-07-01T10:52:37.123Z</m:date><D:getcontentlength>1234</D:getcontentlength>"
    "</D:prop></D:propstat></D:response>\r\n"
    " <!-- a comment --> <D:other/>\r\n"
    " <D:response><D:href>http://localhost/folders/inbox/m2.eml</D:href><D:propstat><D:prop>"
    "<D:id>m2</D:id><D:getcontentlength>lots</D:getcontentlength>"
    "</D:prop></D:propstat></D:response>\r\n");

std::string Request(const std::string& line, const std::vector<std::string>& headers, const std::string& body = {}) {
    std::string request = line + "\r\n";
    for (const std::string& header : headers) request += header + "\r\n";
    return request + "\r\n" + body;
}

HttpMailSettings LocalSettings() {
    HttpMailSettings settings;
    settings.url = "http://127.0.0.1/svcs/hotmail/httpmail.asp";
    return settings;
}

class HttpMailTest : public ::testing::Test {
protected:
    // A client that already logged in: folders listed, in-box selected.
    void PretendLoggedIn() {
        client.Folders.Items = {
            {"inbox", "http://localhost/folders/inbox/",
             {{"m1", 10, "http://localhost/folders/inbox/m1.eml", "s", "f", std::nullopt}}},
            {"deleteditems", "http://localhost/folders/trash/", {}},
        };
        client.CurrentFolder = "inbox";
        client.Cookies = {"c=1"};
    }

    THotmail client{LocalSettings()};
};

TEST_F(HttpMailTest, LogInFollowsRedirectAndChallengeThenListsFoldersAndInbox) {
    ScriptedServer server({
        Answer(Response("302 Found", {"Location: http://localhost/cgi-bin/login.asp?x=1"}, "moved")),
        Answer(Response("401 Unauthorized",
                        {"WWW-Authenticate: Digest qop=\"auth\", realm=\"hotmail.com\", nonce=\"n0nce\", "
                         "opaque=\"0pq\""},
                        "")),
        Answer(Response("207 Multi-Status", {"Set-Cookie: MSPAuth=abc; path=/", "Set-Cookie: MSPProf=def"},
                        kLoginAnswer)),
        Answer(Response("207 Multi-Status", {}, kFolderAnswer)),
        Answer(Response("207 Multi-Status", {}, kInboxAnswer)),
    });
    client.Port = server.Port();
    client.SetUsername(" alice @hotmail.com");
    client.Password = "pw";
    ASSERT_TRUE(client.Login());
    std::vector<std::string> received = server.Received();
    ASSERT_EQ(received.size(), 5u);

    auto login_request = [&](const std::string& path, const std::string& host, const std::string& authorization) {
        std::vector<std::string> headers = {"Depth: 0",
                                            "Content-Type: text/xml",
                                            "Brief: t",
                                            std::string("User-Agent: ") + kAgent,
                                            "Host: " + host,
                                            "Content-Length: " + std::to_string(kLoginBody.size()),
                                            "Connection: Keep-Alive",
                                            "Cache-Control: no-cache"};
        if (!authorization.empty()) headers.push_back("Authorization: " + authorization);
        return Request("PROPFIND " + path + " HTTP/1.1", headers, kLoginBody);
    };
    EXPECT_EQ(received[0], login_request("/svcs/hotmail/httpmail.asp", "127.0.0.1", ""));
    EXPECT_EQ(received[1], login_request("/cgi-bin/login.asp?x=1", "localhost", ""));

    // The client nonce is 16 random bytes in hex; the digest signs the path without its query.
    EXPECT_TRUE(std::regex_match(client.CNonce, std::regex("[0-9a-f]{32}"))) << client.CNonce;
    const std::string ha1 = crypto::Md5Hex("alice:hotmail.com:pw");
    const std::string ha2 = crypto::Md5Hex("PROPFIND:/cgi-bin/login.asp");
    const std::string digest = crypto::Md5Hex(ha1 + ":n0nce:00000001:" + client.CNonce + ":auth:" + ha2);
    EXPECT_EQ(received[2], login_request("/cgi-bin/login.asp?x=1", "localhost",
                                         "Digest username=\"alice\", realm=\"hotmail.com\", qop=\"auth\", "
                                         "algorithm=\"MD5\", uri=\"/cgi-bin/login.asp\", nonce=\"n0nce\", "
                                         "nc=00000001, cnonce=\"" +
                                             client.CNonce + "\", opaque=\"0pq\", response=\"" + digest + "\""));
    EXPECT_EQ(client.Opaque, "");

    const std::string cookie = "Cookie: MSPAuth=abc; path=/; MSPProf=def";
    EXPECT_EQ(received[3], Request("PROPFIND http://localhost/folders/ HTTP/1.1",
                                   {"Depth: 1,noroot", "Content-Type: text/xml", "Brief: t",
                                    "X-Timestamp: folders=,ACTIVE=", "Accept-CharSet: windows-1251",
                                    std::string("User-Agent: ") + kAgent, "Host: localhost",
                                    "Content-Length: " + std::to_string(kFolderListBody.size()),
                                    "Connection: Keep-Alive", "Cache-Control: no-cache", cookie},
                                   kFolderListBody));
    EXPECT_EQ(received[4], Request("PROPFIND /folders/inbox/ HTTP/1.1",
                                   {"Depth: 1,noroot", "Content-Type: text/xml", "Brief: t",
                                    std::string("User-Agent: ") + kAgent, "Host: localhost",
                                    "Content-Length: " + std::to_string(kMessageListBody.size()),
                                    "Connection: Keep-Alive", "Cache-Control: no-cache", cookie},
                                   kMessageListBody));

    ASSERT_EQ(client.Folders.Items.size(), 3u);
    EXPECT_EQ(client.Folders.Items[1].Special, "deleteditems");
    EXPECT_EQ(client.Folders.Items[2].Special, "");  // missing hm:special reads as empty
    EXPECT_EQ(client.Folders.Find("INBOX"), &client.Folders.Items[0]);
    EXPECT_EQ(client.CurrentFolder, "inbox");

    // Only D:response elements are entries; missing elements read as empty, a bad size as 0.
    const std::vector<THotMailMsg>& messages = client.Folders.Items[0].Messages;
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].Href, "http://localhost/folders/inbox/m1.eml");
    EXPECT_EQ(messages[0].Id, "m1");
    EXPECT_EQ(messages[0].From, "\"Ann\" <ann@example.org>");
    EXPECT_EQ(messages[0].Subject, "Hi & bye");
    EXPECT_EQ(messages[0].Size, 1234);
    EXPECT_EQ(messages[0].Date, ParseHttpMailDate("2003-07-01T10:52:37"));
    EXPECT_EQ(messages[1].From, "");
    EXPECT_EQ(messages[1].Size, 0);
    EXPECT_FALSE(messages[1].Date.has_value());

    // Selecting the current folder again asks nothing.
    EXPECT_TRUE(client.SelectFolder("inbox"));
}

TEST_F(HttpMailTest, GetMessageAndMoveToDeletedSendTheirRequests) {
    PretendLoggedIn();
    const std::string message = "From: a@b\r\nSubject: s\r\n\r\nbody\r\n.\r\nend";
    ScriptedServer server({
        Answer(Response("200 OK", {"Content-Type: message/rfc822"}, message)),
        Answer(Response("201 Created", {}, "")),
    });
    client.Port = server.Port();
    std::vector<std::string> lines = {"old"};
    ASSERT_TRUE(client.GetMessage(0, lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"From: a@b", "Subject: s", "", "body", ".", "end"}));
    ASSERT_TRUE(client.MoveToDeleted(0));
    std::vector<std::string> received = server.Received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], Request("GET http://localhost/folders/inbox/m1.eml HTTP/1.1",
                                   {"Accept:  message/rfc822, */*", "Translate: f",
                                    std::string("User-Agent: ") + kAgent, "Host: localhost",
                                    "Connection: Keep-Alive", "Cache-Control: no-cache", "Cookie: c=1"}));
    EXPECT_EQ(received[1], Request("MOVE http://localhost/folders/inbox/m1.eml HTTP/1.1",
                                   {"Destination: http://localhost/folders/trash/m1", "Allow-Rename: t",
                                    std::string("User-Agent: ") + kAgent, "Host: localhost",
                                    "Connection: Keep-Alive", "Cache-Control: no-cache", "Cookie: c=1"}));
    // The moved message stays in the list, so indexes keep their meaning.
    EXPECT_EQ(client.Folders.Find("inbox")->Messages.size(), 1u);
}

TEST_F(HttpMailTest, BodiesAreReadByLengthOrChunksAndCutOrHugeOnesFail) {
    struct Case {
        const char* name;
        std::string reply;
        bool ok;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"no length: empty body", "HTTP/1.1 200 OK\r\nX-A: b\r\n\r\nwhatever follows", true, {}},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4;x=y\r\nab\r\n\r\n3\r\ncd\n\r\n0\r\nT: 1\r\n\r\n",
         true, {"ab", "cd"}},
        {"cut body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort", false, {"old"}},
        {"over the cap", "HTTP/1.1 200 OK\r\nContent-Length: 16777217\r\n\r\nx", false, {"old"}},
        {"chunk over the cap", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1000001\r\nx", false, {"old"}},
        {"bad length", "HTTP/1.1 200 OK\r\nContent-Length: 12a\r\n\r\nx", false, {"old"}},
        {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false, {"old"}},
        {"refused", Response("404 Not Found", {}, "not here"), false, {"old"}},
        {"cut headers", "HTTP/1.1 200 OK\r\nContent-Le", false, {"old"}},
        {"no status", "garbage\r\n\r\n", false, {"old"}},
    };
    for (const Case& c : cases) {
        PretendLoggedIn();
        ScriptedServer server({{ReadLine(), Send(c.reply), HangUp()}});
        client.Port = server.Port();
        std::vector<std::string> lines = {"old"};
        EXPECT_EQ(client.GetMessage(0, lines), c.ok) << c.name;
        EXPECT_EQ(lines, c.lines) << c.name;
    }
    EXPECT_EQ(client.StatusCode, -1);  // of the last case
}

TEST_F(HttpMailTest, BodiesBeyondSixteenMebibytesAreRefusedEvenWhenTheyArriveWhole) {
    const std::size_t cap = THotmail::kMaxBodyBytes;
    const std::string at_cap(cap, 'x');
    auto hex = [](std::size_t n) {
        char text[32];
        std::snprintf(text, sizeof text, "%zx", n);
        return std::string(text);
    };
    struct Case {
        const char* name;
        std::string reply;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"at the cap", Response("200 OK", {}, at_cap), true},
        {"one byte over", Response("200 OK", {}, at_cap + "y"), false},
        {"chunks over", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + hex(cap) + "\r\n" + at_cap +
                            "\r\n1\r\ny\r\n0\r\n\r\n",
         false},
    };
    for (const Case& c : cases) {
        PretendLoggedIn();
        ScriptedServer server({{ReadLine(), Send(c.reply), HangUp()}});
        client.Port = server.Port();
        std::vector<std::string> lines;
        EXPECT_EQ(client.GetMessage(0, lines), c.ok) << c.name;
        EXPECT_EQ(lines.size(), c.ok ? 1u : 0u) << c.name;
    }
}

TEST_F(HttpMailTest, AServerThatChallengesElevenTimesGetsElevenRequests) {
    std::vector<Script> scripts(
        12, Answer(Response("401 Unauthorized", {"WWW-Authenticate: Digest realm=\"r\", nonce=\"n\", qop=\"auth\""},
                            "")));
    ScriptedServer server(scripts);
    client.Port = server.Port();
    client.Username = "u";
    EXPECT_FALSE(client.Login());
    std::vector<std::string> received = server.Received();
    ASSERT_EQ(received.size(), 11u);
    EXPECT_EQ(received[0].find("Authorization:"), std::string::npos);
    for (std::size_t i = 1; i < received.size(); ++i) {
        EXPECT_NE(received[i].find("\r\nAuthorization: Digest username=\"u\""), std::string::npos) << i;
    }
}

TEST_F(HttpMailTest, ChallengesAreParsedByParameterName) {
    struct Case {
        const char* challenge;
        const char* realm;
        const char* nonce;
        const char* qop;
        bool opaque_sent;
    };
    const Case cases[] = {
        {"Digest realm=\"r\", nonce=\"n\", qop=\"auth,auth-int\"", "r", "n", "auth", false},
        {"Digest qop=auth-int, NONCE=\"n=1\", opaque=\"o\", realm=\"a, b\", algorithm=MD5", "a, b", "n=1",
         "auth-int", true},
        {"Digest nonce=\"realm\", realm=\"qop\", domain=\"/\", qop=\"auth\"", "qop", "realm", "auth", false},
    };
    for (const Case& c : cases) {
        ScriptedServer server({
            Answer(Response("401 Unauthorized", {std::string("WWW-Authenticate: ") + c.challenge}, "")),
            {ReadLine(), Send("HTTP/1.1 207 Multi-Status\r\n\r\n"), HangUp()},
        });
        client.Port = server.Port();
        client.Username = "u";
        client.Url = LocalSettings().url;
        const std::string previous_cnonce = client.CNonce;
        // The answer names no folders: logged in with none.
        EXPECT_TRUE(client.Login()) << c.challenge;
        EXPECT_EQ(client.Realm, c.realm);
        EXPECT_EQ(client.Nonce, c.nonce);
        EXPECT_EQ(client.Qop, c.qop);
        EXPECT_NE(client.CNonce, previous_cnonce);
        std::vector<std::string> received = server.Received();
        ASSERT_EQ(received.size(), 2u);
        EXPECT_EQ(received[1].find("opaque=\"o\", response=\"") != std::string::npos, c.opaque_sent) << received[1];
        EXPECT_TRUE(client.Folders.Items.empty());
    }
}

TEST_F(HttpMailTest, AuthorizationFollowsRfc2617) {
    client.Username = "Mufasa";
    client.Password = "Circle Of Life";
    client.Realm = "testrealm@host.com";
    client.Nonce = "dcd98b7102dd2f0e8b11d0f600bfb0c093";
    client.CNonce = "0a4f113b";
    client.Qop = "auth";
    client.Opaque = "5ccc069c403ebaf9f0171e9517f40e41";
    client.Url = "http://host.com/dir/index.html?x=1";
    // Computed apart from this code, with the RFC's example values and PROPFIND as method.
    EXPECT_EQ(client.AuthorizationHeader(),
              "Digest username=\"Mufasa\", realm=\"testrealm@host.com\", qop=\"auth\", algorithm=\"MD5\", "
              "uri=\"/dir/index.html\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", nc=00000001, "
              "cnonce=\"0a4f113b\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\", "
              "response=\"537af4d62745f4f4218528a2a53f2b23\"");
    EXPECT_EQ(client.Opaque, "");
    EXPECT_EQ(client.AuthorizationHeader().find("opaque"), std::string::npos);
}

TEST_F(HttpMailTest, UserNamesThatWouldInjectAreRefusedBeforeSending) {
    for (const char* name : {"a\"b", "a\r\nX-Evil: 1", "a\nb"}) {
        ScriptedServer server({Answer(Response("207 Multi-Status", {}, ""))});
        client.Port = server.Port();
        client.Username = name;
        EXPECT_FALSE(client.Login());
        EXPECT_TRUE(server.Received().empty());
    }
}

TEST_F(HttpMailTest, ServerTextsWithLineBreaksNeverReachTheWire) {
    PretendLoggedIn();
    client.Folders.Items[0].Href = "http://localhost/inbox/\r\nX-Evil: 1";
    ScriptedServer server({Answer(Response("207 Multi-Status", {}, ""))});
    client.Port = server.Port();
    EXPECT_FALSE(client.ListMessages("inbox"));
    EXPECT_EQ(server.AllReceived(), "");
}

TEST_F(HttpMailTest, RelativeRedirectStaysOnTheHost) {
    ScriptedServer server({
        Answer(Response("302 Found", {"Location: /elsewhere/login"}, "")),
        {ReadLine(), Send("HTTP/1.1 207 Multi-Status\r\n\r\n"), HangUp()},
    });
    client.Port = server.Port();
    EXPECT_TRUE(client.Login());
    EXPECT_EQ(client.Url, "http://127.0.0.1/elsewhere/login");
    std::vector<std::string> received = server.Received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].rfind("PROPFIND /elsewhere/login HTTP/1.1\r\n", 0), 0u);
}

TEST_F(HttpMailTest, FailuresDuringTheLogInAreReportedNotThrown) {
    struct Case {
        const char* name;
        std::vector<Script> scripts;
    };
    const std::string login_ok = Response("207 Multi-Status", {}, kLoginAnswer);
    const std::vector<Case> cases = {
        {"redirect with a line break", {Answer(Response("302 Found", {"Location: http://127.0.0.1/a\rX: 1"}, ""))}},
        {"unreadable log-in answer", {Answer(Response("207 Multi-Status", {}, "<a><b></a>"))}},
        {"cut log-in answer", {{ReadLine(), Send("HTTP/1.1 207 Multi-Status\r\nContent-Length: 900\r\n\r\n<a>"),
                                HangUp()}}},
        {"folder list refused", {Answer(login_ok), Answer(Response("500 Oops", {}, kFolderAnswer))}},
        {"folder list unreadable", {Answer(login_ok), Answer(Response("207 Multi-Status", {}, "<D:x></D:y>"))}},
        {"folder list not reached", {Answer(login_ok)}},
        {"in-box list cut",
         {Answer(login_ok), Answer(Response("207 Multi-Status", {}, kFolderAnswer)),
          {ReadLine(), Send("HTTP/1.1 207 Multi-Status\r\nContent-Length: 900\r\n\r\n"), HangUp()}}},
        {"in-box list unreadable",
         {Answer(login_ok), Answer(Response("207 Multi-Status", {}, kFolderAnswer)),
          Answer(Response("207 Multi-Status", {}, std::string(600, '<')))}},
    };
    for (const Case& c : cases) {
        THotmail fresh(LocalSettings());
        fresh.Timeout = 1000;
        ScriptedServer server(c.scripts);
        fresh.Port = server.Port();
        bool result = true;
        EXPECT_NO_THROW(result = fresh.Login()) << c.name;
        EXPECT_FALSE(result) << c.name;
        server.Received();
    }
}

TEST_F(HttpMailTest, NoConnectionNoSuccess) {
    std::string closed_port;
    {
        ScriptedServer gone({});
        closed_port = gone.Port();
    }
    client.Port = closed_port;
    EXPECT_FALSE(client.Login());
    PretendLoggedIn();
    std::vector<std::string> lines = {"old"};
    EXPECT_FALSE(client.GetMessage(0, lines));
    EXPECT_EQ(lines, std::vector<std::string>{"old"});
    EXPECT_FALSE(client.MoveToDeleted(0));
    EXPECT_FALSE(client.GetMessage(5, lines));
    EXPECT_FALSE(client.ListMessages("nosuchfolder"));
    EXPECT_FALSE(client.SelectFolder("deleteditems"));
    EXPECT_EQ(client.CurrentFolder, "");
}

TEST_F(HttpMailTest, MoveWithoutDeletedItemsOrRefusedFails) {
    PretendLoggedIn();
    ScriptedServer server({Answer(Response("500 Internal Server Error", {}, ""))});
    client.Port = server.Port();
    EXPECT_FALSE(client.MoveToDeleted(0));
    client.Folders.Items.pop_back();
    EXPECT_FALSE(client.MoveToDeleted(0));
    EXPECT_EQ(server.Received().size(), 1u);
}

TEST(HttpMailDate, AcceptsTheServiceFormsAndRejectsTheRest) {
    using namespace std::chrono;
    const sys_seconds expected = sys_days(year(2003) / 7 / 1) + hours(10) + minutes(52) + seconds(37);
    for (const char* good : {"2003-07-01T10:52:37", "2003-07-01T10:52:37Z", "2003-07-01T10:52:37.5",
                             "2003-07-01T10:52:37.123Z", " 2003-07-01 T 10:52:37 "}) {
        EXPECT_EQ(ParseHttpMailDate(good), expected) << good;
    }
    EXPECT_EQ(ParseHttpMailDate("2004-02-29T00:00:00"), sys_seconds(sys_days(year(2004) / 2 / 29)));
    for (const char* bad : {"", "2003-07-01", "T10:52:37", "2003-07-01T", "2003-13-01T10:52:37",
                            "2003-02-29T10:52:37", "2003-07-01T24:00:00", "2003-07-01T10:60:00",
                            "2003-07-01T10:52", "2003-07-01T10:52:37+02:00", "2003-07-01T10:52:37.Z",
                            "03-07-01T10:52:37x", "-2003-07-01T10:52:37", "yesterday"}) {
        EXPECT_FALSE(ParseHttpMailDate(bad).has_value()) << bad;
    }
}

}  // namespace
}  // namespace net
