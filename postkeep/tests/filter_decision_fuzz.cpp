// Fuzz entry point for the collector's decision: any header a remote server
// hands over (raw bytes, any charset) is judged against a fixed rule set that
// uses every operator, every header field and a few broken rules, without
// crash, hang or leak.
#include "ntg/engine/filter/filter_vocabulary.h"
#include "ntg/engine/records/data_module.h"
#include "postkeep/filter_decision.h"

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;

// The rule files in a folder of their own, removed at exit.
struct Fixture {
    Fixture()
    {
        std::string pattern = (fs::temp_directory_path() / "postkeep-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;

        dataset::Table categories("cdsFilterCategory", ntg::CategoryFileFields());
        dataset::Table rules("cdsExpr", ntg::RuleFileFields());
        auto category = [&](std::string_view name, int action) {
            dataset::Record row = categories.NewRecord();
            row.Set("NameCategory", name);
            row.Set("idAction", action);
            return categories.Field(categories.Append(std::move(row)).row, "id");
        };
        auto rule = [&](const dataset::Value& in, std::string_view fields, int op, std::string_view content,
                        bool caseMatch) {
            dataset::Record row = rules.NewRecord();
            row.Set("idFilter", in);
            row.Set("Fields", fields);
            row.Set("idRule", op);
            row.Set("Content", content);
            row.Set("CaseMatch", caseMatch);
            rules.Append(std::move(row));
        };
        // Contents no header is likely to hold, so most inputs run every rule.
        const dataset::Value spam = category("spam", 1);
        for (int op = 1; op <= 11; ++op) {
            for (int field = 1; field <= 13; ++field) {
                const bool negated = op == 3 || op == 6 || op == 8 || op == 9 || op == 10;
                const std::string content = op < 9 ? "zq(x)*" + std::to_string(op) : "";
                // Negated operators hit almost everything: keep them behind the others.
                rule(negated ? category("late", 2) : spam, std::to_string(field) + ",3", op, content, op % 2 == 0);
            }
        }
        rule(spam, "1,99", 1, "Ё", true);
        rule(spam, "1,x", 1, "y", false);
        rule(spam, "3", 42, "no such operator", false);
        dataset::Table friends("cdsFriends", ntg::NameListFields(true));
        dataset::Record row = friends.NewRecord();
        row.Set("name", "friend@example.org");
        friends.Append(std::move(row));
        dataset::Table blackList("cdsBlackList", ntg::NameListFields(false));
        row = blackList.NewRecord();
        row.Set("name", "spammer.example");
        blackList.Append(std::move(row));
        if (!categories.SaveToFile(folder / ntg::kCategoriesFile) || !rules.SaveToFile(folder / ntg::kRulesFile) ||
            !friends.SaveToFile(folder / "friends.dat") || !blackList.SaveToFile(folder / "blacklist.dat"))
            std::abort();
        data = std::make_unique<postkeep::TFilterDM>(folder);
        filter = std::make_unique<postkeep::TFilter>(*data);
    }
    ~Fixture()
    {
        filter.reset();
        data.reset();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    fs::path folder;
    std::unique_ptr<postkeep::TFilterDM> data;
    std::unique_ptr<postkeep::TFilter> filter;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Fixture fixture;
    const std::string_view header(reinterpret_cast<const char*>(data), size);
    fixture.filter->IsMessageOk(header, static_cast<std::int64_t>(size), 0);
    fixture.filter->IsFriend(header);
    fixture.filter->IsBlacklisted(header);
    return 0;
}
