// The media graph's fixed-layout structures, identifiers, result codes and constants.
//
// Structures that travel inside format blocks and property requests keep the byte
// layout other components expect, so they use fixed-width fields (a `long` is 64 bits
// here) and their sizes are checked below. Times are REFERENCE_TIME: signed 100 ns units.
#pragma once

#include "platform/com/guid.h"
#include "platform/com/result.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace dshow {

using com::Guid;
using com::HRESULT;

using REFERENCE_TIME = std::int64_t;

// 100 ns units per second and per millisecond.
inline constexpr REFERENCE_TIME kUnitsPerSecond = 10'000'000;
inline constexpr REFERENCE_TIME kUnitsPerMillisecond = 10'000;

struct RECT {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    friend bool operator==(const RECT&, const RECT&) = default;
};

struct BITMAPINFOHEADER {
    std::uint32_t biSize = 0;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0; // positive: bottom-up; the absolute value is the height
    std::uint16_t biPlanes = 0;
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = 0; // a four-character code, see MakeFourCC
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};

// The format block of FORMAT_VideoInfo2.
struct VIDEOINFOHEADER2 {
    RECT rcSource;
    RECT rcTarget;
    std::uint32_t dwBitRate = 0;
    std::uint32_t dwBitErrorRate = 0;
    REFERENCE_TIME AvgTimePerFrame = 0;
    std::uint32_t dwInterlaceFlags = 0;
    std::uint32_t dwCopyProtectFlags = 0;
    std::uint32_t dwPictAspectRatioX = 0;
    std::uint32_t dwPictAspectRatioY = 0;
    std::uint32_t dwControlFlags = 0;
    std::uint32_t dwReserved2 = 0;
    BITMAPINFOHEADER bmiHeader;
};

// The format block of FORMAT_MPEG2Video: a VIDEOINFOHEADER2, then the MPEG-2 fields and
// cbSequenceHeader bytes of sequence header (and its extensions) starting at
// dwSequenceHeader. The block is offsetof(MPEG2VIDEOINFO, dwSequenceHeader) +
// cbSequenceHeader bytes long, so it may be shorter or longer than this structure:
// read the header bytes only through Mpeg2SequenceHeader (media_type.h).
struct MPEG2VIDEOINFO {
    VIDEOINFOHEADER2 hdr;
    std::uint32_t dwStartTimeCode = 0;
    std::uint32_t cbSequenceHeader = 0;
    std::uint32_t dwProfile = 0; // AM_MPEG2Profile_*
    std::uint32_t dwLevel = 0;   // AM_MPEG2Level_*
    std::uint32_t dwFlags = 0;
    std::uint32_t dwSequenceHeader[1] = {};
};
inline constexpr std::size_t kMpeg2VideoInfoHeaderOffset = offsetof(MPEG2VIDEOINFO, dwSequenceHeader);

inline constexpr std::uint32_t AM_MPEG2Profile_Simple = 1;
inline constexpr std::uint32_t AM_MPEG2Profile_Main = 2;
inline constexpr std::uint32_t AM_MPEG2Profile_SNRScalable = 3;
inline constexpr std::uint32_t AM_MPEG2Profile_SpatiallyScalable = 4;
inline constexpr std::uint32_t AM_MPEG2Profile_High = 5;
inline constexpr std::uint32_t AM_MPEG2Level_Low = 1;
inline constexpr std::uint32_t AM_MPEG2Level_Main = 2;
inline constexpr std::uint32_t AM_MPEG2Level_High1440 = 3;
inline constexpr std::uint32_t AM_MPEG2Level_High = 4;

// Colours and contrasts of a sub-picture highlight, two 4-bit values per byte.
struct AM_COLCON {
    std::uint8_t emph1col_emph2col = 0; // low nibble: emphasis-1 colour, high: emphasis-2 colour
    std::uint8_t backcol_patcol = 0;    // low nibble: background colour, high: pattern colour
    std::uint8_t emph1con_emph2con = 0; // low nibble: emphasis-1 contrast, high: emphasis-2 contrast
    std::uint8_t backcon_patcon = 0;    // low nibble: background contrast, high: pattern contrast
};

// Highlight information of AM_PROPERTY_DVDSUBPIC_HLI; coordinates are inclusive.
struct AM_PROPERTY_SPHLI {
    std::uint16_t HLISS = 0; // 0: no highlight
    std::uint16_t Reserved = 0;
    std::uint32_t StartPTM = 0;
    std::uint32_t EndPTM = 0;
    std::uint16_t StartX = 0;
    std::uint16_t StartY = 0;
    std::uint16_t StopX = 0;
    std::uint16_t StopY = 0;
    AM_COLCON ColCon;
};

// One palette entry of AM_PROPERTY_DVDSUBPIC_PALETTE.
struct AM_DVD_YUV {
    std::uint8_t Reserved = 0;
    std::uint8_t Y = 0;
    std::uint8_t U = 0;
    std::uint8_t V = 0;
};

struct AM_PROPERTY_SPPAL {
    AM_DVD_YUV sppal[16];
};

// What an allocator is asked for and what it grants.
struct ALLOCATOR_PROPERTIES {
    std::int32_t cBuffers = 0;
    std::int32_t cbBuffer = 0; // bytes per buffer, after the prefix
    std::int32_t cbAlign = 0;  // a power of two; 0 counts as 1
    std::int32_t cbPrefix = 0; // bytes reserved before each buffer
    friend bool operator==(const ALLOCATOR_PROPERTIES&, const ALLOCATOR_PROPERTIES&) = default;
};

static_assert(sizeof(RECT) == 16);
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(VIDEOINFOHEADER2) == 112);
static_assert(offsetof(VIDEOINFOHEADER2, AvgTimePerFrame) == 40);
static_assert(offsetof(VIDEOINFOHEADER2, bmiHeader) == 72);
static_assert(kMpeg2VideoInfoHeaderOffset == 132);
static_assert(sizeof(MPEG2VIDEOINFO) == 136);
static_assert(sizeof(AM_COLCON) == 4);
static_assert(sizeof(AM_PROPERTY_SPHLI) == 24);
static_assert(sizeof(AM_DVD_YUV) == 4);
static_assert(sizeof(AM_PROPERTY_SPPAL) == 64);
static_assert(sizeof(ALLOCATOR_PROPERTIES) == 16);

constexpr std::uint32_t MakeFourCC(char a, char b, char c, char d)
{
    return static_cast<std::uint8_t>(a) | static_cast<std::uint32_t>(static_cast<std::uint8_t>(b)) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(c)) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(d)) << 24;
}

enum FILTER_STATE : std::int32_t { State_Stopped = 0, State_Paused = 1, State_Running = 2 };
enum PIN_DIRECTION : std::int32_t { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

// A quality message, sent upstream by a renderer that runs late (Famine) or early (Flood).
enum QualityMessageType : std::int32_t { Famine = 0, Flood = 1 };
struct Quality {
    QualityMessageType Type = Famine;
    std::int32_t Proportion = 1000; // rate wanted, in thousandths of the present one
    REFERENCE_TIME Late = 0;
    REFERENCE_TIME TimeStamp = 0;
};

// --- Identifiers -------------------------------------------------------------------------
inline constexpr Guid GUID_NULL{};

inline constexpr Guid MEDIATYPE_Video = com::GuidFromText("{73646976-0000-0010-8000-00AA00389B71}");
inline constexpr Guid MEDIATYPE_Stream = com::GuidFromText("{E436EB83-524F-11CE-9F53-0020AF0BA770}");
inline constexpr Guid MEDIATYPE_DVD_ENCRYPTED_PACK = com::GuidFromText("{ED0B916A-044D-11D1-AA78-00C04FC31D60}");
inline constexpr Guid MEDIATYPE_AUXLine21Data = com::GuidFromText("{670AEA80-3A82-11D0-B79B-00AA003767A7}");

inline constexpr Guid MEDIASUBTYPE_MPEG2_VIDEO = com::GuidFromText("{E06D8026-DB46-11CF-B4D1-00805F6CBBEA}");
inline constexpr Guid MEDIASUBTYPE_DVD_SUBPICTURE = com::GuidFromText("{E06D802D-DB46-11CF-B4D1-00805F6CBBEA}");
inline constexpr Guid MEDIASUBTYPE_YUY2 = com::GuidFromText("{32595559-0000-0010-8000-00AA00389B71}");
inline constexpr Guid MEDIASUBTYPE_Line21_GOPPacket = com::GuidFromText("{6E8D4A23-310C-11D0-B79A-00AA003767A7}");
inline constexpr Guid MEDIASUBTYPE_MPEG1Video = com::GuidFromText("{E436EB86-524F-11CE-9F53-0020AF0BA770}");

inline constexpr Guid FORMAT_None = com::GuidFromText("{0F6417D6-C318-11D0-A43F-00A0C9223196}");
inline constexpr Guid FORMAT_VideoInfo2 = com::GuidFromText("{F72A76A0-EB0A-11D0-ACE4-0000C0CC16BA}");
inline constexpr Guid FORMAT_MPEG2Video = com::GuidFromText("{E06D80E3-DB46-11CF-B4D1-00805F6CBBEA}");

// The property set the DVD navigator sets on a decoder's sub-picture pin.
inline constexpr Guid AM_KSPROPSETID_DvdSubPic = com::GuidFromText("{AC390460-43AF-11D0-BD6A-003505C103A9}");
inline constexpr std::uint32_t AM_PROPERTY_DVDSUBPIC_PALETTE = 0;  // AM_PROPERTY_SPPAL
inline constexpr std::uint32_t AM_PROPERTY_DVDSUBPIC_HLI = 1;      // AM_PROPERTY_SPHLI
inline constexpr std::uint32_t AM_PROPERTY_DVDSUBPIC_COMPOSIT = 2; // 32-bit switch
// IKsPropertySet::QuerySupported flags.
inline constexpr std::uint32_t KSPROPERTY_SUPPORT_GET = 1;
inline constexpr std::uint32_t KSPROPERTY_SUPPORT_SET = 2;

// --- Result codes ------------------------------------------------------------------------
namespace detail {
constexpr HRESULT Code(std::uint32_t bits)
{
    return static_cast<HRESULT>(bits);
}
} // namespace detail

inline constexpr HRESULT E_ABORT = detail::Code(0x80004004);
// The system's "element not found" as a result code.
inline constexpr HRESULT E_NOT_FOUND = detail::Code(0x80070490);
// The system's "property set not found" as a result code.
inline constexpr HRESULT E_SET_NOT_FOUND = detail::Code(0x80070492);

inline constexpr HRESULT VFW_S_NO_MORE_ITEMS = detail::Code(0x00040103);
inline constexpr HRESULT VFW_S_DUPLICATE_NAME = detail::Code(0x0004022D);
inline constexpr HRESULT VFW_S_NO_STOP_TIME = detail::Code(0x00040270);
inline constexpr HRESULT VFW_E_INVALIDMEDIATYPE = detail::Code(0x80040200);
inline constexpr HRESULT VFW_E_ALREADY_CONNECTED = detail::Code(0x80040204);
inline constexpr HRESULT VFW_E_INVALID_DIRECTION = detail::Code(0x80040208);
inline constexpr HRESULT VFW_E_NOT_CONNECTED = detail::Code(0x80040209);
inline constexpr HRESULT VFW_E_NO_ALLOCATOR = detail::Code(0x8004020A);
inline constexpr HRESULT VFW_E_RUNTIME_ERROR = detail::Code(0x8004020B);
inline constexpr HRESULT VFW_E_BUFFER_OVERFLOW = detail::Code(0x8004020D);
inline constexpr HRESULT VFW_E_BADALIGN = detail::Code(0x8004020E);
inline constexpr HRESULT VFW_E_ALREADY_COMMITTED = detail::Code(0x8004020F);
inline constexpr HRESULT VFW_E_NOT_COMMITTED = detail::Code(0x80040211);
inline constexpr HRESULT VFW_E_SIZENOTSET = detail::Code(0x80040212);
inline constexpr HRESULT VFW_E_NO_CLOCK = detail::Code(0x80040213);
inline constexpr HRESULT VFW_E_NOT_FOUND = detail::Code(0x80040216);
inline constexpr HRESULT VFW_E_CANNOT_RENDER = detail::Code(0x80040218);
inline constexpr HRESULT VFW_E_NOT_STOPPED = detail::Code(0x80040224);
inline constexpr HRESULT VFW_E_WRONG_STATE = detail::Code(0x80040227);
inline constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = detail::Code(0x8004022A);
inline constexpr HRESULT VFW_E_TIMEOUT = detail::Code(0x8004022E);
inline constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = detail::Code(0x80040249);
inline constexpr HRESULT VFW_E_NOT_IN_GRAPH = detail::Code(0x8004025F);
inline constexpr HRESULT VFW_E_NO_TRANSPORT = detail::Code(0x80040266);

// The name of a code of this layer or of the component layer ("VFW_E_NOT_COMMITTED"),
// else its value, for traces and test output.
std::string ResultName(HRESULT result);

// --- Events a filter sends to its graph (IMediaEventSink::Notify) ------------------------
inline constexpr std::int32_t EC_COMPLETE = 0x01;   // param1: result; from a renderer, param2: the filter
inline constexpr std::int32_t EC_USERABORT = 0x02;  // the user ended playback
inline constexpr std::int32_t EC_ERRORABORT = 0x03; // param1: the failure that ended streaming
// From a renderer (param2: the filter) that takes samples again after its end of stream,
// after a flush or from a source that goes on after draining (the DVD navigator at a
// still picture): its completion no longer counts. Kept by the graph, never queued.
inline constexpr std::int32_t EC_RENDERER_RESUMED = 0x8101;

// Filter merits, from most to least wanted by a graph builder.
inline constexpr std::uint32_t MERIT_PREFERRED = 0x800000;
inline constexpr std::uint32_t MERIT_NORMAL = 0x600000;
inline constexpr std::uint32_t MERIT_UNLIKELY = 0x400000;
inline constexpr std::uint32_t MERIT_DO_NOT_USE = 0x200000;

// IMemAllocator::GetBuffer flag: answer VFW_E_TIMEOUT instead of waiting for a free buffer.
inline constexpr std::uint32_t AM_GBF_NOWAIT = 4;

// A wait without end (milliseconds).
inline constexpr std::uint32_t INFINITE = 0xFFFFFFFF;

} // namespace dshow
