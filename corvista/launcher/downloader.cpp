#include "corvista/launcher/downloader.h"

#include "corvista/launcher/vq_object.h"
#include "platform/inet/async_request.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>

namespace vq {

namespace {

using Convention = NewEachTime<Downloader>;

std::uintptr_t StartOp(VQ_Downloader* self, const char* url, VQ_DownloadCallback callback)
{
    return Self<Downloader>(self)->Start(url, callback);
}

constexpr VQ_DownloaderOps kOps = {Convention::kHead, &StartOp};

// Set once the callback has heard the last event of its download. Shared with
// the worker, which may still set it while the handle is being closed.
class DownloadEnd {
public:
    void Set()
    {
        {
            const std::lock_guard lock(mutex_);
            ended_ = true;
        }
        changed_.notify_all();
    }

    bool Wait(std::uint32_t milliseconds)
    {
        std::unique_lock lock(mutex_);
        if (milliseconds == VQ_WAIT_FOREVER) {
            changed_.wait(lock, [this] { return ended_; });
            return true;
        }
        return changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return ended_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;
};

// The handle a package holds: closing it ends a download under way.
class DownloadThread {
public:
    VQ_ThreadHandle abi{&kThreadOps};
    std::shared_ptr<DownloadEnd> end = std::make_shared<DownloadEnd>();
    inet::AsyncHttpRequest request;

    static VQ_Bool WaitOp(VQ_ThreadHandle* self, std::uint32_t milliseconds)
    {
        return reinterpret_cast<DownloadThread*>(self)->end->Wait(milliseconds);
    }
    // From the download's own callback too: the request then ends without waiting.
    static void CloseOp(VQ_ThreadHandle* self) { delete reinterpret_cast<DownloadThread*>(self); }

    static constexpr VQ_ThreadHandleOps kThreadOps = {&WaitOp, &CloseOp};
};

} // namespace

Downloader::Downloader() : abi{&kOps} {}

VQ_Object* Downloader::Create()
{
    return Convention::Create();
}

std::uintptr_t Downloader::Start(const char* url, VQ_DownloadCallback callback)
{
    if (!callback)
        return 0;
    auto* thread = new (std::nothrow) DownloadThread;
    if (!thread)
        return 0;
    inet::AsyncGet get;
    get.url = url ? url : "";
    get.userAgent = kDownloadUserAgent;
    get.allowFtp = true;
    // The handlers own what they use; none of them reaches this object or the handle.
    inet::StreamHandlers handlers;
    handlers.opened = [callback](long) { callback(VQ_DOWNLOAD_OPENED, nullptr, 0); };
    handlers.data = [callback](std::string_view piece) {
        callback(VQ_DOWNLOAD_DATA, reinterpret_cast<const std::uint8_t*>(piece.data()),
                 static_cast<std::uint32_t>(piece.size()));
    };
    handlers.finished = [callback, end = thread->end] {
        callback(VQ_DOWNLOAD_FINISHED, nullptr, 0);
        end->Set();
    };
    handlers.failed = [callback, end = thread->end](const std::string&) {
        callback(VQ_DOWNLOAD_ERROR, nullptr, 0);
        end->Set();
    };
    try {
        thread->request.Stream(std::move(get), std::move(handlers));
    } catch (const std::exception&) { // no thread (std::system_error) or no memory
        delete thread;
        return 0;
    }
    return reinterpret_cast<std::uintptr_t>(&thread->abi);
}

} // namespace vq
