// The HTTP client against loopback servers: the exact requests it sends, what it takes from
// replies with and without Content-Length, cut or too large, redirects across http and https with
// certificate checks, cookies kept per session, and proxies taken from the environment.
#include "platform/inet/http_client.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/inet/tests/http_server.h"
#include "platform/inet/tests/tls_site.h"

namespace inet {
namespace {

using testing::HttpReply;
using testing::HttpRequest;
using testing::HttpServer;
using testing::Page;
using testing::Redirect;
using testing::TlsSite;

// No test may reach a proxy of the machine it runs on.
class NoProxyEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTPS_PROXY", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
            unsetenv(name);
        }
    }
};
const auto* const kNoProxy = ::testing::AddGlobalTestEnvironment(new NoProxyEnvironment);

HttpOptions Quick() {
    HttpOptions options;
    options.timeout = std::chrono::milliseconds(5000);
    return options;
}

TEST(FormEncode, KeepsUnreservedCharactersAndEncodesTheRest) {
    EXPECT_EQ(FormEncode("Az09*-._"), "Az09*-._");
    EXPECT_EQ(FormEncode("a b+c&d=e%f"), "a+b%2Bc%26d%3De%25f");
    EXPECT_EQ(FormEncode("/?#\r\n"), "%2F%3F%23%0D%0A");
    EXPECT_EQ(FormEncode("\xD0\xAF"), "%D0%AF");
    EXPECT_EQ(FormEncode(std::string_view("\0", 1)), "%00");
}

TEST(HttpSession, SendsGetAndFormPostAsWritten) {
    HttpServer server([](const HttpRequest& r) { return Page("answer to " + r.method); });
    HttpOptions options = Quick();
    options.userAgent = "Test agent/1.0";
    HttpSession session(options);

    const HttpResponse get = session.Get(server.Url() + "/path?a=1&b=x+y");
    EXPECT_TRUE(get.completed);
    EXPECT_EQ(get.status, 200);
    EXPECT_EQ(get.body, "answer to GET");
    EXPECT_EQ(get.contentType, "text/html");

    const HttpResponse post = session.PostForm(server.Url() + "/form", "user=a%26b&pass=x+y");
    EXPECT_TRUE(post.completed);
    EXPECT_EQ(post.body, "answer to POST");

    // After a POST the handle must go back to GET.
    EXPECT_EQ(session.Get(server.Url() + "/again").body, "answer to GET");

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/path?a=1&b=x+y");
    EXPECT_EQ(requests[0].Header("User-Agent"), "Test agent/1.0");
    EXPECT_EQ(requests[0].body, "");
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].target, "/form");
    EXPECT_EQ(requests[1].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[1].Header("Expect"), "");
    EXPECT_EQ(requests[1].body, "user=a%26b&pass=x+y");
    EXPECT_EQ(requests[2].method, "GET");
    EXPECT_EQ(requests[2].body, "");
}

TEST(HttpSession, TakesTheBodyOfEveryCompletedTransfer) {
    HttpServer server([](const HttpRequest& r) {
        HttpReply reply = Page("body of " + r.Path());
        if (r.Path() == "/no-length") {
            reply.contentLength = false;  // ends when the server closes
        } else if (r.Path() == "/missing") {
            reply.status = 404;
        }
        return reply;
    });
    HttpSession session(Quick());
    const HttpResponse noLength = session.Get(server.Url() + "/no-length");
    EXPECT_TRUE(noLength.completed);
    EXPECT_EQ(noLength.body, "body of /no-length");

    const HttpResponse missing = session.Get(server.Url() + "/missing");
    EXPECT_TRUE(missing.completed);
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "body of /missing");
}

TEST(HttpSession, FailsCutLostAndOversizedReplies) {
    const std::string big(4096, 'x');
    HttpServer server([&](const HttpRequest& r) {
        HttpReply reply = Page(big);
        if (r.Path() == "/cut") {
            reply.cutAfter = 100;
        } else if (r.Path() == "/hang-up") {
            reply.hangUp = true;
        } else if (r.Path() == "/big-no-length") {
            reply.contentLength = false;
        }
        return reply;
    });
    HttpOptions options = Quick();
    options.maxBodyBytes = 4095;
    HttpSession session(options);
    for (const char* path : {"/cut", "/hang-up", "/big", "/big-no-length"}) {
        SCOPED_TRACE(path);
        const HttpResponse response = session.Get(server.Url() + path);
        EXPECT_FALSE(response.completed);
        EXPECT_EQ(response.body, "");
        EXPECT_NE(response.error, "");
        EXPECT_EQ(response.error.find("127.0.0.1:"), std::string::npos) << response.error;
    }
    // Exactly at the limit is fine.
    session.Options().maxBodyBytes = 4096;
    EXPECT_EQ(session.Get(server.Url() + "/big-no-length").body, big);
}

TEST(HttpSession, GivesUpOnAServerThatSendsNothing) {
    HttpServer server([](const HttpRequest&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        return Page("late");
    });
    HttpOptions options = Quick();
    options.timeout = std::chrono::milliseconds(1000);
    HttpSession session(options);
    const HttpResponse response = session.Get(server.Url() + "/slow");
    EXPECT_FALSE(response.completed);
    EXPECT_EQ(response.body, "");
}

TEST(HttpSession, KeepsCookiesPerSessionAcrossRedirects) {
    HttpServer server([](const HttpRequest& r) {
        if (r.Path() == "/login") {
            HttpReply reply = Redirect("/home");
            reply.headers.emplace_back("Set-Cookie", "sid=" + r.target.substr(r.target.find('=') + 1) + "; Path=/");
            return reply;
        }
        return Page("cookie: " + r.Header("Cookie"));
    });
    HttpSession first(Quick());
    HttpSession second(Quick());
    const HttpResponse home = first.Get(server.Url() + "/login?user=one");
    EXPECT_TRUE(home.completed);
    EXPECT_EQ(home.body, "cookie: sid=one");
    EXPECT_EQ(home.url, server.Url() + "/home");
    EXPECT_EQ(second.Get(server.Url() + "/login?user=two").body, "cookie: sid=two");

    // Each jar kept its own cookie.
    EXPECT_EQ(first.Get(server.Url() + "/page").body, "cookie: sid=one");
    EXPECT_EQ(second.Get(server.Url() + "/page").body, "cookie: sid=two");

    first.ClearCookies();
    EXPECT_EQ(first.Get(server.Url() + "/page").body, "cookie: ");
    EXPECT_EQ(second.Get(server.Url() + "/page").body, "cookie: sid=two");
}

TEST(HttpSession, AnswersAPostRedirectWithGet) {
    HttpServer server([](const HttpRequest& r) {
        return r.method == "POST" ? Redirect("/done", 302) : Page(r.method + " " + r.target);
    });
    HttpSession session(Quick());
    EXPECT_EQ(session.PostForm(server.Url() + "/form", "a=1").body, "GET /done");
}

TEST(HttpSession, UsesTheProxyOfTheEnvironment) {
    HttpServer proxy([](const HttpRequest& r) { return Page("proxied " + r.target); });
    setenv("http_proxy", proxy.Url().c_str(), 1);
    HttpSession session(Quick());
    // The name never resolves: only the proxy can answer.
    const HttpResponse response = session.Get("http://webmail.invalid/inbox?x=1");
    unsetenv("http_proxy");
    EXPECT_TRUE(response.completed) << response.error;
    EXPECT_EQ(response.body, "proxied http://webmail.invalid/inbox?x=1");
}

TEST(HttpSession, FollowsRedirectsBetweenHttpAndHttpsAndChecksCertificates) {
    TlsSite tls;
    HttpServer plain([&](const HttpRequest& r) {
        if (r.Path() == "/start") {
            // http -> https -> http
            return Redirect(tls.Url() + "/redirect?to=" + FormEncode(r.Header("Host").empty() ? "" : "http://" + r.Header("Host") + "/end"));
        }
        return Page("plain end");
    });
    HttpOptions options = Quick();
    options.caFile = tls.CaFile();
    HttpSession trusting(options);
    EXPECT_EQ(trusting.Get(tls.Url() + "/hello").body, "secure hello");
    const HttpResponse round = trusting.Get(plain.Url() + "/start");
    EXPECT_TRUE(round.completed) << round.error;
    EXPECT_EQ(round.body, "plain end");
    EXPECT_EQ(round.url, plain.Url() + "/end");

    // The site's certificate is not among the system's: no page, and no redirect through it.
    HttpSession checking(Quick());
    const HttpResponse refused = checking.Get(tls.Url() + "/hello");
    EXPECT_FALSE(refused.completed);
    EXPECT_EQ(refused.body, "");
    EXPECT_FALSE(checking.Get(plain.Url() + "/start").completed);
}

TEST(HttpSession, RefusesSchemesOtherThanHttp) {
    HttpSession session(Quick());
    const HttpResponse file = session.Get("file:///etc/passwd");
    EXPECT_FALSE(file.completed);
    EXPECT_EQ(file.body, "");
    HttpServer server([](const HttpRequest&) { return Redirect("file:///etc/passwd"); });
    EXPECT_FALSE(session.Get(server.Url() + "/").completed);
}

}  // namespace
}  // namespace inet
