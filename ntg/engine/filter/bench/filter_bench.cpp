// Time to judge one realistic header (about 1 KB: Received chains, folded
// lines, decoded encoded words) against 50, 200 and 1000 rules, with and
// without JIT. No rule hits, so every rule is tried: the worst case of a check.
#include "ntg/engine/filter/filter_data.h"
#include "ntg/engine/filter/filter_engine.h"
#include "ntg/engine/filter/bench/sample_headers.h"
#include "platform/mime/mime.h"
#include "platform/regex/regex.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Raw headers as a server sends them; the check hands the decoded lines to the engine.
using filterbench::kRawHeaders;

std::string Decoded(const std::string& raw) {
    std::string header;
    for (const std::string& line : mime::DecodedHeaderLines(mime::SplitLines(raw))) header += line + "\r\n";
    return header;
}

// `count` rules over every operator and the usual fields, none of which hits
// the headers above: contents that do not occur, negated operators on
// contents that do, "Is missing" on fields that are there.
std::unique_ptr<ntg::TFilterDM> MakeRules(int count) {
    ntg::FilterDataOptions options;
    options.folder.clear();
    auto dm = std::make_unique<ntg::TFilterDM>(options);
    std::vector<dataset::Value> categories;
    for (int i = 0; i < 8; ++i) {
        dataset::Record row = dm->cdsFilterCategory.NewRecord();
        row.Set("NameCategory", "category " + std::to_string(i));
        row.Set("idAction", 1 + i % 4);
        categories.push_back(dm->cdsFilterCategory.Field(dm->cdsFilterCategory.Append(row).row, "id"));
    }
    const char* fields[] = {"1", "3", "2", "1,3", "4", "5", "9", "10", "11", "12", "2,5", "3"};
    const char* words[] = {"viagra", "casino", "Winner", "lottery", "free money", "крем", "скидка", "ПРИЗ",
                           "unsubscribe now", "act now!", "$$$", "100% free", "work from home", "Rolex",
                           "credit (approved)", "ООО Ромашка"};
    for (int i = 0; i < count; ++i) {
        int kind = i % 10;
        int op;
        std::string field = fields[i % 12];
        std::string content = std::string(words[i % 16]) + (i >= 16 ? " " + std::to_string(i) : "");
        switch (kind) {
            case 0: case 1: case 2: op = 1; break;            // Contains
            case 3: op = 2; break;                            // Contains word
            case 4: op = 4; break;                            // Equals
            case 5: op = 5; break;                            // Start with
            case 6: op = 7; break;                            // End with
            case 7: op = 3; field = "1"; content = "example"; break;  // Does not contain
            case 8: op = 10; field = "1"; content.clear(); break;     // Is missing
            default: op = 11; field = "3"; content.clear(); break;    // Is uppercase
        }
        dataset::Record row = dm->cdsExpr.NewRecord();
        row.Set("idFilter", categories[static_cast<std::size_t>(i) % categories.size()]);
        row.Set("Fields", field);
        row.Set("idRule", op);
        row.Set("Content", content);
        row.Set("CaseMatch", !content.empty() && i % 3 == 0);  // as the rule dialog stores them
        dm->cdsExpr.Append(row);
    }
    return dm;
}

void JudgeHeader(benchmark::State& state, bool jit) {
    regex::SetJitEnabled(jit);
    regex::ClearCache();
    auto dm = MakeRules(static_cast<int>(state.range(0)));
    std::vector<std::string> headers;
    std::size_t bytes = 0;
    for (const std::string& raw : kRawHeaders) {
        headers.push_back(Decoded(raw));
        bytes += headers.back().size();
    }
    for (const std::string& header : headers) {
        if (ntg::FilterVerdict verdict = dm->Engine().CheckHeader(header); verdict.hit) {
            state.SkipWithError(("a rule hit the benchmark header: " + verdict.reason).c_str());
            return;
        }
    }
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dm->Engine().CheckHeader(headers[next]));
        next = (next + 1) % headers.size();
    }
    state.counters["header_bytes"] = static_cast<double>(bytes) / static_cast<double>(headers.size());
    state.SetItemsProcessed(state.iterations());
    regex::SetJitEnabled(true);
}

void BM_CheckHeader(benchmark::State& state) { JudgeHeader(state, true); }
void BM_CheckHeaderNoJit(benchmark::State& state) { JudgeHeader(state, false); }

BENCHMARK(BM_CheckHeader)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckHeaderNoJit)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
