// The decoder's arithmetic kernels: inverse DCT, block store/add and motion-compensated
// prediction. They are reached only through a DspKernels table chosen once per decoder by
// processor class, so that faster kernels can replace the plain ones. Every kernel of
// every class must give results bit-identical to the plain kernels below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "corvista/decoder/cpu.h"

namespace corvista::mpeg2 {

// In place: 64 dequantised coefficients in raster order (each in [-2048, 2047]) become 64
// residual samples. Fixed-point separable transform, defined exactly as:
//   rows:    out = saturate16((sum + 2^10) >> 11) of the 8-point sums with the constants
//            C_k = round(2^14 * sqrt(2) * cos(k * pi / 16)), C_4 = 16384;
//   columns: 32-bit sums wrapping modulo 2^32 (as SIMD lanes do), out = (sum + 2^19) >> 20.
// It meets IEEE 1180-1990.
using IdctFn = void (*)(int16_t block[64]);

// Write residual samples to 8 x 8 pixels: put stores clamp(r, 0, 255), add stores
// clamp(pixel + r, 0, 255).
using BlockFn = void (*)(const int16_t block[64], uint8_t* dst, ptrdiff_t stride);

// Motion-compensated prediction of a block of width 16 or 8 and the given height.
// src points at the whole-sample position; a half-sample kernel reads one more column
// and/or line. put: dst = prediction; avg: dst = (dst + prediction + 1) >> 1.
// Half samples: (a + b + 1) >> 1 in one direction, (a + b + c + d + 2) >> 2 in both.
using McFn = void (*)(uint8_t* dst, ptrdiff_t dst_stride, const uint8_t* src, ptrdiff_t src_stride,
                      int height);

enum McWidth { kMc16 = 0, kMc8 = 1 };

// Index of a half-sample kernel: 1 horizontal half sample, 2 vertical, 3 both.
constexpr int mc_index(int half_x, int half_y) { return half_x | (half_y << 1); }

struct DspKernels {
    const char* name;
    IdctFn idct;
    BlockFn put_block;
    BlockFn add_block;
    McFn put[2][4];  // [McWidth][mc_index]
    McFn avg[2][4];
};

const DspKernels& plain_kernels();

// The kernels of a processor class, lowered to the best class this processor runs (classes
// without kernels of their own use the plain ones).
const DspKernels& kernels_for(ProcessorClass c);

}  // namespace corvista::mpeg2
