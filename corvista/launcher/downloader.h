// Downloader (class 29982895, a new object each time): fetches a URL on a thread
// of its own and hands the data, piece by piece, to the package's callback on
// that thread.
#pragma once

#include "corvista/launcher/vq_abi.h"

#include <cstdint>

namespace vq {

inline constexpr const char* kDownloadUserAgent = "VQ_DownloadFile";

class Downloader {
public:
    VQ_Downloader abi;

    Downloader();
    bool Init() { return true; }

    static VQ_Object* Create();

    // Starts fetching `url` (http, https or ftp) with copies of `url` and
    // `callback`, so the object may go and Start again at once. The callback
    // hears VQ_DOWNLOAD_OPENED once after the final response's headers, DATA for
    // every piece (at most 32,768 bytes), then FINISHED; or ERROR once instead of
    // what is left, for a URL that cannot be fetched or an HTTP status of 400 or
    // more. Returns the address of the download's VQ_ThreadHandle; 0 when there is
    // no callback or no thread could be started.
    std::uintptr_t Start(const char* url, VQ_DownloadCallback callback);
};

} // namespace vq
