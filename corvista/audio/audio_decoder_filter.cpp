/*
 * Turns DVD packs of AC-3, MPEG audio or LPCM into timed 16-bit stereo PCM. Receive finds the
 * payload of a pack, makes a codec for its coding and lets the libavcodec parser cut it into
 * frames, while LPCM skips the parser. DecodeFrame interleaves what the decoder returns, and
 * DeliverPcm spreads it over output buffers. nextTime_ is the running clock: a time from the
 * stream sets it and delivery advances it, so frames without a time follow on. codec_ keeps
 * half-parsed data between packs; start, stop and flush drop it, and the next usable pack builds a
 * new one.
 */
#include "corvista/audio/audio_decoder_filter.h"

#include "platform/dshow/guard.h"
#include "platform/dshow/media_type.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace corvista {

using com::HRESULT;
using namespace dshow;

namespace {

enum class Coding { Ac3, Mpeg, Lpcm };

// The audio payload of a DVD pack, after the private-stream sub-stream header, with its coding.
struct Payload {
    Coding coding = Coding::Ac3;
    // Points into the pack and owns nothing, so it is valid only as long as the sample's buffer.
    const std::uint8_t* data = nullptr;
    int size = 0;
};

// Looks only at the first packet after the pack header. Each length is checked before the bytes
// behind it are read, and false means the pack has no audio to decode.
bool FindPayload(const std::uint8_t* pack, int length, Payload* payload)
{
    // An MPEG-2 pack header is 14 bytes long, starts with 00 00 01 BA and has the bits 01 at the
    // top of byte 4.
    if (length < 14 || pack[0] != 0 || pack[1] != 0 || pack[2] != 1 || pack[3] != 0xBA || (pack[4] & 0xC0) != 0x40)
        return false;
    // The low three bits of byte 13 count the stuffing bytes, so the packet starts at 14 to 21.
    const int pes = 14 + (pack[13] & 7);
    if (pes + 9 > length || pack[pes] != 0 || pack[pes + 1] != 0 || pack[pes + 2] != 1)
        return false;
    const std::uint8_t id = pack[pes + 3];
    // The packet length counts from behind its own field, hence the 6. With the packet at 14 and a
    // length of 2,028 the end is 2,048; a longer claim is cut to the data at hand.
    const int end = std::min(length, pes + 6 + (pack[pes + 4] << 8 | pack[pes + 5]));
    // Byte 8 gives the length of the optional header fields. With five bytes of time stamp the
    // payload starts at 14 + 9 + 5 = 28.
    int start = pes + 9 + pack[pes + 8];
    // MPEG audio has stream ids of its own and no sub-stream header, so start stays as it is.
    if (id >= 0xC0 && id <= 0xC7) {
        payload->coding = Coding::Mpeg;
    } else if (id == 0xBD && start < end) {
        const std::uint8_t sub = pack[start];
        if (sub >= 0x80 && sub <= 0x87)
            payload->coding = Coding::Ac3;
        else if (sub >= 0xA0 && sub <= 0xA7)
            payload->coding = Coding::Lpcm; // the decoder reads the 3-byte LPCM header itself
        else
            return false;
        start += 4; // sub-stream id, frame count, first access unit
    } else {
        return false;
    }
    // Tested again because start may have moved by 4; for MPEG audio this is the first test.
    if (start >= end)
        return false;
    payload->data = pack + start;
    payload->size = end - start;
    return true;
}

std::int16_t ToSample(float value)
{
    // Clamping comes before the narrowing, which would otherwise wrap: 1.0 gives 32,768 and
    // becomes 32,767, while -1.0 fits as -32,768.
    return static_cast<std::int16_t>(std::clamp<long>(std::lrintf(value * 32768.0f), -32768, 32767));
}

// One sample of channel `channel` at index `i` of a decoded frame, as 16 bits.
std::int16_t SampleOf(const AVFrame& frame, int channel, int i)
{
    // Interleaved formats hold all channels in one array, so this is the step between samples:
    // channel 1 at i = 10 of a stereo frame is element 21. Planar formats have one array per
    // channel.
    const int channels = frame.ch_layout.nb_channels;
    switch (frame.format) {
    case AV_SAMPLE_FMT_FLTP:
        return ToSample(reinterpret_cast<const float*>(frame.extended_data[channel])[i]);
    case AV_SAMPLE_FMT_FLT:
        return ToSample(reinterpret_cast<const float*>(frame.extended_data[0])[i * channels + channel]);
    case AV_SAMPLE_FMT_S16P:
        return reinterpret_cast<const std::int16_t*>(frame.extended_data[channel])[i];
    case AV_SAMPLE_FMT_S16:
        return reinterpret_cast<const std::int16_t*>(frame.extended_data[0])[i * channels + channel];
    case AV_SAMPLE_FMT_S32P:
        // Keeps the upper 16 bits: 0x12345678 becomes 0x1234.
        return static_cast<std::int16_t>(reinterpret_cast<const std::int32_t*>(frame.extended_data[channel])[i] >> 16);
    case AV_SAMPLE_FMT_S32:
        return static_cast<std::int16_t>(reinterpret_cast<const std::int32_t*>(frame.extended_data[0])[i * channels + channel] >> 16);
    default:
        // An unknown format gives silence, but as many samples as the frame has, so the timing
        // holds.
        return 0;
    }
}

// Length in 100 ns units: 1,536 samples give 320,000, which is 32 ms. Multiplying first keeps the
// precision; a remainder is cut off, so one sample gives 208.
constexpr REFERENCE_TIME Duration(std::int64_t samples)
{
    return samples * kUnitsPerSecond / CAudioDecoderFilter::kRate;
}

} // namespace

// Owns all libavcodec state for one coding. It is never switched to another coding; Receive
// replaces the whole object instead.
struct CAudioDecoderFilter::Codec {
    explicit Codec(Coding kind) : coding(kind)
    {
        const AVCodecID id = kind == Coding::Ac3    ? AV_CODEC_ID_AC3
                             : kind == Coding::Mpeg ? AV_CODEC_ID_MP2
                                                    : AV_CODEC_ID_PCM_DVD;
        // A libavcodec built without this decoder returns null, which leaves context null and ends
        // in the throw below.
        const AVCodec* codec = avcodec_find_decoder(id);
        context = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!context)
            throw std::bad_alloc();
        // Surround sound is mixed down to the two channels the output carries.
        av_opt_set(context, "downmix", "stereo", AV_OPT_SEARCH_CHILDREN);
        // A frame whose check sum fails is refused (and becomes silence), not played as noise.
        context->err_recognition = AV_EF_CRCCHECK | AV_EF_EXPLODE;
        if (avcodec_open2(context, codec, nullptr) < 0) {
            // The destructor does not run when a constructor throws, so the context is released
            // here.
            avcodec_free_context(&context);
            throw std::runtime_error("the audio decoder does not open");
        }
        // LPCM has no parser, as Receive decodes each payload whole. DecodeFrame relies on the
        // null pointer to tell this case.
        if (kind != Coding::Lpcm)
            parser = av_parser_init(id);
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (!packet || !frame || (kind != Coding::Lpcm && !parser))
            throw std::bad_alloc();
    }
    ~Codec()
    {
        // The parser is null for LPCM, which av_parser_close accepts.
        av_parser_close(parser);
        avcodec_free_context(&context);
        av_packet_free(&packet);
        av_frame_free(&frame);
    }
    // A copy would free the same libavcodec objects a second time.
    Codec(const Codec&) = delete;
    Codec& operator=(const Codec&) = delete;

    Coding coding;
    AVCodecContext* context = nullptr;
    AVCodecParserContext* parser = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
};

CAudioDecoderFilter::CAudioDecoderFilter(com::IUnknown* outer)
    : CTransformFilter(kName, outer, CLSID_CorvistaAudioDecoder)
{
}

// Defaulted here because unique_ptr needs the complete Codec to delete it, and the header only
// declares that type.
CAudioDecoderFilter::~CAudioDecoderFilter() = default;

com::ComPtr<CAudioDecoderFilter> CAudioDecoderFilter::Create()
{
    return com::ComPtr<CAudioDecoderFilter>(new CAudioDecoderFilter(nullptr));
}

HRESULT CAudioDecoderFilter::NonDelegatingQueryInterface(const com::Guid& iid, void** out)
{
    // The class has more than one IUnknown base, so the cast picks the one whose function table
    // belongs to this interface.
    if (iid == IID_AudioDecoderControl)
        return com::GetInterface(static_cast<AudioDecoderControl*>(this), out);
    return CTransformFilter::NonDelegatingQueryInterface(iid, out);
}

HRESULT CAudioDecoderFilter::CheckInputType(const CMediaType& type)
{
    // The subtype does not fix the decoder: Receive chooses it from the stream ids of each pack.
    const bool audio = type.Subtype() == MEDIASUBTYPE_DOLBY_AC3 || type.Subtype() == MEDIASUBTYPE_MPEG2_AUDIO ||
                       type.Subtype() == MEDIASUBTYPE_DVD_LPCM_AUDIO;
    return type.Type() == MEDIATYPE_DVD_ENCRYPTED_PACK && audio ? com::S_OK : com::E_INVALIDARG;
}

// The input type is ignored, since the same PCM output is offered for every accepted input.
HRESULT CAudioDecoderFilter::CheckTransform(const CMediaType&, const CMediaType& output)
{
    return output.Type() == MEDIATYPE_Audio && output.Subtype() == MEDIASUBTYPE_PCM ? com::S_OK
                                                                                   : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAudioDecoderFilter::GetMediaType(int position, CMediaType* type)
{
    if (position < 0)
        return com::E_INVALIDARG;
    // A success code, with which the caller's enumeration ends normally.
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    WAVEFORMATEX format;
    format.nChannels = kChannels;
    format.nSamplesPerSec = kRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = kChannels * 2;
    // 48,000 frames of 4 bytes make 192,000 bytes per second.
    format.nAvgBytesPerSec = kRate * format.nBlockAlign;
    *type = CMediaType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx);
    type->SetFormat(format);
    type->SetSampleSize(format.nBlockAlign);
    return com::S_OK;
}

HRESULT CAudioDecoderFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    // Room for an AC-3 frame (1,536 samples) and for a pack of LPCM.
    request->cBuffers = std::max(request->cBuffers, 8);
    // 16,384 bytes hold 4,096 stereo frames; an AC-3 frame needs 1,536 x 4 = 6,144. A larger
    // request from downstream is kept.
    request->cbBuffer = std::max(request->cbBuffer, 16384);
    request->cbAlign = std::max(request->cbAlign, 1);
    ALLOCATOR_PROPERTIES actual;
    if (const HRESULT result = allocator->SetProperties(*request, &actual); com::Failed(result))
        return result;
    // The allocator may grant something other than what was asked, so the actual size decides.
    return actual.cbBuffer >= 16384 ? com::S_OK : com::E_FAIL;
}

HRESULT CAudioDecoderFilter::StartStreaming()
{
    Reset();
    // Until a pack brings a time, output starts at 0.
    nextTime_ = 0;
    return com::S_OK;
}

HRESULT CAudioDecoderFilter::StopStreaming()
{
    Reset();
    return com::S_OK;
}

HRESULT CAudioDecoderFilter::EndFlush()
{
    {
        // Receive uses codec_ under this lock, so it cannot be taken away in the middle of a
        // decode.
        CAutoLock lock(ReceiveLock());
        Reset(); // nothing of the old stream is half parsed into the new one
    }
    return CTransformFilter::EndFlush();
}

// Decoder and parser go together, and with them any partial frame. nextTime_ and the offset stay
// as they are.
void CAudioDecoderFilter::Reset()
{
    codec_.reset();
}

HRESULT CAudioDecoderFilter::Receive(IMediaSample* sample)
{
    // Building a Codec can throw, so the whole body runs inside Guarded.
    return Guarded("CorvistaAudio Receive", [&] {
        std::uint8_t* data = nullptr;
        if (com::Failed(sample->GetPointer(&data)))
            return com::S_OK;
        Payload payload;
        // A pack without usable audio is passed over with S_OK, so the stream goes on.
        if (!FindPayload(data, sample->GetActualDataLength(), &payload))
            return com::S_OK;
        REFERENCE_TIME start = 0;
        REFERENCE_TIME stop = 0;
        const bool timed = com::Succeeded(sample->GetTime(&start, &stop));
        // Times stay in 100 ns units all the way; the parser only hands them through.
        const std::int64_t time = timed ? start : AV_NOPTS_VALUE;
        // Kept from pack to pack, since a frame may begin in one and end in the next. A change of
        // coding discards the unfinished frame.
        if (!codec_ || codec_->coding != payload.coding)
            codec_ = std::make_unique<Codec>(payload.coding);

        if (payload.coding == Coding::Lpcm) {
            DecodeFrame(payload.data, payload.size, time);
            return com::S_OK;
        }
        const std::uint8_t* input = payload.data;
        int left = payload.size;
        std::int64_t pts = time;
        while (left > 0) {
            std::uint8_t* frame = nullptr;
            int frameSize = 0;
            // The parser stores an incomplete frame and reports frameSize 0 until a later call
            // completes it. One pack can therefore yield no frame, one or several.
            const int used = av_parser_parse2(codec_->parser, codec_->context, &frame, &frameSize, input, left, pts,
                                              AV_NOPTS_VALUE, 0);
            if (used < 0)
                break;
            input += used;
            left -= used;
            pts = AV_NOPTS_VALUE; // the time belongs to the first frame that starts in this pack
            if (frameSize > 0)
                DecodeFrame(frame, frameSize, codec_->parser->pts);
            // Without this exit, a call that neither takes input nor yields a frame would repeat
            // forever.
            if (used == 0 && frameSize == 0)
                break;
        }
        return com::S_OK;
    });
}

void CAudioDecoderFilter::DecodeFrame(const std::uint8_t* data, int size, std::int64_t time)
{
    // A time from the stream overrides the running clock; without one the frame starts where the
    // last delivery ended.
    if (time != AV_NOPTS_VALUE)
        nextTime_ = time;
    AVPacket* packet = codec_->packet;
    packet->data = const_cast<std::uint8_t*>(data);
    packet->size = size;
    std::vector<std::int16_t> pcm;
    // An error is not reported to the caller: pcm stays empty and the silence below takes over.
    if (avcodec_send_packet(codec_->context, packet) >= 0) {
        AVFrame* frame = codec_->frame;
        // A packet can give several frames or none, so the decoder is drained until it has no
        // more.
        while (avcodec_receive_frame(codec_->context, frame) >= 0) {
            const int channels = frame->ch_layout.nb_channels;
            for (int i = 0; i < frame->nb_samples && channels > 0; ++i) {
                const std::int16_t left = SampleOf(*frame, 0, i);
                pcm.push_back(left);
                // Mono goes to both sides; channels after the second are not used.
                pcm.push_back(channels > 1 ? SampleOf(*frame, 1, i) : left);
            }
            av_frame_unref(frame);
        }
    }
    // The packet has no buffer of its own, so this clears its fields and does not free the
    // caller's bytes.
    av_packet_unref(packet);
    // The parser gives the duration in samples per channel: 1,536 become 3,072 zeros. LPCM has no
    // parser and gets no silence.
    if (pcm.empty() && codec_->parser && codec_->parser->duration > 0) {
        // A damaged frame: its length of silence keeps the sound in time.
        pcm.assign(static_cast<std::size_t>(codec_->parser->duration) * kChannels, 0);
    }
    if (!pcm.empty())
        DeliverPcm(pcm, nextTime_);
}

void CAudioDecoderFilter::DeliverPcm(const std::vector<std::int16_t>& pcm, std::int64_t time)
{
    // Read once, so all buffers of this call move by the same amount even if SetTimeOffset runs
    // meanwhile.
    const std::int64_t offset = offset_.load();
    std::size_t done = 0;
    while (done < pcm.size()) {
        IMediaSample* raw = nullptr;
        if (com::Failed(OutputPin()->GetDeliveryBuffer(&raw, nullptr, nullptr, 0)))
            return; // stopping
        // GetDeliveryBuffer hands over a reference; Adopt takes it without adding another, so it
        // is released on every way out.
        const auto sample = com::ComPtr<IMediaSample>::Adopt(raw);
        std::uint8_t* out = nullptr;
        if (com::Failed(sample->GetPointer(&out)))
            return;
        // Counted in 16-bit values and rounded down to whole stereo frames, so left and right are
        // never split: 16,384 bytes give 8,192 values.
        const std::size_t room = static_cast<std::size_t>(sample->GetSize()) / (2 * kChannels) * kChannels;
        const std::size_t count = std::min(room, pcm.size() - done);
        // A buffer too small for one stereo frame would otherwise keep the loop going without
        // progress.
        if (count == 0)
            return;
        std::memcpy(out, pcm.data() + done, count * 2);
        sample->SetActualDataLength(static_cast<std::int32_t>(count * 2));
        REFERENCE_TIME start = time + offset;
        REFERENCE_TIME stop = start + Duration(static_cast<std::int64_t>(count / kChannels));
        sample->SetTime(&start, &stop);
        sample->SetSyncPoint(true);
        // The running time leaves the offset out. Otherwise nextTime_ would carry it and the next
        // frame would add it again.
        time += Duration(static_cast<std::int64_t>(count / kChannels));
        done += count;
        OutputPin()->Deliver(sample.Get());
    }
    // Reached only after all the PCM has been handed on; the early returns leave nextTime_
    // unchanged.
    nextTime_ = time;
}

HRESULT CAudioDecoderFilter::GetTimeOffset(std::int64_t* offset)
{
    if (!offset)
        return com::E_POINTER;
    *offset = offset_.load();
    return com::S_OK;
}

HRESULT CAudioDecoderFilter::SetTimeOffset(std::int64_t offset)
{
    // The value is atomic, so no receive lock is needed. It takes effect with the next DeliverPcm
    // call, and negative values move the sound earlier.
    offset_.store(offset);
    return com::S_OK;
}

// --- Registration -------------------------------------------------------------------------

const FilterSetup& AudioDecoderSetup()
{
    // Built at the first call and kept, so the returned reference stays valid. The types listed
    // must agree with CheckInputType and CheckTransform.
    static const FilterSetup setup{
        CAudioDecoderFilter::kName,
        CLSID_CorvistaAudioDecoder,
        MERIT_NORMAL,
        {
            PinSetup{"In", false, false, false, false, {}, "", {{MEDIATYPE_DVD_ENCRYPTED_PACK, MEDIASUBTYPE_DOLBY_AC3},
                                                                {MEDIATYPE_DVD_ENCRYPTED_PACK, MEDIASUBTYPE_MPEG2_AUDIO},
                                                                {MEDIATYPE_DVD_ENCRYPTED_PACK, MEDIASUBTYPE_DVD_LPCM_AUDIO}}},
            PinSetup{"Out", false, true, false, false, {}, "", {{MEDIATYPE_Audio, MEDIASUBTYPE_PCM}}},
        },
    };
    return setup;
}

namespace {

com::UnknownBase* CreateAudioDecoder(com::IUnknown* outer, HRESULT&)
{
    return new CAudioDecoderFilter(outer);
}

} // namespace

const com::FactoryTemplate& AudioDecoderTemplate()
{
    // The lambda captures nothing and passes the install flag on, so the same entry serves both
    // registering and unregistering.
    static const com::FactoryTemplate factory{
        CAudioDecoderFilter::kName,
        CLSID_CorvistaAudioDecoder,
        CreateAudioDecoder,
        [](const com::FactoryTemplate&, bool install) { return RegisterFilterSetup(AudioDecoderSetup(), install); },
    };
    return factory;
}

} // namespace corvista
