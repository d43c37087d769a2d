// The bitstream ring, its reader and the time-stamp table.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "corvista/decoder/bitstream.h"
#include "corvista/decoder/decoder.h"
#include "crafted_streams.h"

namespace corvista::mpeg2 {
namespace {

// Consecutive values, wrapping after 255, so that a lost or misplaced byte shows up in a
// comparison.
std::vector<uint8_t> bytes(size_t n, uint8_t first = 0) {
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

TEST(Bitstream, ReadsAcrossTheRingEnd) {
    Bitstream bs;
    // Stops ten bytes short of the ring's end, so the 40-byte payload is split into 10 bytes there
    // and 30 at the start.
    const std::vector<uint8_t> filler(Bitstream::kRingBytes - 10, 0xEE);
    bs.write(filler.data(), filler.size());
    // Frees the filler's space; without this the payload would not fit and the write would drop
    // what is buffered.
    bs.skip(filler.size() * 8);
    const std::vector<uint8_t> payload = bytes(40, 0x40);  // crosses the end of the ring
    const uint64_t offset = bs.write(payload.data(), payload.size());
    // Offsets count all bytes written since the start, not positions in the ring.
    EXPECT_EQ(offset, filler.size());
    bs.skip(3);  // unaligned windows across the end too
    uint64_t expected = 0;
    for (int i = 0; i < 8; ++i) expected = (expected << 8) | payload[size_t(i)];
    // After three skipped bits the window covers bits 3 to 34 of the 64 in expected: shifting
    // right by 29 drops the bits behind it, and the cast drops the three in front.
    EXPECT_EQ(bs.show32(), uint32_t(expected >> (32 - 3)));
    // Together with the three bits above this makes one byte, so the loop starts aligned at
    // payload[1].
    bs.skip(5);
    for (size_t i = 1; i < payload.size(); ++i) ASSERT_EQ(bs.get(8), payload[i]) << i;
    EXPECT_FALSE(bs.overrun());
}

TEST(Bitstream, PastTheDataReadsZerosAndFlagsOverrun) {
    Bitstream bs;
    const uint8_t data[] = {0xFF, 0xFF};
    bs.write(data, 2);
    // Looking past the end fills up with zeros without setting the flag. Only consuming bits
    // beyond the data does, and stopping exactly at the end does not.
    EXPECT_EQ(bs.show32(), 0xFFFF0000u);
    bs.skip(16);
    EXPECT_FALSE(bs.overrun());
    EXPECT_EQ(bs.get(8), 0u);
    EXPECT_TRUE(bs.overrun());
    EXPECT_EQ(bs.buffered_bits(), 0u);
}

TEST(Bitstream, OverfullWriteDropsWhatIsBuffered) {
    Bitstream bs;
    const std::vector<uint8_t> big(Bitstream::kRingBytes - 100, 1);
    bs.write(big.data(), big.size());
    // Only 100 bytes are free, so the 200 new ones do not fit: the old data goes and the new data
    // is kept whole.
    const std::vector<uint8_t> more = bytes(200, 7);
    bs.write(more.data(), more.size());
    EXPECT_EQ(bs.buffered_bits(), 200u * 8);
    EXPECT_EQ(bs.get(8), 7u);
}

TEST(Bitstream, StartCodeSearchKeepsAPrefixSplitAcrossWrites) {
    Bitstream bs;
    const uint8_t head[] = {0x12, 0x34, 0x00, 0x00};
    bs.write(head, sizeof head);
    EXPECT_FALSE(bs.next_start_code());
    EXPECT_EQ(bs.buffered_bits(), 16u);  // the two zero bytes stay
    // Completes the prefix 00 00 01 begun by the first write. The search stops in front of the
    // prefix, so get(32) still returns all of it.
    const uint8_t tail[] = {0x01, 0xB3, 0x55};
    bs.write(tail, sizeof tail);
    ASSERT_TRUE(bs.next_start_code());
    EXPECT_EQ(bs.get(32), 0x000001B3u);
}

TEST(Bitstream, StartCodeSearchWithoutStartCodeConsumesTheData) {
    Bitstream bs;
    // Holds no zero byte, so unlike in the split case no tail has to be kept as a possible prefix.
    const std::vector<uint8_t> data(5000, 0x5A);
    bs.write(data.data(), data.size());
    EXPECT_FALSE(bs.next_start_code());
    EXPECT_EQ(bs.buffered_bits(), 0u);
}

TEST(Bitstream, CopyUntilStartCodeStopsAtPrefixOrCapacity) {
    Bitstream bs;
    const uint8_t data[] = {1, 2, 3, 4, 0, 0, 1, 0xB5};
    bs.write(data, sizeof data);
    uint8_t out[8];
    // The first call stops at its capacity with bytes 1 and 2; the second has room to spare and
    // stops at the prefix after 3 and 4, which stays unread.
    EXPECT_EQ(bs.copy_until_start_code(out, 2), 2u);
    EXPECT_EQ(bs.copy_until_start_code(out, 8), 2u);
    EXPECT_EQ(out[1], 4);
    EXPECT_EQ(bs.show32(), 0x000001B5u);
}

TEST(TimeStamps, MatchWithinTwoKilobytesOfTheReadPosition) {
    TimeStampTable t;
    // Position 0 counts as 2,048, so the furthest match is at 2,048 + 2,048 = 4,096; the entry at
    // 4,097 is one byte too far until the position moves up to 3,000.
    t.store(4096, 11);
    EXPECT_EQ(t.find(0), 11);  // positions below 2,048 count as 2,048
    t.store(4097, 12);
    EXPECT_FALSE(t.find(0).has_value());
    EXPECT_EQ(t.find(3000), 12);
    EXPECT_FALSE(t.find(3000).has_value());  // consumed
}

TEST(TimeStamps, AFullTableForgetsTheOldestEntry) {
    TimeStampTable t;
    // The last of kEntries stores already pushes out entry 0, so at most kEntries - 1 entries are
    // held at a time.
    for (int i = 0; i < int(TimeStampTable::kEntries); ++i) t.store(uint64_t(i), i);
    EXPECT_EQ(t.find(0), 1);  // entry 0 was given up
}

TEST(DecoderRing, EmptyAndEnoughDataThresholds) {
    Decoder d;
    // Up to 2,048 buffered bytes still count as empty; the next single byte tips the answer.
    d.WriteBitstream(std::vector<uint8_t>(2048, 0xAB));
    EXPECT_TRUE(d.IsBitstreamEmpty());
    d.WriteBitstream(std::vector<uint8_t>(1, 0xAB));
    EXPECT_FALSE(d.IsBitstreamEmpty());
    // Before any sequence header vbv_buffer_size is 112: 112 * 16,384 bits, with a whole
    // picture among them.
    const std::vector<uint8_t> picture_code = {0x00, 0x00, 0x01, 0x00};
    d.WriteBitstream(picture_code);
    // 112 * 16,384 bits are 229,376 bytes. The 2,049 bytes already written, the two 4-byte picture
    // codes and this filler add up to one byte less.
    d.WriteBitstream(std::vector<uint8_t>(229376 - 2049 - 2 * 4 - 1, 0xAB));
    d.WriteBitstream(picture_code);
    EXPECT_FALSE(d.HasEnoughData());
    d.WriteBitstream(std::vector<uint8_t>(1, 0xAB));
    EXPECT_TRUE(d.HasEnoughData());
}

// A stream may declare a buffer smaller than its pictures: a picture is decoded only once it is
// whole, a field picture with its second field.
TEST(DecoderRing, APictureIsDecodedOnlyWhenWhole) {
    using Bytes = std::vector<uint8_t>;
    const Bytes picture = {0x00, 0x00, 0x01, 0x00, 0x00, 0x0F, 0xFF, 0xF8};
    // The cases pass 3 for a frame picture, and 1 and 2 for the two fields of a pair.
    const auto coding_extension = [](uint8_t structure) {
        return Bytes{0x00, 0x00, 0x01, 0xB5, 0x8F, 0xFF, uint8_t(0xF0 | structure), 0x80};
    };
    const Bytes slice = {0x00, 0x00, 0x01, 0x01};
    const Bytes user_data = {0x00, 0x00, 0x01, 0xB2, 'C', 'C'};
    const Bytes filler(10000, 0xAB);
    const Bytes gop = {0x00, 0x00, 0x01, 0xB8};
    const auto join = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    // Apart from the last case, rest is just a start code: what completes a picture is the sight
    // of what follows it, not the amount of data.
    struct Case {
        const char* what;
        Bytes cut;   // not yet enough
        Bytes rest;  // makes it whole
    };
    // Slices and user data do not end a picture, and neither does the picture header of a matching
    // second field.
    const Case cases[] = {
        {"frame picture", join({picture, coding_extension(3), slice, filler, user_data, slice, filler}), picture},
        {"frame picture ended by a GOP", join({picture, slice, filler}), gop},
        {"field pair", join({picture, coding_extension(1), slice, filler, picture, coding_extension(2), slice, filler}),
         gop},
        {"first field only", join({picture, coding_extension(2), slice, filler}),
         join({picture, coding_extension(1), slice, filler, picture})},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        testing::BitWriter w;
        testing::SequenceFields fields;
        // Each cut is far larger than this, so the buffer size is reached every time and only the
        // missing end of the picture can hold the answer at false.
        fields.vbv_buffer_size = 1;  // 2 KiB
        testing::write_sequence_header(w, fields);
        Decoder d;
        d.WriteBitstream(w.finish());
        // The small buffer size takes effect only once the sequence header has been read.
        ASSERT_EQ(d.StartDecoding(), StartResult::Started);
        d.WriteBitstream(test.cut);
        EXPECT_FALSE(d.HasEnoughData());
        d.WriteBitstream(test.rest);
        EXPECT_TRUE(d.HasEnoughData());
    }
}

TEST(DecoderRing, AHugeVbvBufferStillLetsDecodingStart) {
    // vbv_buffer_size 1,500 (about 3 MB) is more than the ring holds; enough data is then
    // what fits while one more 64 KiB write still does.
    testing::BitWriter w;
    testing::SequenceFields fields;
    fields.vbv_buffer_size = 1500;
    testing::write_sequence_header(w, fields);
    Decoder d;
    d.WriteBitstream(w.finish());
    ASSERT_EQ(d.StartDecoding(), StartResult::Started);
    EXPECT_EQ(d.Sequence().vbv_buffer_size, 1500);
    // The filler contains no start code, so here fullness alone decides, with no whole picture in
    // the ring. This write stays one byte below the limit.
    d.WriteBitstream(std::vector<uint8_t>(Decoder::kRingBytes - 64 * 1024 - 1, 0xAB));
    EXPECT_FALSE(d.HasEnoughData());
    d.WriteBitstream(std::vector<uint8_t>(1, 0xAB));
    EXPECT_TRUE(d.HasEnoughData());
}

TEST(DecoderRing, TimeStampsFollowStreamOffsets) {
    Decoder d;
    const uint64_t a = d.WriteBitstream(std::vector<uint8_t>(10000, 0xAB));
    const uint64_t b = d.WriteBitstream(std::vector<uint8_t>(10000, 0xAB));
    EXPECT_EQ(b - a, 10000u);
    d.StoreTimeStamp(a, 400000);
    d.StoreTimeStamp(b, 800000);
    // The read position is still 0, so only the entry at offset a is near enough. Finding it uses
    // it up, and b lies 10,000 bytes on, which leaves the second call without a match.
    EXPECT_EQ(d.FindTimeStamp(), 400000);
    EXPECT_FALSE(d.FindTimeStamp().has_value());
}

}  // namespace
}  // namespace corvista::mpeg2
