// The DVD navigator's control and information interfaces (IDvdControl2, IDvdInfo2), their
// structures and constants, and the EC_DVD_* events it sends to its graph. The navigator
// itself is in platform/dshow/dvd; players use it only through these.
#pragma once

#include "platform/dshow/interfaces.h"

#include <cstdint>
#include <string_view>

namespace dshow {

inline constexpr Guid CLSID_DVDNavigator = com::GuidFromText("{9B8C4620-2C1A-11D0-8493-00A02438AD48}");
inline constexpr Guid IID_IDvdControl2 = com::GuidFromText("{33BC7430-EEC0-11D2-8201-00A0C9D74842}");
inline constexpr Guid IID_IDvdInfo2 = com::GuidFromText("{34151510-EEC0-11D2-8201-00A0C9D74842}");

inline constexpr Guid MEDIASUBTYPE_DOLBY_AC3 = com::GuidFromText("{E06D802C-DB46-11CF-B4D1-00805F6CBBEA}");

using LCID = std::uint32_t;

enum DVD_DOMAIN : std::int32_t {
    DVD_DOMAIN_FirstPlay = 1,
    DVD_DOMAIN_VideoManagerMenu = 2,
    DVD_DOMAIN_VideoTitleSetMenu = 3,
    DVD_DOMAIN_Title = 4,
    DVD_DOMAIN_Stop = 5,
};

enum DVD_MENU_ID : std::int32_t {
    DVD_MENU_Title = 2,
    DVD_MENU_Root = 3,
    DVD_MENU_Subpicture = 4,
    DVD_MENU_Audio = 5,
    DVD_MENU_Angle = 6,
    DVD_MENU_Chapter = 7,
};

enum DVD_RELATIVE_BUTTON : std::int32_t {
    DVD_Relative_Upper = 1,
    DVD_Relative_Lower = 2,
    DVD_Relative_Left = 3,
    DVD_Relative_Right = 4,
};

// Command flags. Block: the command returns once its effect is being played.
inline constexpr std::uint32_t DVD_CMD_FLAG_None = 0;
inline constexpr std::uint32_t DVD_CMD_FLAG_Flush = 1;
inline constexpr std::uint32_t DVD_CMD_FLAG_SendEvents = 2;
inline constexpr std::uint32_t DVD_CMD_FLAG_Block = 4;

enum DVD_OPTION_FLAG : std::int32_t {
    DVD_ResetOnStop = 1,
    DVD_NotifyParentalLevelChange = 2,
    DVD_HMSF_TimeCodeEvents = 3,
};

// Hours, minutes, seconds and frames, one byte each.
struct DVD_HMSF_TIMECODE {
    std::uint8_t bHours = 0;
    std::uint8_t bMinutes = 0;
    std::uint8_t bSeconds = 0;
    std::uint8_t bFrames = 0;
};

// Frame-rate flags of a time code.
inline constexpr std::uint32_t DVD_TC_FLAG_25fps = 1;
inline constexpr std::uint32_t DVD_TC_FLAG_30fps = 2;

struct DVD_PLAYBACK_LOCATION2 {
    std::uint32_t TitleNum = 0;
    std::uint32_t ChapterNum = 0;
    DVD_HMSF_TIMECODE TimeCode;
    std::uint32_t TimeCodeFlags = 0;
};

// DVD error codes (EC_DVD_ERROR param1) and warnings (EC_DVD_WARNING param1).
inline constexpr std::int32_t DVD_ERROR_Unexpected = 1;
inline constexpr std::int32_t DVD_ERROR_InvalidDVD1_0Disc = 3;
inline constexpr std::int32_t DVD_ERROR_InvalidDiscRegion = 4;
inline constexpr std::int32_t DVD_ERROR_LowParentalLevel = 5;
inline constexpr std::int32_t DVD_WARNING_Open = 4;
inline constexpr std::int32_t DVD_WARNING_Seek = 5;
inline constexpr std::int32_t DVD_WARNING_Read = 6;

// Events of the navigator. Parameters: DOMAIN_CHANGE the new DVD_DOMAIN; TITLE_CHANGE the
// title; CHAPTER_START the chapter; AUDIO_ / SUBPICTURE_STREAM_CHANGE the stream;
// BUTTON_CHANGE the button count and the selected button; STILL_ON 1 for a still without
// buttons, 0 with, and its seconds (0xFFFFFFFF without end); ERROR / WARNING the code;
// CURRENT_HMSF_TIME the position as a DVD_HMSF_TIMECODE in the low 32 bits.
inline constexpr std::int32_t EC_DVD_DOMAIN_CHANGE = 0x101;
inline constexpr std::int32_t EC_DVD_TITLE_CHANGE = 0x102;
inline constexpr std::int32_t EC_DVD_CHAPTER_START = 0x103;
inline constexpr std::int32_t EC_DVD_AUDIO_STREAM_CHANGE = 0x104;
inline constexpr std::int32_t EC_DVD_SUBPICTURE_STREAM_CHANGE = 0x105;
inline constexpr std::int32_t EC_DVD_ANGLE_CHANGE = 0x106;
inline constexpr std::int32_t EC_DVD_BUTTON_CHANGE = 0x107;
inline constexpr std::int32_t EC_DVD_STILL_ON = 0x109;
inline constexpr std::int32_t EC_DVD_STILL_OFF = 0x10A;
inline constexpr std::int32_t EC_DVD_ERROR = 0x10C;
inline constexpr std::int32_t EC_DVD_WARNING = 0x10D;
inline constexpr std::int32_t EC_DVD_NO_FP_PGC = 0x10F;
inline constexpr std::int32_t EC_DVD_PARENTAL_LEVEL_CHANGE = 0x111;
inline constexpr std::int32_t EC_DVD_PLAYBACK_STOPPED = 0x112;
inline constexpr std::int32_t EC_DVD_CURRENT_HMSF_TIME = 0x11A;

// Navigator results.
inline constexpr HRESULT VFW_E_DVD_OPERATION_INHIBITED = detail::Code(0x80040276);
inline constexpr HRESULT VFW_E_DVD_INVALIDDOMAIN = detail::Code(0x80040277);
inline constexpr HRESULT VFW_E_DVD_NO_BUTTON = detail::Code(0x80040278);
inline constexpr HRESULT VFW_E_DVD_STATE_WRONG_VERSION = detail::Code(0x80040286);
inline constexpr HRESULT VFW_E_DVD_NOT_FOUND = detail::Code(0x8004028A);

// Playback commands. Flags are DVD_CMD_FLAG_*; the command object is not made (the out
// parameter may be null and is set null). Numbers of titles, chapters, streams and angles
// count from 1, streams from 0.
class IDvdControl2 : public com::IUnknown {
public:
    static constexpr const Guid& kIid = IID_IDvdControl2;
    virtual HRESULT PlayTitle(std::uint32_t title, std::uint32_t flags, com::IUnknown** command) = 0;
    virtual HRESULT PlayChapterInTitle(std::uint32_t title, std::uint32_t chapter, std::uint32_t flags,
                                       com::IUnknown** command) = 0;
    virtual HRESULT PlayAtTime(const DVD_HMSF_TIMECODE* time, std::uint32_t flags, com::IUnknown** command) = 0;
    virtual HRESULT ReturnFromSubmenu(std::uint32_t flags, com::IUnknown** command) = 0;
    virtual HRESULT PlayChapter(std::uint32_t chapter, std::uint32_t flags, com::IUnknown** command) = 0;
    virtual HRESULT PlayNextChapter(std::uint32_t flags, com::IUnknown** command) = 0;
    virtual HRESULT PlayPrevChapter(std::uint32_t flags, com::IUnknown** command) = 0;
    // Only 1.0 (normal play) is supported; other speeds answer E_NOTIMPL.
    virtual HRESULT PlayForwards(double speed, std::uint32_t flags, com::IUnknown** command) = 0;
    virtual HRESULT ShowMenu(DVD_MENU_ID menu, std::uint32_t flags, com::IUnknown** command) = 0;
    virtual HRESULT Resume(std::uint32_t flags, com::IUnknown** command) = 0;
    virtual HRESULT SelectRelativeButton(DVD_RELATIVE_BUTTON direction) = 0;
    virtual HRESULT ActivateButton() = 0;
    virtual HRESULT SelectButton(std::uint32_t button) = 0;
    virtual HRESULT SelectAtPosition(std::int32_t x, std::int32_t y) = 0;
    virtual HRESULT ActivateAtPosition(std::int32_t x, std::int32_t y) = 0;
    virtual HRESULT SelectAudioStream(std::uint32_t stream, std::uint32_t flags, com::IUnknown** command) = 0;
    virtual HRESULT SelectSubpictureStream(std::uint32_t stream, std::uint32_t flags, com::IUnknown** command) = 0;
    virtual HRESULT SetSubpictureState(bool show, std::uint32_t flags, com::IUnknown** command) = 0;
    virtual HRESULT SelectAngle(std::uint32_t angle, std::uint32_t flags, com::IUnknown** command) = 0;
    virtual HRESULT SelectParentalLevel(std::uint32_t level) = 0;
    virtual HRESULT SelectDefaultMenuLanguage(LCID language) = 0;
    virtual HRESULT SetOption(DVD_OPTION_FLAG option, bool value) = 0;
    // A VIDEO_TS folder, the folder above it or a disc image; only while stopped.
    virtual HRESULT SetDVDDirectory(std::string_view path) = 0;

protected:
    ~IDvdControl2() = default;
};

class IDvdInfo2 : public com::IUnknown {
public:
    static constexpr const Guid& kIid = IID_IDvdInfo2;
    virtual HRESULT GetCurrentDomain(DVD_DOMAIN* domain) = 0;
    virtual HRESULT GetCurrentLocation(DVD_PLAYBACK_LOCATION2* location) = 0;
    // The length of the title being played.
    virtual HRESULT GetTotalTitleTime(DVD_HMSF_TIMECODE* time, std::uint32_t* timeCodeFlags) = 0;
    virtual HRESULT GetCurrentButton(std::uint32_t* available, std::uint32_t* current) = 0;
    virtual HRESULT GetCurrentAngle(std::uint32_t* available, std::uint32_t* current) = 0;
    virtual HRESULT GetCurrentAudio(std::uint32_t* available, std::uint32_t* current) = 0;
    // `disabled`: the sub-pictures are not shown (forced ones still are).
    virtual HRESULT GetCurrentSubpicture(std::uint32_t* available, std::uint32_t* current, bool* disabled) = 0;
    virtual HRESULT GetAudioLanguage(std::uint32_t stream, LCID* language) = 0;
    virtual HRESULT GetSubpictureLanguage(std::uint32_t stream, LCID* language) = 0;
    virtual HRESULT GetNumberOfChapters(std::uint32_t title, std::uint32_t* chapters) = 0;
    virtual HRESULT GetDVDVolumeInfo(std::uint32_t* volumes, std::uint32_t* volume, std::uint32_t* side,
                                     std::uint32_t* titles) = 0;
    // `country`: two bytes of an ISO 3166 code, or zeros.
    virtual HRESULT GetPlayerParentalLevel(std::uint32_t* level, std::uint8_t country[2]) = 0;
    // The disc's 64-bit identifier; `path` empty for the disc in the navigator.
    virtual HRESULT GetDiscID(std::string_view path, std::uint64_t* id) = 0;
    // Up to `count` languages into languages[0..]; `available` gets how many the disc has.
    virtual HRESULT GetMenuLanguages(LCID* languages, std::uint32_t count, std::uint32_t* available) = 0;
    virtual HRESULT GetDefaultMenuLanguage(LCID* language) = 0;
    virtual HRESULT GetDVDDirectory(std::string* path) = 0;

protected:
    ~IDvdInfo2() = default;
};

} // namespace dshow
