// The asynchronous GET against loopback servers: delivery on the owner's thread, redirects
// within http and https but never down from https, the body limit, the proxy rules, and aborts
// that end a silent transfer at once and let no answer through afterwards.
#include "platform/inet/async_request.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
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
        // HTTP_PROXY in capitals is absent because curl does not read that spelling.
        for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTPS_PROXY", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
            unsetenv(name);
        }
    }
};
// The initializer registers the environment before main runs the tests. GoogleTest takes ownership
// of the object, so nothing here deletes it.
const auto* const kNoProxy = ::testing::AddGlobalTestEnvironment(new NoProxyEnvironment);

// A port that takes connections (the kernel completes them) and never answers.
class SilentListener {
public:
    // Binds to port 0 on loopback, so the kernel picks a free port; getsockname then reads the
    // chosen number for the URL. accept is never called: the backlog of 8 is enough for a client
    // to connect and wait.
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
    // Closing the socket also frees the port, which ARefusedConnectionSaysSo relies on.
    ~SilentListener() { ::close(fd_); }
    const std::string& Url() const { return url_; }

private:
    int fd_ = -1;
    std::string url_;
};

// Runs one request to its answer, on this thread as the owner.
struct Owner {
    // Must stay before request: the request is built with a reference to it and has to be
    // destroyed first.
    QueuedDispatcher dispatcher;
    AsyncHttpRequest request{dispatcher};
    std::optional<HttpResponse> response;
    std::thread::id deliveredOn;

    void Start(AsyncGet get) {
        // Clears the previous answer, or Wait would return it at once when an Owner is used again.
        response.reset();
        // The callback keeps this pointer, so an Owner must stay where it is while a request runs.
        request.Get(std::move(get), [this](HttpResponse r) {
            deliveredOn = std::this_thread::get_id();
            response = std::move(r);
        });
    }
    // Runs the dispatcher on the calling thread, up to 200 rounds of 100 ms. These 20 s exceed the
    // 10 s time-out of GetOf, so a stalled request can report its own failure first. Without an
    // answer the expectation fails and an empty response avoids reading an unset optional.
    HttpResponse Wait() {
        for (int i = 0; i < 200 && !response; ++i) dispatcher.WaitAndRun(std::chrono::milliseconds(100));
        EXPECT_TRUE(response.has_value());
        return response.value_or(HttpResponse{});
    }
};

// A GET with a 10 s time-out in place of the default; tests adjust the other fields on the result.
AsyncGet GetOf(std::string url) {
    AsyncGet get;
    get.url = std::move(url);
    get.timeout = std::chrono::seconds(10);
    return get;
}

// Checks both ends of one request: the server must see the path, the agent and the extra header
// unchanged, and the body must come back on the thread that runs the dispatcher.
TEST(AsyncHttpRequest, SendsTheRequestAsWrittenAndAnswersOnTheOwnersThread) {
    HttpServer server([](const HttpRequest&) { return Page("prog.zip=20040101\n<html>"); });
    Owner owner;
    AsyncGet get = GetOf(server.Url() + "/update.htm");
    get.userAgent = "Mozilla/3.0 (compatible)";
    get.headers = {"Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*"};
    owner.Start(get);
    // Holds even if the server has already replied, since the answer is only delivered once Wait
    // runs the dispatcher.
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

// Follows /old by 301 to /moved and by 302 to /gone, which answers 404. The request still counts
// as completed, because completion is about the transfer and not the status; url must name the
// last address.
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
    // The first request and the 3 allowed redirects make 4; the redirect in the fourth answer is
    // not followed.
    EXPECT_EQ(loop.Requests().size(), 4u);
}

// One server redirects up to https and to a file URL, the TLS site redirects down to http. Only
// the step up may succeed.
TEST(AsyncHttpRequest, FollowsRedirectsUpToHttpsButNeverDownToHttp) {
    TlsSite tls;
    HttpServer plain([&](const HttpRequest& r) {
        if (r.Path() == "/secure") return Redirect(tls.Url() + "/hello");
        if (r.Path() == "/file") return Redirect("file:///etc/passwd");
        return Page("plain page");
    });
    Owner owner;
    AsyncGet up = GetOf(plain.Url() + "/secure");
    // The test site's certificate is trusted only through this file.
    up.caFile = tls.CaFile();
    owner.Start(up);
    HttpResponse response = owner.Wait();
    EXPECT_TRUE(response.completed) << response.error;
    EXPECT_EQ(response.body, "secure hello");

    // The target is encoded because it is itself a URL inside a query value; its ':' and '/'
    // become "%3A" and "%2F".
    AsyncGet down = GetOf(tls.Url() + "/redirect?to=" + FormEncode(plain.Url() + "/page"));
    down.caFile = tls.CaFile();
    owner.Start(down);
    response = owner.Wait();
    EXPECT_FALSE(response.completed);
    EXPECT_EQ(response.error, "a redirect from https to http was refused");

    owner.Start(GetOf(plain.Url() + "/file"));
    EXPECT_FALSE(owner.Wait().completed);
    // The scheme rule covers the first URL as well as redirect targets.
    owner.Start(GetOf("file:///etc/passwd"));
    EXPECT_FALSE(owner.Wait().completed);
    EXPECT_EQ(plain.Requests().size(), 2u);  // /secure and /file only
}

// The limit is inclusive: with 1 << 20, or 1048576, bytes allowed, "/exact" sends just that many
// and passes, while the other two send twice as much and fail.
TEST(AsyncHttpRequest, RefusesABodyAboveTheLimit) {
    HttpServer server([](const HttpRequest& r) {
        HttpReply reply = Page(std::string(r.Path() == "/exact" ? 1 << 20 : 2 << 20, 'x'));
        // The size is left out of the reply to "/unannounced", so the limit must also hold when it
        // can only be noticed while the body arrives.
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
        // A refused reply leaves no partial body behind.
        EXPECT_EQ(response.body.size(), fits ? std::size_t{1} << 20 : 0u) << path;
        if (!fits) {
            EXPECT_EQ(response.error, "the reply is larger than 1048576 bytes") << path;
        }
    }
}

// Covers three moments at which an answer must be dropped: while the server is silent, after the
// answer was posted but not run, and when a new request replaces the old one.
TEST(AsyncHttpRequest, AbortEndsASilentTransferAndNothingArrivesAfterwards) {
    SilentListener silent;
    Owner owner;
    owner.Start(GetOf(silent.Url() + "/"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // connected and waiting
    EXPECT_TRUE(owner.request.Running());
    owner.request.Abort();
    EXPECT_FALSE(owner.request.Running());
    // False means that nothing was run in the 300 ms after the abort.
    EXPECT_FALSE(owner.dispatcher.WaitAndRun(std::chrono::milliseconds(300)));
    EXPECT_FALSE(owner.response.has_value());

    // An answer already posted but not yet run is dropped too.
    HttpServer server([](const HttpRequest&) { return Page("late"); });
    owner.Start(GetOf(server.Url() + "/"));
    // Waits up to 100 times 20 ms for the server to see the request, then 200 ms more for the
    // answer to be posted. The dispatcher is deliberately not run in between, so the answer is
    // still queued when Abort comes.
    for (int i = 0; i < 100 && server.Requests().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    owner.request.Abort();
    owner.dispatcher.RunPending();
    EXPECT_FALSE(owner.response.has_value());

    // A new request ends the one under way, whose answer never comes.
    int firstAnswers = 0;
    owner.request.Get(GetOf(silent.Url() + "/"), [&](HttpResponse) { ++firstAnswers; });
    // Started on the same request object while the silent transfer is still open.
    owner.Start(GetOf(server.Url() + "/second"));
    EXPECT_EQ(owner.Wait().body, "late");
    // Gives a leftover answer of the first request one more chance to show up before the count is
    // checked.
    owner.dispatcher.RunPending();
    EXPECT_EQ(firstAnswers, 0);
}

TEST(AsyncHttpRequest, DestroyingARunningRequestDeliversNothing) {
    SilentListener silent;
    // Declared outside the inner block so that it outlives the request and can be run after the
    // request is gone.
    QueuedDispatcher dispatcher;
    bool answered = false;
    {
        AsyncHttpRequest request(dispatcher);
        request.Get(GetOf(silent.Url() + "/"), [&](HttpResponse) { answered = true; });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // A callback still queued by the destroyed request would run here and set answered.
    dispatcher.RunPending();
    EXPECT_FALSE(answered);
}

TEST(AsyncHttpRequest, TimeoutEndsTheRequestWithAnError) {
    SilentListener silent;
    Owner owner;
    AsyncGet get = GetOf(silent.Url() + "/");
    // Far below the 20 s that Wait allows, so it is the request's own time-out that ends the test.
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
        // The URL is copied out before the block ends and the listener closes its port.
        url = closed.Url();
    }
    Owner owner;
    owner.Start(GetOf(url + "/"));
    const HttpResponse response = owner.Wait();
    EXPECT_FALSE(response.completed);
    EXPECT_EQ(response.failure, HttpFailure::CannotConnect) << response.error;

    HttpServer server([](const HttpRequest&) { return Page("fine"); });
    owner.Start(GetOf(server.Url() + "/"));
    // The same request object has just failed; a later success must report no failure.
    EXPECT_EQ(owner.Wait().failure, HttpFailure::None);
}

// Tries the proxy settings against a plain site and a proxy that names the target it was asked
// for, so the body shows which way a request went. The request counts of both servers confirm it.
TEST(AsyncHttpRequest, GoesThroughTheGivenProxyOrNoneAtAll) {
    HttpServer site([](const HttpRequest&) { return Page("direct"); });
    HttpServer proxy([](const HttpRequest& r) { return Page("proxied " + r.target); });
    setenv("http_proxy", proxy.Url().c_str(), 1);
    Owner owner;

    // None: the environment's proxy is not used.
    AsyncGet direct = GetOf(site.Url() + "/x");
    // http_proxy is set at this point, so reaching the site directly shows that Direct overrides
    // the environment.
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
    // Removed before the checks: a failing ASSERT leaves the test at once and would otherwise pass
    // the variables on to later tests.
    unsetenv("http_proxy");
    unsetenv("no_proxy");
    // A proxy receives the full URL as the request target, not just the path.
    EXPECT_EQ(response.body, "proxied " + site.Url() + "/page?q=1");
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(proxy.Requests()[0].Header("Proxy-Authorization"), "Basic dXNlcjpzZWNyZXQ=");  // user:secret
    // Still the one request made directly above.
    EXPECT_EQ(site.Requests().size(), 1u);

    // A port that is no number fails the request, and no text shows the password.
    viaProxy.proxy = Proxy::Http("127.0.0.1", "eighty", "user", "secret");
    owner.Start(viaProxy);
    response = owner.Wait();
    EXPECT_FALSE(response.completed);
    EXPECT_EQ(response.error, "the proxy port \"eighty\" is not a port number");
    // Unchanged, so the bad port was refused before anything was sent to the proxy.
    EXPECT_EQ(proxy.Requests().size(), 1u);
}

// What the handlers of one stream saw: "opened 200", "data <size>", "finished", "failed <why>";
// and the data joined, and whether any handler ran on the test's own thread.
struct StreamLog {
    // Guards the fields below, because the handlers run on a worker thread while the test thread
    // waits and reads.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;
    std::string body;
    std::size_t largestPiece = 0;
    bool onTestThread = false;
    bool ended = false;
    // Taken when the log is built, so a log must be created on the test's thread.
    const std::thread::id testThread = std::this_thread::get_id();

    // Records one event and wakes the waiting test; last marks the event that closes the stream.
    // Once set, onTestThread and ended stay set.
    void Add(std::string event, bool last = false) {
        std::lock_guard lock(mutex);
        onTestThread = onTestThread || std::this_thread::get_id() == testThread;
        events.push_back(std::move(event));
        ended = ended || last;
        changed.notify_all();
    }
    // The handlers keep this pointer, so the log must outlive the request. The tests declare it
    // first for that reason.
    StreamHandlers Handlers() {
        return {[this](long status) { Add("opened " + std::to_string(status)); },
                [this](std::string_view piece) {
                    {
                        // Released before Add is called, since Add locks the same mutex and
                        // std::mutex cannot be locked twice by one thread.
                        std::lock_guard lock(mutex);
                        body.append(piece);
                        largestPiece = std::max(largestPiece, piece.size());
                    }
                    Add("data");
                },
                [this] { Add("finished", true); }, [this](const std::string& why) { Add("failed " + why, true); }};
    }
    // The events with runs of "data" shown once.
    std::vector<std::string> Wait() {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [this] { return ended; }));
        std::vector<std::string> out;
        for (const std::string& event : events) {
            if (event != "data" || out.empty() || out.back() != "data") out.push_back(event);
        }
        return out;
    }
};

using Events = std::vector<std::string>;

TEST(AsyncHttpRequestStream, HandsTheBodyOverInPiecesOnTheWorkerThread) {
    std::string big(200000, '\0');
    // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, byte 256 is
    // 1792 + 1 modulo 256, so 1. Lost or swapped pieces therefore show up in the comparison.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
    HttpServer server([&](const HttpRequest& r) {
        if (r.Path() == "/old") {
            HttpReply moved = Redirect("/big");
            moved.body = "moved";
            return moved;
        }
        if (r.Path() == "/big") return Page(big);
        if (r.Path() == "/empty") return Page("");
        if (r.Path() == "/cut") {
            HttpReply reply = Page(big);
            // The server stops after 50000 of the 200000 bytes; what arrived until then must still
            // be handed over before the failure.
            reply.cutAfter = 50000;
            return reply;
        }
        return Page("<html>missing</html>", 404);
    });
    const struct {
        std::string path;
        Events events;
        std::string body;
    } cases[] = {
        {"/old", {"opened 200", "data", "finished"}, big},  // the redirect's own body is not handed over
        {"/empty", {"opened 200", "finished"}, ""},
        {"/missing", {"failed the server answered with status 404"}, ""},
        {"/cut", {"opened 200", "data", "failed Transferred a partial file"}, big.substr(0, 50000)},
    };
    for (const auto& c : cases) {
        StreamLog log;
        // Built without a dispatcher, unlike in the tests above: the stream's handlers are called
        // directly on the worker thread.
        AsyncHttpRequest request;
        request.Stream(GetOf(server.Url() + c.path), log.Handlers());
        EXPECT_EQ(log.Wait(), c.events) << c.path;
        // Compared inside EXPECT_TRUE so that a failure prints the size and not 200000 bytes of
        // data.
        EXPECT_TRUE(log.body == c.body) << c.path << ": " << log.body.size() << " bytes";
        EXPECT_LE(log.largestPiece, kStreamPieceBytes);
        EXPECT_FALSE(log.onTestThread);
    }
}

// The same https page is asked for with and without its certificate file, so the second case fails
// on trust alone. The redirect to http and the file URL must fail before anything is opened.
TEST(AsyncHttpRequestStream, ChecksCertificatesAndNeverGoesDownFromHttps) {
    TlsSite tls;
    HttpServer plain([](const HttpRequest&) { return Page("plain page"); });
    const struct {
        std::string url;
        bool trusted;
        Events events;
    } cases[] = {
        {tls.Url() + "/hello", true, {"opened 200", "data", "finished"}},
        {tls.Url() + "/hello", false, {"failed SSL peer certificate or SSH remote key was not OK"}},
        {tls.Url() + "/redirect?to=" + FormEncode(plain.Url() + "/page"), true,
         {"failed a redirect from https to http was refused"}},
        {"file:///etc/passwd", true, {"failed Unsupported protocol"}},
    };
    for (const auto& c : cases) {
        StreamLog log;
        AsyncHttpRequest request;
        AsyncGet get = GetOf(c.url);
        if (c.trusted) get.caFile = tls.CaFile();
        request.Stream(get, log.Handlers());
        EXPECT_EQ(log.Wait(), c.events) << c.url;
    }
    // The refused redirect never reached its target.
    EXPECT_TRUE(plain.Requests().empty());
}

// The first piece of data deletes the request from inside its own handler, on the worker thread.
// After that no further piece and no closing event may come.
TEST(AsyncHttpRequestStream, AHandlerMayDestroyItsRequestAndNothingComesAfter) {
    HttpServer server([](const HttpRequest&) { return Page(std::string(300000, 'x')); });
    std::mutex mutex;
    std::condition_variable changed;
    int pieces = 0;
    bool otherEvents = false;
    auto request = std::make_unique<AsyncHttpRequest>();
    AsyncHttpRequest* raw = request.get();
    StreamHandlers handlers;
    handlers.data = [&](std::string_view) {
        std::lock_guard lock(mutex);
        // The lines after this still use the handler's captures, so the test also requires that
        // the running handler itself survives the request.
        if (++pieces == 1) delete raw;
        changed.notify_all();
    };
    handlers.finished = [&] { otherEvents = true; };
    handlers.failed = [&](const std::string&) { otherEvents = true; };
    // Ownership is given up here, because the handler does the deleting; a unique_ptr still
    // holding the request would delete it twice.
    request.release()->Stream(GetOf(server.Url() + "/"), std::move(handlers));
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return pieces > 0; }));
    // Unlocked while waiting, so that a stray data call could get the mutex and be counted.
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    lock.lock();
    EXPECT_EQ(pieces, 1);
    EXPECT_FALSE(otherEvents);
}

// Abort has to return within 2 s although the request's own time-out is 10 s, and an abort is not
// reported as a failure: the log stays empty, without even "opened".
TEST(AsyncHttpRequestStream, AbortEndsASilentTransferWithoutAnEvent) {
    SilentListener silent;
    StreamLog log;
    AsyncHttpRequest request;
    request.Stream(GetOf(silent.Url() + "/"), log.Handlers());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = std::chrono::steady_clock::now();
    request.Abort();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    std::lock_guard lock(log.mutex);
    EXPECT_TRUE(log.events.empty());
}

}  // namespace
}  // namespace inet
