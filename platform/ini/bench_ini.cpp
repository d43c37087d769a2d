// How fast a big language file is read and looked up: the translator asks for
// every caption of every window at start, one look-up at a time.
#include "platform/ini/ini.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <fstream>

namespace {

constexpr int kKeys = 10000;

std::string Key(int i)
{
    return "Form" + std::to_string(i % 60) + ".Panel.Button" + std::to_string(i) + ".Caption";
}

std::filesystem::path LanguageFile()
{
    static const std::filesystem::path path = [] {
        const auto p = std::filesystem::temp_directory_path() / ("ini_bench_" + std::to_string(::getpid()) + ".lng");
        std::ofstream out(p);
        out << "[German]\n";
        for (int i = 0; i < kKeys; ++i)
            out << Key(i) << "=Knopf Nummer " << i << ", bitte klicken\n";
        return p;
    }();
    return path;
}

// Opening the file and answering the first look-up: read, parse, index.
void LoadLanguageFile(benchmark::State& state)
{
    const auto path = LanguageFile();
    for (auto _ : state) {
        ini::IniFile file(path);
        benchmark::DoNotOptimize(file.ReadString("German", Key(0), ""));
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(LoadLanguageFile)->Unit(benchmark::kMillisecond);

// One look-up in a file already read (includes the check for changes on disk).
void LookUpCaption(benchmark::State& state)
{
    const ini::IniFile file(LanguageFile());
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(file.ReadString("german", Key(i), ""));
        i = (i + 7919) % kKeys;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LookUpCaption);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::filesystem::remove(LanguageFile());
    return 0;
}
