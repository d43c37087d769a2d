// What the transfers of this layer share over libcurl: the one-time set-up (every kind), and for
// the synchronous session and the asynchronous request the options every transfer of this layer has, the body and header callbacks and the
// reading of a finished transfer into an HttpResponse. Internal to platform/inet.
#pragma once

#include "platform/inet/http_client.h"

#include <curl/curl.h>

#include <cstddef>
#include <string>

namespace inet {

// curl_global_init, once per process before the first handle of any transfer kind.
void InitCurlOnce();

}  // namespace inet

namespace inet::detail {

// What the callbacks of one transfer fill in.
struct Received {
    std::string body;
    std::size_t limit = 0;
    bool tooLarge = false;
};

// http and https only, decompression, certificate checks, no signals, and the callbacks that
// fill `received` (which must outlive the transfers).
void SetCommonOptions(CURL* curl, Received* received);

// The response of a finished transfer: status, type, final URL, and the body when it completed;
// otherwise why not (curl's text for the code, which names no URL).
HttpResponse ResponseOf(CURL* curl, CURLcode code, Received& received);

}  // namespace inet::detail
