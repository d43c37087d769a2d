// The prediction and block kernels: the standard's rounding, and every processor class's
// kernels bit-identical to the plain ones.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "corvista/decoder/dsp.h"

namespace corvista::mpeg2 {
namespace {

// Half-sample prediction as ISO/IEC 13818-2 7.6.4 defines it.
int expected_prediction(const uint8_t* src, ptrdiff_t stride, int x, int y, int half_x, int half_y) {
    const uint8_t* p = src + y * stride + x;
    // All four samples are summed before a single rounding. The neighbours p[1] and p[stride] are
    // read only when their half-sample flag is set, so a full-sample block needs no extra row or
    // column.
    if (half_x && half_y) return (p[0] + p[1] + p[stride] + p[stride + 1] + 2) >> 2;
    if (half_x) return (p[0] + p[1] + 1) >> 1;
    if (half_y) return (p[0] + p[stride] + 1) >> 1;
    return p[0];
}

// The expected values are worked out by hand and do not come from expected_prediction, so an error
// in that formula cannot hide here.
TEST(MotionKernels, HalfSampleValuesFollowTheStandard) {
    struct Case {
        std::array<uint8_t, 4> samples;  // a b / c d
        int half_x, half_y, expected;
    };
    const Case cases[] = {
        {{2, 2, 2, 2}, 1, 0, 2},      // two samples of 2 give 2
        {{1, 2, 0, 0}, 1, 0, 2},      // (1 + 2 + 1) >> 1
        {{1, 0, 2, 0}, 0, 1, 2},
        {{0, 0, 0, 1}, 1, 1, 0},      // (0 + 0 + 0 + 1 + 2) >> 2; an average of averages gives 1
        {{255, 255, 255, 254}, 1, 1, 255},
        {{3, 4, 4, 4}, 1, 1, 4},
    };
    for (const Case& c : cases) {
        for (int w : {kMc16, kMc8}) {
            std::vector<uint8_t> src(32 * 32);
            // Repeats the four samples as a 2x2 tile, so the first output sample sees a, b, c and
            // d in their places. A 16x16 block with both half-sample flags reads 17 rows and
            // columns, which the 32x32 source covers.
            for (int y = 0; y < 32; y += 2)
                for (int x = 0; x < 32; x += 2) {
                    src[size_t(y * 32 + x)] = c.samples[0];
                    src[size_t(y * 32 + x + 1)] = c.samples[1];
                    src[size_t((y + 1) * 32 + x)] = c.samples[2];
                    src[size_t((y + 1) * 32 + x + 1)] = c.samples[3];
                }
            std::array<uint8_t, 16 * 16> dst{};
            plain_kernels().put[w][mc_index(c.half_x, c.half_y)](dst.data(), 16, src.data(), 32, 16);
            // Only the first sample is compared, since its neighbours start elsewhere in the tile
            // and may mix the values differently.
            EXPECT_EQ(dst[0], c.expected) << "width " << (w == kMc16 ? 16 : 8);
        }
    }
}

TEST(MotionKernels, AverageRoundsUp) {
    std::array<uint8_t, 16 * 16> src;
    src.fill(3);
    std::array<uint8_t, 16 * 16> dst;
    dst.fill(4);
    plain_kernels().avg[kMc16][0](dst.data(), 16, src.data(), 16, 16);
    EXPECT_EQ(dst[0], 4);  // (4 + 3 + 1) >> 1
    // Equal inputs must stay as they are: (2 + 2 + 1) >> 1 is 2, so the upward rounding adds no
    // drift.
    dst.fill(2);
    src.fill(2);
    plain_kernels().avg[kMc8][0](dst.data(), 16, src.data(), 16, 8);
    EXPECT_EQ(dst[0], 2);
}

// Every kernel, every shape, random data: the formula of the standard (and, for tables of
// other processor classes, the plain kernels) must give the same bytes.
void check_mc(const DspKernels& k, bool against_plain) {
    // A fixed seed gives the same bytes in every run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::vector<uint8_t> src(40 * 40);
    for (int round = 0; round < 50; ++round) {
        for (auto& v : src) v = uint8_t(rng());
        for (int w : {kMc16, kMc8})
            for (int avg = 0; avg < 2; ++avg)
                for (int index = 0; index < 4; ++index)
                    for (int height : {16, 8, 4}) {
                        const int width = w == kMc16 ? 16 : 8;
                        std::array<uint8_t, 24 * 24> dst, ref;
                        for (auto& v : dst) v = uint8_t(rng());
                        // ref starts as a copy of the random destination for two reasons: the
                        // averaging kernels take the old bytes as input, and the comparison of the
                        // whole 24x24 array then also catches a write outside the block.
                        ref = dst;
                        const McFn fn = avg ? k.avg[w][index] : k.put[w][index];
                        // Offset 41 is row 1, column 1 of the source. The odd offsets on both
                        // sides exercise rows that do not begin on a vector boundary. The furthest
                        // sample read is row 17, column 17, well inside the 40x40 source.
                        fn(dst.data() + 1, 24, src.data() + 41, 40, height);
                        if (against_plain) {
                            const McFn plain = avg ? plain_kernels().avg[w][index] : plain_kernels().put[w][index];
                            plain(ref.data() + 1, 24, src.data() + 41, 40, height);
                        } else {
                            for (int y = 0; y < height; ++y)
                                for (int x = 0; x < width; ++x) {
                                    // Bit 0 of the index is the horizontal half-sample flag and
                                    // bit 1 the vertical one, so index 2 is vertical only.
                                    int p = expected_prediction(src.data() + 41, 40, x, y, index & 1, index >> 1);
                                    uint8_t& r = ref[size_t(y * 24 + x + 1)];
                                    // r still holds the old destination byte, which averaging
                                    // blends in, rounding up; a put replaces it.
                                    r = uint8_t(avg ? (r + p + 1) >> 1 : p);
                                }
                        }
                        // A failed ASSERT leaves only check_mc, not the test that called it, so
                        // MatchesPlainKernels still goes on to its IDCT rounds.
                        ASSERT_EQ(dst, ref) << "width " << width << " avg " << avg << " index " << index
                                            << " height " << height;
                    }
    }
}

// Passing false selects the formula as the reference; comparing the plain kernels with themselves
// would prove nothing.
TEST(MotionKernels, PlainKernelsMatchTheFormulas) { check_mc(plain_kernels(), false); }

TEST(BlockKernels, PutAndAddClampToPixels) {
    alignas(16) int16_t block[64];
    // The values run from -300 to 267, so put_block meets both clamps. Added to 100 they run from
    // -200 to 367, which does the same for add_block.
    for (int i = 0; i < 64; ++i) block[i] = int16_t(i * 9 - 300);
    // A stride of 12 leaves four bytes after each row of eight that the kernels must not touch.
    std::array<uint8_t, 8 * 12> put{}, add;
    add.fill(100);
    plain_kernels().put_block(block, put.data(), 12);
    plain_kernels().add_block(block, add.data(), 12);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const int r = block[y * 8 + x];
            EXPECT_EQ(put[size_t(y * 12 + x)], std::clamp(r, 0, 255));
            EXPECT_EQ(add[size_t(y * 12 + x)], std::clamp(100 + r, 0, 255));
        }
    EXPECT_EQ(put[8], 0);  // outside the block: untouched
    EXPECT_EQ(add[8], 100);
}

// AVX2 counts only together with the operating system's saving of the YMM registers; SSSE3 and
// SSE4.1 do not raise the class above Sse2.
TEST(ProcessorProbe, ClassifiesFeatureSets) {
    struct Case {
        CpuFeatures f;
        ProcessorClass expected;
    };
    const Case cases[] = {
        {{}, ProcessorClass::Plain},
        {{.sse2 = true}, ProcessorClass::Sse2},
        {{.sse2 = true, .ssse3 = true, .sse41 = true}, ProcessorClass::Sse2},
        {{.sse2 = true, .avx2 = true, .os_saves_ymm = true}, ProcessorClass::Avx2},
        {{.sse2 = true, .avx2 = true, .os_saves_ymm = false}, ProcessorClass::Sse2},  // no YMM state
    };
    for (const Case& c : cases) EXPECT_EQ(classify_processor(c.f), c.expected);
    // Each name must parse back to its own class, while an unknown name gives an empty optional.
    for (auto c : {ProcessorClass::Plain, ProcessorClass::Sse2, ProcessorClass::Avx2})
        EXPECT_EQ(parse_processor_class(processor_class_name(c)), c);
    EXPECT_FALSE(parse_processor_class("mmx").has_value());
}

// checkasm in small: each class this machine runs, if it brings kernels of its own, must
// match the plain kernels bit for bit.
class KernelClass : public ::testing::TestWithParam<ProcessorClass> {};

TEST_P(KernelClass, MatchesPlainKernels) {
    const ProcessorClass c = GetParam();
    // Relies on the classes being ordered by capability. The check has to come before any kernel
    // runs, because an instruction the processor lacks would end the whole test program.
    if (c > classify_processor(read_cpu_features())) GTEST_SKIP() << "processor lacks this class";
    const DspKernels& k = kernels_for(c);
    // The address tells whether the class has its own table; if it shares the plain one, the
    // comparison would be empty.
    if (&k == &plain_kernels()) GTEST_SKIP() << "this class runs the plain kernels";
    check_mc(k, true);
    std::mt19937 rng(11);
    for (int round = 0; round < 20000; ++round) {
        alignas(32) int16_t a[64], b[64];
        // Every third round draws from -2048 to 2047, the full range of a saturated coefficient;
        // the others stay within -300 to 299.
        const int range = round % 3 == 0 ? 2048 : 300;
        for (int i = 0; i < 64; ++i) a[i] = b[i] = int16_t(int(rng() % uint32_t(2 * range)) - range);
        k.idct(a);
        plain_kernels().idct(b);
        ASSERT_TRUE(std::equal(a, a + 64, b)) << "idct, round " << round;
        std::array<uint8_t, 64> pa, pb;
        for (auto& v : pa) v = uint8_t(rng());
        pb = pa;
        // a and b now hold IDCT output just shown to be equal, so a mismatch from here on comes
        // from the add or put kernel and not from its input.
        k.add_block(a, pa.data(), 8);
        plain_kernels().add_block(b, pb.data(), 8);
        ASSERT_EQ(pa, pb);
        k.put_block(a, pa.data(), 8);
        plain_kernels().put_block(b, pb.data(), 8);
        ASSERT_EQ(pa, pb);
    }
}

INSTANTIATE_TEST_SUITE_P(Classes, KernelClass, ::testing::Values(ProcessorClass::Sse2, ProcessorClass::Avx2),
                         [](const ::testing::TestParamInfo<ProcessorClass>& info) {
                             // The class name becomes part of the test name, so it must be unique
                             // and use only characters GoogleTest accepts there.
                             return std::string(processor_class_name(info.param));
                         });

}  // namespace
}  // namespace corvista::mpeg2
