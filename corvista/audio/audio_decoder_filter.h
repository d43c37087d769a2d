// CAudioDecoderFilter ("CorvistaAudio"): the player's audio decoder, a transform filter over
// libavcodec. Its input takes the DVD navigator's "AC3" packs (AC-3, MPEG audio or LPCM in
// 2,048-byte DVD packs); its output gives 48 kHz stereo 16-bit PCM with the packs' times, moved
// by the offset of its private interface. A frame that does not decode gives silence of its
// length, so that sound and picture stay together.
#pragma once

#include "platform/com/module.h"
#include "platform/dshow/dvd_interfaces.h"
#include "platform/dshow/setup.h"
#include "platform/dshow/transform.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace corvista {

inline constexpr com::Guid CLSID_CorvistaAudioDecoder = com::GuidFromText("{DB791313-CABB-461C-B74A-4CDC16D1E236}");
inline constexpr com::Guid IID_AudioDecoderControl = com::GuidFromText("{1A8411D1-30CE-40A4-A168-05A0BA613D9C}");

inline constexpr com::Guid MEDIATYPE_Audio = com::GuidFromText("{73647561-0000-0010-8000-00AA00389B71}");
inline constexpr com::Guid MEDIASUBTYPE_PCM = com::GuidFromText("{00000001-0000-0010-8000-00AA00389B71}");
inline constexpr com::Guid MEDIASUBTYPE_MPEG2_AUDIO = com::GuidFromText("{E06D802B-DB46-11CF-B4D1-00805F6CBBEA}");
inline constexpr com::Guid MEDIASUBTYPE_DVD_LPCM_AUDIO = com::GuidFromText("{E06D8032-DB46-11CF-B4D1-00805F6CBBEA}");
inline constexpr com::Guid FORMAT_WaveFormatEx = com::GuidFromText("{05589F81-C356-11CE-BF01-00AA0055595A}");

// The format block of FORMAT_WaveFormatEx (18 bytes, as other components read it).
#pragma pack(push, 1)
struct WAVEFORMATEX {
    std::uint16_t wFormatTag = 1; // PCM
    std::uint16_t nChannels = 0;
    std::uint32_t nSamplesPerSec = 0;
    std::uint32_t nAvgBytesPerSec = 0;
    std::uint16_t nBlockAlign = 0;
    std::uint16_t wBitsPerSample = 0;
    std::uint16_t cbSize = 0;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);

// The decoder's private interface: the time offset (100 ns units) added to every output time.
class AudioDecoderControl : public com::IUnknown {
public:
    static constexpr const com::Guid& kIid = IID_AudioDecoderControl;
    virtual com::HRESULT GetTimeOffset(std::int64_t* offset) = 0;
    virtual com::HRESULT SetTimeOffset(std::int64_t offset) = 0;

protected:
    ~AudioDecoderControl() = default;
};

const dshow::FilterSetup& AudioDecoderSetup();
const com::FactoryTemplate& AudioDecoderTemplate();

class CAudioDecoderFilter final : public dshow::CTransformFilter, public AudioDecoderControl {
public:
    static constexpr const char* kName = "Corvista Audio Decoder Filter";
    static constexpr std::uint32_t kRate = 48000;
    static constexpr std::uint16_t kChannels = 2;

    explicit CAudioDecoderFilter(com::IUnknown* outer);
    static com::ComPtr<CAudioDecoderFilter> Create();

    com::HRESULT QueryInterface(const com::Guid& iid, void** out) override { return CBaseFilter::QueryInterface(iid, out); }
    std::uint32_t AddRef() override { return CBaseFilter::AddRef(); }
    std::uint32_t Release() override { return CBaseFilter::Release(); }

    const dshow::FilterSetup* GetSetupData() override { return &AudioDecoderSetup(); }

    // MEDIATYPE_DVD_ENCRYPTED_PACK with AC-3, MPEG audio or DVD LPCM; E_INVALIDARG otherwise.
    com::HRESULT CheckInputType(const dshow::CMediaType& type) override;
    com::HRESULT CheckTransform(const dshow::CMediaType& input, const dshow::CMediaType& output) override;
    // Position 0: 48 kHz stereo 16-bit PCM.
    com::HRESULT GetMediaType(int position, dshow::CMediaType* type) override;
    com::HRESULT DecideBufferSize(dshow::IMemAllocator* allocator, dshow::ALLOCATOR_PROPERTIES* request) override;

    // Decodes the audio of one pack and delivers what it completes. Always S_OK for bad input.
    com::HRESULT Receive(dshow::IMediaSample* sample) override;
    com::HRESULT StartStreaming() override;
    com::HRESULT StopStreaming() override;
    com::HRESULT EndFlush() override;

    com::HRESULT GetTimeOffset(std::int64_t* offset) override;
    com::HRESULT SetTimeOffset(std::int64_t offset) override;

protected:
    com::HRESULT NonDelegatingQueryInterface(const com::Guid& iid, void** out) override;

private:
    struct Codec;

    ~CAudioDecoderFilter() override;

    // Feeds one coded frame (or LPCM block) to the decoder and delivers its PCM.
    void DecodeFrame(const std::uint8_t* data, int size, std::int64_t time);
    void DeliverPcm(const std::vector<std::int16_t>& pcm, std::int64_t time);
    void Reset();

    std::unique_ptr<Codec> codec_; // under the receive lock
    std::int64_t nextTime_ = 0;    // where the next frame starts without a time of its own
    std::atomic<std::int64_t> offset_{0};
};

} // namespace corvista
