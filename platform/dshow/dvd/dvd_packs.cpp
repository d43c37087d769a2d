#include "platform/dshow/dvd/dvd_packs.h"

#include <array>
#include <utility>

namespace dshow::dvd {

namespace {

constexpr bool StartCode(std::span<const std::uint8_t> bytes, std::size_t at, std::uint8_t id)
{
    return at + 4 <= bytes.size() && bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 1 &&
           bytes[at + 3] == id;
}

std::int64_t ReadPts(const std::uint8_t* p)
{
    return (static_cast<std::int64_t>(p[0] & 0x0E) << 29) | (static_cast<std::int64_t>(p[1]) << 22) |
           (static_cast<std::int64_t>(p[2] & 0xFE) << 14) | (static_cast<std::int64_t>(p[3]) << 7) | (p[4] >> 1);
}

// Two-letter codes and their primary language ids.
constexpr std::array<std::pair<const char*, std::uint16_t>, 24> kLanguages{{
    {"ar", 0x01}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06}, {"de", 0x07}, {"el", 0x08},
    {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C}, {"he", 0x0D}, {"hu", 0x0E},
    {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12}, {"nl", 0x13}, {"no", 0x14}, {"pl", 0x15},
    {"pt", 0x16}, {"ru", 0x19}, {"sv", 0x1D}, {"tr", 0x1F}, {"uk", 0x22}, {"ro", 0x18},
}};

constexpr std::uint16_t CodeOf(const char* text)
{
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(text[0]) << 8 | static_cast<std::uint8_t>(text[1]));
}

constexpr LCID kSubLanguageDefault = 0x400;

} // namespace

PackInfo ClassifyPack(std::span<const std::uint8_t> pack)
{
    PackInfo info;
    // Pack header: 14 bytes and its stuffing (MPEG-2), then the PES packet.
    if (pack.size() < 14 || !StartCode(pack, 0, 0xBA) || (pack[4] & 0xC0) != 0x40)
        return info;
    const std::size_t pes = 14 + (pack[13] & 0x07);
    if (pes + 9 > pack.size() || pack[pes] != 0 || pack[pes + 1] != 0 || pack[pes + 2] != 1)
        return info;
    const std::uint8_t id = pack[pes + 3];
    const bool hasHeader = id == 0xBD || id == 0xE0 || (id >= 0xC0 && id <= 0xC7);
    if (!hasHeader || (pack[pes + 6] & 0xC0) != 0x80)
        return info;
    const std::size_t payload = pes + 9 + pack[pes + 8];
    if (payload >= pack.size())
        return info;
    if ((pack[pes + 7] & 0x80) && pes + 14 <= pack.size() && pack[pes + 8] >= 5)
        info.pts = ReadPts(&pack[pes + 9]);

    if (id == 0xE0) {
        info.stream = PackStream::Video;
    } else if (id >= 0xC0) {
        info.stream = PackStream::Mpeg;
        info.number = id & 0x07;
    } else {
        const std::uint8_t sub = pack[payload];
        if (sub >= 0x20 && sub <= 0x3F) {
            info.stream = PackStream::Subpicture;
            info.number = sub & 0x1F;
        } else if (sub >= 0x80 && sub <= 0x87) {
            info.stream = PackStream::Ac3;
            info.number = sub & 0x07;
        } else if (sub >= 0x88 && sub <= 0x8F) {
            info.stream = PackStream::Dts;
            info.number = sub & 0x07;
        } else if (sub >= 0xA0 && sub <= 0xA7) {
            info.stream = PackStream::Lpcm;
            info.number = sub & 0x07;
        }
    }
    if (info.stream == PackStream::Other)
        info.pts.reset();
    return info;
}

bool IsAudioOf(const PackInfo& info, int stream)
{
    switch (info.stream) {
    case PackStream::Ac3:
    case PackStream::Dts:
    case PackStream::Lpcm:
    case PackStream::Mpeg:
        return info.number == stream;
    default:
        return false;
    }
}

AM_PROPERTY_SPPAL PaletteFromClut(std::span<const std::uint32_t, 16> clut)
{
    AM_PROPERTY_SPPAL palette;
    for (std::size_t i = 0; i < clut.size(); ++i) {
        palette.sppal[i].Y = static_cast<std::uint8_t>(clut[i] >> 16);
        palette.sppal[i].U = static_cast<std::uint8_t>(clut[i]);      // Cb
        palette.sppal[i].V = static_cast<std::uint8_t>(clut[i] >> 8); // Cr
    }
    return palette;
}

AM_PROPERTY_SPHLI HighlightFromButton(std::uint16_t status, std::uint32_t startPtm, std::uint32_t endPtm,
                                      std::uint16_t startX, std::uint16_t startY, std::uint16_t stopX,
                                      std::uint16_t stopY, std::uint32_t colours)
{
    AM_PROPERTY_SPHLI hli;
    hli.HLISS = status;
    hli.StartPTM = startPtm;
    hli.EndPTM = endPtm;
    hli.StartX = startX;
    hli.StartY = startY;
    hli.StopX = stopX;
    hli.StopY = stopY;
    // The disc's byte order is the property's: emphasis 2 and 1, pattern and background.
    hli.ColCon.emph1col_emph2col = static_cast<std::uint8_t>(colours >> 24);
    hli.ColCon.backcol_patcol = static_cast<std::uint8_t>(colours >> 16);
    hli.ColCon.emph1con_emph2con = static_cast<std::uint8_t>(colours >> 8);
    hli.ColCon.backcon_patcon = static_cast<std::uint8_t>(colours);
    return hli;
}

LCID LcidFromLanguage(std::uint16_t code)
{
    for (const auto& [text, primary] : kLanguages) {
        if (CodeOf(text) == code)
            return kSubLanguageDefault | primary;
    }
    return 0;
}

std::uint16_t LanguageFromLcid(LCID lcid)
{
    for (const auto& [text, primary] : kLanguages) {
        if ((lcid & 0x3FF) == primary)
            return CodeOf(text);
    }
    return 0;
}

} // namespace dshow::dvd
