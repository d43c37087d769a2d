// The sub-picture input: collecting units from packs, decoding runs, the display rules, the
// blend, the property set, and DVD sub-pictures of spumux and ffmpeg through the filter.
#include "filter_testing.h"
#include "subpicture_testing.h"

#include "corvista/decoder/filter/subpicture_pin.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

namespace corvista::testing {
namespace {

using dshow::testing::PackSource;
using Area = SubpictureDecoder::Area;
using Display = SubpictureDecoder::Display;
// In the expected run lists this is the value of the runs that pad a line outside the display
// area, as opposed to the coded pixel values 0 to 3.
constexpr std::uint8_t T = SubpictureDecoder::kTransparent;

// Palette entry k: Y = 16 k + 10, U = 100 + k, V = 200 - k.
AM_PROPERTY_SPPAL GradedPalette()
{
    AM_PROPERTY_SPPAL palette;
    // The largest luma is 16 x 15 + 10 = 250, so nothing wraps in a byte, and no entry has luma
    // 16, the backdrop that the tests read as not drawn. Entries differ in Y, U and V, so one
    // blended pixel tells which entry it came from.
    for (int k = 0; k < 16; ++k)
        palette.sppal[k] = {0, std::uint8_t(16 * k + 10), std::uint8_t(100 + k), std::uint8_t(200 - k)};
    return palette;
}

// A decoder as a new connection leaves it (composing sub-pictures), with GradedPalette().
SubpictureDecoder Connected()
{
    SubpictureDecoder decoder;
    // Tests that only look at units and runs can use a bare decoder; those that blend need this
    // call, either through here or by making it themselves.
    decoder.Connected();
    decoder.SetPalette(GradedPalette());
    return decoder;
}

// With the same white in every entry, an opaque pixel passes the threshold of DrawnMask whichever
// colour index a stream's unit picks.
AM_PROPERTY_SPPAL WhitePalette()
{
    AM_PROPERTY_SPPAL palette;
    for (auto& entry : palette.sppal)
        entry = {0, 235, 128, 128};
    return palette;
}

// An 8 x 4 area at 10..17 x 4..7 whose lines end in each way a line can: the fill-to-end code,
// a run that fills it exactly, a run that passes its end, and a line of only the fill code.
UnitSpec LineEndsUnit()
{
    UnitSpec spec;
    spec.area = {.xStart = 10, .yStart = 4, .xEnd = 17, .yEnd = 7};
    spec.field1 = CodeLines({{{3, 1}, {0, 2}}, {{2, 1}, {10, 2}}});
    spec.field2 = CodeLines({{{8, 3}}, {{0, 1}}});
    return spec;
}

TEST(SubpictureDecoder, RunsReachTheLastColumnOfEveryLine)
{
    SubpictureDecoder decoder = Connected();
    Feed(decoder, MakeUnit(LineEndsUnit()));
    // Lines of runs start at column 0 of the picture and end with the area, so the width is xEnd +
    // 1 = 18 and not the 8 columns of the area.
    EXPECT_EQ(decoder.RunWidth(), 18);
    // The list starts at the picture's top left corner: four empty lines of 18 and the 10 columns
    // left of the area make one transparent run of 82. After that each line's 8 pixels are parted
    // from the next line's by 10 transparent ones. The two fields come out interleaved, in the
    // order of the picture's lines.
    EXPECT_EQ(decoder.Runs(), (std::vector<SubpictureRun>{{4 * 18 + 10, T},
                                                          {3, 1},
                                                          {5, 2},
                                                          {10, T},
                                                          {8, 3},
                                                          {10, T},
                                                          {2, 1},
                                                          {6, 2},
                                                          {10, T},
                                                          {8, 1}}));

    // The picture ends with the area: its last pixel is the last run's.
    Yuy2Picture picture(18, 8, 36);
    picture.Blend(decoder, 0);
    // The unit's default commands map pixel value k to palette entry k, so value 2 shows as luma
    // 42, value 3 as 58 and value 1 as 26.
    EXPECT_EQ(picture.At(17, 4).first, 16 * 2 + 10);
    EXPECT_EQ(picture.At(17, 5).first, 16 * 3 + 10);
    EXPECT_EQ(picture.At(17, 6).first, 16 * 2 + 10);
    EXPECT_EQ(picture.At(17, 7).first, 16 * 1 + 10);
    // Column 9 is just left of the area and keeps the backdrop.
    EXPECT_EQ(picture.At(9, 7).first, 16);
}

TEST(SubpictureDecoder, EveryLineOfTheAreaIsOneLineOfRuns)
{
    // An odd number of lines, and a field whose data ends inside its first line: the run list
    // still holds one line per line of the area, so that later lines stay in place.
    UnitSpec odd = LineEndsUnit();
    odd.area.yEnd = 6;
    UnitSpec cut = LineEndsUnit();
    // The nibble 0xD is binary 11 01, count 3 and value 1.
    cut.field1 = {0xD0}; // 3 pixels of value 1, then nothing
    for (const UnitSpec& spec : {odd, cut}) {
        SubpictureDecoder decoder = Connected();
        Feed(decoder, MakeUnit(spec));
        std::uint64_t pixels = 0;
        for (const SubpictureRun& run : decoder.Runs())
            pixels += run.count;
        // The lines above the area count as well, so the sum is 18 x 7 = 126 pixels for the odd
        // area and 18 x 8 = 144 for the cut field. A smaller sum would mean that a line was left
        // short and the following ones had moved.
        EXPECT_EQ(pixels, std::uint64_t(decoder.RunWidth()) * std::uint64_t(spec.area.yEnd + 1));
        Yuy2Picture picture(18, 8, 36);
        picture.Blend(decoder, 0);
        EXPECT_EQ(picture.At(17, 5).first, 16 * 3 + 10); // field 2's first line
    }
}

TEST(SubpictureDecoder, SampleLengthAndStartCodeOffset)
{
    const std::vector<std::uint8_t> unit = MakeUnit(LineEndsUnit());
    std::vector<std::uint8_t> pack = SubpicturePack(unit);
    // The unit and the 29 bytes in front of it must fit in 259 bytes. The two resized packs then
    // both hold the whole unit, and only the sample's length decides between them.
    ASSERT_LE(29 + unit.size(), 259u);
    pack.resize(259);
    SubpictureDecoder ignored;
    ignored.Receive(pack);
    EXPECT_EQ(ignored.DisplayState(), Display::Nothing);

    // One byte more than the refused sample: 260 is the shortest length that Receive takes.
    // Waiting means that the unit is in effect but no picture has started its display.
    pack = SubpicturePack(unit);
    pack.resize(260);
    SubpictureDecoder taken;
    taken.Receive(pack);
    EXPECT_EQ(taken.DisplayState(), Display::Waiting);

    // A start code at offset 255 leaves no room for the packet's header.
    std::vector<std::uint8_t> late(260, 0xFF);
    // The sample has the 260 bytes that were enough above, so it is the offset that makes the
    // decoder pass it over. Only byte 259 follows the four bytes of the code, and the 0xFF filling
    // contains no other start code.
    std::memcpy(&late[255], "\x00\x00\x01\xBD", 4);
    SubpictureDecoder nothing;
    nothing.Receive(late);
    EXPECT_EQ(nothing.Fill(), 0u);
    EXPECT_EQ(nothing.DisplayState(), Display::Nothing);
}

// Lines of `width` runs of one pixel each, cycling through the pixel values.
UnitSpec BusyUnit(int width, int height)
{
    // Field 1 takes the even lines counted from the top of the area and field 2 the odd ones.
    std::vector<std::vector<CodedRun>> odd;
    std::vector<std::vector<CodedRun>> even;
    for (int y = 0; y < height; ++y) {
        std::vector<CodedRun> line;
        // Neighbouring pixels always differ in value, so no runs can be joined: the unit decodes
        // to width x height runs. This lets the tests choose the length of the run list, 7,200 for
        // 720 x 10 and 72,000 for 720 x 100.
        for (int x = 0; x < width; ++x)
            line.push_back({1, std::uint8_t(x % 4)});
        (y % 2 ? odd : even).push_back(line);
    }
    UnitSpec spec;
    // The area starts in the corner and spans the full run width, so no transparent runs are added
    // to the count.
    spec.area = {.xStart = 0, .yStart = 0, .xEnd = width - 1, .yEnd = height - 1};
    spec.field1 = CodeLines(even);
    spec.field2 = CodeLines(odd);
    return spec;
}

TEST(SubpictureDecoder, UnitOverThreePacksTakesEffectWithTheThird)
{
    const std::vector<std::uint8_t> unit = MakeUnit(BusyUnit(720, 10));
    // The division rounds up so that three packs are enough. A unit of 3,601 bytes gives pieces of
    // 1,201, 1,201 and 1,199; rounding down to 1,200 would leave one byte for a fourth pack.
    const auto packs = PacksOf(unit, (unit.size() + 2) / 3);
    ASSERT_EQ(packs.size(), 3u);
    SubpictureDecoder decoder;
    decoder.Receive(packs[0]);
    decoder.Receive(packs[1]);
    EXPECT_EQ(decoder.DisplayState(), Display::Nothing);
    EXPECT_TRUE(decoder.Runs().empty());
    // Two of the three pieces are collected by now, about two thirds of the unit, while nothing of
    // it is in effect yet.
    EXPECT_GT(decoder.Fill(), unit.size() / 2);
    decoder.Receive(packs[2]);
    EXPECT_EQ(decoder.DisplayState(), Display::Waiting);
    // Completing the unit empties the buffer, so that the next pack can start a new one.
    EXPECT_EQ(decoder.Fill(), 0u);
    EXPECT_EQ(decoder.Runs().size(), 7200u);
}

TEST(SubpictureDecoder, ColoursAndContrastsMixAsTheirNibblesSay)
{
    // Two pixels of each value 0 1 2 3; colour indices 3 = 7, 2 = 10, 1 = 5, 0 = 12; only the
    // emphasis colours opaque.
    UnitSpec spec;
    spec.area = {.xStart = 0, .yStart = 0, .xEnd = 7, .yEnd = 0};
    spec.field1 = CodeLines({{{2, 0}, {2, 1}, {2, 2}, {2, 3}}});
    // The nibbles go from pixel value 3 down to 0. Colours 7A 5C give value 3 index 7, value 2
    // index 10, value 1 index 5 and value 0 index 12; contrasts FF 00 make values 3 and 2 opaque
    // and the other two invisible.
    spec.commands = {0x01, 0x03, 0x7A, 0x5C, 0x04, 0xFF, 0x00};
    SubpictureDecoder decoder = Connected();
    Feed(decoder, MakeUnit(spec));
    // The arrays are indexed by pixel value, so they read in the reverse order of the nibbles in
    // the command.
    EXPECT_EQ(decoder.ColourIndex(), (std::array<std::uint8_t, 4>{12, 5, 10, 7}));
    EXPECT_EQ(decoder.Contrast(), (std::array<std::uint8_t, 4>{0, 0, 15, 15}));

    Yuy2Picture picture(8, 1, 16);
    picture.Blend(decoder, 0);
    // Contrast 0 leaves the picture as it was, luma 16 and neutral chroma 128, although values 0
    // and 1 have palette entries of their own.
    for (int col = 0; col < 4; ++col)
        EXPECT_EQ(picture.At(col, 0), std::make_pair(16, 128)) << col;
    EXPECT_EQ(picture.At(4, 0), std::make_pair(16 * 10 + 10, 100 + 10)); // even pixel: (Y, U)
    EXPECT_EQ(picture.At(5, 0), std::make_pair(16 * 10 + 10, 200 - 10)); // odd pixel: (Y, V)
    EXPECT_EQ(picture.At(6, 0), std::make_pair(16 * 7 + 10, 100 + 7));
    EXPECT_EQ(picture.At(7, 0), std::make_pair(16 * 7 + 10, 200 - 7));
}

TEST(SubpictureDecoder, HalfContrastMixesPictureAndColour)
{
    UnitSpec spec;
    spec.area = {.xStart = 0, .yStart = 0, .xEnd = 1, .yEnd = 0};
    spec.field1 = CodeLines({{{2, 1}}});
    // Colours 00 30 give pixel value 1 palette index 3, and contrast 8 goes to all four values.
    spec.commands = {0x01, 0x03, 0x00, 0x30, 0x04, 0x88, 0x88};
    AM_PROPERTY_SPPAL palette;
    palette.sppal[3] = {0, 255, 200, 50};
    SubpictureDecoder decoder;
    decoder.Connected();
    decoder.SetPalette(palette);
    Feed(decoder, MakeUnit(spec));
    // The picture starts with luma 0 here, so the blended luma is the colour's share alone.
    Yuy2Picture picture(2, 1, 4, 0);
    picture.Blend(decoder, 0);
    // The weights are contrast and 15 - contrast, out of 15 and not 16: luma is 8 x 255 / 15 =
    // 136. The chroma division drops its remainder: U is 2,496 / 15 = 166 and V is 1,296 / 15 =
    // 86.
    EXPECT_EQ(picture.At(0, 0), std::make_pair(136, (8 * 200 + 7 * 128) / 15));
    EXPECT_EQ(picture.At(1, 0), std::make_pair(136, (8 * 50 + 7 * 128) / 15));
}

// Whether a blend at `start` draws the unit.
bool DrawsAt(SubpictureDecoder& decoder, std::optional<REFERENCE_TIME> start)
{
    // The picture is new for each call but the decoder is not: a blend can start or end the
    // display, so the result depends on the calls made before.
    Yuy2Picture picture(18, 8, 36);
    picture.Blend(decoder, start);
    // This is the last pixel of the area of LineEndsUnit. It has value 1 and luma 26 when drawn,
    // so the function only suits units with that area and an opaque value 1.
    return picture.At(17, 7).first != 16;
}

TEST(SubpictureDecoder, DisplayTimes)
{
    struct Case {
        const char* name;
        std::optional<std::uint16_t> stopDelay;
        std::vector<std::pair<std::optional<REFERENCE_TIME>, bool>> blends; // start, drawn
    };
    constexpr std::nullopt_t untimed = std::nullopt;
    // The display starts with the first timed picture blended, not when the unit arrives. Without
    // a stop the limit is five seconds and belongs to the display: 10,000,000 + 50,000,000 =
    // 60,000,000 is drawn, one unit later is not. With a stop the end itself is outside: 5,000,000
    // + 10,240,000 = 15,240,000 is not drawn. An untimed picture neither starts nor ends a
    // display, and shows nothing once it has ended.
    const Case cases[] = {
        {"five seconds without STP_DSP", std::nullopt,
         {{10'000'000, true}, {60'000'000, true}, {60'000'001, false}, {60'000'002, false}, {untimed, false}}},
        {"times 0 and 1 are times", std::nullopt, {{0, true}, {1, true}, {50'000'000, true}, {50'000'001, false}}},
        // 90 x 1,024 / 90,000 s = 10,240,000 x 100 ns.
        {"STP_DSP ends the display", 90, {{5'000'000, true}, {15'239'999, true}, {15'240'000, false}}},
        {"STP_DSP at once shows nothing", 0, {{5'000'000, false}, {untimed, false}}},
        {"a still before the first timed picture keeps the unit waiting", 90,
         {{untimed, true}, {untimed, true}, {20'000'000, true}, {30'239'999, true}, {30'240'000, false}}},
        {"a still shows a shown unit", std::nullopt, {{1'000, true}, {untimed, true}, {2'000, true}}},
        {"times that go back start the display again", 90,
         {{50'000'000, true}, {1'000'000, true}, {11'239'999, true}, {11'240'000, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnitSpec spec = LineEndsUnit();
        spec.stopDelay = c.stopDelay;
        // A new decoder for each case, so that a display started in one case cannot reach into the
        // next.
        SubpictureDecoder decoder = Connected();
        Feed(decoder, MakeUnit(spec));
        // The order of the blends matters. In the last case the step back from 50,000,000 to
        // 1,000,000 moves the start, and the end becomes 1,000,000 + 10,240,000 = 11,240,000.
        for (const auto& [start, drawn] : c.blends)
            EXPECT_EQ(DrawsAt(decoder, start), drawn) << (start ? std::to_string(*start) : "untimed");
    }
}

TEST(SubpictureDecoder, DisplayFlagAndCompositGateNormalMode)
{
    SubpictureDecoder decoder = Connected();
    UnitSpec spec = LineEndsUnit();
    spec.commands = {0x03, 0x32, 0x10, 0x04, 0xFF, 0xFF}; // no STA_DSP
    // Colours and contrasts are set and the pixels are opaque, so only the absent start command
    // can keep this unit from being drawn.
    Feed(decoder, MakeUnit(spec));
    EXPECT_FALSE(DrawsAt(decoder, 0));
    Feed(decoder, MakeUnit(LineEndsUnit()));
    decoder.SetComposit(0);
    EXPECT_FALSE(DrawsAt(decoder, 0));
    // The same unit comes back without being sent again: SetComposit hides it but does not discard
    // it.
    decoder.SetComposit(1);
    EXPECT_TRUE(DrawsAt(decoder, 0));
    // Composing is still on here, so it is the end of the stream that takes the unit away.
    decoder.EndStream();
    EXPECT_FALSE(DrawsAt(decoder, 0));
}

TEST(SubpictureDecoder, HighlightColoursOnlyInsideItsRectangle)
{
    // Pattern pixels over 0..299 x 40..69: normally palette entry 1, highlighted entry 6 with
    // contrast 15.
    UnitSpec spec;
    spec.area = {.xStart = 0, .yStart = 40, .xEnd = 299, .yEnd = 69};
    // Fifteen lines in each field make the 30 lines of the area, and each line is a single
    // fill-to-end code.
    spec.field1 = CodeLines(std::vector<std::vector<CodedRun>>(15, {{0, 1}}));
    spec.field2 = spec.field1;
    spec.commands = {0x01, 0x03, 0x32, 0x10, 0x04, 0xFF, 0xF0};
    SubpictureDecoder decoder = Connected();
    Feed(decoder, MakeUnit(spec));
    AM_PROPERTY_SPHLI highlight;
    highlight.HLISS = 1;
    highlight.StartX = 100;
    highlight.StopX = 199;
    highlight.StartY = 50;
    highlight.StopY = 59;
    // The high nibble belongs to the pattern, pixel value 1, and the low one to the background,
    // value 0, in spite of the order in the member's name. So 0x60 is pattern colour 6 and 0xF0
    // pattern contrast 15.
    highlight.ColCon.backcol_patcol = 0x60;
    highlight.ColCon.backcon_patcon = 0xF0;
    decoder.SetHighlight(highlight);
    EXPECT_EQ(decoder.HighlightColourIndex(), (std::array<std::uint8_t, 4>{0, 6, 0, 0}));
    EXPECT_EQ(decoder.HighlightContrast(), (std::array<std::uint8_t, 4>{0, 15, 0, 0}));
    // In normal mode this setting would hide the unit. With a highlight set the whole unit is
    // drawn, also the part outside the rectangle, which keeps its normal colours.
    decoder.SetComposit(0); // does not hide buttons

    Yuy2Picture picture(320, 80, 640);
    picture.Blend(decoder, 0);
    const int normal = 16 * 1 + 10;
    const int lit = 16 * 6 + 10;
    for (int row = 40; row < 70; ++row)
        for (int col = 0; col < 300; ++col) {
            // All four edges belong to the rectangle: columns 100 to 199 and rows 50 to 59 are
            // lit, 99, 200, 49 and 60 are not.
            const bool inside = row >= 50 && row <= 59 && col >= 100 && col <= 199;
            ASSERT_EQ(picture.At(col, row).first, inside ? lit : normal) << col << "," << row;
        }
    // One pixel to the right of the area and one above it, to show that neither colour set spills
    // over.
    EXPECT_EQ(picture.At(300, 50).first, 16);
    EXPECT_EQ(picture.At(150, 39).first, 16);
}

TEST(SubpictureDecoder, WiderLinesGiveTheSamePicture)
{
    SubpictureDecoder decoder = Connected();
    UnitSpec spec = BusyUnit(64, 12);
    // The area moves but stays 64 x 12 (20 to 83, 3 to 14), so it still matches the coded lines.
    spec.area = {.xStart = 20, .yStart = 3, .xEnd = 83, .yEnd = 14};
    Feed(decoder, MakeUnit(spec));
    Yuy2Picture packed(96, 20, 192);
    Yuy2Picture wide(96, 20, 192 + 64);
    const Yuy2Picture untouched(96, 20, 192);
    packed.Blend(decoder, 0);
    wide.Blend(decoder, 0);
    // Without this check the comparison below would also pass if neither blend drew anything.
    EXPECT_NE(packed.Lines(), untouched.Lines());
    EXPECT_EQ(wide.Lines(), packed.Lines());
}

TEST(SubpictureDecoder, MalformedUnits)
{
    // Each unit comes after the sound one: what it leaves in effect, and ASan watches the reads
    // and the writes into a picture that ends where the 720 x 576 picture ends.
    const std::vector<std::uint8_t> sound = MakeUnit(LineEndsUnit());
    // A unit starts with two big-endian 16-bit numbers: its size in bytes 0 and 1, and in bytes 2
    // and 3 the offset of its first command sequence.
    const auto withTable = [](std::vector<std::uint8_t> unit, std::uint32_t table) {
        PutBe16(unit, 2, table);
        return unit;
    };
    const auto withSize = [](std::vector<std::uint8_t> unit, std::uint32_t size) {
        PutBe16(unit, 0, size);
        return unit;
    };
    const auto withArea = [](Area area) {
        UnitSpec spec = LineEndsUnit();
        spec.area = area;
        return MakeUnit(spec);
    };
    // The chain's second sequence names the first again.
    UnitSpec looping = LineEndsUnit();
    // The stop delay adds a second sequence to the unit; a chain needs it to be able to lead back
    // to the first.
    looping.stopDelay = 9;
    std::vector<std::uint8_t> loop = MakeUnit(looping);
    const std::uint32_t table = std::uint32_t(loop[2] << 8 | loop[3]);
    // The second sequence ends with its link to the next one and two bytes of commands, so the
    // link starts four bytes before the end of the unit.
    PutBe16(loop, loop.size() - 4, table);
    // SET_DAREA with two of its six bytes.
    std::vector<std::uint8_t> cut = sound;
    // The offset was read from the looping unit but holds here too, since both units have the same
    // field data in front of their sequences. The search skips the 4 bytes of delay and link that
    // open a sequence.
    const auto area = std::find(cut.begin() + table + 4, cut.end(), 0x05);
    cut.resize(std::size_t(area - cut.begin()) + 3);
    // The size must shrink with the data; otherwise the decoder would go on waiting for the rest
    // and the cut parameters would not be examined.
    PutBe16(cut, 0, std::uint32_t(cut.size()));

    struct Case {
        const char* name;
        std::vector<std::uint8_t> unit;
        bool takesEffect;
        std::optional<Area> area; // in effect afterwards, when it takes effect
    };
    // The refused table offsets point past the end, into the 4-byte header, or to the last 2
    // bytes, too few for the delay and link of a sequence. An area partly outside the picture is
    // accepted, so the blend has to clip columns 720 to 727 and rows 576 to 579. BusyUnit(720,
    // 100) needs 72,000 runs, more than the run list takes, and is refused as a whole rather than
    // shortened.
    const Case cases[] = {
        {"unit size 0", withSize(sound, 0), false, {}},
        {"unit size 3", withSize(sound, 3), false, {}},
        {"table offset beyond the unit", withTable(sound, std::uint32_t(sound.size()) + 10), false, {}},
        {"table offset inside the header", withTable(sound, 2), false, {}},
        {"table offset without room for a sequence", withTable(sound, std::uint32_t(sound.size()) - 2), false, {}},
        {"looping chain", loop, true, Area{10, 4, 17, 7}},
        {"area beyond the picture", withArea({.xStart = 712, .yStart = 572, .xEnd = 719 + 8, .yEnd = 575 + 4}), true,
         Area{712, 572, 727, 579}},
        {"area reversed left and right", withArea({.xStart = 30, .yStart = 4, .xEnd = 20, .yEnd = 7}), false, {}},
        {"area reversed top and bottom", withArea({.xStart = 10, .yStart = 9, .xEnd = 17, .yEnd = 4}), false, {}},
        {"run-list overflow", MakeUnit(BusyUnit(720, 100)), false, {}},
        {"parameters cut by the unit end", cut, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SubpictureDecoder decoder = Connected();
        Feed(decoder, sound);
        // Taken before the malformed unit arrives: a refused unit must leave both the runs and the
        // area of the sound one in effect.
        const auto runs = decoder.Runs();
        Feed(decoder, c.unit);
        // A refused unit must not stay in the buffer either, or the next unit's packs would be
        // added to it.
        EXPECT_EQ(decoder.Fill(), 0u);
        if (c.takesEffect) {
            EXPECT_EQ(decoder.DisplayArea(), *c.area);
        } else {
            EXPECT_EQ(decoder.Runs(), runs);
            EXPECT_EQ(decoder.DisplayArea(), (Area{10, 4, 17, 7}));
        }
        std::vector<std::uint8_t> exact(720 * 576 * 2, 16);
        decoder.Blend(exact.data(), 1440, {720, 576}, 0);
    }
}

TEST(SubpictureDecoder, OverfullUnitIsDroppedWhole)
{
    // A unit of 65,535 bytes whose packs carry more than the buffer holds before it is complete.
    std::vector<std::uint8_t> first(2000, 0);
    PutBe16(first, 0, 65535);
    SubpictureDecoder decoder = Connected();
    decoder.Receive(SubpicturePack(first));
    for (int n = 1; n < 32; ++n)
        decoder.Receive(SubpicturePack(std::vector<std::uint8_t>(2000, 0)));
    // 32 packs of 2,000 bytes are still kept, and the unit is 1,535 bytes short of the size it
    // states.
    EXPECT_EQ(decoder.Fill(), 64'000u);
    // This pack would bring the total to 66,000 bytes. Everything collected is dropped, not just
    // the surplus.
    decoder.Receive(SubpicturePack(std::vector<std::uint8_t>(2000, 0)));
    EXPECT_EQ(decoder.Fill(), 0u);
    EXPECT_EQ(decoder.DisplayState(), Display::Nothing);
    // The next unit starts afresh.
    Feed(decoder, MakeUnit(LineEndsUnit()));
    EXPECT_EQ(decoder.DisplayState(), Display::Waiting);
}

// --- The pin -------------------------------------------------------------------------------------

ComPtr<IKsPropertySet> PropertiesOf(CVideoDecoderFilter& filter)
{
    const ComPtr<IPin> pin(filter.GetPin(CVideoDecoderFilter::kSubpictureIn));
    return pin.As<IKsPropertySet>();
}

TEST(SubpicturePin, PropertySet)
{
    // The filter is in no graph and its pins are not connected: the property set has to answer
    // even then.
    const auto filter = CVideoDecoderFilter::Create();
    const ComPtr<IKsPropertySet> properties = PropertiesOf(*filter.Get());
    ASSERT_TRUE(properties);
    const Guid& set = AM_KSPROPSETID_DvdSubPic;
    const Guid other = com::GuidFromText("{11111111-2222-3333-4444-555555555555}");
    std::uint8_t buffer[64] = {};
    std::uint32_t returned = 0;
    std::uint32_t support = 0;

    struct Case {
        std::uint32_t id;
        std::uint32_t size;
        HRESULT set;
        HRESULT get;
        HRESULT query;
        std::uint32_t support;
    };
    // The palette is 16 entries of 4 bytes. Palette and highlight can only be set, so Get knows
    // them but answers E_NOTIMPL; only COMPOSIT can be read back. Property 3 is not in the set and
    // gets E_NOT_FOUND from all three calls.
    const Case cases[] = {
        {AM_PROPERTY_DVDSUBPIC_PALETTE, 64, com::S_OK, com::E_NOTIMPL, com::S_OK, KSPROPERTY_SUPPORT_SET},
        {AM_PROPERTY_DVDSUBPIC_HLI, 24, com::S_OK, com::E_NOTIMPL, com::S_OK, KSPROPERTY_SUPPORT_SET},
        {AM_PROPERTY_DVDSUBPIC_COMPOSIT, 4, com::S_OK, com::S_OK, com::S_OK,
         KSPROPERTY_SUPPORT_SET | KSPROPERTY_SUPPORT_GET},
        {3, 64, E_NOT_FOUND, E_NOT_FOUND, E_NOT_FOUND, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(properties->Set(set, c.id, nullptr, 0, buffer, c.size), c.set);
        EXPECT_EQ(properties->Get(set, c.id, nullptr, 0, buffer, c.size, &returned), c.get);
        // Cleared for each case, so that the flags of the previous property cannot pass for an
        // answer.
        support = 0;
        EXPECT_EQ(properties->QuerySupported(set, c.id, &support), c.query);
        EXPECT_EQ(support, c.support);
        // Another set, which the pin does not know.
        EXPECT_EQ(properties->Set(other, c.id, nullptr, 0, buffer, c.size), E_SET_NOT_FOUND);
        EXPECT_EQ(properties->Get(other, c.id, nullptr, 0, buffer, c.size, &returned), E_SET_NOT_FOUND);
        EXPECT_EQ(properties->QuerySupported(other, c.id, &support), E_SET_NOT_FOUND);
        if (c.set == com::S_OK) {
            // One byte too few is an invalid argument, while a null pointer with the right size
            // has an error of its own.
            EXPECT_EQ(properties->Set(set, c.id, nullptr, 0, buffer, c.size - 1), com::E_INVALIDARG);
            EXPECT_EQ(properties->Set(set, c.id, nullptr, 0, nullptr, c.size), com::E_POINTER);
        }
    }

    // COMPOSIT reads back what was set; a short buffer gets nothing.
    const std::uint32_t seven = 7;
    // Neither 0 nor 1, so the value must be kept as it is and not reduced to a flag.
    EXPECT_EQ(properties->Set(set, AM_PROPERTY_DVDSUBPIC_COMPOSIT, nullptr, 0, &seven, 4), com::S_OK);
    std::uint32_t composit = 0;
    returned = 0;
    EXPECT_EQ(properties->Get(set, AM_PROPERTY_DVDSUBPIC_COMPOSIT, nullptr, 0, &composit, 4, &returned), com::S_OK);
    EXPECT_EQ(composit, 7u);
    EXPECT_EQ(returned, 4u);
    std::uint8_t small[3] = {1, 2, 3};
    EXPECT_EQ(properties->Get(set, AM_PROPERTY_DVDSUBPIC_COMPOSIT, nullptr, 0, small, 3, &returned),
              com::E_INVALIDARG);
    // The last byte keeps its old content, so the refused Get did not write there.
    EXPECT_EQ(small[2], 3);

    // The highlight is taken whole.
    AM_PROPERTY_SPHLI highlight;
    highlight.HLISS = 2;
    highlight.StopX = 719;
    highlight.ColCon.emph1col_emph2col = 0x21;
    EXPECT_EQ(properties->Set(set, AM_PROPERTY_DVDSUBPIC_HLI, nullptr, 0, &highlight, sizeof highlight), com::S_OK);
    // The property cannot be read through the property set, so the pin's own accessor is used, and
    // the comparison covers every byte of the structure.
    const AM_PROPERTY_SPHLI taken = filter->SubpicturePin()->Highlight();
    EXPECT_EQ(std::memcmp(&taken, &highlight, sizeof highlight), 0);
}

// --- Through the filter --------------------------------------------------------------------------

const std::string kStreams = DVD_STREAM_DIR;
constexpr int kWidth = 720;
constexpr int kHeight = 576;

// The DVD navigator's stand-in -> decoder (both inputs) -> renderer.
struct SubpicturePlayback {
    explicit SubpicturePlayback(const std::string& file, PackSource::Options options)
    {
        std::string error;
        source = PackSource::Open(kStreams + "/" + file, options, &error);
        EXPECT_TRUE(source) << error;
        // The graph stays empty when the file cannot be opened, and the first assertion of
        // RunToEnd then reports it.
        if (!source)
            return;
        EXPECT_EQ(graph->AddFilter(source.Get(), "Navigator"), com::S_OK);
        EXPECT_EQ(graph->AddFilter(filter.Get(), "Decoder"), com::S_OK);
        EXPECT_EQ(graph->AddFilter(renderer.Get(), "Renderer"), com::S_OK);
        EXPECT_EQ(graph->ConnectDirect(source->OutputPin(PackSource::kVideo),
                                       filter->GetPin(CVideoDecoderFilter::kVideoIn), nullptr),
                  com::S_OK);
        EXPECT_EQ(graph->ConnectDirect(source->OutputPin(PackSource::kSubPicture),
                                       filter->GetPin(CVideoDecoderFilter::kSubpictureIn), nullptr),
                  com::S_OK);
        EXPECT_EQ(graph->ConnectDirect(filter->GetPin(CVideoDecoderFilter::kVideoOut), renderer->InputPin(), nullptr),
                  com::S_OK);
    }
    // RunToEnd returns early when an assertion fails, which can leave the graph running.
    ~SubpicturePlayback() { graph->Stop(); }

    void RunToEnd()
    {
        ASSERT_TRUE(source);
        ASSERT_EQ(graph->Run(), com::S_OK);
        std::int32_t code = 0;
        // The limit is in milliseconds. A graph that never completes fails here after a minute
        // instead of hanging the test.
        ASSERT_EQ(graph->WaitForCompletion(60'000, &code), com::S_OK);
        EXPECT_EQ(code, EC_COMPLETE);
        EXPECT_EQ(graph->Stop(), com::S_OK);
    }

    // The default initialisers run before the constructor's body, which can therefore use the
    // graph, the decoder and the renderer at once; only the source has to wait for its file.
    ComPtr<FilterGraph> graph = FilterGraph::Create();
    ComPtr<CVideoDecoderFilter> filter = CVideoDecoderFilter::Create();
    ComPtr<ScriptedSource> source;
    ComPtr<CaptureRenderer> renderer = CaptureRenderer::Create("Renderer");
};

// 1 where a picture's luma is bright, else 0.
std::vector<std::uint8_t> DrawnMask(const CaptureRenderer::Captured& sample)
{
    std::vector<std::uint8_t> mask(std::size_t(kWidth) * kHeight);
    // A sample too short for the picture gives an empty mask. It equals no full-size mask, so the
    // comparison fails instead of reading past the end of the bytes.
    if (sample.bytes.size() < mask.size() * 2)
        return {};
    // YUY2 stores the luma of pixel p at byte 2p, with chroma in between. The index runs on from
    // line to line, which needs lines without padding.
    for (std::size_t p = 0; p < mask.size(); ++p)
        mask[p] = sample.bytes[2 * p] > 128;
    return mask;
}

std::vector<std::uint8_t> ReferenceMask()
{
    std::ifstream file(kStreams + "/subtitle-mask.gray", std::ios::binary);
    // The extra parentheses keep the compiler from taking this for a function declaration. A file
    // that cannot be opened gives no bytes and fails the size check.
    std::vector<std::uint8_t> grey((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(grey.size(), std::size_t(kWidth) * kHeight);
    for (auto& value : grey)
        value = value > 128;
    return grey;
}

// The index of the first pack of the sub-picture stream, in the file's packs.
std::size_t FirstSubpicturePack(const std::string& file)
{
    std::string error;
    const auto bytes = dshow::testing::ReadFileBytes(kStreams + "/" + file, &error);
    EXPECT_TRUE(bytes) << error;
    const auto packs = dshow::testing::SplitProgramStream(bytes ? *bytes : std::vector<std::uint8_t>{}, &error);
    EXPECT_TRUE(packs) << error;
    // Packs are counted from 0 in file order, the same count that PackSource uses to place its
    // events. Stream 0xBD is private stream 1, and 0x20 in it is the first sub-picture stream.
    for (std::size_t i = 0; packs && i < packs->size(); ++i)
        if ((*packs)[i].streamId == 0xBD && (*packs)[i].subStreamId == 0x20)
            return i;
    ADD_FAILURE() << "no sub-picture pack in " << file;
    return 0;
}

TEST(SubpictureThroughFilter, ReferenceMaskCoversTheSubtitleArea)
{
    // The reference itself: the frame's outer rows and columns are drawn.
    const auto mask = ReferenceMask();
    ASSERT_EQ(mask.size(), std::size_t(kWidth) * kHeight);
    // The bounds start inverted, so the first drawn pixel sets all four. A mask with nothing drawn
    // leaves them like this and fails the checks below.
    int top = kHeight, bottom = -1, left = kWidth, right = -1;
    for (int row = 0; row < kHeight; ++row)
        for (int col = 0; col < kWidth; ++col)
            if (mask[std::size_t(row * kWidth + col)]) {
                top = std::min(top, row);
                bottom = std::max(bottom, row);
                left = std::min(left, col);
                right = std::max(right, col);
            }
    EXPECT_EQ(top, 480);
    EXPECT_EQ(bottom, 519);
    EXPECT_EQ(left, 260);
    EXPECT_EQ(right, 459);
}

// The parameter is the name of a stream file; both files carry the same subtitle, so one reference
// mask serves for both.
class SubpictureProducers : public ::testing::TestWithParam<const char*> {};

TEST_P(SubpictureProducers, DrawsWhatFfmpegDrawsUntilItsStopTime)
{
    PackSource::Options options;
    // The palette goes in at index 0, ahead of the stream's packs, because the unit only names
    // palette indices and has no colours itself.
    options.events = {{0, PackSource::Palette(WhitePalette())}};
    SubpicturePlayback play(GetParam(), options);
    play.RunToEnd();

    const auto reference = ReferenceMask();
    const std::vector<std::uint8_t> blank(reference.size());
    std::vector<CaptureRenderer::Captured> timed;
    // Pictures whose times are not reported with S_OK are left out, as they cannot be placed
    // before or after the stop.
    for (auto& sample : play.renderer->Samples())
        if (sample.timeResult == com::S_OK)
            timed.push_back(std::move(sample));
    ASSERT_GT(timed.size(), 40u);
    // Shown from the first picture; both producers stop it between 1.00 s and 1.04 s later.
    const REFERENCE_TIME first = timed.front().start;
    std::size_t shown = 0;
    std::size_t gone = 0;
    for (const auto& sample : timed) {
        const REFERENCE_TIME since = sample.start - first;
        const auto mask = DrawnMask(sample);
        // Times are in units of 100 ns, so the limits are 1.00 s and 1.04 s after the first
        // picture. A picture between them may go either way and is not counted.
        if (since <= 10'000'000) {
            ++shown;
            ASSERT_TRUE(mask == reference) << "picture at " << since;
        } else if (since >= 10'400'000) {
            ++gone;
            ASSERT_TRUE(mask == blank) << "picture at " << since;
        }
    }
    // Pictures on both sides (their stamps come with the packs, not one per frame period).
    EXPECT_GT(shown, 15u);
    EXPECT_GT(gone, 15u);
}

INSTANTIATE_TEST_SUITE_P(Streams, SubpictureProducers,
                         ::testing::Values("subtitle-spumux.vob", "subtitle-ffmpeg.vob"));

TEST(SubpictureThroughFilter, EndOfStreamOrFlushOfSubpicturesAlone)
{
    // After the unit, an end of stream or a flush on the sub-picture pin only: the unit and a
    // highlight over it are no longer drawn, and the video goes on to its own end.
    const std::size_t unitPack = FirstSubpicturePack("subtitle-spumux.vob");
    AM_PROPERTY_SPHLI highlight;
    highlight.HLISS = 1;
    highlight.StopX = kWidth - 1;
    highlight.StopY = kHeight - 1;
    // Highest contrast for every pixel value, in a rectangle over the whole picture: a highlight
    // left in force would light up the unit's entire area and show in the mask.
    highlight.ColCon = {0xFF, 0xFF, 0xFF, 0xFF};
    using Step = ScriptedSource::Step;
    const std::vector<std::pair<const char*, std::vector<Step>>> cases = {
        {"end of stream", {ScriptedSource::EndOfStream{PackSource::kSubPicture}}},
        {"flush", {ScriptedSource::BeginFlush{PackSource::kSubPicture}, ScriptedSource::EndFlush{PackSource::kSubPicture}}},
    };
    std::size_t pictures = 0;
    {
        // An undisturbed run gives the number of pictures that the video has to deliver in the
        // cases below.
        SubpicturePlayback baseline("subtitle-spumux.vob", {});
        baseline.RunToEnd();
        pictures = baseline.renderer->Samples().size();
    }
    for (const auto& [name, steps] : cases) {
        SCOPED_TRACE(name);
        PackSource::Options options;
        // The highlight stands before the steps at the same index, so the end of stream or flush
        // comes after it and has to clear it as well as the unit.
        options.events = {{0, PackSource::Palette(WhitePalette())}, {unitPack + 1, PackSource::Highlight(highlight)}};
        for (const Step& step : steps)
            options.events.push_back({unitPack + 1, step});
        SubpicturePlayback play("subtitle-spumux.vob", options);
        play.RunToEnd();
        // The pin's own state must be cleared, not only the pictures.
        EXPECT_FALSE(play.filter->SubpicturePin()->Displaying());
        EXPECT_EQ(play.filter->SubpicturePin()->Highlight().HLISS, 0);

        const auto samples = play.renderer->Samples();
        // The same count as in the undisturbed run shows that the video lost no picture and did
        // not stop early.
        EXPECT_EQ(samples.size(), pictures);
        const std::vector<std::uint8_t> blank(std::size_t(kWidth) * kHeight);
        for (const auto& sample : samples)
            ASSERT_TRUE(DrawnMask(sample) == blank) << "picture " << sample.order;
        using Kind = CaptureRenderer::EventKind;
        // An end of stream passed on from the sub-picture pin would appear here as a second one or
        // ahead of the last picture, and a flush passed on would throw away video that is still
        // due.
        const auto kinds = play.renderer->EventKinds();
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), Kind::EndOfStream), 1);
        EXPECT_EQ(kinds.back(), Kind::EndOfStream);
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), Kind::BeginFlush), 0);
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), Kind::EndFlush), 0);
    }
}

} // namespace
} // namespace corvista::testing
