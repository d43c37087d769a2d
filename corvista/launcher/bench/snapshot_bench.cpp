// The snapshot's colour conversion of one PAL DVD frame (720 x 576), alone and
// with the whole bitmap file formed around it. Target: at most 3 ms a frame.
#include "corvista/launcher/snapshot_bitmap.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 576;

struct Frame {
    std::vector<std::uint8_t> y, u, v;
    Frame() : y(kWidth * kHeight), u(kWidth * kHeight / 4), v(u.size())
    {
        std::mt19937 random(576);
        for (auto* plane : {&y, &u, &v})
            for (auto& sample : *plane)
                sample = static_cast<std::uint8_t>(random());
    }
    vq::FramePlanes Planes() const { return {y.data(), u.data(), v.data(), kWidth, kHeight}; }
};

void BM_ConvertFrame(benchmark::State& state)
{
    const Frame frame;
    std::vector<std::uint8_t> pixels(std::size_t{kWidth} * kHeight * 4);
    for (auto _ : state) {
        vq::ConvertToBitmapPixels(frame.Planes(), pixels.data());
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_ConvertFrame)->Unit(benchmark::kMillisecond);

void BM_SnapshotFile(benchmark::State& state)
{
    const Frame frame;
    for (auto _ : state) {
        auto file = vq::SnapshotBitmap(frame.Planes());
        benchmark::DoNotOptimize(file);
    }
}
BENCHMARK(BM_SnapshotFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
