/*
 * Runs blocking HTTP requests on one reused libcurl handle, so connections and cookies carry over
 * from one request to the next. GET and POST share one function, which sets the options, performs
 * the transfer and lets the shared helper read the result. The handle remembers its options, so
 * whatever differs between requests must be overwritten or cleared each time. Nothing here locks
 * the handle, so calls on one session must not overlap.
 */
#include "platform/inet/http_client.h"

#include "platform/inet/curl_support.h"

#include <algorithm>

namespace inet {

using detail::Received;

HttpSession::HttpSession(HttpOptions options) : options_(std::move(options)) {
    InitCurlOnce();
    CURL* curl = curl_easy_init();
    curl_ = curl;
    if (curl == nullptr) {
        // The session can still be used without a handle: Perform then answers with an error.
        return;
    }
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");  // an empty in-memory jar of this handle alone
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    char* bundle = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CAINFO, &bundle) == CURLE_OK) {
        // The string belongs to curl; only the pointer is kept and it is not freed here.
        systemCaFile_ = bundle;
    }
}

HttpSession::~HttpSession() { curl_easy_cleanup(static_cast<CURL*>(curl_)); }

HttpResponse HttpSession::Get(const std::string& url) { return Perform(url, nullptr); }

HttpResponse HttpSession::PostForm(const std::string& url, std::string_view body) {
    const std::string copy(body);
    // A non-null pointer is what makes Perform send a POST, so an empty body is still posted.
    return Perform(url, &copy);
}

void HttpSession::ClearCookies() {
    if (curl_ != nullptr) {
        curl_easy_setopt(static_cast<CURL*>(curl_), CURLOPT_COOKIELIST, "ALL");
    }
}

HttpResponse HttpSession::Perform(const std::string& url, const std::string* formBody) {
    CURL* curl = static_cast<CURL*>(curl_);
    if (curl == nullptr) {
        HttpResponse response;
        response.error = "the HTTP library could not be set up";
        response.failure = HttpFailure::Other;
        return response;
    }
    Received received;
    received.limit = options_.maxBodyBytes;
    // At least 1, because curl takes 0 as its default connect time-out.
    const long timeoutMs = static_cast<long>(std::max<std::chrono::milliseconds::rep>(options_.timeout.count(), 1));

    detail::SetCommonOptions(curl, &received);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, options_.userAgent.c_str());
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(options_.maxRedirects));
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.maxBodyBytes));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    // No byte for the whole time-out fails the transfer; curl counts this in whole seconds.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Rounds up: 1500 ms gives 2 s and 1 ms gives 1 s. A 0 would switch the check off.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, (timeoutMs + 999) / 1000));
    curl_easy_setopt(curl, CURLOPT_CAINFO, options_.caFile.empty() ? systemCaFile_ : options_.caFile.c_str());

    curl_slist* headers = nullptr;
    if (formBody != nullptr) {
        headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
        headers = curl_slist_append(headers, "Expect:");  // no waiting for "100 Continue"
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(formBody->size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, formBody->data());
    } else {
        // Also undoes the POST set by an earlier request on this handle.
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    const CURLcode code = curl_easy_perform(curl);

    // The handle outlives the header list and the body, so its pointers to them are cleared before
    // they go.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, nullptr);
    curl_slist_free_all(headers);

    return detail::ResponseOf(curl, code, received);
}

std::string FormEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            c == '*' || c == '-' || c == '.' || c == '_') {
            encoded += c;
        } else if (c == ' ') {
            encoded += '+';
        } else {
            // The high and low four bits each pick a digit: 0xC3 gives 12 and 3, so "%C3".
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 15];
        }
    }
    return encoded;
}

}  // namespace inet
