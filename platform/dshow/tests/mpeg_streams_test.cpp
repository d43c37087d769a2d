// Reading the test sources' streams: sequence headers, picture order and DVD packs,
// on streams built bit by bit here (including damaged ones).
#include "platform/dshow/testing/mpeg_streams.h"

#include <gtest/gtest.h>

namespace {

using namespace dshow;
using namespace dshow::testing;

// Bits go in from the most significant end, so fields can be put in the widths and order of the
// bitstream syntax without regard to byte boundaries. The low bits of an unfinished last byte stay
// zero.
class BitWriter {
public:
    BitWriter& Put(std::uint32_t value, int bits)
    {
        // Bits of the value above the given width are dropped. On an empty writer, Put(5, 3) sets
        // bits 7 and 5 of a new byte, which gives 0xA0.
        for (int i = bits - 1; i >= 0; --i) {
            if (used_ % 8 == 0)
                bytes_.push_back(0);
            bytes_.back() |= static_cast<std::uint8_t>(((value >> i) & 1) << (7 - used_ % 8));
            ++used_;
        }
        return *this;
    }
    // There is no alignment here: the caller must have filled the last byte, or the code is
    // written across byte boundaries and a byte-wise search misses it. The headers below add up to
    // whole bytes for this reason.
    BitWriter& StartCode(std::uint8_t code) { return Put(0x000001, 24).Put(code, 8); }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t used_ = 0;
};

// The tests fill this by position, so the order of the members matters and trailing ones may be
// left out. The defaults describe a 720 x 576 picture at 16:9 and 25 frames a second.
struct SequenceFields {
    std::uint32_t width = 720;
    std::uint32_t height = 576;
    std::uint32_t aspect = 3;
    std::uint32_t rate = 3;
    bool extension = true;
    std::uint32_t profileLevel = 0x48; // Main profile at Main level
    // The extension scales the coded rate by (rateN + 1) / (rateD + 1), so two zeros leave it
    // alone. With rateN = 1, 25 frames a second become 50 and the period falls from 400000 to
    // 200000.
    std::uint32_t rateN = 0;
    std::uint32_t rateD = 0;
};

BitWriter Sequence(const SequenceFields& fields)
{
    BitWriter writer;
    // The header has room for 12 bits of each dimension; the extension carries bits 12 and 13. A
    // width of 4112 (0x1010) is written as 0x010 here and 1 there, so without the extension it
    // would read back as 16.
    writer.StartCode(0xB3).Put(fields.width & 0xFFF, 12).Put(fields.height & 0xFFF, 12).Put(fields.aspect, 4);
    // The last two zero bits say that no quantiser matrices follow, which ends the header at 12
    // bytes.
    writer.Put(fields.rate, 4).Put(5000, 18).Put(1, 1).Put(112, 10).Put(0, 1).Put(0, 1).Put(0, 1);
    if (fields.extension) {
        // The leading 1 marks this extension as the sequence extension. It takes 10 bytes with its
        // start code, so the full header has 22.
        writer.StartCode(0xB5).Put(1, 4).Put(fields.profileLevel, 8).Put(0, 1).Put(1, 2);
        writer.Put(fields.width >> 12, 2).Put(fields.height >> 12, 2).Put(0, 12).Put(1, 1).Put(0, 8).Put(0, 1);
        writer.Put(fields.rateN, 2).Put(fields.rateD, 5);
    }
    return writer;
}

TEST(MpegStreamsTest, SequenceHeaders)
{
    struct Case {
        const char* name;
        SequenceFields fields;
        std::int32_t width, height;
        std::uint32_t aspectX, aspectY;
        REFERENCE_TIME period;
        std::uint32_t profile, level;
    };
    // Periods are in units of 100 ns, rounded to the nearest: 30000/1001 frames a second give
    // 333666.67, hence 333667, and 24000/1001 give 417083.33, hence 417083. Square samples have no
    // coded picture ratio, so it comes from the size: 352:288 reduces to 11:9. Without the
    // extension, profile and level are 0.
    const Case cases[] = {
        {"PAL 16:9", {}, 720, 576, 16, 9, 400000, AM_MPEG2Profile_Main, AM_MPEG2Level_Main},
        {"NTSC 4:3", {720, 480, 2, 4}, 720, 480, 4, 3, 333667, AM_MPEG2Profile_Main, AM_MPEG2Level_Main},
        {"square samples", {352, 288, 1, 3, false}, 352, 288, 11, 9, 400000, 0, 0},
        {"2.21:1, film", {1920, 1080, 4, 1, true, 0x14}, 1920, 1080, 221, 100, 417083, AM_MPEG2Profile_High,
         AM_MPEG2Level_High},
        {"size extension", {4096 + 16, 4096 + 32, 2, 3}, 4112, 4128, 4, 3, 400000, AM_MPEG2Profile_Main,
         AM_MPEG2Level_Main},
        {"rate extension", {720, 576, 2, 3, true, 0x48, 1, 0}, 720, 576, 4, 3, 200000, AM_MPEG2Profile_Main,
         AM_MPEG2Level_Main},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The header does not start at offset 0, and the extra zero byte right before its start
        // code makes a run of three zeros, which the search has to cope with.
        std::vector<std::uint8_t> stream{0xFF, 0x00};
        const auto header = Sequence(test.fields).Bytes();
        stream.insert(stream.end(), header.begin(), header.end());
        const std::vector<std::uint8_t> gop{0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, 0x40};
        stream.insert(stream.end(), gop.begin(), gop.end());
        std::string error;
        const auto sequence = ReadVideoSequence(stream, &error);
        ASSERT_TRUE(sequence) << error;
        EXPECT_EQ(sequence->width, test.width);
        EXPECT_EQ(sequence->height, test.height);
        EXPECT_EQ(sequence->aspectX, test.aspectX);
        EXPECT_EQ(sequence->aspectY, test.aspectY);
        EXPECT_EQ(sequence->FramePeriod(), test.period);
        EXPECT_EQ(sequence->profile, test.profile);
        EXPECT_EQ(sequence->level, test.level);
        EXPECT_EQ(sequence->header, header); // up to the GOP header

        const CMediaType type = Mpeg2VideoType(MEDIATYPE_Video, *sequence);
        ASSERT_NE(type.FormatAs<VIDEOINFOHEADER2>(), nullptr);
        EXPECT_EQ(type.FormatAs<VIDEOINFOHEADER2>()->bmiHeader.biWidth, test.width);
        EXPECT_EQ(type.FormatAs<VIDEOINFOHEADER2>()->AvgTimePerFrame, test.period);
        // The media type carries the sequence header for the decoder; it must come back byte for
        // byte, extension included.
        const auto bytes = Mpeg2SequenceHeader(type);
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), header);
    }
}

TEST(MpegStreamsTest, DamagedSequenceHeaders)
{
    const auto whole = Sequence({}).Bytes();
    // In order: no data, a picture start code with no sequence header, a header cut off after 8 of
    // its 22 bytes, two unusable rate codes, and a width of zero.
    const std::vector<std::vector<std::uint8_t>> streams{
        {},
        {0x00, 0x00, 0x01, 0x00, 0x00, 0x00},
        std::vector<std::uint8_t>(whole.begin(), whole.begin() + 8),
        Sequence({720, 576, 3, 0}).Bytes(),  // frame rate code 0
        Sequence({720, 576, 3, 9}).Bytes(),  // reserved frame rate code
        Sequence({0, 576, 3, 3, false}).Bytes(),
    };
    for (std::size_t i = 0; i < streams.size(); ++i) {
        std::string error;
        EXPECT_FALSE(ReadVideoSequence(streams[i], &error)) << i;
        EXPECT_FALSE(error.empty()) << i;
    }
}

TEST(MpegStreamsTest, PicturesInDisplayOrder)
{
    // Two GOPs, coded as I P B B and I B B; the second GOP's B pictures come first in display.
    BitWriter writer = Sequence({});
    // `reference` is the display position within the GOP, and `kind` is 1 for I, 2 for P and 3 for
    // B. The fields take 10 + 3 + 16 + 3 = 32 bits, so the slice's start code is aligned.
    const auto picture = [&](std::uint32_t reference, std::uint32_t kind) {
        writer.StartCode(0x00).Put(reference, 10).Put(kind, 3).Put(0xFFFF, 16).Put(0, 3);
        writer.StartCode(0x01).Put(0xAB, 8); // a slice
    };
    writer.StartCode(0xB8).Put(0, 25).Put(1, 1).Put(0, 6);
    picture(0, 1);
    picture(3, 2);
    picture(1, 3);
    picture(2, 3);
    writer.StartCode(0xB8).Put(0, 25).Put(0, 1).Put(0, 6);
    picture(2, 1);
    picture(0, 3);
    picture(1, 3);
    const auto& stream = writer.Bytes();

    const auto units = SplitPictures(stream);
    std::vector<std::int64_t> order;
    std::size_t covered = 0;
    for (const auto& unit : units) {
        // The units must tile the stream without gaps or overlaps. The first one therefore starts
        // at 0 and includes the sequence header.
        EXPECT_EQ(unit.offset, covered);
        EXPECT_TRUE(unit.newFrame);
        covered += unit.length;
        order.push_back(unit.displayIndex);
    }
    EXPECT_EQ(covered, stream.size());
    // References restart in the second GOP, so its 2, 0, 1 are counted on from the four pictures
    // before it: 4 + 2, 4 + 0, 4 + 1.
    EXPECT_EQ(order, (std::vector<std::int64_t>{0, 3, 1, 2, 6, 4, 5}));
    // The second GOP's I picture starts with its GOP header.
    EXPECT_EQ(stream[units[4].offset + 3], 0xB8);
}

TEST(MpegStreamsTest, DamagedProgramStreams)
{
    std::vector<std::uint8_t> pack(kPackSize, 0xFF);
    // The low three bits of the last byte are the stuffing length. They are 0 here, so the first
    // packet starts right after these 14 bytes.
    const std::uint8_t header[] = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8};
    std::copy(std::begin(header), std::end(header), pack.begin());
    // A padding packet that fills the pack.
    const std::size_t padding = kPackSize - 14 - 6;
    // The length field is big-endian and counts the bytes after itself, hence the pack size less
    // the 14-byte pack header and the 6 bytes written here.
    const std::uint8_t padHeader[] = {0x00, 0x00, 0x01, 0xBE, static_cast<std::uint8_t>(padding >> 8),
                                      static_cast<std::uint8_t>(padding)};
    std::copy(std::begin(padHeader), std::end(padHeader), pack.begin() + 14);
    ASSERT_TRUE(SplitProgramStream(pack));
    EXPECT_EQ((*SplitProgramStream(pack))[0].streamId, 0);

    struct Case {
        const char* name;
        std::size_t at;
        std::uint8_t value;
        const char* error;
    };
    // Each row changes one byte of the good pack. Offset 4 holds the bits that tell MPEG-2 from
    // MPEG-1, 19 is the low byte of the padding packet's length, and 16 is the 0x01 of that
    // packet's start code.
    const Case cases[] = {
        {"MPEG-1 pack header", 4, 0x21, "pack header"},
        {"no pack start code", 3, 0xBB, "pack header"},
        {"packet past the pack", 19, 0xFF, "past its pack"},
        {"no PES start code", 16, 0x02, "PES start code"},
    };
    for (const Case& test : cases) {
        std::vector<std::uint8_t> damaged = pack;
        damaged[test.at] = test.value;
        std::string error;
        EXPECT_FALSE(SplitProgramStream(damaged, &error)) << test.name;
        EXPECT_NE(error.find(test.error), std::string::npos) << test.name << ": " << error;
    }
    // A video packet whose header claims more bytes than the packet holds.
    std::vector<std::uint8_t> video = pack;
    // The packet length is 4. Three of those bytes are the two flag bytes and the header length,
    // which leaves one byte for the 5 that the header claims.
    const std::uint8_t videoHeader[] = {0x00, 0x00, 0x01, 0xE0, 0x00, 0x04, 0x81, 0x80, 0x05, 0x21};
    std::copy(std::begin(videoHeader), std::end(videoHeader), video.begin() + 14);
    std::string error;
    EXPECT_FALSE(SplitProgramStream(video, &error));
    EXPECT_NE(error.find("PES header"), std::string::npos) << error;
    // Not a whole number of packs.
    pack.pop_back();
    // `error` still holds the text of the previous failure, so the return value alone is checked.
    EXPECT_FALSE(SplitProgramStream(pack, &error));
}

} // namespace
