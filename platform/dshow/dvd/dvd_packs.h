// What the DVD navigator reads from a disc's 2,048-byte packs and tables before it hands
// them on: which stream a pack carries and its time stamp, the sub-picture palette and
// highlight in the form a decoder's sub-picture pin takes, and language codes as LCIDs.
#pragma once

#include "platform/dshow/dvd_interfaces.h"
#include "platform/dshow/types.h"

#include <cstdint>
#include <optional>
#include <span>

namespace dshow::dvd {

inline constexpr std::size_t kPackSize = 2048;

enum class PackStream : std::uint8_t {
    Other,      // a navigation pack, padding, or nothing we know
    Video,      // stream 0xE0
    Ac3,        // private stream 1, sub-streams 0x80-0x87
    Dts,        // 0x88-0x8F
    Lpcm,       // 0xA0-0xA7
    Mpeg,       // streams 0xC0-0xC7
    Subpicture, // private stream 1, sub-streams 0x20-0x3F
};

struct PackInfo {
    PackStream stream = PackStream::Other;
    std::uint8_t number = 0;         // audio 0-7, sub-picture 0-31
    std::optional<std::int64_t> pts; // 90 kHz, 33 bits
};

// The first PES packet of an MPEG-2 pack: the stream it carries and its PTS. Anything that
// is not a whole pack with a PES packet inside it is Other.
PackInfo ClassifyPack(std::span<const std::uint8_t> pack);

// The audio pack `info` belongs to the audio stream `stream` (0-7), whatever its coding.
bool IsAudioOf(const PackInfo& info, int stream);

// A palette as the disc stores it (0x00YYCrCb per entry) in the order of AM_DVD_YUV
// (Y, then Cb as U, then Cr as V).
AM_PROPERTY_SPPAL PaletteFromClut(std::span<const std::uint32_t, 16> clut);

// A highlight from a button's area (inclusive) and its colour and contrast word
// (emphasis-2, emphasis-1, pattern, background colours in the high 16 bits, high nibble
// first; the contrasts likewise in the low 16 bits).
AM_PROPERTY_SPHLI HighlightFromButton(std::uint16_t status, std::uint32_t startPtm, std::uint32_t endPtm,
                                      std::uint16_t startX, std::uint16_t startY, std::uint16_t stopX,
                                      std::uint16_t stopY, std::uint32_t colours);

// A two-letter ISO 639 code as the disc stores it ('e' << 8 | 'n') as a Windows language
// id with the default sub-language (0x0409 for English); 0 for codes we do not know.
LCID LcidFromLanguage(std::uint16_t code);
// The code of a language id that LcidFromLanguage gives (only its primary language counts);
// 0 when there is none.
std::uint16_t LanguageFromLcid(LCID lcid);

} // namespace dshow::dvd
