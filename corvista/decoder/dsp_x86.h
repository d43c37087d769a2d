// Kernel tables of the x86-64 processor classes. Only x86-64 builds compile them
// (CORVISTA_X86_KERNELS); kernels_for() hands them out when the processor can run them.
#pragma once

#include "corvista/decoder/dsp.h"

namespace corvista::mpeg2 {

// The IDCT constants of dsp.h, round(2^14 * sqrt(2) * cos(k * pi / 16)), as 16-bit
// multiplier operands (pmaddwd pairs).
namespace idct_constant {
constexpr int16_t C1 = 22725, C2 = 21407, C3 = 19265, C4 = 16384, C5 = 12873, C6 = 8867, C7 = 4520;
}

// SSE2: the baseline of every x86-64 processor.
const DspKernels& sse2_kernels();

// AVX2 where it pays (the IDCT), SSE2 for the rest. Calling any of its kernels on a processor
// without AVX2 faults; so may building the table.
const DspKernels& avx2_kernels();

}  // namespace corvista::mpeg2
