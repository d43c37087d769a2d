// Conversion tables of the x86-64 processor classes. Only x86-64 builds compile them
// (CORVISTA_X86_KERNELS); convert_kernels_for() hands them out when the processor runs them.
#pragma once

#include "corvista/decoder/convert.h"

namespace corvista::mpeg2 {

// SSE2: 16 pixels at a time, with the byte average (pavgb) for the blending filter.
const ConvertKernels& sse2_convert_kernels();

// AVX2: 32 pixels at a time. Calling its routines on a processor without AVX2 faults.
const ConvertKernels& avx2_convert_kernels();

}  // namespace corvista::mpeg2
