// Time of the collector's decision on one message: realistic raw headers of
// about 1 KB against 50 and 200 rules (none hits, so every rule is tried, and
// the friends and black lists are searched in full), and a crafted 100 KB
// Subject against a rule of every built-in operator. Each call also looks
// whether the seven files changed on disk, as in a collection run.
#include "ntg/engine/filter/bench/sample_headers.h"
#include "ntg/engine/filter/filter_vocabulary.h"
#include "ntg/engine/records/data_module.h"
#include "platform/regex/regex.h"
#include "postkeep/filter_decision.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using dataset::Table;

// Raw headers as a server sends them for TOP n 0.
const std::vector<std::string>& kHeaders = filterbench::kRawHeaders;

// The client's files in a folder of their own, removed at the end.
class RuleFolder {
public:
    RuleFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "postkeep-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a temporary folder");
        path_ = pattern;
    }
    ~RuleFolder()
    {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

    struct Rule {
        std::string fields;
        int op;
        std::string content;
    };
    // Eight categories over the four actions; the rules spread over them.
    void Write(const std::vector<Rule>& rules, int friends, int blackListed)
    {
        Table categories("cdsFilterCategory", ntg::CategoryFileFields());
        for (int i = 0; i < 8; ++i) {
            dataset::Record row = categories.NewRecord();
            row.Set("NameCategory", "category " + std::to_string(i));
            row.Set("idAction", 1 + i % 4);
            categories.Append(std::move(row));
        }
        Table expressions("cdsExpr", ntg::RuleFileFields());
        for (std::size_t i = 0; i < rules.size(); ++i) {
            dataset::Record row = expressions.NewRecord();
            row.Set("idFilter", static_cast<std::int64_t>(1 + i % 8));
            row.Set("Fields", rules[i].fields);
            row.Set("idRule", rules[i].op);
            row.Set("Content", rules[i].content);
            row.Set("CaseMatch", i % 3 == 0);
            expressions.Append(std::move(row));
        }
        Table friendList("cdsFriends", ntg::NameListFields(true));
        for (int i = 0; i < friends; ++i) {
            dataset::Record row = friendList.NewRecord();
            row.Set("name", "friend" + std::to_string(i) + "@example.net");
            friendList.Append(std::move(row));
        }
        Table blackList("cdsBlackList", ntg::NameListFields(false));
        for (int i = 0; i < blackListed; ++i) {
            dataset::Record row = blackList.NewRecord();
            row.Set("name", "spammer" + std::to_string(i) + ".example");
            blackList.Append(std::move(row));
        }
        if (!categories.SaveToFile(path_ / ntg::kCategoriesFile) || !expressions.SaveToFile(path_ / ntg::kRulesFile) ||
            !friendList.SaveToFile(path_ / "friends.dat") || !blackList.SaveToFile(path_ / "blacklist.dat"))
            throw std::runtime_error("cannot write the rule files");
    }

private:
    fs::path path_;
};

// `count` rules over every operator and the usual fields, none of which hits
// the headers above: contents that do not occur, negated operators on
// contents that do, "Is missing" on fields that are there.
std::vector<RuleFolder::Rule> QuietRules(int count)
{
    const std::vector<RuleFolder::Rule> kinds = {
        {"3", 1, "viagra"},  {"1", 2, "casino"},      {"2", 3, "example"},  {"3", 4, "free money"},
        {"1", 5, "lottery"}, {"1", 6, "example"},     {"3", 7, "winner"},   {"2", 8, ".net"},
        {"10", 10, ""},      {"1,2,3", 1, "xxx"},     {"4", 1, "spamhost"}, {"8", 1, "mass-mail"},
        {"3", 11, ""},       {"5", 2, "unsubscribe"}, {"11", 1, "bulk"},    {"9", 1, "noreply@"},
    };
    std::vector<RuleFolder::Rule> rules;
    for (int i = 0; i < count; ++i) {
        RuleFolder::Rule rule = kinds[static_cast<std::size_t>(i) % kinds.size()];
        if (!rule.content.empty() && rule.op != 3 && rule.op != 6 && rule.op != 8)
            rule.content += std::to_string(i);
        rules.push_back(rule);
    }
    return rules;
}

void BM_IsMessageOk(benchmark::State& state)
{
    regex::SetJitEnabled(state.range(1) != 0);
    RuleFolder folder;
    folder.Write(QuietRules(static_cast<int>(state.range(0))), 100, 50);
    postkeep::TFilterDM data(folder.path());
    postkeep::TFilter filter(data);
    std::size_t n = 0;
    for (auto _ : state) {
        const std::string& header = kHeaders[n++ % kHeaders.size()];
        bool kept = filter.IsMessageOk(header, 5000, 1 << 20);
        if (!kept)
            state.SkipWithError("a quiet rule hit");
        benchmark::DoNotOptimize(kept);
    }
    state.SetLabel(state.range(1) ? "JIT" : "interpreter");
    regex::SetJitEnabled(true);
}
BENCHMARK(BM_IsMessageOk)->Args({50, 1})->Args({200, 1})->Args({200, 0})->Unit(benchmark::kMicrosecond);

// A 100 KB Subject made to make backtracking patterns work hard: capitals,
// colons and blanks over and over, ending in a small letter, so that "Is
// uppercase" and "Equals" try every colon, and no content occurs.
void BM_CraftedSubject(benchmark::State& state)
{
    regex::SetProblemSink([](const regex::Problem&) {}); // the limit hits are expected here
    std::string subject;
    while (subject.size() < 100 * 1024)
        subject += "AB: CD  :";
    subject += "x";
    const std::string header = "From: someone@example.com\r\nSubject: " + subject + "\r\n";

    std::vector<RuleFolder::Rule> rules;
    for (int op = 1; op <= 11; ++op)
        rules.push_back({"3", op, op == 9 || op == 10 || op == 11 ? "" : "AB: CD  :AB: CD  :Q"});
    // Negated operators would hit first and end the search: keep only those that do not.
    std::erase_if(rules, [](const RuleFolder::Rule& rule) { return rule.op == 3 || rule.op == 6 || rule.op == 8; });
    RuleFolder folder;
    folder.Write(rules, 0, 0);
    postkeep::TFilterDM data(folder.path());
    postkeep::TFilter filter(data);
    for (auto _ : state) {
        bool kept = filter.IsMessageOk(header, 200 * 1024, 0);
        if (!kept)
            state.SkipWithError("a rule hit the crafted Subject");
        benchmark::DoNotOptimize(kept);
    }
    regex::SetProblemSink({});
}
BENCHMARK(BM_CraftedSubject)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
