// The asynchronous GET against loopback servers: delivery on the owner's thread, redirects
// within http and https but never down from https, the body limit, the proxy rules, and aborts
// that end a silent transfer at once and let no answer through afterwards.
#include "platform/inet/async_request.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <thread>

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

// A port that takes connections (the kernel completes them) and never answers.
class SilentListener {
public:
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("cannot listen");
        }
        url_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    }
    ~SilentListener() { ::close(fd_); }
    const std::string& Url() const { return url_; }

private:
    int fd_ = -1;
    std::string url_;
};

// Runs one request to its answer, on this thread as the owner.
struct Owner {
    QueuedDispatcher dispatcher;
    AsyncHttpRequest request{dispatcher};
    std::optional<HttpResponse> response;
    std::thread::id deliveredOn;

    void Start(AsyncGet get) {
        response.reset();
        request.Get(std::move(get), [this](HttpResponse r) {
            deliveredOn = std::this_thread::get_id();
            response = std::move(r);
        });
    }
    HttpResponse Wait() {
        for (int i = 0; i < 200 && !response; ++i) dispatcher.WaitAndRun(std::chrono::milliseconds(100));
        EXPECT_TRUE(response.has_value());
        return response.value_or(HttpResponse{});
    }
};

AsyncGet GetOf(std::string url) {
    AsyncGet get;
    get.url = std::move(url);
    get.timeout = std::chrono::seconds(10);
    return get;
}

TEST(AsyncHttpRequest, SendsTheRequestAsWrittenAndAnswersOnTheOwnersThread) {
    HttpServer server([](const HttpRequest&) { return Page("prog.zip=20040101\n<html>"); });
    Owner owner;
    AsyncGet get = GetOf(server.Url() + "/update.htm");
    get.userAgent = "Mozilla/3.0 (compatible)";
    get.headers = {"Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*"};
    owner.Start(get);
    EXPECT_TRUE(owner.request.Running());
    const HttpResponse response = owner.Wait();
    EXPECT_FALSE(owner.request.Running());
    EXPECT_EQ(owner.deliveredOn, std::this_thread::get_id());
    EXPECT_TRUE(response.completed) << response.error;
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "prog.zip=20040101\n<html>");

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/update.htm");
    EXPECT_EQ(requests[0].Header("User-Agent"), "Mozilla/3.0 (compatible)");
    EXPECT_EQ(requests[0].Header("Accept"), "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*");
}

TEST(AsyncHttpRequest, FollowsRedirectsAndGivesTheFinalAnswer) {
    HttpServer server([](const HttpRequest& r) {
        if (r.Path() == "/old") return Redirect("/moved", 301);
        if (r.Path() == "/moved") return Redirect("/gone", 302);
        return Page("not here", 404);
    });
    Owner owner;
    owner.Start(GetOf(server.Url() + "/old"));
    const HttpResponse response = owner.Wait();
    EXPECT_TRUE(response.completed) << response.error;
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.body, "not here");
    EXPECT_EQ(response.url, server.Url() + "/gone");

    // A loop ends after the allowed number of redirects.
    HttpServer loop([](const HttpRequest&) { return Redirect("/again"); });
    AsyncGet get = GetOf(loop.Url() + "/");
    get.maxRedirects = 3;
    owner.Start(get);
    EXPECT_FALSE(owner.Wait().completed);
    EXPECT_EQ(loop.Requests().size(), 4u);
}

TEST(AsyncHttpRequest, FollowsRedirectsUpToHttpsButNeverDownToHttp) {
    TlsSite tls;
    HttpServer plain([&](const HttpRequest& r) {
        if (r.Path() == "/secure") return Redirect(tls.Url() + "/hello");
        if (r.Path() == "/file") return Redirect("file:///etc/passwd");
        return Page("plain page");
    });
    Owner owner;
    AsyncGet up = GetOf(plain.Url() + "/secure");
    up.caFile = tls.CaFile();
    owner.Start(up);
    HttpResponse response = owner.Wait();
    EXPECT_TRUE(response.completed) << response.error;
    EXPECT_EQ(response.body, "secure hello");

    AsyncGet down = GetOf(tls.Url() + "/redirect?to=" + FormEncode(plain.Url() + "/page"));
    down.caFile = tls.CaFile();
    owner.Start(down);
    response = owner.Wait();
    EXPECT_FALSE(response.completed);
    EXPECT_EQ(response.error, "a redirect from https to http was refused");

    owner.Start(GetOf(plain.Url() + "/file"));
    EXPECT_FALSE(owner.Wait().completed);
    owner.Start(GetOf("file:///etc/passwd"));
    EXPECT_FALSE(owner.Wait().completed);
    EXPECT_EQ(plain.Requests().size(), 2u);  // /secure and /file only
}

TEST(AsyncHttpRequest, RefusesABodyAboveTheLimit) {
    HttpServer server([](const HttpRequest& r) {
        HttpReply reply = Page(std::string(r.Path() == "/exact" ? 1 << 20 : 2 << 20, 'x'));
        reply.contentLength = r.Path() != "/unannounced";
        return reply;
    });
    Owner owner;
    for (const char* path : {"/announced", "/unannounced", "/exact"}) {
        AsyncGet get = GetOf(server.Url() + path);
        get.maxBodyBytes = 1 << 20;
        owner.Start(get);
        const HttpResponse response = owner.Wait();
        const bool fits = std::string_view(path) == "/exact";
        EXPECT_EQ(response.completed, fits) << path;
        EXPECT_EQ(response.body.size(), fits ? std::size_t{1} << 20 : 0u) << path;
        if (!fits) {
            EXPECT_EQ(response.error, "the reply is larger than 1048576 bytes") << path;
        }
    }
}

TEST(AsyncHttpRequest, AbortEndsASilentTransferAndNothingArrivesAfterwards) {
    SilentListener silent;
    Owner owner;
    owner.Start(GetOf(silent.Url() + "/"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // connected and waiting
    EXPECT_TRUE(owner.request.Running());
    owner.request.Abort();
    EXPECT_FALSE(owner.request.Running());
    EXPECT_FALSE(owner.dispatcher.WaitAndRun(std::chrono::milliseconds(300)));
    EXPECT_FALSE(owner.response.has_value());

    // An answer already posted but not yet run is dropped too.
    HttpServer server([](const HttpRequest&) { return Page("late"); });
    owner.Start(GetOf(server.Url() + "/"));
    for (int i = 0; i < 100 && server.Requests().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    owner.request.Abort();
    owner.dispatcher.RunPending();
    EXPECT_FALSE(owner.response.has_value());

    // A new request ends the one under way, whose answer never comes.
    int firstAnswers = 0;
    owner.request.Get(GetOf(silent.Url() + "/"), [&](HttpResponse) { ++firstAnswers; });
    owner.Start(GetOf(server.Url() + "/second"));
    EXPECT_EQ(owner.Wait().body, "late");
    owner.dispatcher.RunPending();
    EXPECT_EQ(firstAnswers, 0);
}

TEST(AsyncHttpRequest, DestroyingARunningRequestDeliversNothing) {
    SilentListener silent;
    QueuedDispatcher dispatcher;
    bool answered = false;
    {
        AsyncHttpRequest request(dispatcher);
        request.Get(GetOf(silent.Url() + "/"), [&](HttpResponse) { answered = true; });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    dispatcher.RunPending();
    EXPECT_FALSE(answered);
}

TEST(AsyncHttpRequest, TimeoutEndsTheRequestWithAnError) {
    SilentListener silent;
    Owner owner;
    AsyncGet get = GetOf(silent.Url() + "/");
    get.timeout = std::chrono::milliseconds(300);
    owner.Start(get);
    const HttpResponse response = owner.Wait();
    EXPECT_FALSE(response.completed);
    EXPECT_FALSE(response.error.empty());
    EXPECT_EQ(response.failure, HttpFailure::TimedOut);
}

TEST(AsyncHttpRequest, ARefusedConnectionSaysSo) {
    // A port that was just free: nothing listens there.
    std::string url;
    {
        SilentListener closed;
        url = closed.Url();
    }
    Owner owner;
    owner.Start(GetOf(url + "/"));
    const HttpResponse response = owner.Wait();
    EXPECT_FALSE(response.completed);
    EXPECT_EQ(response.failure, HttpFailure::CannotConnect) << response.error;

    HttpServer server([](const HttpRequest&) { return Page("fine"); });
    owner.Start(GetOf(server.Url() + "/"));
    EXPECT_EQ(owner.Wait().failure, HttpFailure::None);
}

TEST(AsyncHttpRequest, GoesThroughTheGivenProxyOrNoneAtAll) {
    HttpServer site([](const HttpRequest&) { return Page("direct"); });
    HttpServer proxy([](const HttpRequest& r) { return Page("proxied " + r.target); });
    setenv("http_proxy", proxy.Url().c_str(), 1);
    Owner owner;

    // None: the environment's proxy is not used.
    AsyncGet direct = GetOf(site.Url() + "/x");
    direct.proxy = Proxy::Direct();
    owner.Start(direct);
    EXPECT_EQ(owner.Wait().body, "direct");
    EXPECT_EQ(proxy.Requests().size(), 0u);

    // Given: every host goes through it (no_proxy does not count), with Basic authentication.
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    const int port = proxy.Port();
    AsyncGet viaProxy = GetOf(site.Url() + "/page?q=1");
    viaProxy.proxy = Proxy::Http("127.0.0.1", std::to_string(port), "user", "secret");
    owner.Start(viaProxy);
    HttpResponse response = owner.Wait();
    unsetenv("http_proxy");
    unsetenv("no_proxy");
    EXPECT_EQ(response.body, "proxied " + site.Url() + "/page?q=1");
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(proxy.Requests()[0].Header("Proxy-Authorization"), "Basic dXNlcjpzZWNyZXQ=");  // user:secret
    EXPECT_EQ(site.Requests().size(), 1u);

    // A port that is no number fails the request, and no text shows the password.
    viaProxy.proxy = Proxy::Http("127.0.0.1", "eighty", "user", "secret");
    owner.Start(viaProxy);
    response = owner.Wait();
    EXPECT_FALSE(response.completed);
    EXPECT_EQ(response.error, "the proxy port \"eighty\" is not a port number");
    EXPECT_EQ(proxy.Requests().size(), 1u);
}

}  // namespace
}  // namespace inet
