// platform/inet: HTTP(S) sessions over libcurl. Uses nothing of ours.
//
// HTTP(S) requests over libcurl, for the programs that read web pages: one HttpSession per
// conversation with a service, holding one connection cache and one cookie jar of its own, so two
// accounts logged in at once never see each other's cookies.
//
// Redirects are followed between http and https (and only those schemes); proxies come from the
// environment as for every curl program (http_proxy, https_proxy, all_proxy, no_proxy);
// certificates are always checked. A body larger than the session's limit fails the request
// instead of arriving cut. Error texts never hold the URL (it may carry a session key) or a body.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace inet {

// Why a transfer did not complete, for callers that answer some causes in their own words.
enum class HttpFailure {
    None,             // it completed (whatever the HTTP status)
    NameNotResolved,  // the host (or the proxy) has no address
    CannotConnect,    // the connection was refused or could not be made
    TimedOut,
    Other,
};

// What one request brought back.
struct HttpResponse {
    bool completed = false;   // the transfer ran to its end, whatever the HTTP status
    long status = 0;          // the final response's status, after redirects
    std::string contentType;  // the final response's Content-Type; empty when it had none
    std::string url;          // where the final response came from, after redirects
    std::string body;         // the final response's body (decompressed); empty unless completed
    std::string error;        // why the transfer did not complete
    HttpFailure failure = HttpFailure::None;
};

struct HttpOptions {
    std::string userAgent = "Mozilla/5.0 (X11; Linux x86_64)";
    // A connection that cannot be made, or a transfer that receives nothing, for this long fails.
    std::chrono::milliseconds timeout{300000};
    // A body larger than this fails the request.
    std::size_t maxBodyBytes = std::size_t{16} << 20;
    int maxRedirects = 20;
    // A PEM file of certificates to trust in place of the system's; empty: the system's.
    std::string caFile;
};

class HttpSession {
public:
    explicit HttpSession(HttpOptions options = {});
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // Read before every request, so they may change between requests.
    HttpOptions& Options() { return options_; }

    HttpResponse Get(const std::string& url);
    // POSTs `body` as application/x-www-form-urlencoded (see FormEncode). A redirect answering it
    // is followed with GET, as browsers do.
    HttpResponse PostForm(const std::string& url, std::string_view body);

    // Forgets every cookie of this session.
    void ClearCookies();

private:
    HttpResponse Perform(const std::string& url, const std::string* formBody);

    HttpOptions options_;
    void* curl_ = nullptr;  // the CURL easy handle, reused so connections and cookies persist
    const char* systemCaFile_ = nullptr;  // curl's built-in trust store, restored when caFile is emptied
};

// `text` in the application/x-www-form-urlencoded form: ASCII letters, digits and "*-._" stay,
// a blank becomes "+", every other byte becomes %XX.
std::string FormEncode(std::string_view text);

}  // namespace inet
