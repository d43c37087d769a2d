// A pass-through transform for the tests: YUY2 video or line-21 data in, the same type
// out, each sample copied with its times, flags and attached type. It counts its
// buffer requests and their results, and can run a ticker thread from StartStreaming to
// StopStreaming that asks the filter's state every millisecond, as a still-picture
// timer does.
#pragma once

#include "platform/dshow/dshow.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace dshow_test {

using namespace dshow;

inline constexpr Guid CLSID_PassThrough = com::GuidFromText("{DF53070D-9D4C-472D-B11C-F856F35AF6E9}");

// MEDIATYPE_Video / YUY2 / FORMAT_VideoInfo2 of a width x height picture.
inline CMediaType Yuy2Type(std::int32_t width, std::int32_t height)
{
    // YUY2 takes two bytes a pixel, so an 8 x 2 picture has an image and sample size of 32 bytes.
    CMediaType type(MEDIATYPE_Video, MEDIASUBTYPE_YUY2, FORMAT_VideoInfo2);
    VIDEOINFOHEADER2 format;
    format.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    format.bmiHeader.biWidth = width;
    format.bmiHeader.biHeight = height;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 16;
    format.bmiHeader.biCompression = MakeFourCC('Y', 'U', 'Y', '2');
    format.bmiHeader.biSizeImage = static_cast<std::uint32_t>(width * height * 2);
    type.SetFormat(format);
    type.SetSampleSize(format.bmiHeader.biSizeImage);
    return type;
}

// Its registration data: one pin of each direction, for YUY2 video.
inline const FilterSetup& PassThroughSetup()
{
    // Built on the first call and kept until the process ends, so the pointer that GetSetupData
    // hands out stays valid after the filter is gone.
    static const FilterSetup setup{
        "Pass Through",
        CLSID_PassThrough,
        MERIT_UNLIKELY,
        {
            {"Input", false, false, false, false, GUID_NULL, "Output", {{MEDIATYPE_Video, MEDIASUBTYPE_YUY2}}},
            {"Output", false, true, false, false, GUID_NULL, "Input", {{MEDIATYPE_Video, MEDIASUBTYPE_YUY2}}},
        },
    };
    return setup;
}

// Tests read the counters while the streaming and ticker threads run, so the counters are atomic
// and the list of results has its own mutex. The destructor is private: the object ends through
// its reference count.
class PassThrough final : public CTransformFilter {
public:
    // A new object without references, as a class factory makes it.
    explicit PassThrough(bool ticker = false)
        : CTransformFilter("Pass Through", nullptr, CLSID_PassThrough), ticker_(ticker)
    {
    }
    static ComPtr<PassThrough> Create(bool ticker = false) { return ComPtr<PassThrough>(new PassThrough(ticker)); }

    const FilterSetup* GetSetupData() override { return &PassThroughSetup(); }

    HRESULT CheckInputType(const CMediaType& type) override
    {
        // The last condition refuses a type that names FORMAT_VideoInfo2 without a format block
        // that can be read as one. Caption data is accepted whatever its format.
        const bool video = type.Type() == MEDIATYPE_Video && type.Subtype() == MEDIASUBTYPE_YUY2 &&
                           type.FormatType() == FORMAT_VideoInfo2 && type.FormatAs<VIDEOINFOHEADER2>();
        const bool captions = type.Type() == MEDIATYPE_AUXLine21Data && type.Subtype() == MEDIASUBTYPE_Line21_GOPPacket;
        return video || captions ? com::S_OK : com::E_INVALIDARG;
    }

    HRESULT CheckTransform(const CMediaType& input, const CMediaType& output) override
    {
        // The format blocks are not compared, so a change of picture size alone passes.
        const bool same = input.Type() == output.Type() && input.Subtype() == output.Subtype() &&
                          input.FormatType() == output.FormatType();
        return same ? com::S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    // Position 0 is the input's connected type, taken at the time of the call. The output has no
    // type of its own to offer.
    HRESULT GetMediaType(int position, CMediaType* type) override
    {
        if (position != 0)
            return VFW_S_NO_MORE_ITEMS;
        *type = InputPin()->CurrentMediaType();
        return com::S_OK;
    }

    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override
    {
        ALLOCATOR_PROPERTIES wanted = *request;
        // The request is raised to the minimum but not lowered. A renderer that asks for one
        // buffer gets one, which the tests with a held buffer depend on.
        wanted.cBuffers = std::max(wanted.cBuffers, 1);
        wanted.cbBuffer = std::max(wanted.cbBuffer, kBufferSize);
        ALLOCATOR_PROPERTIES actual;
        if (const HRESULT result = allocator->SetProperties(wanted, &actual); com::Failed(result))
            return result;
        // An allocator may grant less than it was asked for and still succeed, so the actual size
        // decides.
        return actual.cbBuffer >= kBufferSize ? com::S_OK : com::E_FAIL;
    }

    HRESULT Receive(IMediaSample* input) override
    {
        // Counted before the call below, which can wait for a free buffer. A count that is one
        // ahead of the results thus tells a test that a request is under way.
        ++bufferRequests_;
        ComPtr<IMediaSample> output;
        const HRESULT result = InitializeOutputSample(input, output.Put());
        {
            // Taken after the wait, so BufferResults can be read while a request is blocked.
            std::lock_guard lock(mutex_);
            bufferResults_.push_back(result);
        }
        if (com::Failed(result))
            return result;
        std::uint8_t* from = nullptr;
        std::uint8_t* to = nullptr;
        input->GetPointer(&from);
        output->GetPointer(&to);
        // Input longer than the output buffer is cut to fit, and the output's data length is set
        // to what was copied.
        const std::int32_t length = std::min(input->GetActualDataLength(), output->GetSize());
        std::memcpy(to, from, static_cast<std::size_t>(length));
        output->SetActualDataLength(length);
        // An attached type marks a format change at this very sample, so it has to travel with it
        // to the renderer.
        CMediaType attached;
        if (input->GetMediaType(&attached) == com::S_OK)
            output->SetMediaType(&attached);
        return OutputPin()->Deliver(output.Get());
    }

    HRESULT StartStreaming() override
    {
        ++starts_;
        if (ticker_) {
            // Cleared before the thread starts; left over from an earlier stop, it would end the
            // new ticker at once.
            tickerStop_ = false;
            tickerThread_ = std::thread([this] {
                while (!tickerStop_) {
                    FILTER_STATE state = State_Stopped;
                    // StopStreaming joins this thread under the filter lock. If GetState waited
                    // for that lock, the two would wait for each other.
                    GetState(0, &state);
                    ++ticks_;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
        }
        return com::S_OK;
    }

    // Waits for the ticker to end, under the filter lock and the receive lock.
    HRESULT StopStreaming() override
    {
        // Counts calls, whether or not a ticker was running. The joinable test lets a second call,
        // such as the destructor's, pass without joining twice.
        ++stops_;
        if (tickerThread_.joinable()) {
            tickerStop_ = true;
            tickerThread_.join();
        }
        return com::S_OK;
    }

    HRESULT AlterQuality(const Quality& quality) override
    {
        qualityLate_ = quality.Late;
        return com::S_OK;
    }

    int BufferRequests() const { return bufferRequests_.load(); }
    std::vector<HRESULT> BufferResults() const
    {
        std::lock_guard lock(mutex_);
        return bufferResults_;
    }
    int Ticks() const { return ticks_.load(); }
    int Starts() const { return starts_.load(); }
    int Stops() const { return stops_.load(); }
    REFERENCE_TIME QualityLate() const { return qualityLate_.load(); }
    // Lets a test hold the filter lock itself and see which calls still answer.
    CCritSec* Lock() { return &filterLock_; }

private:
    static constexpr std::int32_t kBufferSize = 4096;

    // Destroying a std::thread that is still joinable ends the process, so the ticker is joined
    // here if it was not stopped before.
    ~PassThrough() override { StopStreaming(); }

    const bool ticker_;
    std::atomic<int> bufferRequests_{0};
    mutable std::mutex mutex_;
    std::vector<HRESULT> bufferResults_;
    std::atomic<bool> tickerStop_{false};
    std::thread tickerThread_;
    std::atomic<int> ticks_{0};
    std::atomic<int> starts_{0};
    std::atomic<int> stops_{0};
    std::atomic<REFERENCE_TIME> qualityLate_{0};
};

} // namespace dshow_test
