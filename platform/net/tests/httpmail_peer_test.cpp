// The HTTPMail log-in against a real Apache: a redirection, then a digest challenge, then the
// authorised request that WebDAV answers with 207.
#include <gtest/gtest.h>

#include <memory>

#include "platform/net/httpmail_client.h"
#include "tests/peers/apache.h"

namespace net {
namespace {

// A bare path, since it serves both as the source of the redirect and as the end of the client's
// first URL. Neither address names a port, so both requests go to port 80, the default for http.
constexpr const char* kStart = "/svcs/hotmail/httpmail.asp";
constexpr const char* kTarget = "http://127.0.0.1/dav/httpmail.asp";

peers::ApacheDavOptions Service() {
    peers::ApacheDavOptions options;
    options.users = {{"alice", "s3cret pass"}};
    options.files = {{"httpmail.asp", ""}};
    options.redirects = {{kStart, kTarget}};
    return options;
}

std::unique_ptr<THotmail> Client(const std::string& password) {
    HttpMailSettings settings;
    settings.url = std::string("http://127.0.0.1") + kStart;
    auto client = std::make_unique<THotmail>(settings);
    client->Timeout = 10000;
    client->SetUsername("alice@example.org");
    client->Password = password;
    return client;
}

// One line per request, with "-" where it carried no authorisation. The first test compares this
// text as a whole, so it checks order, address, status and authorisation together.
std::string Show(const std::vector<peers::AccessEntry>& entries) {
    std::string text;
    for (const auto& e : entries) text += e.method + " " + e.uri + " " + std::to_string(e.status) + " " + e.auth + "\n";
    return text;
}

TEST(HttpMailPeer, LogInFollowsTheRedirectAndAnswersTheDigestChallenge) {
    peers::ApacheDav apache(Service());
    const auto owner = Client("s3cret pass");
    THotmail& client = *owner;
    ASSERT_TRUE(client.Login()) << apache.Log();
    EXPECT_EQ(client.StatusCode, 207);
    EXPECT_EQ(client.Url, kTarget);
    EXPECT_EQ(client.Realm, "HTTPMail");
    EXPECT_NE(client.Body.find("<D:multistatus"), std::string::npos) << client.Body;
    // Apache names properties of other namespaces with prefixes of its own, so its answer names
    // no HTTPMail folder root: logged in, with no folders.
    EXPECT_TRUE(client.Folders.Items.empty());

    std::vector<peers::AccessEntry> requests = apache.Requests(3);
    ASSERT_EQ(requests.size(), 3u) << Show(requests);
    EXPECT_EQ(Show(requests),
              "PROPFIND /svcs/hotmail/httpmail.asp 302 -\n"
              "PROPFIND /dav/httpmail.asp 401 -\n"
              "PROPFIND /dav/httpmail.asp 207 Digest\n");
}

// The count is one redirect, one request without credentials and nine digest attempts: 1 + 1 + 9 =
// 11.
TEST(HttpMailPeer, AWrongPasswordEndsAfterElevenRequests) {
    peers::ApacheDav apache(Service());
    const auto owner = Client("wrong");
    THotmail& client = *owner;
    EXPECT_FALSE(client.Login());
    EXPECT_EQ(client.StatusCode, 401);
    std::vector<peers::AccessEntry> requests = apache.Requests(11);
    // Stops the test here on a wrong count, because the lines below index into the list.
    ASSERT_EQ(requests.size(), 11u) << Show(requests);
    EXPECT_EQ(requests[0].status, 302);
    EXPECT_EQ(requests[1].auth, "-");
    // Entry 0 is the redirect, so the 401s start at 1. Entry 1 only fetches the challenge, so the
    // digests start at 2.
    for (std::size_t i = 1; i < requests.size(); ++i) EXPECT_EQ(requests[i].status, 401) << Show(requests);
    for (std::size_t i = 2; i < requests.size(); ++i) EXPECT_EQ(requests[i].auth, "Digest") << Show(requests);
}

}  // namespace
}  // namespace net
