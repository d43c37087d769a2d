// Picture decoding control: geometry, refusals, restarts, frame sets, field pairs, prediction
// edges, and several decoders side by side.
#include <gtest/gtest.h>

#include <cstring>

#include "corvista/decoder/decoder_core.h"
#include "corvista/decoder/stream_decoder.h"
#include "crafted_streams.h"

namespace corvista::mpeg2 {
namespace {

using testing::BitWriter;
using testing::SequenceFields;
using testing::SyntaxStreamOptions;

// An unknown name records a failure and yields an empty stream, so the calling test runs on and is
// still marked failed. ADD_FAILURE is used because ASSERT_ macros return without a value and
// cannot stand in a function that returns one.
std::vector<uint8_t> writer_stream(const char* name) {
    for (const auto& o : testing::syntax_stream_catalogue())
        if (o.name == name) return testing::write_syntax_stream(o);
    ADD_FAILURE() << "no writer stream " << name;
    return {};
}

// The size check guards the indexing of b below. A fatal failure here leaves only this helper, so
// the calling test goes on after it. Planes are compared inside one EXPECT_TRUE so that a mismatch
// prints the frame number and not whole planes.
void expect_same_frames(const std::vector<Frame>& a, const std::vector<Frame>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].width, b[i].width);
        EXPECT_TRUE(a[i].y == b[i].y && a[i].cb == b[i].cb && a[i].cr == b[i].cr) << "frame " << i;
    }
}

TEST(Geometry, FollowsSizeAndScanKind) {
    struct Case {
        int width, height;
        bool progressive;
        int columns, rows, coded_height;
    };
    // Columns are the width over 16, rounded up. A progressive picture rounds its rows the same
    // way: 486 lines give 31 rows, 496 coded lines. An interlaced one rounds each field to whole
    // rows, so the count is even: 486 / 32 rounds up to 16 rows a field, 32 in all.
    const Case cases[] = {
        {720, 480, false, 45, 30, 480},
        {720, 486, false, 45, 32, 512},  // interlaced: whole field macroblock rows
        {720, 486, true, 45, 31, 496},
        {352, 288, false, 22, 18, 288},
        {17, 17, true, 2, 2, 32},
    };
    for (const Case& c : cases) {
        Decoder d(ProcessorClass::Plain);
        BitWriter w;
        SequenceFields fields;
        fields.width = c.width;
        fields.height = c.height;
        fields.progressive = c.progressive;
        // A sequence header without any picture is enough for StartDecoding to succeed and for the
        // geometry to be known.
        testing::write_sequence_header(w, fields);
        d.WriteBitstream(w.finish());
        ASSERT_EQ(d.StartDecoding(), StartResult::Started);
        const Geometry g = d.DecoderGeometry();
        EXPECT_EQ(g.mb_columns, c.columns);
        EXPECT_EQ(g.mb_rows, c.rows);
        EXPECT_EQ(g.coded_width, 16 * c.columns);
        EXPECT_EQ(g.coded_height, c.coded_height);
    }
}

TEST(Refusal, OtherChromaFormatsAreRefusedOnceAndInputIsDiscarded) {
    SequenceFields fields;
    fields.chroma_format = 2;  // 4:2:2
    const std::vector<uint8_t> refused = testing::flat_stream(16, 16, 2, 100, fields);
    Decoder d(ProcessorClass::Plain);
    d.WriteBitstream(refused);
    EXPECT_EQ(d.StartDecoding(), StartResult::NotFourTwoZero);
    // The text is compared letter for letter, so any change to its wording fails here.
    EXPECT_STREQ(RefusalMessage(StartResult::NotFourTwoZero), "This decoder only support 4:2:0 mode.");
    EXPECT_TRUE(d.IsRefused());
    // While refused nothing is buffered, so no decode loop can spin on it.
    d.WriteBitstream(refused);
    EXPECT_EQ(d.BufferedBytes(), 0u);
    EXPECT_FALSE(d.HasEnoughData());
    // The bit position is taken before the repeated calls and compared after them: neither another
    // StartDecoding nor NextPicture may read input while the refusal stands.
    const uint64_t before = d.ConsumedBits();
    EXPECT_EQ(d.StartDecoding(), StartResult::NotFourTwoZero);
    EXPECT_EQ(d.NextPicture(), PictureSearch::NoPicture);
    EXPECT_EQ(d.ConsumedBits(), before);
    // A full reset clears the refusal: a 4:2:0 stream then decodes.
    d.ClearRefusal();
    d.WriteBitstream(testing::flat_stream(16, 16, 1, 100));
    EXPECT_EQ(d.StartDecoding(), StartResult::Started);
}

TEST(Refusal, Mpeg1StreamsAreRefused) {
    SequenceFields fields;
    // An MPEG-2 sequence header is followed by a sequence extension; without one the stream counts
    // as MPEG-1.
    fields.extension = false;
    const DecodedStream out = decode_stream(testing::flat_stream(16, 16, 1, 100, fields));
    EXPECT_EQ(out.refusal, StartResult::NotMpeg2);
    EXPECT_TRUE(out.frames.empty());
}

TEST(Restart, NewPictureSizeMidStreamTakesTheRestartPath) {
    const std::vector<uint8_t> a = writer_stream("writer-frame-pictures");
    const std::vector<uint8_t> b = writer_stream("writer-mixed-matrices");
    // The two streams are joined with nothing between them, so the decoder itself has to notice
    // the second sequence header. The expected frames come from decoding each stream alone, which
    // also covers frames still held back when the size changes.
    std::vector<uint8_t> both = a;
    both.insert(both.end(), b.begin(), b.end());
    const DecodedStream joined = decode_stream(both);
    const DecodedStream first = decode_stream(a), second = decode_stream(b);
    EXPECT_EQ(joined.stats.errors, 0u);
    std::vector<Frame> expected = first.frames;
    expected.insert(expected.end(), second.frames.begin(), second.frames.end());
    expect_same_frames(joined.frames, expected);
    // The two widths show that the picture size really changes at the join; with equal sizes the
    // test would not exercise a restart.
    EXPECT_EQ(joined.frames.front().width, 176);
    EXPECT_EQ(joined.frames.back().width, 240);
}

TEST(Restart, ChromaFormatChangeMidStreamRefusesFromThere) {
    std::vector<uint8_t> both = testing::flat_stream(32, 32, 3, 60);
    SequenceFields fields;
    fields.chroma_format = 2;
    // The tail has the same picture size as the head, so the chroma format is the only reason to
    // refuse it. Its different luma, 70 against 60, would show if one of its pictures were
    // delivered.
    const std::vector<uint8_t> tail = testing::flat_stream(32, 32, 2, 70, fields);
    both.insert(both.end(), tail.begin(), tail.end());
    const DecodedStream out = decode_stream(both);
    EXPECT_EQ(out.refusal, StartResult::NotFourTwoZero);
    ASSERT_EQ(out.frames.size(), 3u);  // the 4:2:0 frames, the last one flushed at the restart
    EXPECT_EQ(out.frames.back().y[0], 60);
}

TEST(FrameSets, ReferencePicturesAreShownOneReferenceLate) {
    const std::vector<uint8_t> stream = testing::flat_stream(16, 16, 2, 77);
    Decoder d(ProcessorClass::Plain);
    d.WriteBitstream(stream);
    ASSERT_EQ(d.StartDecoding(), StartResult::Started);
    ASSERT_EQ(d.NextPicture(), PictureSearch::Picture);
    EXPECT_EQ(d.DecodePicture(), DecodedUnit::Frame);
    EXPECT_EQ(d.DecodeTargetPlanes().y[0], 77);
    // The address of the planes is kept because the test follows which buffer plays which role.
    // Samples would not tell the flat pictures apart.
    const uint8_t* first = d.DecodeTargetPlanes().y;
    ASSERT_EQ(d.NextPicture(), PictureSearch::Picture);
    d.DecodePicture();
    EXPECT_EQ(d.DisplayPlanes().y, first);  // the I picture is shown after the next reference
    // After the second picture the roles have moved on: the first buffer is the one on display,
    // and the newest reference is a different one.
    EXPECT_NE(d.NewestReferencePlanes().y, first);
}

TEST(FrameSets, FieldPairsCompleteAfterTheSecondField) {
    const std::vector<uint8_t> stream = writer_stream("writer-field-pictures");
    Decoder d(ProcessorClass::Plain);
    d.WriteBitstream(stream);
    ASSERT_EQ(d.StartDecoding(), StartResult::Started);
    // Counts fields from zero, so an odd count marks the second field of a pair, the only point at
    // which the picture may be complete.
    int fields = 0;
    while (d.NextPicture() == PictureSearch::Picture) {
        // The structure is read between NextPicture, which finds the picture, and DecodePicture.
        // The expected unit follows from it, so the test holds for either field order.
        const bool bottom = d.Picture().picture_structure == kBottomField;
        EXPECT_EQ(d.DecodePicture(), bottom ? DecodedUnit::BottomField : DecodedUnit::TopField);
        EXPECT_EQ(d.IsPictureComplete(), fields % 2 == 1);
        ++fields;
    }
    EXPECT_EQ(fields, 32);
}

// Drops the last slice of the first picture: the picture ends at the next picture start code,
// which is left for the next picture, so no picture is lost.
TEST(Errors, PictureMissingItsLastSliceKeepsTheNextPicture) {
    std::vector<uint8_t> stream = writer_stream("writer-frame-pictures");
    // Returns the offset of the first match at or after `from`, or the stream's size when there is
    // none, because std::search then returns the end.
    auto find = [&](const std::vector<uint8_t>& code, size_t from) {
        return size_t(std::search(stream.begin() + ptrdiff_t(from), stream.end(), code.begin(), code.end()) -
                      stream.begin());
    };
    // The bytes 0, 0, 1, 0 are the picture start code. The second search begins 4 bytes later so
    // that it does not find the same code again.
    const size_t first_picture = find({0, 0, 1, 0}, 0);
    const size_t second_picture = find({0, 0, 1, 0}, first_picture + 4);
    size_t last_slice = first_picture;
    // Walks every start code between the two pictures and keeps the last one in the slice range
    // 0x01 to 0xAF, passing over extension and user data codes. Both offsets are found before the
    // erase, which shifts everything behind it.
    for (size_t at = find({0, 0, 1}, first_picture + 4); at < second_picture; at = find({0, 0, 1}, at + 3))
        if (stream[at + 3] >= 0x01 && stream[at + 3] <= 0xAF) last_slice = at;
    stream.erase(stream.begin() + ptrdiff_t(last_slice), stream.begin() + ptrdiff_t(second_picture));
    const DecodedStream damaged = decode_stream(stream);
    // The frame count is held against the undamaged stream, and the picture count shows that the
    // shortened picture and the one after it were both decoded.
    EXPECT_EQ(damaged.frames.size(), decode_stream(writer_stream("writer-frame-pictures")).frames.size());
    EXPECT_EQ(damaged.stats.pictures, 16u);
}

TEST(Streaming, ChunkSizesDoNotChangeTheResult) {
    const std::vector<uint8_t> stream = writer_stream("writer-mixed-matrices");
    const DecodedStream whole = decode_stream(stream);
    // Chunks of one byte split every start code across calls, chunks of 7 move the split point
    // through the stream, and 4096 puts much data into each call.
    for (size_t chunk : {1u, 7u, 4096u}) {
        std::vector<Frame> frames;
        // The view refers to planes by pointer, so each frame is copied inside the callback to be
        // compared after decoding has moved on.
        StreamDecoder d([&](const FrameView& v) { frames.push_back(copy_frame(v)); });
        for (size_t at = 0; at < stream.size(); at += chunk)
            d.feed(std::span<const uint8_t>(stream).subspan(at, std::min(chunk, stream.size() - at)));
        // The last reference picture is shown late, so the frames are complete only after finish.
        d.finish();
        expect_same_frames(frames, whole.frames);
    }
}

TEST(Instances, DecodersInterleavedOnOneThreadKeepTheirOwnState) {
    const std::vector<uint8_t> a = writer_stream("writer-field-pictures");
    const std::vector<uint8_t> b = writer_stream("writer-progressive-wide");
    std::vector<Frame> fa, fb;
    StreamDecoder da([&](const FrameView& v) { fa.push_back(copy_frame(v)); });
    StreamDecoder db([&](const FrameView& v) { fb.push_back(copy_frame(v)); });
    // Runs to the end of the longer stream in steps of 512 bytes. The size checks are needed
    // because a subspan that starts beyond the end is undefined.
    for (size_t at = 0; at < std::max(a.size(), b.size()); at += 512) {
        if (at < a.size()) da.feed(std::span<const uint8_t>(a).subspan(at, std::min<size_t>(512, a.size() - at)));
        if (at < b.size()) db.feed(std::span<const uint8_t>(b).subspan(at, std::min<size_t>(512, b.size() - at)));
    }
    da.finish();
    db.finish();
    expect_same_frames(fa, decode_stream(a).frames);
    expect_same_frames(fb, decode_stream(b).frames);
}

// --- Prediction at the picture edges -----------------------------------------------------

struct PredictionFixture : ::testing::Test {
    DecoderCore core{ProcessorClass::Plain};
    std::vector<uint8_t> plane = std::vector<uint8_t>(32 * 32);
    // Points into `plane`, which must therefore be declared first and never be resized.
    PlaneView view{plane.data(), 32, 32, 32};

    // The steps differ, 7 across and 3 down, so a block displaced by one column or one row gives
    // other values. Sums above 255 wrap: the last sample is 310, stored as 54.
    void SetUp() override {
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) plane[size_t(y * 32 + x)] = uint8_t(x * 7 + y * 3);
    }
    // The model for samples outside the plane: each coordinate is clamped by itself, so (-5, 40)
    // reads the sample at (0, 31).
    int at(int x, int y) const { return plane[size_t(std::clamp(y, 0, 31) * 32 + std::clamp(x, 0, 31))]; }
};

TEST_F(PredictionFixture, ReferencesOutsideThePlaneRepeatItsBorder) {
    struct Case {
        int x, y, mv_x, mv_y;
    };
    // Vectors are in half samples. The first block starts beyond the left and top borders, the
    // second runs past the right and bottom ones, the third lies wholly outside, and the fourth
    // crosses the left border and the last line.
    for (const Case c : {Case{0, 0, -9, -5}, Case{16, 16, 7, 3}, Case{16, 0, 40, -40}, Case{0, 16, -1, 31}}) {
        std::array<uint8_t, 16 * 16> out{};
        core.predict_plane(view, out.data(), 16, 16, 16, c.x, c.y, c.mv_x, c.mv_y, false);
        // The shift rounds down, which keeps the half-sample bit positive: -9 becomes -5 whole
        // samples plus a half, that is -4.5. A division would give -4 and the wrong neighbour.
        const int ix = c.x + (c.mv_x >> 1), iy = c.y + (c.mv_y >> 1);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const int a = at(ix + x, iy + y), b = at(ix + x + 1, iy + y);
                const int cc = at(ix + x, iy + y + 1), d = at(ix + x + 1, iy + y + 1);
                int e;
                // With both low bits set, four neighbours are averaged, and adding 2 before the
                // shift rounds to nearest. With one bit set, two neighbours are averaged and
                // halves round up.
                if ((c.mv_x & 1) && (c.mv_y & 1)) e = (a + b + cc + d + 2) >> 2;
                else if (c.mv_x & 1) e = (a + b + 1) >> 1;
                else if (c.mv_y & 1) e = (a + cc + 1) >> 1;
                else e = a;
                ASSERT_EQ(out[size_t(y * 16 + x)], e) << x << "," << y;
            }
    }
}

TEST_F(PredictionFixture, ChromaVectorsTruncateTowardsZero) {
    // Luma vector -3 gives chroma vector -1 (half a sample left), not -2 (a whole sample).
    std::vector<uint8_t> luma(64 * 64, 0);
    // Both chroma planes are the patterned 32 x 32 view, half the luma size each way. The zero
    // luma plays no part in the checks.
    PictureView ref{{luma.data(), 64, 64, 64}, view, view};
    std::array<uint8_t, 16 * 16> dy{};
    std::array<uint8_t, 8 * 8> dcb{}, dcr{};
    core.predict(ref, dy.data(), dcb.data(), dcr.data(), 16, 8, 32, 32, -3, 3, 16, false);
    // Chroma at (16, 16) with vector (-1, 1): half samples left and down.
    const int e = (at(15, 16) + at(16, 16) + at(15, 17) + at(16, 17) + 2) >> 2;
    // Columns 15 and 16 in rows 16 and 17 hold 153, 160, 156 and 163, which average to 158. A
    // horizontal vector of -2 would use column 15 alone and give 155.
    EXPECT_EQ(dcb[0], e);
    EXPECT_EQ(dcr[0], e);
}

}  // namespace
}  // namespace corvista::mpeg2
