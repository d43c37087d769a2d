/*
 * Checks the pack classifier, the audio stream match, and the palette, highlight and language
 * conversions against hand-made values. MakePack builds a whole pack in memory, which the
 * classification tests pass to ClassifyPack, intact or damaged; the audio test hands the resulting
 * PackInfo on to IsAudioOf. The other tests call their conversion directly, and no state is shared
 * between tests.
 */
#include "platform/dshow/dvd/dvd_packs.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace dshow::dvd {
namespace {

// A 2,048-byte MPEG-2 pack with one PES packet of `stream` (and the first payload byte `sub`
// for private stream 1), with a PTS unless `pts` is negative.
std::vector<std::uint8_t> MakePack(std::uint8_t stream, int sub = -1, std::int64_t pts = 0x1FEDCBA98)
{
    // The 14-byte pack header. The top bits 01 of 0x44 mark MPEG-2, and the low three bits of 0xF8
    // give a stuffing length of 0, so the PES packet starts at offset 14.
    std::vector<std::uint8_t> pack = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0x01, 0x89, 0xC3, 0xF8};
    const bool timed = pts >= 0;
    const std::size_t header = timed ? 5 : 0;
    // The PES length counts what follows its own field: 2048 - 14 - 6 = 2028, stored high byte
    // first as 07 EC.
    const std::size_t length = kPackSize - pack.size() - 6;
    pack.insert(pack.end(), {0, 0, 1, stream, static_cast<std::uint8_t>(length >> 8),
                             static_cast<std::uint8_t>(length), 0x81, static_cast<std::uint8_t>(timed ? 0x80 : 0),
                             static_cast<std::uint8_t>(header)});
    if (timed) {
        // The 33 bits are split 3, 15 and 15, with a marker bit of 1 after each group. The default
        // 0x1FEDCBA98 becomes 2F FB 73 75 31; its top bit is set, so a parser that keeps only 32
        // bits fails.
        pack.insert(pack.end(), {static_cast<std::uint8_t>(0x21 | ((pts >> 29) & 0x0E)),
                                 static_cast<std::uint8_t>(pts >> 22), static_cast<std::uint8_t>(0x01 | ((pts >> 14) & 0xFE)),
                                 static_cast<std::uint8_t>(pts >> 7), static_cast<std::uint8_t>(0x01 | ((pts << 1) & 0xFE))});
    }
    if (sub >= 0)
        pack.push_back(static_cast<std::uint8_t>(sub));
    pack.resize(kPackSize, 0xFF);
    return pack;
}

TEST(DvdPacks, ClassifiesStreamsAndTimes)
{
    struct Case {
        std::uint8_t stream;
        int sub;
        PackStream kind;
        std::uint8_t number;
    };
    // The number is the offset of the id within its range: 0x89 - 0x88 = 1 for DTS, 0x3F - 0x20 =
    // 31 for sub-pictures. 0x40 lies just past the sub-picture range.
    const Case cases[] = {
        {0xE0, -1, PackStream::Video, 0},     {0xBD, 0x80, PackStream::Ac3, 0},
        {0xBD, 0x87, PackStream::Ac3, 7},     {0xBD, 0x89, PackStream::Dts, 1},
        {0xBD, 0xA2, PackStream::Lpcm, 2},    {0xC3, -1, PackStream::Mpeg, 3},
        {0xBD, 0x20, PackStream::Subpicture, 0}, {0xBD, 0x3F, PackStream::Subpicture, 31},
        {0xBD, 0x40, PackStream::Other, 0},   {0xBF, -1, PackStream::Other, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.stream) << " " << c.sub);
        const PackInfo info = ClassifyPack(MakePack(c.stream, c.sub));
        EXPECT_EQ(info.stream, c.kind);
        EXPECT_EQ(info.number, c.number);
        if (c.kind != PackStream::Other) {
            ASSERT_TRUE(info.pts.has_value());
            EXPECT_EQ(*info.pts, 0x1FEDCBA98);
        }
    }
    EXPECT_FALSE(ClassifyPack(MakePack(0xE0, -1, -1)).pts.has_value());
}

TEST(DvdPacks, DamagedPacksAreOther)
{
    auto noPackHeader = MakePack(0xE0);
    noPackHeader[3] = 0xBB;
    auto mpeg1Header = MakePack(0xE0);
    mpeg1Header[4] = 0x21;
    auto stuffingPastEnd = MakePack(0xE0);
    // Leaves the pack header and the six bytes of PES start code and length, without the flags and
    // header length.
    stuffingPastEnd.resize(20);
    auto headerPastEnd = MakePack(0xBD, 0x80);
    headerPastEnd[22] = 0xFF; // PES header data length beyond the pack
    // The payload would start at 23 + 255 = 278, still inside a full pack; only the cut to 200
    // bytes puts it past the end.
    headerPastEnd.resize(200);
    std::vector<std::uint8_t> empty;
    for (const auto* pack : {&noPackHeader, &mpeg1Header, &stuffingPastEnd, &headerPastEnd, &empty})
        EXPECT_EQ(ClassifyPack(*pack).stream, PackStream::Other);
}

TEST(DvdPacks, AudioBelongsToItsStreamWhateverTheCoding)
{
    EXPECT_TRUE(IsAudioOf(ClassifyPack(MakePack(0xBD, 0x81)), 1));
    EXPECT_TRUE(IsAudioOf(ClassifyPack(MakePack(0xBD, 0xA1)), 1));
    EXPECT_TRUE(IsAudioOf(ClassifyPack(MakePack(0xC1)), 1));
    EXPECT_FALSE(IsAudioOf(ClassifyPack(MakePack(0xBD, 0x80)), 1));
    // The number 1 matches here, so only the kind of stream can rule the pack out.
    EXPECT_FALSE(IsAudioOf(ClassifyPack(MakePack(0xBD, 0x21)), 1));
    EXPECT_FALSE(IsAudioOf(ClassifyPack(MakePack(0xE0)), 0));
}

TEST(DvdPacks, PaletteSwapsCrAndCbIntoTheDecodersOrder)
{
    std::array<std::uint32_t, 16> clut{};
    clut[0] = 0x00D29210; // Y d2, Cr 92, Cb 10
    clut[15] = 0x00EB8040;
    const AM_PROPERTY_SPPAL palette = PaletteFromClut(clut);
    EXPECT_EQ(palette.sppal[0].Y, 0xD2);
    EXPECT_EQ(palette.sppal[0].U, 0x10);
    EXPECT_EQ(palette.sppal[0].V, 0x92);
    EXPECT_EQ(palette.sppal[15].Y, 0xEB);
    EXPECT_EQ(palette.sppal[15].U, 0x40);
    EXPECT_EQ(palette.sppal[15].V, 0x80);
    EXPECT_EQ(palette.sppal[1].Y, 0);
}

TEST(DvdPacks, HighlightKeepsTheDiscsColourOrder)
{
    // Colours e2 1, e1 0, pattern 1, background 1; contrasts e2 0, e1 f, pattern f, background 0.
    const AM_PROPERTY_SPHLI hli = HighlightFromButton(1, 10, 20, 420, 200, 619, 279, 0x10110FF0);
    EXPECT_EQ(hli.HLISS, 1);
    EXPECT_EQ(hli.StartPTM, 10u);
    EXPECT_EQ(hli.EndPTM, 20u);
    EXPECT_EQ(hli.StartX, 420);
    EXPECT_EQ(hli.StopY, 279);
    EXPECT_EQ(hli.ColCon.emph1col_emph2col, 0x10); // emphasis-1 low, emphasis-2 high
    EXPECT_EQ(hli.ColCon.backcol_patcol, 0x11);
    EXPECT_EQ(hli.ColCon.emph1con_emph2con, 0x0F);
    // Shows the order of the halves, which the symmetric 0x11 cannot: background 0 is low, pattern
    // f high.
    EXPECT_EQ(hli.ColCon.backcon_patcon, 0xF0);
}

TEST(DvdPacks, LanguagesAsLcids)
{
    EXPECT_EQ(LcidFromLanguage('e' << 8 | 'n'), 0x0409u);
    EXPECT_EQ(LcidFromLanguage('d' << 8 | 'e'), 0x0407u);
    EXPECT_EQ(LcidFromLanguage('x' << 8 | 'x'), 0u);
    EXPECT_EQ(LanguageFromLcid(0x0407), 'd' << 8 | 'e');
    // The low ten bits of an LCID are the primary language, 0x09 for both 0x0809 and 0x0409.
    EXPECT_EQ(LanguageFromLcid(0x0809), 'e' << 8 | 'n'); // another English
    EXPECT_EQ(LanguageFromLcid(0x0000), 0);
}

} // namespace
} // namespace dshow::dvd
