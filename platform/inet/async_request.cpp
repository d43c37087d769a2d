#include "platform/inet/async_request.h"

#include "platform/inet/curl_support.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>

namespace inet {
namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool IsHttps(std::string_view url) { return Lower(url.substr(0, 8)) == "https://"; }
bool IsHttp(std::string_view url) { return Lower(url.substr(0, 7)) == "http://"; }

HttpResponse Failure(std::string error) {
    HttpResponse response;
    response.error = std::move(error);
    response.failure = HttpFailure::Other;
    return response;
}

int OnProgress(void* aborted, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<std::atomic<bool>*>(aborted)->load() ? 1 : 0;  // non-zero ends the transfer
}

// The proxy options; an error text when the setting cannot be used.
std::string SetProxy(CURL* curl, const Proxy& proxy) {
    if (proxy.kind == Proxy::Kind::Environment) return {};
    // "" for both: no proxy from the environment, and no host exempt from the one given.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
    if (proxy.kind == Proxy::Kind::None || proxy.host.empty()) {
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        return {};
    }
    long port = 80;
    if (!proxy.port.empty()) {
        const auto [end, ec] = std::from_chars(proxy.port.data(), proxy.port.data() + proxy.port.size(), port);
        if (ec != std::errc() || end != proxy.port.data() + proxy.port.size() || port < 1 || port > 65535)
            return "the proxy port \"" + proxy.port + "\" is not a port number";
    }
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.host.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXYPORT, port);
    curl_easy_setopt(curl, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    if (!proxy.user.empty()) {
        // Given as options, never inside a URL, so they appear in no error text.
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxy.user.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxy.password.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
    }
    return {};
}

}  // namespace

// --- QueuedDispatcher ---------------------------------------------------------------------------

void QueuedDispatcher::Post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    posted_.notify_all();
}

std::size_t QueuedDispatcher::RunPending() {
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard lock(mutex_);
        tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
    return tasks.size();
}

bool QueuedDispatcher::WaitAndRun(std::chrono::milliseconds timeout) {
    {
        std::unique_lock lock(mutex_);
        if (!posted_.wait_for(lock, timeout, [this] { return !tasks_.empty(); })) return false;
    }
    RunPending();
    return true;
}

// --- AsyncHttpRequest ---------------------------------------------------------------------------

namespace {

// Why the redirect from `url` to `next` (the `redirects`-th so far) is not followed; empty when it is.
std::string RefuseRedirect(const std::string& url, const std::string& next, int redirects, int maxRedirects) {
    if (!IsHttp(next) && !IsHttps(next)) return "a redirect to a scheme other than http or https was refused";
    if (IsHttps(url) && IsHttp(next)) return "a redirect from https to http was refused";
    if (redirects == maxRedirects) return "too many redirects";
    return {};
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && Lower(text.substr(0, prefix.size())) == prefix;
}

// What the callbacks of one streamed transfer share. Each hop of a chain of redirects is one
// response: its status line starts it, its blank line ends its headers.
struct StreamState {
    StreamHandlers* handlers = nullptr;
    const std::atomic<bool>* aborted = nullptr;  // nothing is handed over once it is set
    bool http = true;            // the hop's scheme; ftp has no headers of its own
    long status = 0;             // of the response being received
    bool hasLocation = false;
    bool headersDone = false;
    bool redirectHop = false;    // its body is not the resource's and is dropped
    bool refusedStatus = false;  // the final response's status is 400 or more
    bool opened = false;

    void NewHop(bool isHttp) {
        http = isHttp;
        status = 0;
        hasLocation = headersDone = redirectHop = false;
    }
    void Open() {
        opened = true;
        if (handlers->opened && !*aborted) handlers->opened(http ? status : 0);
    }
    void Data(std::string_view piece) {
        if (handlers->data && !*aborted) handlers->data(piece);
    }
    void Finish() {
        if (handlers->finished && !*aborted) handlers->finished();
    }
    void Fail(const std::string& error) {
        if (handlers->failed && !*aborted) handlers->failed(error);
    }
};

std::size_t OnStreamHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& state = *static_cast<StreamState*>(user);
    const std::size_t bytes = size * count;
    if (!state.http) return bytes;  // an ftp server's replies
    const std::string_view line(data, bytes);
    if (line.starts_with("HTTP/")) {
        state.NewHop(true);
        const std::size_t blank = line.find(' ');
        if (blank != std::string_view::npos) {
            const std::string_view code = line.substr(blank + 1, 3);
            std::from_chars(code.data(), code.data() + code.size(), state.status);
        }
        return bytes;
    }
    if (state.headersDone) return bytes;  // trailers
    if (StartsWithNoCase(line, "location:")) state.hasLocation = true;
    if (line != "\r\n" && line != "\n") return bytes;
    if (state.status / 100 == 1) return bytes;  // an interim answer; the real one follows
    state.headersDone = true;
    if (state.status / 100 == 3 && state.hasLocation) {
        state.redirectHop = true;
    } else if (state.status >= 400) {
        state.refusedStatus = true;
        return 0;  // ends the transfer before its body
    } else {
        state.Open();
    }
    return bytes;
}

std::size_t OnStreamBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& state = *static_cast<StreamState*>(user);
    const std::size_t bytes = size * count;
    if (state.redirectHop) return bytes;
    if (!state.opened) state.Open();
    for (std::size_t done = 0; done < bytes; done += kStreamPieceBytes) {
        state.Data(std::string_view(data + done, std::min(kStreamPieceBytes, bytes - done)));
    }
    return *state.aborted ? 0 : bytes;  // 0 ends the transfer at once
}

}  // namespace

// What the owner and the worker of one request share.
struct AsyncHttpRequest::Transfer {
    std::atomic<bool> aborted{false};
    std::atomic<bool> delivered{false};  // set where `done` runs
    CURLM* multi = nullptr;  // lives as long as the transfer, so Abort can wake it from any thread

    Transfer() : multi(curl_multi_init()) {}
    ~Transfer() { curl_multi_cleanup(multi); }

    // One transfer of `curl` to its end, or until aborted.
    CURLcode Perform(CURL* curl) {
        curl_multi_add_handle(multi, curl);
        CURLcode result = CURLE_ABORTED_BY_CALLBACK;
        for (;;) {
            int running = 0;
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                result = CURLE_OUT_OF_MEMORY;
                break;
            }
            int queued = 0;
            bool done = false;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg == CURLMSG_DONE) {
                    result = message->data.result;
                    done = true;
                }
            }
            if (done || aborted) break;
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        curl_multi_remove_handle(multi, curl);
        return result;
    }

    // An easy handle with the options every transfer of `request` has, and its extra headers
    // (freed by the caller); an error text instead when the request cannot be made.
    std::string Prepare(const AsyncGet& request, CURL** out, curl_slist** headers) {
        *out = nullptr;
        *headers = nullptr;
        CURL* curl = multi ? curl_easy_init() : nullptr;
        if (curl == nullptr) return "the HTTP library could not be set up";
        *out = curl;
        curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");  // cookies set along a chain of redirects
        curl_easy_setopt(curl, CURLOPT_USERAGENT, request.userAgent.c_str());
        if (!request.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, request.caFile.c_str());
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &aborted);
        for (const std::string& header : request.headers) *headers = curl_slist_append(*headers, header.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, *headers);
        return SetProxy(curl, request.proxy);
    }

    // Sets the time left of the whole request before each hop.
    static void SetTimeLeft(CURL* curl, const AsyncGet& request, std::chrono::steady_clock::time_point deadline) {
        if (request.timeout.count() <= 0) return;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(left.count(), 1)));
    }

    static void AllowProtocols(CURL* curl, const AsyncGet& request) {
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, request.allowFtp ? "http,https,ftp" : "http,https");
    }

    HttpResponse Run(const AsyncGet& request) {
        CURL* curl = nullptr;
        curl_slist* headers = nullptr;
        HttpResponse response;
        detail::Received received;
        received.limit = request.maxBodyBytes;
        if (std::string error = Prepare(request, &curl, &headers); !error.empty()) {
            response = Failure(std::move(error));
        } else {
            detail::SetCommonOptions(curl, &received);
            AllowProtocols(curl, request);
            curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes));
            response = Follow(curl, request, received);
        }
        curl_easy_cleanup(curl);
        curl_slist_free_all(headers);
        return response;
    }

    // Redirects are followed here rather than by curl, which cannot refuse https -> http.
    HttpResponse Follow(CURL* curl, const AsyncGet& request, detail::Received& received) {
        const auto deadline = std::chrono::steady_clock::now() + request.timeout;
        std::string url = request.url;
        for (int redirects = 0;; ++redirects) {
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            SetTimeLeft(curl, request, deadline);
            received.body.clear();
            received.tooLarge = false;
            HttpResponse response = detail::ResponseOf(curl, Perform(curl), received);
            char* location = nullptr;
            curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
            if (!response.completed || response.status / 100 != 3 || location == nullptr) return response;

            const std::string next = location;
            if (std::string refused = RefuseRedirect(url, next, redirects, request.maxRedirects); !refused.empty()) {
                return Failure(std::move(refused));
            }
            url = next;
        }
    }

    // The streaming form, to its end; `handlers` hear of it unless aborted.
    void RunStream(const AsyncGet& request, StreamHandlers& handlers) {
        StreamState state;
        state.handlers = &handlers;
        state.aborted = &aborted;
        CURL* curl = nullptr;
        curl_slist* headers = nullptr;
        if (std::string error = Prepare(request, &curl, &headers); !error.empty()) {
            state.Fail(error);
        } else {
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            AllowProtocols(curl, request);
            curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
            curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);  // a proxy's own answer is no hop
            curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, static_cast<long>(kStreamPieceBytes));
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnStreamBody);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
            curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnStreamHeader);
            curl_easy_setopt(curl, CURLOPT_HEADERDATA, &state);
            FollowStream(curl, request, state);
        }
        curl_easy_cleanup(curl);
        curl_slist_free_all(headers);
    }

    void FollowStream(CURL* curl, const AsyncGet& request, StreamState& state) {
        const auto deadline = std::chrono::steady_clock::now() + request.timeout;
        std::string url = request.url;
        for (int redirects = 0;; ++redirects) {
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            SetTimeLeft(curl, request, deadline);
            state.NewHop(IsHttp(url) || IsHttps(url));
            const CURLcode code = Perform(curl);
            if (aborted) return;
            if (state.refusedStatus) return state.Fail("the server answered with status " + std::to_string(state.status));
            if (code != CURLE_OK) return state.Fail(curl_easy_strerror(code));  // names no URL
            if (!state.redirectHop) {
                if (!state.opened) state.Open();
                return state.Finish();
            }
            char* location = nullptr;
            curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
            const std::string next = location ? location : "";
            if (std::string refused = RefuseRedirect(url, next, redirects, request.maxRedirects); !refused.empty()) {
                return state.Fail(refused);
            }
            url = next;
        }
    }
};

AsyncHttpRequest::AsyncHttpRequest(Dispatcher& owner) : owner_(&owner) { InitCurlOnce(); }

AsyncHttpRequest::AsyncHttpRequest() { InitCurlOnce(); }

AsyncHttpRequest::~AsyncHttpRequest() { Abort(); }

void AsyncHttpRequest::Get(AsyncGet request, Done done) {
    Abort();
    auto transfer = std::make_shared<Transfer>();
    transfer_ = transfer;
    worker_ = std::thread([transfer, request = std::move(request), done = std::move(done), owner = owner_]() mutable {
        HttpResponse response = transfer->Run(request);
        if (transfer->aborted) return;
        if (owner == nullptr) {
            transfer->delivered = true;
            done(std::move(response));
            return;
        }
        owner->Post([transfer, done = std::move(done), response = std::move(response)]() mutable {
            // Checked on the owner's thread, where Abort() sets it: no answer after an abort.
            if (transfer->aborted || transfer->delivered) return;
            transfer->delivered = true;
            done(std::move(response));
        });
    });
}

void AsyncHttpRequest::Stream(AsyncGet request, StreamHandlers handlers) {
    Abort();
    auto transfer = std::make_shared<Transfer>();
    transfer_ = transfer;
    // The worker keeps its own copies and the shared transfer state alone, so that the request may
    // be destroyed from one of its handlers.
    worker_ = std::thread([transfer, request = std::move(request), handlers = std::move(handlers)]() mutable {
        transfer->RunStream(request, handlers);
    });
}

void AsyncHttpRequest::Abort() {
    if (transfer_) {
        transfer_->aborted = true;
        curl_multi_wakeup(transfer_->multi);
    }
    if (!worker_.joinable()) return;
    if (worker_.get_id() == std::this_thread::get_id()) {
        worker_.detach();  // a handler of this very transfer: the worker ends when it returns
    } else {
        worker_.join();
    }
}

bool AsyncHttpRequest::Running() const { return transfer_ && !transfer_->aborted && !transfer_->delivered; }

}  // namespace inet
