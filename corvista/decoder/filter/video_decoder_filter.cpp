/*
 * Sets up a DirectShow transform filter that takes MPEG-2 video and offers YUY2, covering its
 * pins, media types, buffer size, timing, control interface and class factory entry. An input type
 * goes through ReadInputFormat into UpdateInputFormat, and the size and aspect ratio stored there
 * feed GetMediaType and DecideBufferSize. Setters of the control interface store their value first
 * and then, where a derived value depends on it, rerun ChooseConversion or ComputeFrameDuration or
 * raise announceFormat_. settingsMutex_ guards the aspect ratios, rectangles and chosen
 * conversion, and shownMutex_ guards the copy of the delivered picture. The methods here never
 * hold both mutexes at once.
 */
#include "corvista/decoder/filter/video_decoder_filter.h"

#include "corvista/decoder/filter/caption_pin.h"
#include "corvista/decoder/filter/subpicture_pin.h"
#include "platform/dshow/guard.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>

namespace corvista {

using com::HRESULT;
using dshow::CMediaType;
using dshow::VIDEOINFOHEADER2;

const dshow::FilterSetup& VideoDecoderSetup()
{
    using namespace dshow;
    // Built once, on the first call, and kept for the life of the module, so GetSetupData can hand
    // out its address. The types listed for the video input are the two that ReadInputFormat
    // accepts, and the two lists have to change together.
    static const FilterSetup setup{
        CVideoDecoderFilter::kName,
        CLSID_CorvistaVideoDecoder,
        MERIT_NORMAL,
        {
            {"Video In", false, false, false, false, GUID_NULL, "Output",
             {{MEDIATYPE_DVD_ENCRYPTED_PACK, MEDIASUBTYPE_MPEG2_VIDEO}, {MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO}}},
            {CSubpictureInputPin::kName, false, false, false, false, GUID_NULL, "Output",
             {{MEDIATYPE_DVD_ENCRYPTED_PACK, MEDIASUBTYPE_DVD_SUBPICTURE}}},
            {"Video Out", false, true, false, false, GUID_NULL, "Input", {{MEDIATYPE_Video, MEDIASUBTYPE_YUY2}}},
            {CClosedCaptionPin::kName, false, true, false, false, GUID_NULL, "Input",
             {{MEDIATYPE_AUXLine21Data, MEDIASUBTYPE_Line21_GOPPacket}}},
        },
    };
    return setup;
}

CVideoDecoderFilter::CVideoDecoderFilter(com::IUnknown* outer)
    : CTransformFilter(kName, outer, CLSID_CorvistaVideoDecoder)
{
    // The conversion has to be chosen before the first CurrentConversion call, and later setters
    // only choose again when a setting changes.
    ChooseConversion();
}

CVideoDecoderFilter::~CVideoDecoderFilter()
{
    // Both calls run in the destructor body, while the members still exist. The stop has to come
    // before the join.
    StopTimer();
    JoinStoppedTimers();
}

com::ComPtr<CVideoDecoderFilter> CVideoDecoderFilter::Create()
{
    return com::ComPtr<CVideoDecoderFilter>(new CVideoDecoderFilter(nullptr));
}

HRESULT CVideoDecoderFilter::NonDelegatingQueryInterface(const com::Guid& iid, void** out)
{
    // Only DecoderControl is added here; other interfaces are left to the base class. The cast
    // selects the DecoderControl part of the object, whose address can differ from that of the
    // filter itself.
    if (iid == IID_DecoderControl)
        return com::GetInterface(static_cast<DecoderControl*>(this), out);
    return CTransformFilter::NonDelegatingQueryInterface(iid, out);
}

// --- Pins, types and buffers ------------------------------------------------------------------

int CVideoDecoderFilter::GetPinCount()
{
    // Has to match the number of cases in GetPin that return a pin.
    return 4;
}

// Creates all four pins on the first call and returns the one asked for, or null for an unknown
// index. The filter keeps ownership, so the returned pointer must not be deleted. Until this has
// run input_ is null, which is why GetMediaType and DecideBufferSize test it before use.
dshow::CBasePin* CVideoDecoderFilter::GetPin(int n)
{
    dshow::CAutoLock lock(&filterLock_);
    if (!input_ || !output_ || !subpicture_ || !caption_) {
        try {
            input_ = std::make_unique<dshow::CTransformInputPin>("Video In", this);
            output_ = std::make_unique<dshow::CTransformOutputPin>("Video Out", this);
            subpicture_ = std::make_unique<CSubpictureInputPin>(this);
            caption_ = std::make_unique<CClosedCaptionPin>(this);
        } catch (const std::bad_alloc&) {
            // Drops the pins that were already made, so that there are either four pins or none
            // and the next call starts afresh.
            input_.reset();
            output_.reset();
            subpicture_.reset();
            caption_.reset();
            return nullptr;
        }
    }
    switch (n) {
    case kVideoIn:
        return input_.get();
    case kSubpictureIn:
        return subpicture_.get();
    case kVideoOut:
        return output_.get();
    case kClosedCaptionOut:
        return caption_.get();
    default:
        return nullptr;
    }
}

const dshow::FilterSetup* CVideoDecoderFilter::GetSetupData()
{
    return &VideoDecoderSetup();
}

// The single test of an input type, shared by CheckInputType, SetMediaType and UpdateInputFormat,
// so that a type accepted in one place is not refused in another. An empty result means refused.
std::optional<CVideoDecoderFilter::InputFormat> CVideoDecoderFilter::ReadInputFormat(const CMediaType& type)
{
    InputFormat format;
    if (type.Type() == dshow::MEDIATYPE_DVD_ENCRYPTED_PACK)
        format.packs = true;
    else if (type.Type() != dshow::MEDIATYPE_Video)
        return std::nullopt;
    if (type.Subtype() != dshow::MEDIASUBTYPE_MPEG2_VIDEO)
        return std::nullopt;
    // Only these two blocks start with a VIDEOINFOHEADER2; any other block long enough would
    // be misread as one.
    if (type.FormatType() != dshow::FORMAT_MPEG2Video && type.FormatType() != dshow::FORMAT_VideoInfo2)
        return std::nullopt;
    // Null when the format block does not hold a whole VIDEOINFOHEADER2.
    format.header = type.FormatAs<VIDEOINFOHEADER2>();
    if (!format.header)
        return std::nullopt;
    // Sizes beyond what the decoder decodes would also overflow the buffer size arithmetic.
    const std::int64_t width = format.header->bmiHeader.biWidth;
    // A negative biHeight marks a top-down picture, so -480 is read as 480. Widening to 64 bits
    // first matters for the lowest 32-bit value, whose absolute value does not fit in 32 bits.
    const std::int64_t height = std::llabs(std::int64_t{format.header->bmiHeader.biHeight});
    const auto inRange = [](std::int64_t size) { return size >= 1 && size <= mpeg2::Decoder::kMaxCodedSize; };
    if (!inRange(width) || !inRange(height))
        return std::nullopt;
    return format;
}

HRESULT CVideoDecoderFilter::CheckInputType(const CMediaType& type)
{
    return ReadInputFormat(type) ? com::S_OK : com::E_INVALIDARG;
}

// Tests the output type alone: YUY2 video with a complete VIDEOINFOHEADER2 block. The size in that
// block is not compared with the input here.
HRESULT CVideoDecoderFilter::CheckTransform(const CMediaType&, const CMediaType& output)
{
    const bool yuy2 = output.Type() == dshow::MEDIATYPE_Video && output.Subtype() == dshow::MEDIASUBTYPE_YUY2 &&
                      output.FormatType() == dshow::FORMAT_VideoInfo2 && output.FormatAs<VIDEOINFOHEADER2>();
    return yuy2 ? com::S_OK : dshow::VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CVideoDecoderFilter::SetMediaType(dshow::PIN_DIRECTION direction, const CMediaType& type)
{
    // Only the input type changes state here; an output type is accepted without being stored.
    if (direction != dshow::PINDIR_INPUT)
        return com::S_OK;
    // Decoding holds this lock too, so the pack mode and the input size do not change in the
    // middle of it.
    dshow::CAutoLock lock(&receiveLock_);
    const auto format = ReadInputFormat(type);
    if (!format)
        return com::E_INVALIDARG;
    packMode_ = format->packs;
    // The result can be ignored, since the same type has just passed ReadInputFormat and cannot be
    // refused.
    UpdateInputFormat(type);
    return com::S_OK;
}

// Stores the size and aspect ratio of an input type. A refused type leaves the stored values as
// they were. The first accepted type counts as SameSize, because there is no earlier size to
// differ from.
CVideoDecoderFilter::FormatUpdate CVideoDecoderFilter::UpdateInputFormat(const CMediaType& type)
{
    const auto format = ReadInputFormat(type);
    if (!format)
        return FormatUpdate::Refused;
    const VIDEOINFOHEADER2& header = *format->header;
    const std::int32_t width = header.bmiHeader.biWidth;
    const auto height = static_cast<std::int32_t>(std::llabs(std::int64_t{header.bmiHeader.biHeight}));
    {
        std::lock_guard lock(settingsMutex_);
        // The stream's own ratio is kept even while an override is in force, so that
        // SetAspectOverride can go back to it.
        streamAspectX_ = static_cast<std::int32_t>(header.dwPictAspectRatioX);
        streamAspectY_ = static_cast<std::int32_t>(header.dwPictAspectRatioY);
        if (!aspectOverride_) {
            aspectX_ = streamAspectX_;
            aspectY_ = streamAspectY_;
        }
    }
    const std::int32_t oldHeight = inputHeight_.exchange(height);
    const std::int32_t oldWidth = inputWidth_.exchange(width);
    // Filled in only while no stride is known: a first type of 720x480 gives 720 pixels, 1440
    // bytes and 345600 pixels. A later change of size leaves these values alone.
    if (stridePixels_.load() == 0) {
        stridePixels_ = width;
        strideBytes_ = 2 * width;
        pixelCount_ = width * height;
    }
    const bool changed = oldHeight != 0 && (oldHeight != height || oldWidth != width);
    return changed ? FormatUpdate::SizeChanged : FormatUpdate::SameSize;
}

CVideoDecoderFilter::OutputLayout CVideoDecoderFilter::Layout() const
{
    return {stridePixels_.load(), strideBytes_.load(), pixelCount_.load()};
}

// Offers one type, at position 0, built from the current input size and settings. It needs a
// connected input pin, since the size comes from there.
HRESULT CVideoDecoderFilter::GetMediaType(int position, CMediaType* type)
{
    if (!type)
        return com::E_POINTER;
    if (position != 0)
        return dshow::VFW_S_NO_MORE_ITEMS;
    if (!input_ || !input_->IsConnected())
        return com::E_UNEXPECTED;
    return dshow::Guarded("GetMediaType", [&] {
        const std::int32_t width = inputWidth_.load();
        const std::int32_t height = inputHeight_.load();
        VIDEOINFOHEADER2 format;
        std::int32_t aspectX = 0;
        std::int32_t aspectY = 0;
        {
            std::lock_guard lock(settingsMutex_);
            format.rcSource = sourceRect_;
            format.rcTarget = targetRect_;
            aspectX = aspectX_;
            aspectY = aspectY_;
        }
        // The picture aspect ratio as width : width * Y / X, in 64 bits: an override may hold
        // any numbers. A ratio that does not fit stays unset (0 : 0).
        if (aspectX != 0 && aspectY != 0) {
            // With a width of 720 and a ratio of 4:3 this is 3 * 720 / 4 = 540, so the type says
            // 720:540. The test of aspectX above also keeps the division from dividing by zero.
            const std::int64_t ratioY = std::int64_t{aspectY} * width / aspectX;
            if (ratioY > 0 && ratioY <= std::numeric_limits<std::uint32_t>::max()) {
                format.dwPictAspectRatioX = static_cast<std::uint32_t>(width);
                format.dwPictAspectRatioY = static_cast<std::uint32_t>(ratioY);
            }
        }
        dshow::BITMAPINFOHEADER& bitmap = format.bmiHeader;
        bitmap.biSize = sizeof(dshow::BITMAPINFOHEADER);
        bitmap.biWidth = width;
        bitmap.biHeight = height;
        bitmap.biPlanes = 1;
        bitmap.biBitCount = 16;
        bitmap.biCompression = dshow::MakeFourCC('Y', 'U', 'Y', '2');
        // Two bytes a pixel: 720x480 gives 691200, which is also the sample size set below and the
        // size DecideBufferSize asks for.
        bitmap.biSizeImage = static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height) * 2;

        // Built in a local object and moved to the caller last, so an exception on the way leaves
        // the caller's type untouched.
        CMediaType offered(dshow::MEDIATYPE_Video, dshow::MEDIASUBTYPE_YUY2, dshow::FORMAT_VideoInfo2);
        offered.SetFormat(format);
        offered.SetTemporalCompression(false);
        offered.SetSampleSize(bitmap.biSizeImage);
        *type = std::move(offered);
        return com::S_OK;
    });
}

HRESULT CVideoDecoderFilter::DecideBufferSize(dshow::IMemAllocator* allocator, dshow::ALLOCATOR_PROPERTIES* request)
{
    if (!allocator || !request)
        return com::E_POINTER;
    if (!input_ || !input_->IsConnected())
        return com::E_UNEXPECTED;
    // Fits in 32 bits because ReadInputFormat limits both sizes.
    const std::int32_t size = inputWidth_.load() * inputHeight_.load() * 2;
    // Asks for one buffer and passes on the alignment and prefix that came with the request.
    const dshow::ALLOCATOR_PROPERTIES wanted{1, size, request->cbAlign, request->cbPrefix};
    dshow::ALLOCATOR_PROPERTIES actual;
    if (const HRESULT result = allocator->SetProperties(wanted, &actual); com::Failed(result))
        return result;
    // SetProperties may succeed and still grant something else, so the granted values decide: more
    // is fine, fewer or smaller buffers fail.
    return actual.cBuffers >= 1 && actual.cbBuffer >= size ? com::S_OK : com::E_FAIL;
}

HRESULT CVideoDecoderFilter::AlterQuality(const dshow::Quality&)
{
    // Quality messages change nothing. In DirectShow's transform base class S_OK marks the message
    // as handled, while S_FALSE would send it on upstream.
    return com::S_OK;
}

// --- Conversion and timing settings -----------------------------------------------------------

void CVideoDecoderFilter::ChooseConversion()
{
    // The function and its brightness are replaced under one lock, so CurrentConversion cannot
    // pair a new function with an old brightness. Run this after any change to the mode,
    // interpolation or brightness; it takes the mutex itself.
    std::lock_guard lock(settingsMutex_);
    const mpeg2::Brightness brightness = mpeg2::BrightnessFromValue(brightness_.load());
    conversion_.convert = mpeg2::ChooseConversion(conversionMode_.load(), interpolation_.load(), brightness.sign,
                                                  decoder_.ActiveProcessorClass());
    conversion_.brightness = brightness.magnitude;
}

CVideoDecoderFilter::Conversion CVideoDecoderFilter::CurrentConversion() const
{
    std::lock_guard lock(settingsMutex_);
    // Returns a copy, so the caller can convert a whole picture without holding the lock.
    return conversion_;
}

void CVideoDecoderFilter::ComputeFrameDuration()
{
    std::lock_guard lock(settingsMutex_);
    // A rate from a new segment may be anything; the product is kept to what 64 bits hold.
    const double scaled = static_cast<double>(framePeriod_.load()) * segmentRate_.load();
    constexpr double kLongest = static_cast<double>(std::numeric_limits<dshow::REFERENCE_TIME>::max() / 2);
    // An infinite or NaN product becomes 0, as does a negative one.
    auto duration = static_cast<dshow::REFERENCE_TIME>(std::isfinite(scaled) ? std::clamp(scaled, 0.0, kLongest) : 0.0);
    const std::int32_t mode = conversionMode_.load();
    if (mode == mpeg2::kConversionDeinterlace || (mpeg2::IsAutomaticConversion(mode) && pulldownActive_.load()))
        duration = duration / 100 * 125 + duration % 100 * 125 / 100;
    frameDuration_ = duration;
}

// Looks up the frame period in units of 100 ns. Code 4 gives 333667, about 29.97 frames a second;
// code 0 and codes outside the table give 0.
dshow::REFERENCE_TIME CVideoDecoderFilter::FramePeriodFor(int frameRateCode)
{
    static constexpr dshow::REFERENCE_TIME kPeriods[] = {0,      417083, 416666, 400000, 333667,
                                                         333333, 200000, 166833, 166666};
    return frameRateCode >= 0 && frameRateCode < int(std::size(kPeriods)) ? kPeriods[frameRateCode] : 0;
}

void CVideoDecoderFilter::SetFrameRate(int frameRateCode)
{
    // The period has to be stored first, as ComputeFrameDuration reads it.
    framePeriod_ = FramePeriodFor(frameRateCode);
    ComputeFrameDuration();
}

// Reacts once to the first frame that repeats a field, then stays quiet until SetConversionMode
// with an automatic mode or SetRateMode with 0 arms it again. Frames without a repeat leave it
// armed. Returns true only for the frame that triggered it.
bool CVideoDecoderFilter::DetectPulldown(bool repeatFirstFieldFrame)
{
    // The control interface may arm the detection again meanwhile: test and disarm at once.
    if (!repeatFirstFieldFrame || !pulldownArmed_.exchange(false))
        return false;
    // Both flags have to be set before the two calls below, which derive the frame duration and
    // the conversion from them.
    pulldownActive_ = true;
    interpolation_ = false;
    ComputeFrameDuration();
    ChooseConversion();
    return true;
}

void CVideoDecoderFilter::SetOutputPicture(std::int32_t width, std::int32_t height)
{
    outputWidth_ = width;
    outputHeight_ = height;
    std::lock_guard lock(shownMutex_);
    // The copy in shown_ is laid out for the old size, so a new size makes it unusable and
    // GetCurrentFrame gives black until the next delivery. Setting the same size again keeps the
    // copy.
    if (width != shownWidth_ || height != shownHeight_)
        hasShown_ = false;
    shownWidth_ = width;
    shownHeight_ = height;
}

void CVideoDecoderFilter::SetDeliveredPicture(const mpeg2::Planes& planes)
{
    std::lock_guard lock(shownMutex_);
    const std::int32_t w = shownWidth_;
    const std::int32_t h = shownHeight_;
    // Without a luma plane, or with planes smaller than the output picture, there is nothing
    // complete to copy, so the old picture is dropped as well. Larger planes are cropped to their
    // top left part.
    if (!planes.y || w <= 0 || h <= 0 || planes.width < w || planes.height < h) {
        hasShown_ = false;
        return;
    }
    const std::size_t lumaBytes = std::size_t(w) * std::size_t(h);
    const std::size_t chromaBytes = std::size_t(w / 2) * std::size_t(h / 2);
    // Luma, Cb and Cr lie one after another without gaps: 720x480 takes 345600 + 2 * 86400 =
    // 518400 bytes. GetCurrentFrame relies on this layout.
    shown_.resize(lumaBytes + 2 * chromaBytes);
    // Copies line by line because the decoder's stride can be longer than the visible line.
    const auto copy = [](std::uint8_t* to, const std::uint8_t* from, int stride, int lineBytes, int lines) {
        for (int line = 0; line < lines; ++line)
            std::memcpy(to + std::size_t(line) * std::size_t(lineBytes), from + std::ptrdiff_t(line) * stride,
                        std::size_t(lineBytes));
    };
    copy(shown_.data(), planes.y, planes.y_stride, w, h);
    copy(shown_.data() + lumaBytes, planes.cb, planes.c_stride, w / 2, h / 2);
    copy(shown_.data() + lumaBytes + chromaBytes, planes.cr, planes.c_stride, w / 2, h / 2);
    hasShown_ = true;
}

// --- DecoderControl -------------------------------------------------------------------------

HRESULT CVideoDecoderFilter::GetBrightness(std::int8_t* value)
{
    if (!value)
        return com::E_POINTER;
    *value = brightness_.load();
    return com::S_OK;
}

HRESULT CVideoDecoderFilter::SetBrightness(std::int32_t value)
{
    // Only the low byte counts, read as a signed number: 200 becomes -56 and 0x1FF becomes -1.
    brightness_ = static_cast<std::int8_t>(static_cast<std::uint8_t>(value & 0xFF));
    ChooseConversion();
    return com::S_OK;
}

HRESULT CVideoDecoderFilter::GetConversionMode(std::int32_t* mode)
{
    if (!mode)
        return com::E_POINTER;
    *mode = conversionMode_.load();
    return com::S_OK;
}

HRESULT CVideoDecoderFilter::SetConversionMode(std::int32_t mode)
{
    conversionMode_ = mode;
    // An automatic mode starts with interpolation on and waits for DetectPulldown to turn it off.
    // Other modes leave both flags alone. This has to precede ChooseConversion, which reads
    // interpolation_.
    if (mpeg2::IsAutomaticConversion(mode)) {
        pulldownArmed_ = true;
        interpolation_ = true;
    }
    ChooseConversion();
    return com::S_OK;
}

HRESULT CVideoDecoderFilter::GetRateMode(std::int32_t* value)
{
    if (!value)
        return com::E_POINTER;
    *value = rateMode_.load();
    return com::S_OK;
}

HRESULT CVideoDecoderFilter::SetRateMode(std::int32_t value)
{
    rateMode_ = value;
    // Mode 0 forgets a pulldown found earlier and looks for it again. ComputeFrameDuration then
    // drops the added quarter in an automatic mode; the deinterlacing mode keeps it.
    if (value == 0) {
        pulldownArmed_ = true;
        pulldownActive_ = false;
    }
    ComputeFrameDuration();
    return com::S_OK;
}

HRESULT CVideoDecoderFilter::GetAspectOverride(std::int32_t* enabled, std::int32_t* aspectX, std::int32_t* aspectY)
{
    if (!enabled || !aspectX || !aspectY)
        return com::E_POINTER;
    // One lock for all three values, so the flag and the ratio belong together. With the override
    // off the ratio returned is the stream's.
    std::lock_guard lock(settingsMutex_);
    *enabled = aspectOverride_ ? 1 : 0;
    *aspectX = aspectX_;
    *aspectY = aspectY_;
    return com::S_OK;
}

HRESULT CVideoDecoderFilter::SetAspectOverride(std::int32_t enabled, std::int32_t aspectX, std::int32_t aspectY)
{
    {
        std::lock_guard lock(settingsMutex_);
        aspectOverride_ = enabled != 0;
        // Turning the override off ignores the ratio passed in and restores the one last stored by
        // UpdateInputFormat.
        aspectX_ = aspectOverride_ ? aspectX : streamAspectX_;
        aspectY_ = aspectOverride_ ? aspectY : streamAspectY_;
    }
    // Raised after the new ratio is stored, so that code acting on the flag finds it in place.
    announceFormat_ = true;
    return com::S_OK;
}

HRESULT CVideoDecoderFilter::GetSourceRect(dshow::RECT* rect)
{
    if (!rect)
        return com::E_POINTER;
    std::lock_guard lock(settingsMutex_);
    *rect = sourceRect_;
    return com::S_OK;
}

HRESULT CVideoDecoderFilter::SetSourceRect(const dshow::RECT& rect)
{
    {
        std::lock_guard lock(settingsMutex_);
        // GetMediaType copies this into rcSource of the next type it offers.
        sourceRect_ = rect;
    }
    announceFormat_ = true;
    return com::S_OK;
}

HRESULT CVideoDecoderFilter::GetTargetRect(dshow::RECT* rect)
{
    if (!rect)
        return com::E_POINTER;
    std::lock_guard lock(settingsMutex_);
    *rect = targetRect_;
    return com::S_OK;
}

HRESULT CVideoDecoderFilter::SetTargetRect(const dshow::RECT& rect)
{
    // The rectangle has to lie within the output picture. Right and bottom are exclusive edges, so
    // at a width of 720 a right edge of 720 passes and 721 fails. A refused rectangle leaves the
    // old one in place and announces nothing.
    if (rect.left < 0 || rect.top < 0 || rect.right > outputWidth_.load() || rect.bottom > outputHeight_.load())
        return com::E_FAIL;
    {
        std::lock_guard lock(settingsMutex_);
        targetRect_ = rect;
    }
    announceFormat_ = true;
    return com::S_OK;
}

// Hands out the last delivered picture as three plane pointers. Only planes is required; the other
// outputs may be null. The pointers lead into memory the filter owns and the next call overwrites,
// so the caller must not free them and should finish with them before calling again.
HRESULT CVideoDecoderFilter::GetCurrentFrame(std::uint8_t*** planes, std::int32_t* width, std::int32_t* height,
                                             std::int32_t* aspectX, std::int32_t* aspectY)
{
    if (!planes)
        return com::E_POINTER;
    return dshow::Guarded("DecoderControl::GetCurrentFrame", [&] {
        if (aspectX || aspectY) {
            std::lock_guard settings(settingsMutex_);
            if (aspectX)
                *aspectX = aspectX_;
            if (aspectY)
                *aspectY = aspectY_;
        }
        // From the copy made at delivery: decoding may be waiting for an output buffer (a paused
        // renderer holds it) with the receive lock held, and must not make the player wait.
        std::lock_guard lock(shownMutex_);
        const std::int32_t w = std::max(shownWidth_, 0);
        const std::int32_t h = std::max(shownHeight_, 0);
        const std::size_t lumaBytes = std::size_t(w) * std::size_t(h);
        const std::size_t chromaBytes = std::size_t(w / 2) * std::size_t(h / 2);
        // With no output size yet, the three pointers are null and the call still succeeds with
        // size 0, so callers have to check for that.
        if (lumaBytes == 0) {
            std::fill(std::begin(snapshotPlanes_), std::end(snapshotPlanes_), nullptr);
        } else {
            // Resizing can move the buffer, so the plane pointers are worked out again after it on
            // each call.
            snapshot_.resize(lumaBytes + 2 * chromaBytes);
            snapshotPlanes_[0] = snapshot_.data();
            snapshotPlanes_[1] = snapshotPlanes_[0] + lumaBytes;
            snapshotPlanes_[2] = snapshotPlanes_[1] + chromaBytes;
            if (hasShown_) {
                // The sizes agree: shown_ was filled for the current output size, and
                // SetOutputPicture clears hasShown_ when that size changes. The separate snapshot
                // keeps the next delivery from altering what the caller is reading.
                std::copy(shown_.begin(), shown_.end(), snapshot_.begin());
            } else {
                // Black until a picture has been delivered.
                std::fill_n(snapshotPlanes_[0], lumaBytes, std::uint8_t{16});
                // One fill covers both chroma planes, since Cr follows directly on Cb.
                std::fill_n(snapshotPlanes_[1], 2 * chromaBytes, std::uint8_t{128});
            }
        }
        *planes = snapshotPlanes_;
        if (width)
            *width = w;
        if (height)
            *height = h;
        return com::S_OK;
    });
}

HRESULT CVideoDecoderFilter::SetFrameCallback(FrameCallback callback)
{
    frameCallback_ = callback;
    return com::S_OK;
}

HRESULT CVideoDecoderFilter::EnableClosedCaptions(std::int32_t enabled)
{
    // Only the low byte counts, so 0x100 turns captions off.
    closedCaptions_ = (enabled & 0xFF) != 0;
    return com::S_OK;
}

// --- The module's class ---------------------------------------------------------------------

com::UnknownBase* CreateVideoDecoderFilter(com::IUnknown* outer, HRESULT&)
{
    // The HRESULT argument is left untouched; a failed allocation comes out of new as an
    // exception.
    return new CVideoDecoderFilter(outer);
}

const com::FactoryTemplate& VideoDecoderTemplate()
{
    // Ties the class ID to its creator and to a registration function that uses the same setup
    // data as GetSetupData, so the registered pins and types match those the filter reports.
    static const com::FactoryTemplate factory{
        CVideoDecoderFilter::kName,
        CLSID_CorvistaVideoDecoder,
        CreateVideoDecoderFilter,
        [](const com::FactoryTemplate&, bool install) { return dshow::RegisterFilterSetup(VideoDecoderSetup(), install); },
    };
    return factory;
}

} // namespace corvista
