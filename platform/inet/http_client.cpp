#include "platform/inet/http_client.h"

#include "platform/inet/curl_global.h"

#include <curl/curl.h>

#include <algorithm>

namespace inet {
namespace {

// What the callbacks of one transfer fill in.
struct Received {
    std::string body;
    std::size_t limit = 0;
    bool tooLarge = false;
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& received = *static_cast<Received*>(user);
    const std::size_t bytes = size * count;
    if (bytes > received.limit - std::min(received.limit, received.body.size())) {
        received.tooLarge = true;
        return 0;  // makes curl end the transfer with an error
    }
    received.body.append(data, bytes);
    return bytes;
}

// A new status line starts a new response (a redirect's target, or the answer after an interim
// "100 Continue"): only the last response's body is wanted.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    const std::size_t bytes = size * count;
    if (std::string_view(data, bytes).starts_with("HTTP/")) {
        static_cast<Received*>(user)->body.clear();
    }
    return bytes;
}

}  // namespace

HttpSession::HttpSession(HttpOptions options) : options_(std::move(options)) {
    InitCurlOnce();
    CURL* curl = curl_easy_init();
    curl_ = curl;
    if (curl == nullptr) {
        return;
    }
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");  // an empty in-memory jar of this handle alone
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");  // every encoding curl can decode
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    char* bundle = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CAINFO, &bundle) == CURLE_OK) {
        systemCaFile_ = bundle;
    }
}

HttpSession::~HttpSession() { curl_easy_cleanup(static_cast<CURL*>(curl_)); }

HttpResponse HttpSession::Get(const std::string& url) { return Perform(url, nullptr); }

HttpResponse HttpSession::PostForm(const std::string& url, std::string_view body) {
    const std::string copy(body);
    return Perform(url, &copy);
}

void HttpSession::ClearCookies() {
    if (curl_ != nullptr) {
        curl_easy_setopt(static_cast<CURL*>(curl_), CURLOPT_COOKIELIST, "ALL");
    }
}

HttpResponse HttpSession::Perform(const std::string& url, const std::string* formBody) {
    HttpResponse response;
    CURL* curl = static_cast<CURL*>(curl_);
    if (curl == nullptr) {
        response.error = "the HTTP library could not be set up";
        return response;
    }
    Received received;
    received.limit = options_.maxBodyBytes;
    const long timeoutMs = static_cast<long>(std::max<std::chrono::milliseconds::rep>(options_.timeout.count(), 1));

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, options_.userAgent.c_str());
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(options_.maxRedirects));
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.maxBodyBytes));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    // No byte for the whole time-out fails the transfer; curl counts this in whole seconds.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, (timeoutMs + 999) / 1000));
    curl_easy_setopt(curl, CURLOPT_CAINFO, options_.caFile.empty() ? systemCaFile_ : options_.caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &received);

    curl_slist* headers = nullptr;
    if (formBody != nullptr) {
        headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
        headers = curl_slist_append(headers, "Expect:");  // no waiting for "100 Continue"
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(formBody->size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, formBody->data());
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    const CURLcode code = curl_easy_perform(curl);

    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, nullptr);
    curl_slist_free_all(headers);

    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    if (char* type = nullptr; curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) {
        response.contentType = type;
    }
    if (char* effective = nullptr; curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
        response.url = effective;
    }
    if (code == CURLE_OK) {
        response.completed = true;
        response.body = std::move(received.body);
    } else if (received.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        response.error = "the reply is larger than " + std::to_string(options_.maxBodyBytes) + " bytes";
    } else {
        // curl's own texts for a code name no URL, unlike its error buffer.
        response.error = curl_easy_strerror(code);
    }
    return response;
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
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 15];
        }
    }
    return encoded;
}

}  // namespace inet
