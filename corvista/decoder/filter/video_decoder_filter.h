// CVideoDecoderFilter: the MPEG-2 video decoder as a transform filter with four pins, "Video In"
// (MPEG-2 video, elementary or in DVD packs), "Subpicture In" (DVD sub-pictures), "Video Out"
// (YUY2 pictures) and "~Closed Caption Out" (line-21 data), and the control interface
// DecoderControl.
//
// Input samples feed the decoder's bitstream ring; pictures leave in display order with their
// time stamps, as many as the stream holds, not one per input sample. A still picture (a menu)
// is shown again every 40 ms from a timer thread once the input has paused for 100 ms.
//
// Every filter object has its own decoder, timer and settings, so several may live in one
// process (a player builds a new graph before the old one is gone).
//
// Threads and locks: connections and state changes take the filter lock; format changes,
// decoding and delivery the receive lock (filter lock first when both are needed), on the
// upstream streaming thread and on the timer thread. The control interface takes neither: its
// words and flags are atomics, and the aspect ratio, rectangles, frame duration and conversion
// choice are kept under a small lock of their own (settingsMutex_), as is the copy of the picture
// last delivered (shownMutex_); neither is held while another lock is taken.
#pragma once

#include "corvista/decoder/convert.h"
#include "corvista/decoder/decoder.h"
#include "corvista/decoder/filter/decoder_control.h"
#include "corvista/decoder/filter/periodic_timer.h"
#include "platform/com/module.h"
#include "platform/dshow/setup.h"
#include "platform/dshow/transform.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace corvista {

class CSubpictureInputPin;
class CClosedCaptionPin;

// The filter's registration data: class id, name, merit and the four pins with their types.
const dshow::FilterSetup& VideoDecoderSetup();

// The video payload of a DVD pack: the first video PES packet (00 00 01 E0) that starts in the
// first 256 bytes, from after its header to its end (to the end of the pack when its length field
// is 0). Empty for packs shorter than 260 bytes, without such a packet, or whose payload lies
// outside the pack.
std::span<const std::uint8_t> PackVideoPayload(std::span<const std::uint8_t> pack);

class CVideoDecoderFilter final : public dshow::CTransformFilter, public DecoderControl {
public:
    static constexpr const char* kName = "Corvista Video Decoder Filter";
    // Pin numbers of GetPin.
    static constexpr int kVideoIn = 0;
    static constexpr int kSubpictureIn = 1;
    static constexpr int kVideoOut = 2;
    static constexpr int kClosedCaptionOut = 3;

    // A new object without references, part of `outer` when that is not null (as a class
    // factory makes it). Throws std::bad_alloc when memory runs out.
    explicit CVideoDecoderFilter(com::IUnknown* outer);
    // The filter with a first reference.
    static com::ComPtr<CVideoDecoderFilter> Create();

    // IUnknown, for both interface parts.
    com::HRESULT QueryInterface(const com::Guid& iid, void** out) override { return CBaseFilter::QueryInterface(iid, out); }
    std::uint32_t AddRef() override { return CBaseFilter::AddRef(); }
    std::uint32_t Release() override { return CBaseFilter::Release(); }

    // --- Pins, types and buffers ------------------------------------------------------------
    int GetPinCount() override;
    // Creates all four pins at the first call (none when one cannot be made).
    dshow::CBasePin* GetPin(int n) override;
    const dshow::FilterSetup* GetSetupData() override;

    // MEDIATYPE_Video or MEDIATYPE_DVD_ENCRYPTED_PACK with MEDIASUBTYPE_MPEG2_VIDEO, format
    // FORMAT_MPEG2Video or FORMAT_VideoInfo2 holding at least a VIDEOINFOHEADER2 with a picture
    // of 1 to 4,096 pixels each way; E_INVALIDARG for anything else. Changes nothing: the type
    // is taken over when the connection is made (SetMediaType).
    com::HRESULT CheckInputType(const dshow::CMediaType& type) override;
    // S_OK for the kind of type GetMediaType offers (MEDIATYPE_Video, MEDIASUBTYPE_YUY2,
    // FORMAT_VideoInfo2 with at least a VIDEOINFOHEADER2), else VFW_E_TYPE_NOT_ACCEPTED.
    com::HRESULT CheckTransform(const dshow::CMediaType& input, const dshow::CMediaType& output) override;
    // Position 0: YUY2 of the input's picture size in a 112-byte VIDEOINFOHEADER2 with the
    // rectangles and the aspect ratio in use; VFW_S_NO_MORE_ITEMS past it, E_UNEXPECTED while
    // "Video In" is not connected.
    com::HRESULT GetMediaType(int position, dshow::CMediaType* type) override;
    // One buffer of one YUY2 picture (input width x height x 2); E_FAIL when less is granted,
    // E_UNEXPECTED while "Video In" is not connected.
    com::HRESULT DecideBufferSize(dshow::IMemAllocator* allocator, dshow::ALLOCATOR_PROPERTIES* request) override;
    // Quality messages are absorbed.
    com::HRESULT AlterQuality(const dshow::Quality& quality) override;
    // The input type agreed for "Video In" becomes the input format (UpdateInputFormat).
    com::HRESULT SetMediaType(dshow::PIN_DIRECTION direction, const dshow::CMediaType& type) override;

    // --- Streaming ------------------------------------------------------------------------------
    // Under the receive lock: a type attached to the sample is taken over (a new picture size
    // reconnects "Video Out" and restarts decoding at the next sequence header), the payload (of
    // the pack, in pack mode) goes into the bitstream ring with the sample's start time, and
    // pictures are decoded and delivered while enough is buffered. Always S_OK: bad input is
    // dropped.
    com::HRESULT Receive(dshow::IMediaSample* sample) override;
    // Decoding starts afresh at the next sample; the still-picture timer runs until the stop.
    com::HRESULT StartStreaming() override;
    com::HRESULT StopStreaming() override;
    // Also waits for the still-picture timer to end, outside the locks it takes.
    com::HRESULT Stop() override;
    // Decodes what is buffered, delivers the newest reference picture, then passes the end of
    // stream on (on both output pins). Decoding resumes at the next I picture.
    com::HRESULT EndOfStream() override;
    // Flushes and segments reach both output pins; decoding resumes at the next I picture, and
    // a new segment's rate scales the frame duration from the next decoding start.
    com::HRESULT BeginFlush() override;
    com::HRESULT EndFlush() override;
    com::HRESULT NewSegment(dshow::REFERENCE_TIME start, dshow::REFERENCE_TIME stop, double rate) override;

    // Where the still-picture rules read the time (the system's ticks unless set). Set it before
    // streaming starts.
    void SetTickSource(std::shared_ptr<TickSource> ticks);
    // Stored; the frame duration follows at its next computation.
    void SetSegmentRate(double rate);

    // How often the sub-picture blending was asked for, and the start time of the last call (0
    // for re-delivered stills), for tests.
    struct BlendRecord {
        std::uint64_t calls = 0;
        dshow::REFERENCE_TIME lastStart = 0;
    };
    BlendRecord SubpictureBlends() const { return {blendCalls_.load(), lastBlendStart_.load()}; }

    // --- DecoderControl ---------------------------------------------------------------------
    com::HRESULT GetBrightness(std::int8_t* value) override;
    com::HRESULT SetBrightness(std::int32_t value) override;
    com::HRESULT GetConversionMode(std::int32_t* mode) override;
    com::HRESULT SetConversionMode(std::int32_t mode) override;
    com::HRESULT GetRateMode(std::int32_t* value) override;
    com::HRESULT SetRateMode(std::int32_t value) override;
    com::HRESULT GetAspectOverride(std::int32_t* enabled, std::int32_t* aspectX, std::int32_t* aspectY) override;
    com::HRESULT SetAspectOverride(std::int32_t enabled, std::int32_t aspectX, std::int32_t aspectY) override;
    com::HRESULT GetSourceRect(dshow::RECT* rect) override;
    com::HRESULT SetSourceRect(const dshow::RECT& rect) override;
    com::HRESULT GetTargetRect(dshow::RECT* rect) override;
    com::HRESULT SetTargetRect(const dshow::RECT& rect) override;
    com::HRESULT GetCurrentFrame(std::uint8_t*** planes, std::int32_t* width, std::int32_t* height,
                                 std::int32_t* aspectX, std::int32_t* aspectY) override;
    com::HRESULT SetFrameCallback(FrameCallback callback) override;
    com::HRESULT EnableClosedCaptions(std::int32_t enabled) override;

    // --- What decoding and delivery build on -------------------------------------------------
    CSubpictureInputPin* SubpicturePin() const { return subpicture_.get(); }
    CClosedCaptionPin* CaptionPin() const { return caption_.get(); }
    mpeg2::Decoder& Decoder() { return decoder_; }

    // The input delivers DVD packs (MEDIATYPE_DVD_ENCRYPTED_PACK) rather than an elementary stream.
    bool PackMode() const { return packMode_.load(); }

    // Takes over the picture size and aspect ratio of an input type (under the receive lock),
    // with the checks of CheckInputType. The first format also sets the output line stride
    // (2 bytes a pixel) and pixel count.
    enum class FormatUpdate { Refused, SameSize, SizeChanged };
    FormatUpdate UpdateInputFormat(const dshow::CMediaType& type);

    // Where pictures are written in the output samples: the line stride and the picture's
    // pixel count, from the first input format and later from the downstream type.
    struct OutputLayout {
        std::int32_t stridePixels = 0; // 0: not set yet
        std::int32_t strideBytes = 0;
        std::int32_t pixelCount = 0;
    };
    OutputLayout Layout() const;

    // The routine and brightness magnitude the next picture is converted with.
    struct Conversion {
        mpeg2::ConvertFn convert = nullptr;
        std::uint8_t brightness = 0;
    };
    Conversion CurrentConversion() const;
    // Picks the routine again from the conversion mode, the interpolation flag, the brightness
    // and the decoder's processor class.
    void ChooseConversion();
    // The frame duration from the frame period and segment rate: a quarter longer while
    // pull-down is compensated (conversion mode 1, or the automatic mode with pull-down active).
    void ComputeFrameDuration();
    dshow::REFERENCE_TIME FrameDuration() const { return frameDuration_.load(); }
    // 100-ns frame period of a frame_rate_code: 10,000,000 / the rate as a decimal (23.976,
    // 24, 25, 29.97, 30, 50, 59.94, 60), truncated; 0 for codes without a rate.
    static dshow::REFERENCE_TIME FramePeriodFor(int frameRateCode);
    // Decoding has started with this frame_rate_code: its period, and the duration again.
    void SetFrameRate(int frameRateCode);
    // Pull-down detection for a picture about to be delivered: while armed, a frame picture
    // with repeat_first_field makes pull-down active, clears the interpolation flag, disarms
    // the detection and makes the duration and the conversion choice again. True when it did.
    bool DetectPulldown(bool repeatFirstFieldFrame);

    // Decoding has started with pictures of this coded size (under the receive lock): the size
    // that GetCurrentFrame answers and SetTargetRect checks against. A new size forgets the
    // delivered picture.
    void SetOutputPicture(std::int32_t width, std::int32_t height);
    // The decoded planes of the picture just delivered (under the receive lock), of the output
    // picture's size: copied for GetCurrentFrame, which thus never waits for decoding.
    void SetDeliveredPicture(const mpeg2::Planes& planes);

    // Whether the next delivered picture carries the output type again (a rectangle or the
    // aspect ratio changed); clears the flag.
    bool TakeAnnounceFormat() { return announceFormat_.exchange(false); }
    FrameCallback FrameCallbackInUse() const { return frameCallback_.load(); }
    // Captions as slot 17 last set them; the decoder follows at its next decoding pass.
    bool ClosedCaptionsEnabled() const { return closedCaptions_.load(); }

protected:
    com::HRESULT NonDelegatingQueryInterface(const com::Guid& iid, void** out) override;

private:
    ~CVideoDecoderFilter() override;

    // The picture size and aspect ratio of an input type, or nothing when it is refused.
    struct InputFormat {
        const dshow::VIDEOINFOHEADER2* header = nullptr;
        bool packs = false;
    };
    static std::optional<InputFormat> ReadInputFormat(const dshow::CMediaType& type);

    // --- Picture scheduling (video_decoder_stream.cpp), under the receive lock ---------------
    // What a delivery does besides converting: a picture of the stream gets the time window,
    // pull-down detection, the logo and the frame callback; one drained at the end of a stream
    // gets its times as they are; a still shown again by the timer gets no times.
    enum class Delivery { Stream, Drain, Still };
    enum class Wanted { IPicture, ReferencePicture, AnyPicture };

    // A type attached to an input sample.
    void TakeSampleFormat(const dshow::CMediaType& type);
    // Offers the output type of a new picture size to the connected renderer and, when it takes
    // it, sizes the buffers anew. False when the old connection stays.
    bool ReconnectOutput();
    // The restart and discontinuity flags: a full reset, or the next I picture.
    void ApplyPendingResets();
    void ResetToNextIPicture();
    void ResetDecoding();
    // Bits consumed and the decode state: a pass that changes neither made no progress.
    std::pair<std::uint64_t, int> Progress() const;
    void DecodeWhileEnoughData();
    // Decodes the next picture and delivers the one it makes due; true when one was delivered.
    bool DecodeAndDeliver(Delivery kind);
    // The picture state machine: 0 or the decoded picture's type (1 while warming up).
    int NextDisplayPicture(dshow::REFERENCE_TIME stamp, dshow::REFERENCE_TIME& start);
    bool BeginDecoding();
    int DecodeWantedPicture(dshow::REFERENCE_TIME stamp, Wanted wanted, dshow::REFERENCE_TIME& start);
    bool DeliverNewestReference(Delivery kind);
    bool DeliverPicture(const mpeg2::Planes& planes, Delivery kind, dshow::REFERENCE_TIME start,
                        dshow::REFERENCE_TIME stop);
    // A type the renderer attached to an output sample: its line stride and picture size.
    bool AdoptDownstreamType(const dshow::CMediaType& type);
    void DrainPictures();
    // The timer's body.
    void RedeliverStill();
    void StartTimer();
    void StopTimer();
    void JoinStoppedTimers();
    // Installs or removes the decoder's user-data hook as slot 17 last asked.
    void SyncCaptionHook();
    void DeliverCaptionData(std::span<const std::uint8_t> payload);

    std::unique_ptr<CSubpictureInputPin> subpicture_;
    std::unique_ptr<CClosedCaptionPin> caption_;

    // Decoding state, under the receive lock.
    mpeg2::Decoder decoder_;
    int decodeState_ = 0; // 0 sequence header, 1 I picture, 2 next I or P picture, 3 every picture
    dshow::REFERENCE_TIME heldReference_ = 0;     // time stamp of the newest reference picture
    dshow::REFERENCE_TIME previousReference_ = 0; // and of the one before it
    dshow::REFERENCE_TIME lastStop_ = 0;          // where a picture without a time stamp starts
    bool newPicture_ = false;     // decoded since the timer last picked its still
    bool inputPending_ = false;   // input arrived and no picture came of it yet
    bool sequenceEnded_ = false;  // a new sequence began; the old one's newest picture is due
    bool captionHookInstalled_ = false;
    std::uint32_t lastDeliveryTick_ = 0;
    std::uint32_t lastReceiveTick_ = 0;
    mpeg2::Planes stillSource_;
    std::shared_ptr<TickSource> ticks_ = std::make_shared<SystemTicks>();
    // Set under a lock, read by the timer without one.
    std::atomic<bool> restart_{false};
    std::atomic<bool> discontinuity_{false};
    std::atomic<std::uint64_t> blendCalls_{0};
    std::atomic<dshow::REFERENCE_TIME> lastBlendStart_{0};

    // The still-picture timer; a stopped one is joined outside the receive lock.
    std::mutex timerMutex_;
    std::unique_ptr<PeriodicTimer> timer_;
    std::vector<std::unique_ptr<PeriodicTimer>> stoppedTimers_;

    // The picture last delivered (Y, then Cb, then Cr, packed) and GetCurrentFrame's copy of it.
    mutable std::mutex shownMutex_;
    std::int32_t shownWidth_ = 0;
    std::int32_t shownHeight_ = 0;
    bool hasShown_ = false;
    std::vector<std::uint8_t> shown_;
    std::vector<std::uint8_t> snapshot_;
    std::uint8_t* snapshotPlanes_[3] = {};

    // Format words, written under the receive lock and read anywhere.
    std::atomic<bool> packMode_{false};
    std::atomic<std::int32_t> inputWidth_{0};
    std::atomic<std::int32_t> inputHeight_{0};
    std::atomic<std::int32_t> outputWidth_{0};  // the decoded picture's coded size
    std::atomic<std::int32_t> outputHeight_{0};
    std::atomic<std::int32_t> stridePixels_{0};
    std::atomic<std::int32_t> strideBytes_{0};
    std::atomic<std::int32_t> pixelCount_{0};

    // Control words and flags.
    std::atomic<std::int8_t> brightness_{0};
    std::atomic<std::int32_t> conversionMode_{mpeg2::kConversionAutomatic};
    std::atomic<std::int32_t> rateMode_{0};
    std::atomic<bool> pulldownArmed_{true};
    std::atomic<bool> pulldownActive_{false};
    std::atomic<bool> interpolation_{true};
    std::atomic<bool> announceFormat_{false};
    std::atomic<FrameCallback> frameCallback_{nullptr};
    std::atomic<bool> closedCaptions_{false};
    std::atomic<dshow::REFERENCE_TIME> framePeriod_{0}; // from the frame rate code, once decoding starts
    std::atomic<double> segmentRate_{1.0};
    std::atomic<dshow::REFERENCE_TIME> frameDuration_{0};

    // Values that change together.
    mutable std::mutex settingsMutex_;
    bool aspectOverride_ = false;
    std::int32_t aspectX_ = 0; // in use
    std::int32_t aspectY_ = 0;
    std::int32_t streamAspectX_ = 0;
    std::int32_t streamAspectY_ = 0;
    dshow::RECT sourceRect_;
    dshow::RECT targetRect_;
    Conversion conversion_;
};

// The creation routine of the module's class factory.
com::UnknownBase* CreateVideoDecoderFilter(com::IUnknown* outer, com::HRESULT& result);

// The module's one class: the filter, registered with VideoDecoderSetup().
const com::FactoryTemplate& VideoDecoderTemplate();

} // namespace corvista
