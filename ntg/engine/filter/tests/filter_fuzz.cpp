// libFuzzer entry: a fuzzed header (and the same bytes as a whole message and
// as a wildcard list) judged against a fixed rule set that uses every
// operator and every header field. Nothing may crash, hang or leak.
#include "ntg/engine/filter/filter_data.h"
#include "ntg/engine/filter/filter_engine.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

ntg::TFilterDM& Rules() {
    static ntg::TFilterDM* dm = [] {
        ntg::FilterDataOptions options;
        options.folder.clear(); // in memory: no files
        auto* made = new ntg::TFilterDM(options);
        auto category = [&](std::string_view name, int action) {
            dataset::Record row = made->cdsFilterCategory.NewRecord();
            row.Set("NameCategory", name);
            row.Set("idAction", action);
            return made->cdsFilterCategory.Field(made->cdsFilterCategory.Append(row).row, "id");
        };
        auto rule = [&](const dataset::Value& in, std::string_view fields, int op, std::string_view content,
                        bool case_match) {
            dataset::Record row = made->cdsExpr.NewRecord();
            row.Set("idFilter", in);
            row.Set("Fields", fields);
            row.Set("idRule", op);
            row.Set("Content", content);
            row.Set("CaseMatch", case_match);
            made->cdsExpr.Append(row);
        };
        // Contents no header is likely to hold, so most inputs run every rule.
        dataset::Value spam = category("spam", 1);
        for (int op = 1; op <= 11; ++op) {
            for (int field = 1; field <= 14; ++field) {
                if (field == ntg::kAttachmentFieldId) continue;
                std::string content = op < ntg::kFirstOperatorWithoutContent ? "zq(x)*" + std::to_string(op) : "";
                bool negated = op == 3 || op == 6 || op == 8 || op == 9 || op == 10;
                // Negated operators hit almost everything: keep them behind the others.
                rule(negated ? category("late", 2) : spam, std::to_string(field) + ",3", op, content, op % 2 == 0);
            }
        }
        rule(category("attachments", 4), "6", 1, "*.exe;*.scr;file[1]?.pif;a+b(.txt", false);
        rule(spam, "1,99,x", 1, "Ё", true);
        return made;
    }();
    return *dm;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    ntg::TFilter& engine = Rules().Engine();
    engine.CheckHeader(input);
    engine.CheckAttachments(input);
    for (const std::string& pattern : ntg::TFilter::WildcardsToRegex(input)) regex::Regex(pattern, "mgi-r-s");
    ntg::TFilter::FirstEmail(input);
    return 0;
}
