// IEEE 1180-1990 accuracy of the inverse DCT kernels, every range and sign, 10,000 blocks each.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "corvista/decoder/dsp.h"

namespace corvista::mpeg2 {
namespace {

// The pseudo-random generator of IEEE 1180, with its 32-bit arithmetic.
class Ieee1180Random {
public:
    // Returns an integer from -low to high; low is passed as a magnitude, so next(256, 255) covers
    // -256 to 255. The quotient stays below 1, so the product cannot reach low + high + 1 and the
    // result cannot pass high.
    int next(int low, int high) {
        // Unsigned arithmetic wraps modulo 2^32, which the generator needs; overflow in a signed
        // type would be undefined.
        state_ = state_ * 1103515245u + 12345u;
        const double x = double(state_ & 0x7ffffffeu) / double(0x7fffffff) * double(low + high + 1);
        return int(x) - low;
    }

private:
    uint32_t state_ = 1;
};

// basis[k][n]: weight of frequency k at sample n (orthonormal 8-point DCT).
const std::array<std::array<double, 8>, 8> kBasis = [] {
    std::array<std::array<double, 8>, 8> b{};
    for (int k = 0; k < 8; ++k)
        for (int n = 0; n < 8; ++n)
            b[size_t(k)][size_t(n)] =
                (k == 0 ? std::sqrt(0.125) : 0.5) * std::cos((2 * n + 1) * k * std::numbers::pi / 16.0);
    return b;
}();

// Separable transforms in double precision: rows, then columns.
std::array<double, 64> transform(const std::array<double, 64>& in, bool inverse) {
    // The basis is orthonormal, so the inverse is its transpose: one table serves both directions
    // with the indices swapped.
    auto weight = [&](int from, int to) {
        return inverse ? kBasis[size_t(from)][size_t(to)] : kBasis[size_t(to)][size_t(from)];
    };
    std::array<double, 64> rows{}, out{};
    for (int r = 0; r < 8; ++r)
        for (int to = 0; to < 8; ++to)
            for (int from = 0; from < 8; ++from) rows[size_t(8 * r + to)] += weight(from, to) * in[size_t(8 * r + from)];
    for (int c = 0; c < 8; ++c)
        for (int to = 0; to < 8; ++to)
            for (int from = 0; from < 8; ++from) out[size_t(8 * to + c)] += weight(from, to) * rows[size_t(8 * from + c)];
    return out;
}

// The pixel figures are the worst of the 64 block positions, each taken over all blocks; the
// overall ones cover every sample.
struct Ieee1180Result {
    int peak_error = 0;
    double worst_pixel_mse = 0;
    double overall_mse = 0;
    double worst_pixel_mean = 0;
    double overall_mean = 0;
};

// Random pixels go through the double-precision forward transform and are rounded to coefficients.
// The kernel and the double-precision inverse then both start from those coefficients, so the
// rounding is not charged to the kernel. A fresh generator in each call gives every kernel the
// same blocks.
Ieee1180Result run_ieee1180(IdctFn idct, int low, int high, int sign) {
    constexpr int kBlocks = 10000;
    Ieee1180Random random;
    std::array<double, 64> error_sum{}, square_sum{};
    Ieee1180Result r;
    for (int b = 0; b < kBlocks; ++b) {
        std::array<double, 64> pixels;
        for (double& p : pixels) p = double(random.next(low, high) * sign);
        const std::array<double, 64> coefficients = transform(pixels, false);
        std::array<double, 64> rounded;
        alignas(16) int16_t block[64];
        for (int i = 0; i < 64; ++i) {
            rounded[size_t(i)] = std::clamp(std::nearbyint(coefficients[size_t(i)]), -2048.0, 2047.0);
            block[i] = int16_t(rounded[size_t(i)]);
        }
        const std::array<double, 64> reference = transform(rounded, true);
        // Works in place: from here on block holds samples, no longer coefficients.
        idct(block);
        for (int i = 0; i < 64; ++i) {
            // Both results are limited to the same nine-bit range, so a difference beyond it does
            // not count as an error.
            const int ref = int(std::clamp(std::nearbyint(reference[size_t(i)]), -256.0, 255.0));
            const int got = std::clamp<int>(block[i], -256, 255);
            const int e = got - ref;
            r.peak_error = std::max(r.peak_error, std::abs(e));
            // The sign is kept, so errors in opposite directions cancel and only a bias remains;
            // the squares below do not cancel. This is why the absolute value is taken after
            // summing.
            error_sum[size_t(i)] += e;
            square_sum[size_t(i)] += double(e) * e;
        }
    }
    double total_error = 0, total_square = 0;
    for (int i = 0; i < 64; ++i) {
        r.worst_pixel_mse = std::max(r.worst_pixel_mse, square_sum[size_t(i)] / kBlocks);
        r.worst_pixel_mean = std::max(r.worst_pixel_mean, std::abs(error_sum[size_t(i)]) / kBlocks);
        total_error += error_sum[size_t(i)];
        total_square += square_sum[size_t(i)];
    }
    r.overall_mse = total_square / (64.0 * kBlocks);
    r.overall_mean = std::abs(total_error) / (64.0 * kBlocks);
    return r;
}

// low is a magnitude and sign flips the drawn pixels: {256, 255, -1} gives -255 to 256.
struct RangeCase {
    int low, high, sign;
};

class Ieee1180 : public ::testing::TestWithParam<RangeCase> {};

TEST_P(Ieee1180, PlainKernelMeetsAccuracyLimits) {
    const RangeCase c = GetParam();
    const Ieee1180Result r = run_ieee1180(plain_kernels().idct, c.low, c.high, c.sign);
    EXPECT_LE(r.peak_error, 1);
    EXPECT_LE(r.worst_pixel_mse, 0.06);
    // With no error above 1, the squared sum is a count: 0.02 of 640,000 samples allows 12,800
    // that are off by one. The mean limit below allows a net bias of 960.
    EXPECT_LE(r.overall_mse, 0.02);
    EXPECT_LE(r.worst_pixel_mean, 0.015);
    EXPECT_LE(r.overall_mean, 0.0015);
}

INSTANTIATE_TEST_SUITE_P(Ranges, Ieee1180,
                         ::testing::Values(RangeCase{256, 255, 1}, RangeCase{256, 255, -1},
                                           RangeCase{5, 5, 1}, RangeCase{5, 5, -1},
                                           RangeCase{300, 300, 1}, RangeCase{300, 300, -1}),
                         [](const ::testing::TestParamInfo<RangeCase>& info) {
                             // The sign suffix keeps the names unique, since each range appears
                             // twice.
                             return "L" + std::to_string(info.param.low) + "_H" + std::to_string(info.param.high) +
                                    (info.param.sign > 0 ? "_positive" : "_negative");
                         });

// The rounding offsets inside the kernel must not show up in an empty block.
TEST(Idct, ZeroInGivesZeroOut) {
    alignas(16) int16_t block[64] = {};
    plain_kernels().idct(block);
    for (int16_t v : block) EXPECT_EQ(v, 0);
}

TEST(Idct, DcOnlyBlocksAreFlatAndRoundHalfUp) {
    // F(0,0) / 8 for every sample: 8k gives k, 8k + 4 rounds up.
    for (int dc : {-2048, -1000, -12, -4, 0, 4, 8, 1020, 2047}) {
        alignas(16) int16_t block[64] = {};
        block[0] = int16_t(dc);
        plain_kernels().idct(block);
        // std::floor matters for negative values: -1000 gives -124.5, which must become -125,
        // while a cast would give -124. The halves round up: 4 gives 1 and -4 gives 0. 2047 gives
        // 256, above the pixel range, so the kernel itself must not clamp to 255.
        const int expected = int(std::floor(dc / 8.0 + 0.5));
        for (int16_t v : block) ASSERT_EQ(v, expected) << "dc " << dc;
    }
}

}  // namespace
}  // namespace corvista::mpeg2
