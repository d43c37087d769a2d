// Every kernel of every processor class this machine runs against its plain twin: random and
// extreme input, every alignment of source and destination, odd strides, all heights. The
// output must be identical, and no kernel may touch a byte its plain twin does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "corvista/decoder/dsp.h"

namespace corvista::mpeg2 {
namespace {

// Runs the IDCT, block and motion kernels of one processor class beside the plain ones on equal
// copies of the same input and compares the results. The class is the test parameter: SetUp skips
// those the machine cannot run, and fast() and plain() supply the two kernel tables. Input comes
// from the fixture's seeded generator or from fixed edge values. The block tests and the general
// motion test compare whole buffers with guard bytes around the destination, so a stray write
// fails just as a wrong sample does.
class SimdDiff : public ::testing::TestWithParam<ProcessorClass> {
protected:
    void SetUp() override {
        // The comparison relies on the enumerators being ordered by capability. A skip here keeps
        // the test body from running, which could otherwise execute instructions the processor
        // does not have.
        if (GetParam() > classify_processor(read_cpu_features())) GTEST_SKIP() << "processor lacks this class";
    }
    const DspKernels& fast() const { return kernels_for(GetParam()); }
    const DspKernels& plain() const { return plain_kernels(); }
    // googletest builds a new fixture for each test, so each one starts from this seed and a
    // failure repeats whatever other tests were run.
    std::mt19937 rng{20240611};
};

TEST_P(SimdDiff, ClassHasKernelsOfItsOwn) {
#if defined(__x86_64__)
    // If the lookup fell back to the plain table, the other tests would compare that table with
    // itself and pass without testing anything.
    EXPECT_NE(&fast(), &plain());
    EXPECT_EQ(std::string(fast().name), processor_class_name(GetParam()));
#else
    EXPECT_EQ(&fast(), &plain()) << "no kernels for this class on this processor";
#endif
}

// ---- IDCT ---------------------------------------------------------------------------------

// Coefficient blocks of the kinds a stream or an attacker can make, all within [-2048, 2047].
std::vector<std::vector<int16_t>> idct_inputs(std::mt19937& rng) {
    // Collects 4000 dense, 4000 sparse, 64 * 4 = 256 single-coefficient and 512 saturating blocks,
    // 8768 in all.
    std::vector<std::vector<int16_t>> blocks;
    auto uniform = [&](int lo, int hi) { return int16_t(lo + int(rng() % uint32_t(hi - lo + 1))); };
    for (int i = 0; i < 4000; ++i) {  // dense, full range
        std::vector<int16_t> b(64);
        for (auto& v : b) v = uniform(-2048, 2047);
        blocks.push_back(b);
    }
    for (int i = 0; i < 4000; ++i) {  // sparse, mostly low frequencies, small or extreme values
        std::vector<int16_t> b(64, 0);
        const int count = 1 + int(rng() % 6);
        for (int k = 0; k < count; ++k) {
            // The shift of 0, 1 or 2 favours low positions: a draw of 50 gives 50, 25 or 12.
            // Positions may repeat, so count is an upper limit on the nonzero coefficients.
            const int pos = int(rng() % 64) >> (rng() % 3);
            b[size_t(pos)] = rng() % 4 ? uniform(-300, 300) : (rng() % 2 ? 2047 : -2048);
        }
        blocks.push_back(b);
    }
    for (int pos = 0; pos < 64; ++pos)  // one coefficient, each extreme and +-1
        for (int16_t v : {int16_t(-2048), int16_t(2047), int16_t(-1), int16_t(1)}) {
            std::vector<int16_t> b(64, 0);
            b[size_t(pos)] = v;
            blocks.push_back(b);
        }
    for (int pattern = 0; pattern < 512; ++pattern) {  // extreme values with sign patterns: saturation
        std::vector<int16_t> b(64);
        for (int k = 0; k < 64; ++k) {
            const int row = k / 8, col = k % 8;
            bool negative;
            // Signs form a checkerboard, row stripes, column stripes or a random pattern. Row 1,
            // column 2 is negative in the first two and positive in the third.
            switch (pattern % 4) {
                case 0: negative = (row + col) & 1; break;
                case 1: negative = row & 1; break;
                case 2: negative = col & 1; break;
                default: negative = rng() & 1; break;
            }
            b[size_t(k)] = negative ? -2048 : 2047;
            // The second half of the patterns also drops about a third of the coefficients, which
            // mixes zeros with the extremes.
            if (pattern >= 256 && rng() % 3 == 0) b[size_t(k)] = 0;
        }
        blocks.push_back(b);
    }
    return blocks;
}

TEST_P(SimdDiff, IdctIsIdentical) {
    // Every 16-bit alignment of the block within 32 bytes.
    alignas(64) int16_t fast_buffer[64 + 16], plain_buffer[64];
    int alignment = 0;
    for (const std::vector<int16_t>& input : idct_inputs(rng)) {
        // The transform works in place, so each side needs its own copy. The last start is 15, and
        // 15 + 64 = 79 still fits the 80 elements.
        int16_t* block = fast_buffer + alignment;
        alignment = (alignment + 1) % 16;
        std::copy(input.begin(), input.end(), block);
        std::copy(input.begin(), input.end(), plain_buffer);
        fast().idct(block);
        plain().idct(plain_buffer);
        ASSERT_TRUE(std::equal(plain_buffer, plain_buffer + 64, block))
            << "first coefficients " << input[0] << " " << input[1] << " " << input[8];
    }
}

// ---- Block store and add ----------------------------------------------------------------

TEST_P(SimdDiff, PutAndAddBlockAreIdentical) {
    // Guard bytes on both sides of the destination. They are part of the final comparison, so a
    // kernel that writes outside its 8 x 8 block is caught.
    constexpr int kGuard = 40;
    for (int round = 0; round < 3000; ++round) {
        alignas(32) int16_t buffer[64 + 16];
        int16_t* const block = buffer + round % 16;  // every 16-bit alignment
        for (int16_t& v : std::span(block, 64)) {
            // A quarter of the values may be anything, a quarter are the 16-bit extremes that must
            // saturate, and half lie in -300 to 299, around the range where clamping to 8 bits
            // begins.
            switch (rng() % 4) {
                case 0: v = int16_t(rng()); break;  // anywhere in 16 bits
                case 1: v = rng() % 2 ? 32767 : -32768; break;
                default: v = int16_t(int(rng() % 600) - 300); break;
            }
        }
        // The stride changes with each round and the offset with each sixth one, so a stride meets
        // all 32 offsets within 192 rounds.
        const ptrdiff_t stride = std::vector<ptrdiff_t>{8, 9, 15, 16, 33, 720}[size_t(round % 6)];
        const size_t offset = size_t(round / 6 % 32);
        std::vector<uint8_t> fast_dst(size_t(kGuard + offset + 8 * stride + kGuard));
        // About a third of the bytes are 0 or 255, where an added residual soon has to clamp.
        for (auto& v : fast_dst) v = rng() % 3 == 0 ? uint8_t(rng() % 2 ? 255 : 0) : uint8_t(rng());
        std::vector<uint8_t> plain_dst = fast_dst;
        const size_t at = kGuard + offset;
        const bool add = round & 1;
        (add ? fast().add_block : fast().put_block)(block, fast_dst.data() + at, stride);
        (add ? plain().add_block : plain().put_block)(block, plain_dst.data() + at, stride);
        ASSERT_EQ(fast_dst, plain_dst) << (add ? "add" : "put") << " stride " << stride << " offset " << offset;
    }
}

// ---- Motion compensation ----------------------------------------------------------------

struct McShape {
    int width;  // 16 or 8
    bool average;
    int half_x, half_y;
};

// Gives for example "avg16 half 10 height 4": averaging, 16 wide, half sample across but not down.
std::string describe(const McShape& s, int height) {
    return std::string(s.average ? "avg" : "put") + std::to_string(s.width) + " half " +
           std::to_string(s.half_x) + std::to_string(s.half_y) + " height " + std::to_string(height);
}

TEST_P(SimdDiff, MotionCompensationIsIdentical) {
    constexpr int kGuard = 48;
    for (int width : {16, 8})
        for (bool average : {false, true})
            for (int half_x = 0; half_x < 2; ++half_x)
                for (int half_y = 0; half_y < 2; ++half_y) {
                    const McShape shape{width, average, half_x, half_y};
                    const McWidth w = width == 16 ? kMc16 : kMc8;
                    const int index = mc_index(half_x, half_y);
                    // Both tables are indexed by the same width and half-sample position, so the
                    // two functions are always counterparts.
                    const McFn fast_fn = (average ? fast().avg : fast().put)[w][index];
                    const McFn plain_fn = (average ? plain().avg : plain().put)[w][index];
                    for (int round = 0; round < 400; ++round) {
                        const int height = 1 + round % 17;  // 16, 8 and 4 in use; any must work
                        const ptrdiff_t src_stride = std::vector<ptrdiff_t>{17, 32, 45, 720, 1440}[size_t(round % 5)];
                        const ptrdiff_t dst_stride = std::vector<ptrdiff_t>{16, 8, 23, 720}[size_t(round / 5 % 4)];
                        const size_t src_offset = size_t(round % 32), dst_offset = size_t(round / 3 % 32);
                        // The source holds exactly what the kernel may read, so that reading
                        // one byte more is a heap overflow under the sanitizers.
                        const size_t src_size = size_t(src_offset + (height + half_y - 1) * src_stride + width + half_x);
                        // With offset 0, height 4, stride 32, width 16 and both half samples, the
                        // size is (4 + 1 - 1) * 32 + 16 + 1 = 145 bytes: five rows, the last cut
                        // to 17.
                        std::vector<uint8_t> src(src_size);
                        const int flavour = round % 4;
                        for (auto& v : src) {
                            // The flavours are free values, pure extremes, 254 and 255 where sums
                            // need more than 8 bits, and 0 to 3 where a rounding error of one is
                            // easy to provoke.
                            if (flavour == 0) v = uint8_t(rng());
                            else if (flavour == 1) v = rng() % 2 ? 255 : 0;
                            else if (flavour == 2) v = uint8_t(254 + rng() % 2);
                            else v = uint8_t(rng() % 4);
                        }
                        // At width 16 and stride 8 the last row ends 8 bytes beyond height *
                        // stride, which still leaves 40 guard bytes behind it.
                        std::vector<uint8_t> fast_dst(size_t(kGuard + dst_offset + height * dst_stride + kGuard));
                        for (auto& v : fast_dst) v = uint8_t(rng());
                        std::vector<uint8_t> plain_dst = fast_dst;
                        const size_t at = kGuard + dst_offset;
                        fast_fn(fast_dst.data() + at, dst_stride, src.data() + src_offset, src_stride, height);
                        plain_fn(plain_dst.data() + at, dst_stride, src.data() + src_offset, src_stride, height);
                        ASSERT_EQ(fast_dst, plain_dst) << describe(shape, height) << " src stride " << src_stride
                                                       << " dst stride " << dst_stride << " round " << round;
                    }
                }
}

// The 2-D half sample rounds as (a + b + c + d + 2) >> 2, on every 2 x 2 pattern of the
// values where rounding differs most.
TEST_P(SimdDiff, TwoDimensionalHalfSampleOnEdgeValues) {
    const uint8_t values[] = {0, 1, 2, 3, 127, 128, 253, 254, 255};
    // Two rows of 17 samples are what 16 outputs need: each output also reads its right and lower
    // neighbours.
    std::vector<uint8_t> src(2 * 17);
    for (uint8_t a : values)
        for (uint8_t b : values)
            for (uint8_t c : values)
                for (uint8_t d : values) {
                    // Alternating columns put the same four values under each of the 16 outputs.
                    // For 0, 0, 0, 1 the result is (1 + 2) >> 2 = 0, whereas averaging two
                    // rounded-up averages would give 1.
                    for (int x = 0; x < 17; ++x) {
                        src[size_t(x)] = x % 2 ? b : a;
                        src[size_t(17 + x)] = x % 2 ? d : c;
                    }
                    for (bool average : {false, true}) {
                        uint8_t fast_dst[16], plain_dst[16];
                        // The averaging kernels read the destination, so both sides start from the
                        // same known value.
                        std::fill(fast_dst, fast_dst + 16, a);
                        std::fill(plain_dst, plain_dst + 16, a);
                        (average ? fast().avg : fast().put)[kMc16][mc_index(1, 1)](fast_dst, 16, src.data(), 17, 1);
                        (average ? plain().avg : plain().put)[kMc16][mc_index(1, 1)](plain_dst, 16, src.data(), 17, 1);
                        ASSERT_TRUE(std::equal(fast_dst, fast_dst + 16, plain_dst))
                            << int(a) << " " << int(b) << " " << int(c) << " " << int(d) << " avg " << average;
                    }
                }
}

// The plain class is not listed, because it is the reference in each comparison.
INSTANTIATE_TEST_SUITE_P(Classes, SimdDiff, ::testing::Values(ProcessorClass::Sse2, ProcessorClass::Avx2),
                         [](const ::testing::TestParamInfo<ProcessorClass>& info) {
                             return std::string(processor_class_name(info.param));
                         });

}  // namespace
}  // namespace corvista::mpeg2
