// The conversion table of a processor class.
#include "corvista/decoder/convert.h"

#if CORVISTA_X86_KERNELS
#include "corvista/decoder/convert_x86.h"
#endif

namespace corvista::mpeg2 {

const ConvertKernels& convert_kernels_for(ProcessorClass wanted) {
#if CORVISTA_X86_KERNELS
    // As for the decoding kernels: never more than this processor runs.
    const ProcessorClass usable = classify_processor(read_cpu_features());
    const ProcessorClass c = wanted < usable ? wanted : usable;
    if (c == ProcessorClass::Avx2) return avx2_convert_kernels();
    if (c == ProcessorClass::Sse2) return sse2_convert_kernels();
#else
    (void)wanted;
#endif
    return plain_convert_kernels();
}

}  // namespace corvista::mpeg2
