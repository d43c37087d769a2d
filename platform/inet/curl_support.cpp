#include "platform/inet/curl_support.h"

#include <algorithm>
#include <mutex>
#include <string_view>

namespace inet {

void InitCurlOnce() {
    // curl_global_init is not safe to race with other curl calls; once per process is enough.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace inet

namespace inet::detail {
namespace {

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

HttpFailure FailureOf(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return HttpFailure::NameNotResolved;
    case CURLE_COULDNT_CONNECT: return HttpFailure::CannotConnect;
    case CURLE_OPERATION_TIMEDOUT: return HttpFailure::TimedOut;
    default: return HttpFailure::Other;
    }
}

}  // namespace

void SetCommonOptions(CURL* curl, Received* received) {
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");  // every encoding curl can decode
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, received);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, received);
}

HttpResponse ResponseOf(CURL* curl, CURLcode code, Received& received) {
    HttpResponse response;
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
        return response;
    }
    response.failure = FailureOf(code);
    if (received.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        response.error = "the reply is larger than " + std::to_string(received.limit) + " bytes";
    } else {
        // curl's own texts for a code name no URL, unlike its error buffer.
        response.error = curl_easy_strerror(code);
    }
    return response;
}

}  // namespace inet::detail
