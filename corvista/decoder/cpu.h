// Processor probe: which kernel class this machine can run.
#pragma once

#include <optional>
#include <string_view>

namespace corvista::mpeg2 {

// Kernel classes, from plain C++ up. Every class computes bit-identical results; only speed
// differs. A class is chosen once per decoder and used through the kernel tables of dsp.h.
enum class ProcessorClass { Plain = 0, Sse2 = 1, Avx2 = 2 };

struct CpuFeatures {
    bool sse2 = false;
    bool ssse3 = false;
    bool sse41 = false;
    bool avx2 = false;
    bool os_saves_ymm = false;  // XGETBV says the system keeps the 256-bit registers
};

// What the processor reports (all false on processors other than x86).
CpuFeatures read_cpu_features();

// The best class the features allow.
ProcessorClass classify_processor(const CpuFeatures& features);

// classify_processor(read_cpu_features()), lowered by the environment variable
// CORVISTA_CPU_CLASS ("plain", "sse2", "avx2") when it names a smaller class.
ProcessorClass ProbeProcessor();

std::string_view processor_class_name(ProcessorClass c);
std::optional<ProcessorClass> parse_processor_class(std::string_view name);

}  // namespace corvista::mpeg2
