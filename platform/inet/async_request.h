// platform/inet: the asynchronous HTTP GET of the window programs (update check, IP publisher,
// downloader), over libcurl.
//
// A request runs on a worker thread of its own, so the window stays responsive, and hands its
// response to a callback that runs on the thread that owns the request (the window thread): the
// worker posts it through a Dispatcher, which the window layer implements over its event loop.
// Abort() ends the transfer at once (through libcurl's progress callback and a wake-up of its
// wait) and guarantees that the callback never runs afterwards, so a window may abort and close
// without a late answer arriving.
//
// The streaming form (Stream) hands the body over piece by piece as it arrives, on the worker
// thread itself, for downloads too large to hold and for callers that have no window thread.
//
// Redirects are followed within http and https, but never from https down to http; the response
// is the final one's. Error texts never hold the URL, a proxy password or a body.
#pragma once

#include "platform/inet/http_client.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace inet {

// Runs tasks on the thread that owns a request.
class Dispatcher {
public:
    virtual ~Dispatcher() = default;
    // Called from any thread; `task` runs later on the owner's thread. Never waits for the
    // owner's thread (an aborting owner waits for the worker that posts). The dispatcher must
    // outlive the requests that use it.
    virtual void Post(std::function<void()> task) = 0;
};

// A dispatcher whose owner runs the posted tasks when it chooses: for tests, and for programs
// without an event loop.
class QueuedDispatcher : public Dispatcher {
public:
    void Post(std::function<void()> task) override;
    // Runs the tasks posted so far (tasks they post wait for the next call); how many ran.
    std::size_t RunPending();
    // Waits up to `timeout` for a task, then runs what is pending; false when nothing came.
    bool WaitAndRun(std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> tasks_;
};

// Which proxy a request goes through.
struct Proxy {
    enum class Kind {
        Environment,  // as every curl program: http_proxy, https_proxy, all_proxy, no_proxy
        None,         // none at all, whatever the environment says
        Http          // this HTTP proxy for every host (https through CONNECT)
    };
    Kind kind = Kind::Environment;
    std::string host;
    std::string port = "80";  // a number; an empty text means "80"
    std::string user;         // Basic authentication when not empty
    std::string password;

    static Proxy Direct() { return {Kind::None, {}, {}, {}, {}}; }
    static Proxy Http(std::string host, std::string port, std::string user = {}, std::string password = {}) {
        return {Kind::Http, std::move(host), std::move(port), std::move(user), std::move(password)};
    }
};

struct AsyncGet {
    std::string url;
    std::string userAgent = "Mozilla/5.0 (X11; Linux x86_64)";
    std::vector<std::string> headers;  // more request headers, "Name: value"
    Proxy proxy;
    // A body larger than this fails the request.
    std::size_t maxBodyBytes = std::size_t{16} << 20;
    int maxRedirects = 20;
    // The whole request, redirects included, fails after this long; zero: no limit (the owner
    // aborts when it has waited enough).
    std::chrono::milliseconds timeout{0};
    // A PEM file of certificates to trust in place of the system's; empty: the system's.
    std::string caFile;
    // Also ftp:// URLs (never as the target of a redirect).
    bool allowFtp = false;
};

// The largest piece a stream hands over at once.
inline constexpr std::size_t kStreamPieceBytes = 32768;

// What a streamed GET hands over, on the request's worker thread, in this order: `opened` once,
// after the headers of the final response (redirects followed; for ftp when the transfer has
// begun); `data` for each piece of that response's body as it arrives, at most kStreamPieceBytes
// each; then `finished`. Instead of what is left, `failed` comes once with why, and nothing after
// it: a URL that cannot be reached or is refused, a refused redirect, a final status of 400 or
// more (its body is not handed over), a transfer that breaks off. The body arrives as sent (no
// Accept-Encoding is offered) and has no size limit. Empty handlers are skipped.
struct StreamHandlers {
    std::function<void(long status)> opened;  // the HTTP status; 0 for ftp
    std::function<void(std::string_view piece)> data;
    std::function<void()> finished;
    std::function<void(const std::string& error)> failed;
};

class AsyncHttpRequest {
public:
    using Done = std::function<void(HttpResponse response)>;

    explicit AsyncHttpRequest(Dispatcher& owner);
    // A request without an owner's thread: Stream() only, or Get() whose `done` then runs on the
    // worker thread.
    AsyncHttpRequest();
    // Aborts a request under way.
    ~AsyncHttpRequest();
    AsyncHttpRequest(const AsyncHttpRequest&) = delete;
    AsyncHttpRequest& operator=(const AsyncHttpRequest&) = delete;

    // Starts the GET; `done` runs once on the owner's thread with the response, unless Abort()
    // comes first. A request still under way is aborted first. Owner's thread only.
    void Get(AsyncGet request, Done done);
    // Starts the GET in its streaming form: `handlers` run on the worker thread as the transfer
    // goes (maxBodyBytes does not apply). A request still under way is aborted first.
    void Stream(AsyncGet request, StreamHandlers handlers);
    // Ends the request under way, if any, and waits for its worker to stop (at once: the
    // transfer is woken); its `done` never runs, nor any stream handler after Abort returns.
    // Called from a stream handler (the worker itself, e.g. by destroying the request), it ends
    // the transfer without waiting: the handler's return is the last thing the worker does.
    void Abort();
    // True from Get() until its `done` has run or it was aborted; not kept for Stream().
    bool Running() const;

private:
    struct Transfer;

    Dispatcher* owner_ = nullptr;
    std::shared_ptr<Transfer> transfer_;
    std::thread worker_;
};

}  // namespace inet
