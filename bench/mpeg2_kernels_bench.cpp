// The MPEG-2 decoder's kernels and YUY2 conversion routines, every processor class this machine
// runs, side by side:
//   mpeg2_kernels_bench --benchmark_filter=idct
// Names are kernel/class, e.g. "mc_put16_xy/avx2"; times are per call (one 8 x 8 block, one
// 16 x 16 / 8 x 8 prediction, or one 720 x 576 picture converted to YUY2).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "corvista/decoder/convert.h"
#include "corvista/decoder/dsp.h"

using namespace corvista::mpeg2;

namespace {

// Also the width of the random picture, so the offsets used below stay well inside its 64 lines.
constexpr ptrdiff_t kStride = 720;  // a PAL luma line

// The fixed seed gives every processor class the same bytes, so differences in time come from the
// kernels and not from the data.
std::vector<uint8_t> random_picture() {
    std::vector<uint8_t> p(size_t(kStride) * 64);
    std::mt19937 rng(1);
    for (auto& v : p) v = uint8_t(rng());
    return p;
}

// Coefficient blocks as a stream gives them: a DC, a few low-frequency values.
std::vector<std::vector<int16_t>> coefficient_blocks() {
    std::mt19937 rng(2);
    std::vector<std::vector<int16_t>> blocks(64, std::vector<int16_t>(64, 0));
    for (auto& b : blocks) {
        // The DC lies in -1024..1023.
        b[0] = int16_t(int(rng() % 2048) - 1024);
        // Six draws among the first 20 positions, with values -100..99. A position can come up
        // twice or be 0, which replaces the DC, so a block holds at most seven nonzero values.
        for (int i = 0; i < 6; ++i) b[size_t(rng() % 20)] = int16_t(int(rng() % 200) - 100);
    }
    return blocks;
}

void idct(benchmark::State& state, const DspKernels* k) {
    const auto blocks = coefficient_blocks();
    // Aligned SSE2 loads and stores need 16-byte alignment.
    alignas(16) int16_t block[64];
    size_t i = 0;
    for (auto _ : state) {
        const auto& b = blocks[i++ % blocks.size()];
        // The kernel works on this one array, so it is filled afresh for each call. The copy lies
        // in the timed loop and is part of the figure, equally for every class.
        std::copy(b.begin(), b.end(), block);
        k->idct(block);
        benchmark::DoNotOptimize(block);
    }
}

void block_store(benchmark::State& state, const DspKernels* k, bool add) {
    auto picture = random_picture();
    alignas(16) int16_t block[64];
    std::mt19937 rng(3);
    // Values -300..299 go beyond a pixel's range on both sides.
    for (auto& v : block) v = int16_t(int(rng() % 600) - 300);
    // The kernel is chosen once, before the loop, so the choice costs nothing in the timing.
    const BlockFn fn = add ? k->add_block : k->put_block;
    int x = 0;
    for (auto _ : state) {
        fn(block, picture.data() + x, kStride);
        // Steps through 0, 8, ... 248 and back to 0: 32 places, each on an 8-pixel column.
        x = (x + 8) % 256;
        benchmark::ClobberMemory();
    }
}

void motion(benchmark::State& state, const DspKernels* k, McWidth width, bool average, int index) {
    const auto picture = random_picture();
    alignas(16) uint8_t dst[16 * 16];
    const McFn fn = (average ? k->avg : k->put)[width][index];
    const int height = width == kMc16 ? 16 : 8;
    int x = 0;
    for (auto _ : state) {
        fn(dst, 16, picture.data() + kStride + 1 + x, kStride, height);
        // As 3 and 256 share no factor, x takes all 256 offsets before it repeats: 0, 3, ... 255,
        // then 2.
        x = (x + 3) % 256;  // unaligned sources, as vectors give them
        benchmark::DoNotOptimize(dst);
    }
}

// The order must match the kernel tables, because register_class uses one index for both the name
// and the function.
const char* kHalf[] = {"full", "x", "y", "xy"};

// One PAL picture into a YUY2 buffer, as the decoder filter delivers it.
void conversion(benchmark::State& state, ConvertFn fn, uint8_t brightness) {
    constexpr int kWidth = 720, kHeight = 576;
    std::mt19937 rng(4);
    // Each chroma plane has half the width and half the height: 360 x 288 = 103,680 bytes.
    std::vector<uint8_t> y(size_t(kWidth) * kHeight), cb(y.size() / 4), cr(y.size() / 4);
    for (auto* plane : {&y, &cb, &cr})
        for (auto& v : *plane) v = uint8_t(rng());
    std::vector<uint8_t> out(y.size() * 2);
    const Yuy2Conversion c{y.data(), cb.data(), cr.data(), kWidth, kWidth / 2, kWidth, kHeight, kHeight,
                           out.data(), 2 * kWidth, brightness};
    for (auto _ : state) {
        fn(c);
        benchmark::ClobberMemory();
    }
    // Counts the bytes written, 829,440 per picture, so the reported rate is that of the YUY2
    // output.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

// "kernel/class"; built with snprintf, as GCC 12 warns falsely on std::string concatenation.
std::string bench_name(const char* kernel, ProcessorClass c) {
    char name[64];
    // The temporary string lives until the call ends, so its c_str() stays valid while snprintf
    // reads it.
    std::snprintf(name, sizeof name, "%s/%s", kernel, std::string(processor_class_name(c)).c_str());
    return name;
}

// Adds 22 benchmarks for a class: three block kernels, 16 motion kernels (2 widths x put or
// average x 4 positions) and three conversions. Plain gets one more.
void register_class(ProcessorClass c) {
    // The benchmarks keep this pointer and run only after this function has returned, so the table
    // must outlive it.
    const DspKernels* k = &kernels_for(c);
    benchmark::RegisterBenchmark(bench_name("idct", c).c_str(), idct, k);
    benchmark::RegisterBenchmark(bench_name("put_block", c).c_str(), block_store, k, false);
    benchmark::RegisterBenchmark(bench_name("add_block", c).c_str(), block_store, k, true);
    for (McWidth w : {kMc16, kMc8})
        for (bool average : {false, true})
            for (int index = 0; index < 4; ++index) {
                char kernel[32];
                std::snprintf(kernel, sizeof kernel, "mc_%s%d_%s", average ? "avg" : "put", w == kMc16 ? 16 : 8,
                              kHalf[index]);
                benchmark::RegisterBenchmark(bench_name(kernel, c).c_str(), motion, k, w, average, index);
            }
    const ConvertKernels& convert = convert_kernels_for(c);
    benchmark::RegisterBenchmark(bench_name("yuy2_progressive", c).c_str(), conversion,
                                 convert.progressive[kAddBrightness], uint8_t(0));
    benchmark::RegisterBenchmark(bench_name("yuy2_blend", c).c_str(), conversion, convert.blending[kAddBrightness],
                                 uint8_t(0));
    benchmark::RegisterBenchmark(bench_name("yuy2_blend_darker", c).c_str(), conversion,
                                 convert.blending[kSubtractBrightness], uint8_t(20));
    // interpolating_conversion takes no processor class, so further classes would only repeat the
    // same measurement.
    if (c == ProcessorClass::Plain)
        benchmark::RegisterBenchmark(bench_name("yuy2_interpolate", c).c_str(), conversion,
                                     interpolating_conversion(kAddBrightness), uint8_t(0));
}

}  // namespace

int main(int argc, char** argv) {
    // The comparison below relies on the enumerators rising from Plain to Avx2. Running a class
    // above the best would execute instructions this processor lacks.
    const ProcessorClass best = classify_processor(read_cpu_features());
    for (auto c : {ProcessorClass::Plain, ProcessorClass::Sse2, ProcessorClass::Avx2})
        if (c <= best) register_class(c);
    // Initialize takes the library's own flags out of argv; whatever is left is reported as
    // unknown and ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
