/*
 * Reads the CPUID feature bits, reduces them to one processor class and lets an environment
 * variable lower that class. A class needs both the instructions and, for AVX2, a system that
 * saves the wide registers.
 */
#include "corvista/decoder/cpu.h"

#include <cstdlib>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace corvista::mpeg2 {

CpuFeatures read_cpu_features() {
    CpuFeatures f;
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Leaf 0 returns the highest basic leaf in eax; if CPUID is unavailable, all features stay
    // false.
    if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx)) return f;
    const unsigned max_leaf = eax;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        f.sse2 = (edx >> 26) & 1;
        f.ssse3 = (ecx >> 9) & 1;
        f.sse41 = (ecx >> 19) & 1;
        const bool osxsave = (ecx >> 27) & 1;
        // XGETBV is an invalid instruction unless the system has enabled it, which OSXSAVE
        // reports.
        if (osxsave) {
            unsigned lo = 0, hi = 0;
            __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
            // Both bits are needed: 7 passes, 3 (no YMM state) does not.
            f.os_saves_ymm = (lo & 0x6) == 0x6;  // XMM and YMM state
        }
    }
    // __cpuid_count() does not check the leaf itself.
    if (max_leaf >= 7) {
        __cpuid_count(7, 0, eax, ebx, ecx, edx);
        f.avx2 = (ebx >> 5) & 1;
    }
#endif
    return f;
}

ProcessorClass classify_processor(const CpuFeatures& f) {
    if (f.avx2 && f.os_saves_ymm && f.sse2) return ProcessorClass::Avx2;
    if (f.sse2) return ProcessorClass::Sse2;
    return ProcessorClass::Plain;
}

ProcessorClass ProbeProcessor() {
    ProcessorClass best = classify_processor(read_cpu_features());
    if (const char* env = std::getenv("CORVISTA_CPU_CLASS")) {
        // An unknown name is ignored, and "avx2" on an SSE2 machine changes nothing.
        if (auto wanted = parse_processor_class(env); wanted && *wanted < best) best = *wanted;
    }
    return best;
}

std::string_view processor_class_name(ProcessorClass c) {
    switch (c) {
        case ProcessorClass::Plain: return "plain";
        case ProcessorClass::Sse2: return "sse2";
        case ProcessorClass::Avx2: return "avx2";
    }
    return "plain";
}

std::optional<ProcessorClass> parse_processor_class(std::string_view name) {
    for (auto c : {ProcessorClass::Plain, ProcessorClass::Sse2, ProcessorClass::Avx2})
        if (name == processor_class_name(c)) return c;
    return std::nullopt;
}

}  // namespace corvista::mpeg2
