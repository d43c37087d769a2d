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

// What the owner and the worker of one request share.
struct AsyncHttpRequest::Transfer {
    std::atomic<bool> aborted{false};
    bool delivered = false;  // the owner's thread only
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

    HttpResponse Run(const AsyncGet& request) {
        if (multi == nullptr) return Failure("the HTTP library could not be set up");
        CURL* curl = curl_easy_init();
        if (curl == nullptr) return Failure("the HTTP library could not be set up");
        detail::Received received;
        received.limit = request.maxBodyBytes;
        detail::SetCommonOptions(curl, &received);
        curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");  // cookies set along a chain of redirects
        curl_easy_setopt(curl, CURLOPT_USERAGENT, request.userAgent.c_str());
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes));
        if (!request.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, request.caFile.c_str());
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &aborted);
        curl_slist* headers = nullptr;
        for (const std::string& header : request.headers) headers = curl_slist_append(headers, header.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

        HttpResponse response;
        if (std::string error = SetProxy(curl, request.proxy); !error.empty()) {
            response = Failure(std::move(error));
        } else {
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
            if (request.timeout.count() > 0) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now());
                curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(left.count(), 1)));
            }
            received.body.clear();
            received.tooLarge = false;
            HttpResponse response = detail::ResponseOf(curl, Perform(curl), received);
            char* location = nullptr;
            curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
            if (!response.completed || response.status / 100 != 3 || location == nullptr) return response;

            const std::string next = location;
            if (!IsHttp(next) && !IsHttps(next)) return Failure("a redirect to a scheme other than http or https was refused");
            if (IsHttps(url) && IsHttp(next)) return Failure("a redirect from https to http was refused");
            if (redirects == request.maxRedirects) return Failure("too many redirects");
            url = next;
        }
    }
};

AsyncHttpRequest::AsyncHttpRequest(Dispatcher& owner) : owner_(owner) { InitCurlOnce(); }

AsyncHttpRequest::~AsyncHttpRequest() { Abort(); }

void AsyncHttpRequest::Get(AsyncGet request, Done done) {
    Abort();
    auto transfer = std::make_shared<Transfer>();
    transfer_ = transfer;
    worker_ = std::thread([transfer, request = std::move(request), done = std::move(done), &owner = owner_]() mutable {
        HttpResponse response = transfer->Run(request);
        if (transfer->aborted) return;
        owner.Post([transfer, done = std::move(done), response = std::move(response)]() mutable {
            // Checked on the owner's thread, where Abort() sets it: no answer after an abort.
            if (transfer->aborted || transfer->delivered) return;
            transfer->delivered = true;
            done(std::move(response));
        });
    });
}

void AsyncHttpRequest::Abort() {
    if (transfer_) {
        transfer_->aborted = true;
        curl_multi_wakeup(transfer_->multi);
    }
    if (worker_.joinable()) worker_.join();
}

bool AsyncHttpRequest::Running() const { return transfer_ && !transfer_->aborted && !transfer_->delivered; }

}  // namespace inet
