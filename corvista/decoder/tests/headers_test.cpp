// Sequence, GOP and picture headers, quantiser matrices, and the block layer's arithmetic.
#include <gtest/gtest.h>

#include "corvista/decoder/decoder_core.h"
#include "corvista/decoder/stream_decoder.h"
#include "crafted_streams.h"

namespace corvista::mpeg2 {
namespace {

using testing::BitWriter;
using testing::SequenceFields;

// Writes straight into the core's bit reader, past StreamDecoder, so a test can run the core step
// by step and look at its state in between.
void feed(DecoderCore& core, const std::vector<uint8_t>& data) { core.bs.write(data.data(), data.size()); }

std::array<uint8_t, 64> filled(uint8_t v) {
    std::array<uint8_t, 64> m;
    m.fill(v);
    return m;
}

TEST(QuantTables, DefaultsPremultiplyTheScale) {
    QuantTables t;
    t.build(QuantMatrices{});
    EXPECT_EQ(t.intra(false, 1)[0], 16);          // 2 * 1 * 8
    EXPECT_EQ(t.intra(true, 31)[63], 112 * 83);   // non-linear scale 112 times 83
    // The linear scale is twice the code and the default non-intra weight is 16 everywhere: code 3
    // gives 6 * 16 = 96. The loop starts at 1 because 0 is not a valid quantiser code.
    for (int c = 1; c < 32; ++c) EXPECT_EQ(t.non_intra(false, c)[37], 32 * c);
}

TEST(Headers, LoadedMatrixIsInZigzagOrder) {
    DecoderCore core(ProcessorClass::Plain);
    std::array<uint8_t, 64> transmitted = filled(20);
    transmitted[2] = 5;  // third value: natural position 8 (row 1, column 0)
    BitWriter w;
    SequenceFields fields;
    fields.intra_matrix = &transmitted;
    testing::write_sequence_header(w, fields);
    feed(core, w.finish());
    ASSERT_EQ(core.start_decoding(), StartResult::Started);
    EXPECT_EQ(core.matrices.intra[8], 5);
    // A scan with rows and columns swapped would put the 5 here instead of at position 8.
    EXPECT_EQ(core.matrices.intra[1], 20);
    // Code 3 is scale 6, so the entry is 30. This shows that the premultiplied tables were rebuilt
    // from the loaded matrix, not just that the matrix was stored.
    EXPECT_EQ(core.quant.intra(false, 3)[8], 5 * 6);
}

// Two one-macroblock pictures, each behind its own sequence header. The first header loads a
// non-intra matrix and the extension after its picture header an intra one; the second header
// loads nothing and must bring both defaults back.
TEST(Headers, OnlyTheSequenceHeaderResetsMatricesItDoesNotLoad) {
    DecoderCore core(ProcessorClass::Plain);
    const std::array<uint8_t, 64> thirty_two = filled(32), nine = filled(9);
    BitWriter w;
    SequenceFields fields;
    fields.non_intra_matrix = &thirty_two;
    testing::write_sequence_header(w, fields);
    testing::write_gop_header(w);
    testing::write_picture_header(w, {});
    w.start_code(0xB5);  // quant matrix extension loading the intra matrix only
    w.put(3, 4);
    w.put(1, 1);
    for (uint8_t v : nine) w.put(v, 8);
    // The load flags for the non-intra and the two chroma matrices, all 0: the extension must
    // leave the non-intra matrix alone.
    w.put(0, 3);
    testing::write_flat_intra_row(w, 0, 1);
    fields.non_intra_matrix = nullptr;  // a new sequence header without matrices
    testing::write_sequence_header(w, fields);
    testing::write_picture_header(w, {});
    testing::write_flat_intra_row(w, 0, 1);
    feed(core, w.finish());

    ASSERT_EQ(core.start_decoding(), StartResult::Started);
    ASSERT_EQ(core.find_next_picture(), PictureSearch::Picture);
    EXPECT_EQ(core.matrices.intra, nine);
    EXPECT_EQ(core.matrices.non_intra, thirty_two);  // kept by the extension
    EXPECT_EQ(core.quant.non_intra(false, 2)[5], 32 * 4);
    // The checks on the first picture have to come before the next search, which parses the second
    // sequence header and overwrites the same matrices.
    core.decode_picture();
    ASSERT_EQ(core.find_next_picture(), PictureSearch::Picture);
    EXPECT_EQ(core.matrices.intra, vlc::kDefaultIntraMatrix);
    EXPECT_EQ(core.matrices.non_intra, filled(16));
}

TEST(Headers, SequenceExtensionWidensSizesAndBuffer) {
    DecoderCore core(ProcessorClass::Plain);
    BitWriter w;
    SequenceFields fields;
    fields.width = 4256;          // 0x10A0: bit 12 comes from the extension
    fields.height = 2816;
    fields.vbv_buffer_size = 1500;
    testing::write_sequence_header(w, fields);
    feed(core, w.finish());
    ASSERT_TRUE(core.bs.next_start_code());
    // parse_sequence_header starts behind the start code, so the test takes those 32 bits itself:
    // the prefix 00 00 01 and the code B3.
    ASSERT_EQ(core.bs.get(32), 0x1B3u);
    SequenceInfo s;
    QuantMatrices m;
    core.parse_sequence_header(s, m);
    EXPECT_TRUE(s.has_sequence_extension);
    EXPECT_EQ(s.horizontal_size, 4256);
    EXPECT_EQ(s.vertical_size, 2816);
    EXPECT_EQ(s.vbv_buffer_size, 1500);
    EXPECT_EQ(s.chroma_format, 1);
}

TEST(Headers, UnknownExtensionsAndUserDataAreSkipped) {
    BitWriter w;
    testing::write_sequence_header(w, {});
    w.start_code(0xB5);  // spatial scalable extension (identifier 5): not decoded, skipped
    w.put(5, 4);
    // Behind the four-bit identifier this filler reads as bytes of 0x5A, so it cannot be mistaken
    // for a start code.
    for (int i = 0; i < 30; ++i) w.put(0xA5, 8);
    testing::write_gop_header(w);
    w.start_code(0xB2);
    for (int b : {0x43, 0x43, 0x03, 0x01}) w.put(uint32_t(b), 8);
    testing::write_picture_header(w, {});
    testing::write_flat_intra_row(w, 0, 1, 90);
    w.start_code(0xB7);
    const std::vector<uint8_t> stream = w.finish();

    // User data takes a different path with and without a hook. Both must end at the next start
    // code, or the picture behind it would be lost.
    for (bool hook : {false, true}) {
        std::vector<std::vector<uint8_t>> user_data;
        std::vector<Frame> frames;
        StreamDecoder d([&](const FrameView& v) { frames.push_back(copy_frame(v)); });
        if (hook)
            d.decoder().SetUserDataHook(
                [&](std::span<const uint8_t> b) { user_data.emplace_back(b.begin(), b.end()); });
        d.feed(stream);
        d.finish();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].y[0], 90);
        // Skipping an extension the decoder does not use is normal and must not count as an error.
        EXPECT_EQ(d.decoder().Stats().errors, 0u);
        if (hook) {
            ASSERT_EQ(user_data.size(), 1u);
            // The hook gets the payload alone, without the start code 00 00 01 B2.
            EXPECT_EQ(user_data[0], (std::vector<uint8_t>{'C', 'C', 0x03, 0x01}));
        }
    }
}

// Long user data reaches the hook up to its limit; the rest is passed over and the picture after
// it decodes.
TEST(Headers, UserDataReachesTheHookUpToItsLimit) {
    constexpr size_t kMax = Decoder::kMaxUserDataBytes;
    // The last two lengths sit at the limit and 1000 bytes past it; in both cases exactly kMax
    // bytes must arrive.
    for (size_t length : {size_t{52}, size_t{4097}, kMax, kMax + 1000}) {
        SCOPED_TRACE(length);
        BitWriter w;
        testing::write_sequence_header(w, {});
        testing::write_gop_header(w);
        w.start_code(0xB2);
        // The bytes cycle through 0x40 to 0x7F. They never form a start-code prefix, and since
        // each value follows from its index, the hook can check the order as well as the length.
        for (size_t i = 0; i < length; ++i) w.put(uint32_t(0x40 + i % 64), 8);
        testing::write_picture_header(w, {});
        testing::write_flat_intra_row(w, 0, 1, 70);
        w.start_code(0xB7);
        std::vector<size_t> lengths;
        bool bytes_match = true;
        std::vector<Frame> frames;
        StreamDecoder d([&](const FrameView& v) { frames.push_back(copy_frame(v)); });
        d.decoder().SetUserDataHook([&](std::span<const uint8_t> b) {
            lengths.push_back(b.size());
            for (size_t i = 0; i < b.size(); ++i) bytes_match &= b[i] == 0x40 + i % 64;
        });
        d.feed(w.finish());
        d.finish();
        // Comparing with a one-element vector also requires that the hook ran exactly once for the
        // whole unit.
        EXPECT_EQ(lengths, std::vector<size_t>{std::min(length, kMax)});
        EXPECT_TRUE(bytes_match);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].y[0], 70);
    }
}

class ForbiddenFCode : public ::testing::TestWithParam<int> {};

// The two pictures differ in level, 50 against 200, so the one frame that comes out shows which of
// them was decoded. The bad picture's slice must be passed over with its header.
TEST_P(ForbiddenFCode, PictureIsRejectedAndDecodingGoesOn) {
    BitWriter w;
    testing::write_sequence_header(w, {});
    testing::write_gop_header(w);
    testing::PictureFields bad;
    bad.f_code = GetParam();
    testing::write_picture_header(w, bad);
    testing::write_flat_intra_row(w, 0, 1, 50);
    testing::write_picture_header(w, {});
    testing::write_flat_intra_row(w, 0, 1, 200);
    w.start_code(0xB7);
    const DecodedStream out = decode_stream(w.finish());
    EXPECT_EQ(out.stats.skipped_pictures, 1u);
    EXPECT_EQ(out.stats.last_error, DecodeError::BadPicture);
    ASSERT_EQ(out.frames.size(), 1u);
    EXPECT_EQ(out.frames[0].y[0], 200);
}

// Codes 1 to 9 are valid and 15 means unused. The list takes the forbidden 0, both ends of the
// reserved range 10 to 14, and a value between them.
INSTANTIATE_TEST_SUITE_P(Codes, ForbiddenFCode, ::testing::Values(0, 10, 12, 14));

// The sequence extension is still written, which marks the stream as MPEG-2, where a picture needs
// its own coding extension.
TEST(Headers, PictureWithoutCodingExtensionIsRejected) {
    BitWriter w;
    testing::write_sequence_header(w, {});
    testing::PictureFields bare;
    bare.coding_extension = false;
    testing::write_picture_header(w, bare);
    testing::write_flat_intra_row(w, 0, 1);
    w.start_code(0xB7);
    const DecodedStream out = decode_stream(w.finish());
    EXPECT_EQ(out.stats.skipped_pictures, 1u);
    EXPECT_TRUE(out.frames.empty());
}

// --- Macroblock and block layer --------------------------------------------------------------

struct BlockFixture : ::testing::Test {
    DecoderCore core{ProcessorClass::Plain};
    BitWriter w;

    // Sets up what the block layer reads besides the bits. pic is reset before select_quantiser
    // because the scale type comes from it; code 1 then means scale 2. The block starts at zero,
    // as a coefficient the stream does not code keeps its old value.
    void SetUp() override {
        core.pic = PictureInfo{};
        core.select_quantiser(1);
        std::fill(std::begin(core.block), std::end(core.block), int16_t(0));
    }
    void load() { feed(core, w.finish()); }
};

TEST_F(BlockFixture, AddressIncrementEscapesAddThirtyThree) {
    w.put_code("0000 0001 000 0000 0001 000 1");  // two escapes and the code for 1
    load();
    // Each escape adds 33 to the code that ends the increment: 33 + 33 + 1.
    EXPECT_EQ(core.read_address_increment(), 67);
}

TEST_F(BlockFixture, CoefficientBeyondPosition63FailsTheBlock) {
    w.put_code("0000 01");  // escape: run 63 after the DC lands on position 64
    w.put(63, 6);
    w.put(1, 12);
    load();
    // The 1 is the first scan position, since the DC is already in block[0], and true selects
    // intra arithmetic. 1 + 63 = 64 is one past the block and must be refused before it serves as
    // an index.
    EXPECT_FALSE(core.read_coefficients(core.vlc.b14, 1, true));
}

TEST_F(BlockFixture, IntraDequantisationTruncatesTowardsZero) {
    // Run 4 after the DC: scan position 5 is raster position 2, default weight 19, scale 2.
    w.put_code("0000 01");
    w.put(4, 6);
    w.put(4096 - 1, 12);  // level -1: -1 * 2 * 38 / 32 = -2.375, truncated to -2
    w.put_code("10");
    load();
    core.block[0] = 8 * 100;
    ASSERT_TRUE(core.read_coefficients(core.vlc.b14, 1, true));
    // Division and an arithmetic shift differ here: -76 / 32 gives -2, but -76 >> 5 would give -3.
    EXPECT_EQ(core.block[2], -2);
}

TEST_F(BlockFixture, NonIntraDequantisationSaturates) {
    // Must be set before select_quantiser, which picks the scale by it: on the linear scale code
    // 31 would mean 62, not 112.
    core.pic.q_scale_type = true;
    core.select_quantiser(31);  // scale 112
    w.put_code("0000 01");
    w.put(0, 6);
    w.put(2047, 12);  // (2 * 2047 + 1) * 16 * 112 / 32 is far above 2047
    w.put_code("0000 01");
    w.put(0, 6);
    w.put(4096 - 2047, 12);
    w.put_code("10");
    load();
    ASSERT_TRUE(core.read_coefficients(core.vlc.b14, 0, false));
    // The unclamped value is 4095 * 56 = 229320, too large for int16_t as well, so the clamp has
    // to come before the store.
    EXPECT_EQ(core.block[0], 2047);
    EXPECT_EQ(core.block[1], -2048);
}

TEST_F(BlockFixture, MismatchControlMakesTheSumOdd) {
    w.put_code("10 10");  // two blocks with nothing but an end of block
    load();
    core.block[0] = 8 * 128;  // even sum: F[63] toggles to 1
    ASSERT_TRUE(core.read_coefficients(core.vlc.b14, 1, true));
    EXPECT_EQ(core.block[63], 1);
    // The first case leaves a 1 in F[63]. Clearing the block makes 129 the only value in the
    // second case.
    std::fill(std::begin(core.block), std::end(core.block), int16_t(0));
    core.block[0] = 129;  // odd sum: unchanged
    ASSERT_TRUE(core.read_coefficients(core.vlc.b14, 1, true));
    EXPECT_EQ(core.block[63], 0);
}

TEST_F(BlockFixture, FirstNonIntraCodeOneIsLevelOne) {
    // "11" first is run 0 level -1 (not the "11s" of later coefficients); then "11" + "0" is
    // run 0 level +1 at position 1.
    w.put_code("11 110 10");
    load();
    // Starting at position 0 makes the first code special: one bit for run 0, level 1, then the
    // sign. With scale 2 and weight 16, level +1 gives (2 * 1 + 1) * 32 / 32 = 3.
    ASSERT_TRUE(core.read_coefficients(core.vlc.b14, 0, false));
    EXPECT_EQ(core.block[0], (-3 * 32) / 32);  // (2 * -1 - 1) * 16 * 2 / 32
    EXPECT_EQ(core.block[1], 3);
}

}  // namespace
}  // namespace corvista::mpeg2
