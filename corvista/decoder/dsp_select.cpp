// The kernel table of a processor class.
#include "corvista/decoder/dsp.h"

#if CORVISTA_X86_KERNELS
#include "corvista/decoder/dsp_x86.h"
#endif

namespace corvista::mpeg2 {

const DspKernels& kernels_for(ProcessorClass wanted) {
#if CORVISTA_X86_KERNELS
    // A class is only ever granted up to what this processor runs, whoever asked for it.
    const ProcessorClass usable = classify_processor(read_cpu_features());
    const ProcessorClass c = wanted < usable ? wanted : usable;
    if (c == ProcessorClass::Avx2) return avx2_kernels();
    if (c == ProcessorClass::Sse2) return sse2_kernels();
#else
    (void)wanted;
#endif
    return plain_kernels();
}

}  // namespace corvista::mpeg2
