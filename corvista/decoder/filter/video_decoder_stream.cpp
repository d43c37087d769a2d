// CVideoDecoderFilter's streaming: input samples into the bitstream ring, the picture state
// machine, delivery of YUY2 pictures with their times, the drain at the end of a stream, the
// still-picture timer, format changes and the closed-caption output.
#include "corvista/decoder/filter/caption_pin.h"
#include "corvista/decoder/filter/subpicture_pin.h"
#include "corvista/decoder/filter/video_decoder_filter.h"
#include "platform/dshow/guard.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace corvista {

using com::HRESULT;
using dshow::CMediaType;
using dshow::REFERENCE_TIME;

namespace {

constexpr std::size_t kPackMinimum = 260;
constexpr std::size_t kPackHeaderSearch = 256;
constexpr std::size_t kLargestWrite = 64 * 1024;
constexpr std::uint32_t kTimerPeriod = 40;   // ms between still re-deliveries
constexpr std::uint32_t kStillDelay = 100;   // ms without pictures or input before a still shows
constexpr REFERENCE_TIME kMostLate = 10'000'000;   // 1 s
constexpr REFERENCE_TIME kMostEarly = 100'000'000; // 10 s

REFERENCE_TIME SaturatingAdd(REFERENCE_TIME a, REFERENCE_TIME b)
{
    REFERENCE_TIME sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<REFERENCE_TIME>::max() : std::numeric_limits<REFERENCE_TIME>::min();
    return sum;
}

} // namespace

std::span<const std::uint8_t> PackVideoPayload(std::span<const std::uint8_t> pack)
{
    static constexpr std::uint8_t kVideoPes[] = {0x00, 0x00, 0x01, 0xE0};
    if (pack.size() < kPackMinimum)
        return {};
    const auto searched = pack.first(kPackHeaderSearch + sizeof kVideoPes - 1);
    const auto found = std::search(searched.begin(), searched.end(), std::begin(kVideoPes), std::end(kVideoPes));
    if (found == searched.end())
        return {};
    const std::size_t pes = std::size_t(found - searched.begin());
    // The header's length byte sits at pes + 8, which may lie past a short pack.
    if (pes + 8 >= pack.size())
        return {};
    const std::size_t begin = pes + 9 + pack[pes + 8];
    // A packet with a length ends there: what follows (padding, another stream) is no video.
    const std::size_t length = std::size_t(pack[pes + 4]) << 8 | pack[pes + 5];
    const std::size_t end = length == 0 ? pack.size() : std::min(pack.size(), pes + 6 + length);
    if (begin >= end)
        return {};
    return pack.subspan(begin, end - begin);
}

// --- Input ---------------------------------------------------------------------------------

HRESULT CVideoDecoderFilter::Receive(dshow::IMediaSample* sample)
{
    if (!sample)
        return com::S_OK;
    SyncCaptionHook();
    CMediaType attached;
    if (sample->GetMediaType(&attached) == com::S_OK)
        TakeSampleFormat(attached);
    ApplyPendingResets();

    std::uint8_t* data = nullptr;
    const std::int32_t length = sample->GetActualDataLength();
    if (com::Failed(sample->GetPointer(&data)) || !data || length <= 0)
        return com::S_OK;
    std::span<const std::uint8_t> payload(data, std::size_t(length));
    if (PackMode())
        payload = PackVideoPayload(payload);
    if (payload.empty())
        return com::S_OK;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    const HRESULT timed = sample->GetTime(&start, &stop);
    const bool stamped = timed == com::S_OK || timed == dshow::VFW_S_NO_STOP_TIME;

    inputPending_ = true;
    bool first = true;
    while (!payload.empty()) {
        // Decoding between the pieces keeps a large sample from overfilling the ring.
        const auto piece = payload.first(std::min(payload.size(), kLargestWrite));
        const std::uint64_t offset = decoder_.WriteBitstream(piece);
        if (first && stamped)
            decoder_.StoreTimeStamp(offset, start);
        first = false;
        payload = payload.subspan(piece.size());
        DecodeWhileEnoughData();
    }
    lastReceiveTick_ = ticks_->Now();
    return com::S_OK;
}

void CVideoDecoderFilter::TakeSampleFormat(const CMediaType& type)
{
    // A new picture size starts a new title: what is buffered of the old one is shown first,
    // in the old format.
    if (const auto format = ReadInputFormat(type)) {
        const std::int32_t height = inputHeight_.load();
        if (height != 0 && (format->header->bmiHeader.biWidth != inputWidth_.load() ||
                            std::llabs(std::int64_t{format->header->bmiHeader.biHeight}) != height)) {
            ApplyPendingResets();
            DrainPictures();
        }
    }
    switch (UpdateInputFormat(type)) {
    case FormatUpdate::SameSize:
        // The aspect ratio may have changed: the renderer gets the type again.
        announceFormat_ = true;
        break;
    case FormatUpdate::SizeChanged:
        // Decoding starts afresh at the new sequence header, with its geometry.
        ReconnectOutput();
        restart_ = true;
        break;
    case FormatUpdate::Refused:
        break;
    }
}

bool CVideoDecoderFilter::ReconnectOutput()
{
    dshow::CTransformOutputPin* output = output_.get();
    dshow::IPin* renderer = output ? output->GetConnected() : nullptr;
    CMediaType type;
    if (!renderer || GetMediaType(0, &type) != com::S_OK)
        return false;
    if (renderer->ReceiveConnection(output, type) != com::S_OK)
        return false;
    output->SetMediaType(type);
    const auto* format = type.FormatAs<dshow::VIDEOINFOHEADER2>();
    stridePixels_ = format->bmiHeader.biWidth;
    strideBytes_ = 2 * format->bmiHeader.biWidth;
    pixelCount_ = format->bmiHeader.biWidth * format->bmiHeader.biHeight;
    if (const com::ComPtr<dshow::IMemAllocator> allocator = output->Allocator()) {
        // New properties need a decommitted allocator; buffers still out are freed on return.
        allocator->Decommit();
        dshow::ALLOCATOR_PROPERTIES request;
        DecideBufferSize(allocator.Get(), &request);
        allocator->Commit();
        if (dshow::IMemInputPin* input = output->ConnectedInput())
            input->NotifyAllocator(allocator.Get(), false);
    }
    return true;
}

// --- Resets --------------------------------------------------------------------------------

void CVideoDecoderFilter::ApplyPendingResets()
{
    const bool restart = restart_.exchange(false);
    const bool discontinuity = discontinuity_.exchange(false);
    if (restart)
        ResetDecoding();
    else if (discontinuity && decodeState_ >= 2)
        ResetToNextIPicture();
}

void CVideoDecoderFilter::ResetToNextIPicture()
{
    decodeState_ = 1;
    decoder_.FlushDecoder();
    lastStop_ = 0;
    sequenceEnded_ = false;
}

void CVideoDecoderFilter::ResetDecoding()
{
    ResetToNextIPicture();
    decodeState_ = 0;
    interpolation_ = true;
    pulldownActive_ = false;
    pulldownArmed_ = true;
    decoder_.ClearRefusal();
    ChooseConversion();
}

void CVideoDecoderFilter::SetSegmentRate(double rate)
{
    segmentRate_ = rate;
}

// --- The picture state machine -------------------------------------------------------------

std::pair<std::uint64_t, int> CVideoDecoderFilter::Progress() const
{
    return {decoder_.ConsumedBits(), decodeState_};
}

void CVideoDecoderFilter::DecodeWhileEnoughData()
{
    // A refused stream consumes nothing: stop rather than spin.
    while (decoder_.HasEnoughData()) {
        const auto before = Progress();
        DecodeAndDeliver(Delivery::Stream);
        if (Progress() == before)
            break;
    }
}

bool CVideoDecoderFilter::DecodeAndDeliver(Delivery kind)
{
    const REFERENCE_TIME stamp = decoder_.FindTimeStamp().value_or(0);
    REFERENCE_TIME pictureStart = 0;
    if (NextDisplayPicture(stamp, pictureStart) == 0)
        return std::exchange(sequenceEnded_, false) && DeliverNewestReference(kind);
    REFERENCE_TIME start = lastStop_;
    if (pictureStart > 0) {
        start = pictureStart;
        lastStop_ = start;
    }
    const REFERENCE_TIME stop = SaturatingAdd(start, FrameDuration());
    newPicture_ = true;
    lastDeliveryTick_ = ticks_->Now();
    inputPending_ = false;
    if (decodeState_ != 3)
        return false; // warming up: the first I picture shows with the next reference picture
    return DeliverPicture(decoder_.DisplayPlanes(), kind, start, stop);
}

int CVideoDecoderFilter::NextDisplayPicture(REFERENCE_TIME stamp, REFERENCE_TIME& start)
{
    if (decodeState_ == 0 && !BeginDecoding())
        return 0;
    if (decodeState_ == 1) {
        if (DecodeWantedPicture(stamp, Wanted::IPicture, start) == 0)
            return 0;
        decodeState_ = 2;
        return 1;
    }
    if (decodeState_ == 2) {
        if (DecodeWantedPicture(stamp, Wanted::ReferencePicture, start) == 0)
            return 0;
        decodeState_ = 3;
        return 1;
    }
    return DecodeWantedPicture(stamp, Wanted::AnyPicture, start);
}

bool CVideoDecoderFilter::BeginDecoding()
{
    const bool refusedBefore = decoder_.IsRefused();
    const mpeg2::StartResult result = decoder_.StartDecoding();
    if (result != mpeg2::StartResult::Started) {
        // The decoder keeps refusing until the next full reset: one message per stream. The
        // graph shows it without making this thread wait.
        if (!refusedBefore)
            if (const char* text = mpeg2::RefusalMessage(result))
                ShowMessage(text, mpeg2::kMessageCaption, dshow::MessageKind::Error);
        return false;
    }
    const mpeg2::Geometry geometry = decoder_.DecoderGeometry();
    SetFrameRate(decoder_.Sequence().frame_rate_code);
    SetOutputPicture(geometry.coded_width, geometry.coded_height);
    decodeState_ = 1;
    lastDeliveryTick_ = 0;
    stillSource_ = {};
    ChooseConversion();
    return true;
}

int CVideoDecoderFilter::DecodeWantedPicture(REFERENCE_TIME stamp, Wanted wanted, REFERENCE_TIME& start)
{
    const auto search = [&] {
        const mpeg2::PictureSearch found = decoder_.NextPicture();
        if (found == mpeg2::PictureSearch::NewSequence) {
            // Another size or chroma format: start again at its sequence header, after showing
            // what the old sequence still holds.
            sequenceEnded_ = decodeState_ >= 2;
            decodeState_ = 0;
        }
        return found == mpeg2::PictureSearch::Picture;
    };
    if (!search())
        return 0;
    const int type = decoder_.PictureCodingType();
    if ((wanted == Wanted::IPicture && type != mpeg2::kIPicture) ||
        (wanted == Wanted::ReferencePicture && type == mpeg2::kBPicture)) {
        // Skipped whole, so that the next time stamp is looked up where the next picture starts.
        decoder_.SkipPicture();
        return 0;
    }
    if (type != mpeg2::kBPicture) {
        previousReference_ = heldReference_;
        heldReference_ = stamp;
    }
    decoder_.DecodePicture();
    while (!decoder_.IsPictureComplete()) {
        if (!search())
            return 0;
        decoder_.DecodePicture();
    }
    // A reference picture shows the one before it.
    start = type == mpeg2::kBPicture ? stamp : previousReference_;
    return type;
}

// --- Delivery ------------------------------------------------------------------------------

bool CVideoDecoderFilter::DeliverNewestReference(Delivery kind)
{
    const mpeg2::Planes planes = decoder_.NewestReferencePlanes();
    if (!planes.y)
        return false;
    const REFERENCE_TIME start = heldReference_ > 0 ? heldReference_ : lastStop_;
    return DeliverPicture(planes, kind, start, SaturatingAdd(start, FrameDuration()));
}

bool CVideoDecoderFilter::AdoptDownstreamType(const CMediaType& type)
{
    if (!input_ || CheckTransform(input_->CurrentMediaType(), type) != com::S_OK)
        return false;
    const dshow::BITMAPINFOHEADER& bitmap = type.FormatAs<dshow::VIDEOINFOHEADER2>()->bmiHeader;
    const std::int64_t width = bitmap.biWidth;
    const std::int64_t height = std::llabs(std::int64_t{bitmap.biHeight});
    const std::int64_t strideBytes = width * bitmap.biBitCount / 8;
    constexpr std::int64_t kLargest = std::numeric_limits<std::int32_t>::max();
    if (width <= 0 || strideBytes < 2 || strideBytes > kLargest || width * height > kLargest)
        return false;
    stridePixels_ = static_cast<std::int32_t>(width);
    strideBytes_ = static_cast<std::int32_t>(strideBytes);
    pixelCount_ = static_cast<std::int32_t>(width * height);
    return true;
}

bool CVideoDecoderFilter::DeliverPicture(const mpeg2::Planes& planes, Delivery kind, REFERENCE_TIME start,
                                         REFERENCE_TIME stop)
{
    dshow::CTransformOutputPin* output = output_.get();
    if (!output || !planes.y)
        return false;
    com::ComPtr<dshow::IMediaSample> sample;
    if (com::Failed(output->GetDeliveryBuffer(sample.Put(), nullptr, nullptr, 0)))
        return false;
    std::uint8_t* data = nullptr;
    if (com::Failed(sample->GetPointer(&data)) || !data)
        return false;
    // The renderer changed the format: never write YUY2 into a buffer meant for another.
    CMediaType downstream;
    if (sample->GetMediaType(&downstream) == com::S_OK && !AdoptDownstreamType(downstream))
        return false;
    const bool announced = TakeAnnounceFormat();
    if (announced) {
        CMediaType type;
        if (GetMediaType(0, &type) == com::S_OK)
            sample->SetMediaType(&type);
    }
    if (kind == Delivery::Stream)
        DetectPulldown(decoder_.IsRepeatFirstFieldFrame());

    const OutputLayout layout = Layout();
    const int typeLines = layout.stridePixels > 0 ? layout.pixelCount / layout.stridePixels : 0;
    const std::size_t bytes = std::size_t(std::max(sample->GetSize(), 0));
    const mpeg2::Yuy2Area area = mpeg2::FitYuy2(planes.width, planes.height, layout.strideBytes, typeLines, bytes);
    if (area.lines > 0) {
        const Conversion conversion = CurrentConversion();
        conversion.convert({.y = planes.y,
                            .cb = planes.cb,
                            .cr = planes.cr,
                            .y_stride = planes.y_stride,
                            .c_stride = planes.c_stride,
                            .width = area.pixels,
                            .height = planes.height,
                            .lines = area.lines,
                            .out = data,
                            .out_stride = layout.strideBytes,
                            .brightness = conversion.brightness});
    }
    sample->SetActualDataLength(
        static_cast<std::int32_t>(std::min<std::int64_t>(bytes, std::int64_t{layout.strideBytes} * typeLines)));

    if (kind == Delivery::Drain) {
        sample->SetTime(&start, &stop);
        sample->SetSyncPoint(true);
    } else if (kind == Delivery::Stream) {
        // A picture more than a second late or ten seconds early is shown at once, untimed.
        const com::ComPtr<dshow::IReferenceClock> clock = Clock();
        REFERENCE_TIME now = 0;
        REFERENCE_TIME streamTime = 0;
        REFERENCE_TIME lateBy = 0;
        if (clock && com::Succeeded(clock->GetTime(&now)) && !__builtin_sub_overflow(now, StartTime(), &streamTime) &&
            !__builtin_sub_overflow(streamTime, start, &lateBy) && lateBy <= kMostLate && lateBy >= -kMostEarly) {
            sample->SetTime(&start, &stop);
            sample->SetSyncPoint(true);
        }
    }

    // A re-delivered still has no time of its own.
    const std::optional<REFERENCE_TIME> blendStart =
        kind == Delivery::Still ? std::nullopt : std::optional<REFERENCE_TIME>(start);
    if (subpicture_)
        subpicture_->BlendSubpicture(data, layout.strideBytes, area, blendStart);
    ++blendCalls_;
    lastBlendStart_ = blendStart.value_or(0);
    if (kind != Delivery::Drain)
        mpeg2::OverlayLogo(data, layout.strideBytes, area.pixels, area.lines, mpeg2::logo_bitmap());

    if (com::Failed(output->Deliver(sample.Get()))) {
        if (announced)
            announceFormat_ = true;
        return false;
    }
    if (kind != Delivery::Still)
        lastStop_ = stop;
    SetDeliveredPicture(planes);
    // While the sample is still ours: the callback reads its bytes.
    if (kind == Delivery::Stream)
        if (const FrameCallback callback = FrameCallbackInUse()) {
            std::int32_t aspectX = 0;
            std::int32_t aspectY = 0;
            {
                std::lock_guard lock(settingsMutex_);
                aspectX = aspectX_;
                aspectY = aspectY_;
            }
            callback(data, outputWidth_.load(), outputHeight_.load(), aspectX, aspectY);
        }
    return true;
}

// --- End of stream, flushes and segments ---------------------------------------------------

HRESULT CVideoDecoderFilter::EndOfStream()
{
    // Data from before a restart or flush that no sample has cleared yet is not drained.
    ApplyPendingResets();
    discontinuity_ = true;
    StopTimer();
    SyncCaptionHook();
    DrainPictures();
    if (caption_ && caption_->IsConnected())
        caption_->DeliverEndOfStream();
    return CTransformFilter::EndOfStream();
}

void CVideoDecoderFilter::DrainPictures()
{
    // Everything buffered is decoded, then the newest reference picture, which would otherwise
    // wait for a next one, is shown.
    for (;;) {
        const auto before = Progress();
        DecodeAndDeliver(Delivery::Drain);
        if (Progress() == before)
            break;
    }
    if (decodeState_ >= 2)
        DeliverNewestReference(Delivery::Drain);
}

HRESULT CVideoDecoderFilter::BeginFlush()
{
    // Also frees a caption delivery that waits for the line-21 decoder's buffer.
    if (caption_ && caption_->IsConnected())
        caption_->DeliverBeginFlush();
    return CTransformFilter::BeginFlush();
}

HRESULT CVideoDecoderFilter::EndFlush()
{
    dshow::CAutoLock lock(&receiveLock_);
    discontinuity_ = true;
    if (caption_ && caption_->IsConnected())
        caption_->DeliverEndFlush();
    return CTransformFilter::EndFlush();
}

HRESULT CVideoDecoderFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    SetSegmentRate(rate);
    discontinuity_ = true;
    if (caption_ && caption_->IsConnected())
        caption_->DeliverNewSegment(start, stop, rate);
    return CTransformFilter::NewSegment(start, stop, rate);
}

// --- Streaming state and the still-picture timer -------------------------------------------

HRESULT CVideoDecoderFilter::StartStreaming()
{
    restart_ = true;
    lastDeliveryTick_ = 0;
    lastReceiveTick_ = 0;
    newPicture_ = false;
    inputPending_ = false;
    StartTimer();
    return com::S_OK;
}

HRESULT CVideoDecoderFilter::StopStreaming()
{
    restart_ = true;
    StopTimer();
    return com::S_OK;
}

HRESULT CVideoDecoderFilter::Stop()
{
    const HRESULT result = CTransformFilter::Stop();
    JoinStoppedTimers();
    return result;
}

void CVideoDecoderFilter::SetTickSource(std::shared_ptr<TickSource> ticks)
{
    dshow::CAutoLock lock(&receiveLock_);
    ticks_ = ticks ? std::move(ticks) : std::make_shared<SystemTicks>();
}

void CVideoDecoderFilter::StartTimer()
{
    std::lock_guard lock(timerMutex_);
    if (!timer_)
        timer_ = std::make_unique<PeriodicTimer>(ticks_, kTimerPeriod, [this] { RedeliverStill(); });
}

void CVideoDecoderFilter::StopTimer()
{
    // Callers hold the receive lock, which the timer's tick takes: the thread is only told to
    // end here, and joined by JoinStoppedTimers.
    std::lock_guard lock(timerMutex_);
    if (timer_) {
        timer_->Cancel();
        stoppedTimers_.push_back(std::move(timer_));
    }
}

void CVideoDecoderFilter::JoinStoppedTimers()
{
    std::vector<std::unique_ptr<PeriodicTimer>> stopped;
    {
        std::lock_guard lock(timerMutex_);
        stopped.swap(stoppedTimers_);
    }
    stopped.clear();
}

void CVideoDecoderFilter::RedeliverStill()
{
    if (restart_ || discontinuity_)
        return;
    dshow::FILTER_STATE state = dshow::State_Stopped;
    if (GetState(0, &state) != com::S_OK || state != dshow::State_Running)
        return;
    dshow::Guarded("CVideoDecoderFilter::RedeliverStill", [&] {
        dshow::CAutoLock lock(&receiveLock_);
        // A stop or flush may have come while this waited for the lock.
        if (restart_ || discontinuity_)
            return com::S_OK;
        const std::uint32_t now = ticks_->Now();
        if (now - lastDeliveryTick_ <= kStillDelay || (inputPending_ && now - lastReceiveTick_ < kStillDelay))
            return com::S_OK;
        SyncCaptionHook();
        if (!decoder_.IsBitstreamEmpty()) {
            // The input paused with a picture or more buffered: decode what is there.
            bool delivered = false;
            while (!decoder_.IsBitstreamEmpty()) {
                const auto before = Progress();
                delivered = DecodeAndDeliver(Delivery::Stream);
                if (Progress() == before)
                    break;
            }
            if (delivered)
                return com::S_OK;
        }
        if ((decodeState_ == 2 || decodeState_ == 3) && decoder_.PictureCodingType() == mpeg2::kIPicture) {
            if (std::exchange(newPicture_, false) || !stillSource_.y)
                stillSource_ = decoder_.DecodeTargetPlanes();
            DeliverPicture(stillSource_, Delivery::Still, 0, 0);
        }
        return com::S_OK;
    });
}

// --- Closed captions -----------------------------------------------------------------------

void CVideoDecoderFilter::SyncCaptionHook()
{
    const bool wanted = ClosedCaptionsEnabled();
    if (wanted == captionHookInstalled_)
        return;
    captionHookInstalled_ = wanted;
    if (wanted)
        decoder_.SetUserDataHook([this](std::span<const std::uint8_t> payload) { DeliverCaptionData(payload); });
    else
        decoder_.SetUserDataHook(nullptr);
}

void CVideoDecoderFilter::DeliverCaptionData(std::span<const std::uint8_t> payload)
{
    static constexpr std::uint8_t kUserDataStartCode[] = {0x00, 0x00, 0x01, 0xB2};
    // Without a line-21 decoder, a buffer or its address, the unit is skipped.
    if (!caption_ || !caption_->IsConnected())
        return;
    com::ComPtr<dshow::IMediaSample> sample;
    if (com::Failed(caption_->GetDeliveryBuffer(sample.Put(), nullptr, nullptr, 0)))
        return;
    std::uint8_t* data = nullptr;
    if (com::Failed(sample->GetPointer(&data)) || !data)
        return;
    const std::size_t capacity =
        std::min<std::size_t>(std::size_t(std::max(sample->GetSize(), 0)), CClosedCaptionPin::kBufferSize);
    if (capacity < sizeof kUserDataStartCode)
        return;
    const std::size_t copied = std::min(payload.size(), capacity - sizeof kUserDataStartCode);
    std::memcpy(data, kUserDataStartCode, sizeof kUserDataStartCode);
    if (copied > 0)
        std::memcpy(data + sizeof kUserDataStartCode, payload.data(), copied);
    sample->SetActualDataLength(static_cast<std::int32_t>(sizeof kUserDataStartCode + copied));
    caption_->Deliver(sample.Get());
}

} // namespace corvista
