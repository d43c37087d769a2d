// Media types and format blocks: identifiers, FormatAs on short blocks, exact copies,
// partial matches and the MPEG-2 sequence header bytes.
#include "platform/dshow/media_type.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

using namespace dshow;

// The first field of such an identifier is the code itself, first character in the lowest byte:
// 'YUY2' gives 0x32595559. The remaining fields are the same for all of them, so comparing two
// identifiers shows they differ only in the code.
TEST(MediaTypeTest, FourCharacterCodeIdentifiersCarryTheirCode)
{
    EXPECT_EQ(MEDIATYPE_Video.data1, MakeFourCC('v', 'i', 'd', 's'));
    EXPECT_EQ(MEDIASUBTYPE_YUY2.data1, MakeFourCC('Y', 'U', 'Y', '2'));
    // The shared tail of the four-character-code identifiers.
    EXPECT_EQ(MEDIATYPE_Video.data2, 0x0000);
    EXPECT_EQ(MEDIATYPE_Video.data3, 0x0010);
    EXPECT_EQ(MEDIATYPE_Video.data4, MEDIASUBTYPE_YUY2.data4);
}

TEST(MediaTypeTest, FormatAsNeedsAWholeStructure)
{
    struct Case {
        std::size_t length; // 0: no block
        bool readable;
    };
    // 112 bytes is the size of VIDEOINFOHEADER2, so 111 and 112 test both sides of the limit and
    // 200 shows that a longer block is fine. RECT needs only 16 bytes and is readable at 111 too:
    // the length is measured against the structure asked for.
    for (const Case& test : {Case{0, false}, Case{1, false}, Case{111, false}, Case{112, true}, Case{200, true}}) {
        CMediaType type(MEDIATYPE_Video, MEDIASUBTYPE_YUY2, FORMAT_VideoInfo2);
        if (test.length)
            type.AllocFormatBuffer(test.length);
        EXPECT_EQ(type.FormatAs<VIDEOINFOHEADER2>() != nullptr, test.readable) << test.length;
        EXPECT_EQ(std::as_const(type).FormatAs<RECT>() != nullptr, test.length >= sizeof(RECT)) << test.length;
    }
}

// Covers copy construction, assignment and move, each of which must carry the block along with the
// other fields.
TEST(MediaTypeTest, CopiesTakeExactlyTheBlockLength)
{
    CMediaType original(MEDIATYPE_Video, MEDIASUBTYPE_YUY2, FORMAT_VideoInfo2);
    // 113 is one byte more than VIDEOINFOHEADER2, so a copy sized by the structure instead of the
    // block length would lose the last byte. `block` is a view into the buffer of `original`,
    // which is how the write below changes that type.
    const auto block = original.AllocFormatBuffer(113);
    // Fills in 1 to 113, all different, so a shifted or shortened copy cannot compare equal.
    std::iota(block.begin(), block.end(), std::uint8_t{1});
    original.SetSampleSize(4096);

    CMediaType copy(original);
    EXPECT_EQ(copy.FormatLength(), 113u);
    EXPECT_EQ(copy, original);
    block[0] = 0xFF; // the copy owns its block
    EXPECT_EQ(copy.FormatBytes()[0], 1);
    EXPECT_NE(copy, original);

    CMediaType assigned;
    assigned = copy;
    EXPECT_EQ(assigned, copy);
    EXPECT_EQ(assigned.GetSampleSize(), 4096u);

    CMediaType moved(std::move(assigned));
    EXPECT_EQ(moved, copy);
    EXPECT_EQ(assigned.FormatLength(), 0u); // NOLINT: the moved-from type is empty
}

// In the partial type a GUID_NULL field matches anything, while a field that is set must be equal.
// A format block is compared only if the partial type has one: the third case matches without a
// block.
TEST(MediaTypeTest, PartialMatches)
{
    const CMediaType full = [] {
        CMediaType type(MEDIATYPE_Video, MEDIASUBTYPE_YUY2, FORMAT_VideoInfo2);
        type.SetFormat(std::vector<std::uint8_t>{1, 2, 3});
        return type;
    }();
    struct Case {
        CMediaType partial;
        bool matches;
    };
    // Differs from `full` only in the last block byte, 4 instead of 3, besides its open subtype.
    // The mismatch can therefore come only from comparing the bytes.
    CMediaType otherBlock(MEDIATYPE_Video, GUID_NULL, FORMAT_VideoInfo2);
    otherBlock.SetFormat(std::vector<std::uint8_t>{1, 2, 4});
    const Case cases[] = {
        {CMediaType(), true},
        {CMediaType(MEDIATYPE_Video, GUID_NULL), true},
        {CMediaType(MEDIATYPE_Video, MEDIASUBTYPE_YUY2, FORMAT_VideoInfo2), true},
        {CMediaType(MEDIATYPE_Stream, GUID_NULL), false},
        {CMediaType(GUID_NULL, MEDIASUBTYPE_MPEG2_VIDEO), false},
        {CMediaType(GUID_NULL, GUID_NULL, FORMAT_MPEG2Video), false},
        {otherBlock, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(full.MatchesPartial(cases[i].partial), cases[i].matches) << "case " << i;
    EXPECT_TRUE(CMediaType(MEDIATYPE_Video, GUID_NULL).IsPartiallySpecified());
    EXPECT_FALSE(full.IsPartiallySpecified());
}

// Follows a sequence header into a format block and out again, then damages copies of that block
// in three ways. Each copy owns its bytes, so `type` stays intact for the next one.
TEST(MediaTypeTest, Mpeg2SequenceHeaderStaysInsideTheBlock)
{
    const std::vector<std::uint8_t> header{0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02, 0x40, 0x33};
    CMediaType type(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO);
    MPEG2VIDEOINFO info;
    info.hdr.bmiHeader.biWidth = 720;
    info.dwProfile = AM_MPEG2Profile_Main;
    SetMpeg2VideoInfo(type, info, header);
    EXPECT_EQ(type.FormatType(), FORMAT_MPEG2Video);
    // The header bytes begin at a fixed offset inside the structure, so the block is that offset
    // plus 8 bytes, not the structure size plus 8.
    EXPECT_EQ(type.FormatLength(), kMpeg2VideoInfoHeaderOffset + header.size());
    // MPEG2VIDEOINFO begins with a VIDEOINFOHEADER2, so the same block can be read as either
    // structure.
    ASSERT_NE(type.FormatAs<VIDEOINFOHEADER2>(), nullptr);
    EXPECT_EQ(type.FormatAs<VIDEOINFOHEADER2>()->bmiHeader.biWidth, 720);
    ASSERT_NE(type.FormatAs<MPEG2VIDEOINFO>(), nullptr);
    EXPECT_EQ(type.FormatAs<MPEG2VIDEOINFO>()->cbSequenceHeader, header.size());
    EXPECT_EQ(type.FormatAs<MPEG2VIDEOINFO>()->dwProfile, AM_MPEG2Profile_Main);
    const auto bytes = Mpeg2SequenceHeader(type);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), header);

    // A block that claims more header bytes than it holds gives only those it holds.
    CMediaType cut = type;
    // Claims 1000 bytes where 8 are present. The result must be limited by the block, or the
    // reader would run past its end.
    cut.FormatAs<MPEG2VIDEOINFO>()->cbSequenceHeader = 1000;
    EXPECT_EQ(Mpeg2SequenceHeader(cut).size(), header.size());
    // Too short for the fixed part, or not an MPEG-2 block: nothing.
    CMediaType shortBlock = type;
    // One byte short of the place where the header bytes begin.
    shortBlock.SetFormat(type.FormatBytes().first(kMpeg2VideoInfoHeaderOffset - 1));
    EXPECT_TRUE(Mpeg2SequenceHeader(shortBlock).empty());
    CMediaType other = type;
    // The bytes stay the same; the format type alone decides that they are not read as an MPEG-2
    // block.
    other.SetFormatType(FORMAT_VideoInfo2);
    EXPECT_TRUE(Mpeg2SequenceHeader(other).empty());
}

TEST(MediaTypeTest, ResultNamesCoverBothLayers)
{
    EXPECT_EQ(ResultName(VFW_E_NOT_COMMITTED), "VFW_E_NOT_COMMITTED");
    EXPECT_EQ(ResultName(com::E_POINTER), "E_POINTER");
    // A value without a known name is written as hexadecimal digits, so a failing test still shows
    // it.
    EXPECT_EQ(ResultName(0x12345678), "0x12345678");
}

} // namespace
