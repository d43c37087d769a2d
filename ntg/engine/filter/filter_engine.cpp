/*
 * Judges mail against user rules kept in tables, and moves those rules to and from a text file.
 * Rebuild compiles the tables into two lists, one for header rules and one for attachment name
 * rules; the public checks call Reload first, which compiles again only when dirty_ is set.
 * Subscriptions made in the constructor set that flag when a rule, category, action, operator or
 * field changes. Both checks walk their list in category order, stop at the first hit, count it in
 * the tables and return a verdict with its reason. The compiled lists and the per-header text
 * cache are members without locking, so calls on one filter must not overlap.
 */
#include "ntg/engine/filter/filter_engine.h"

#include "ntg/engine/filter/filter_data.h"
#include "platform/mime/mime.h"
#include "platform/sys/files.h"
#include "platform/text/text.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <unordered_map>

namespace ntg {

// Starts null, and neither the constructor nor the destructor of TFilter touches it. Whoever
// points it at a filter must also reset it before that filter goes away.
TFilter* FilterEngine = nullptr;

namespace {

using dataset::Change;
using dataset::RowId;
using dataset::Table;
using dataset::Value;

constexpr std::string_view kAttachmentModifiers = "mgi-r-s";
constexpr char kSeparator = '\x07';

// Accepts a whole decimal number with blanks around it: " -1 " gives -1. Empty text, trailing
// characters as in "12abc" and values beyond 64 bits give nullopt, so callers can tell a bad
// number from zero.
std::optional<std::int64_t> ParseInteger(std::string_view text) {
    std::string trimmed = text::Trim(text);
    std::int64_t value = 0;
    const char* end = trimmed.data() + trimmed.size();
    auto [stop, error] = std::from_chars(trimmed.data(), end, value);
    if (trimmed.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

// The parts are views into the given text, which must outlive them. Empty parts are kept: "1,,3"
// gives "1", "" and "3", and an empty text gives one empty part, so the result is never empty.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// Drops CR LF pairs only; a lone CR or LF stays. The blank that starts a folded line is kept, so a
// folded value still has a space where the break was.
std::string RemoveCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

// "Subject:" alone, the field's name without a value, counts as nothing.
bool IsOnlyFieldName(std::string_view text) {
    // "Subject: Re:" has two colons, so it counts as a real value.
    return !text.empty() && text.back() == ':' && std::count(text.begin(), text.end(), ':') == 1;
}

// The body of a message: everything after the first empty line.
std::string_view BodyOf(std::string_view message) {
    std::size_t pos = 0;
    while (pos < message.size()) {
        std::size_t end = message.find('\n', pos);
        // A last line without a line feed cannot be the empty separator line, so a message that is
        // all header has an empty body.
        if (end == std::string_view::npos) return {};
        std::string_view line = message.substr(pos, end - pos);
        if (line.empty() || line == "\r") return message.substr(end + 1);
        pos = end + 1;
    }
    return {};
}

// A rule file field on one line: line breaks and separators would split it.
std::string OneLine(std::string_view text) {
    std::string out(text);
    std::replace_if(out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n' || c == kSeparator; }, ' ');
    return out;
}

// Any non-zero number is true, which covers the "-1" that ExportFilters writes. Other text must be
// True or False; the rest gives nullopt, which ImportFilters reports as an error.
std::optional<bool> ParseTruth(std::string_view text) {
    if (auto number = ParseInteger(text)) return *number != 0;
    std::string trimmed = text::Trim(text);
    if (text::SameText(trimmed, "True")) return true;
    if (text::SameText(trimmed, "False")) return false;
    return std::nullopt;
}

std::string PercentDecode(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs two hex digits after the percent sign: "%41" becomes "A", while "%4" at
        // the end or "%zz" is copied through unchanged.
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Raw 8-bit names without a charset are taken as Windows-1251, like raw headers.
std::string ToUtf8Name(std::string bytes, std::string_view charset) {
    if (!charset.empty()) {
        // A charset that cannot be converted is not fatal: the bytes then go through the same
        // guess as a name without a charset.
        if (auto converted = mime::ToUtf8(bytes, charset)) return *converted;
    }
    return text::IsValidUtf8(bytes) ? bytes : text::FromCp1251(bytes);
}

// The "filename" parameters of a body: quoted (up to the closing quote, folded
// lines allowed), or a plain token; "filename*" carries an RFC 2231 value and
// "filename*N" a section of one.
const regex::Regex& FileNameParameter() {
    // Group 1 is the section number, group 2 the star of an encoded value, group 3 the quoted text
    // and group 4 the plain token. AttachmentNames reads the groups by these numbers, so a new
    // capturing group here would shift them.
    static const regex::Regex expression(
        R"re(filename(?:\*(\d{1,3}))?(\*)?[ \t]*=[ \t]*(?:"((?:[^"\r\n]|\r\n[ \t])*)"|([^\s";]+)))re", "i");
    return expression;
}

const regex::Regex& EmailAddress() {
    static const regex::Regex expression(kEmailAddressExpression);
    return expression;
}

} // namespace

// A rule compiled for judging.
struct TFilter::Rule {
    int id = -1;
    int category_id = -1;
    int action_id = -1;
    // The two rows are remembered so that CountHit can raise the counters without searching the
    // tables.
    RowId rule_row{};
    RowId category_row{};
    std::string operator_name;
    std::string content;
    // Header rules: positions in field_table_, -1 for an id no field has.
    std::vector<int> field_slots;
    regex::Regex expression; // the operator's expression with the content quoted in
    bool has_expression = false;
    // When true, the rule hits if something matched; when false, it hits if nothing but a bare
    // field name came out of the match.
    bool result = false;
    // When false, the rule only asks whether the field is missing or empty, and CheckHeader does
    // not run its expression.
    bool field_enable = true;
    // Attachment rules: the wildcard entries of the content.
    std::vector<regex::Regex> wildcards;
};

TFilter::TFilter(TFilterDM& data) : data_(data) {
    // Any change of the rules or their vocabulary means compiling again; the
    // hit counts that every hit posts do not.
    auto follow = [this](Table& table) {
        // CountHit writes this column on each hit. Without the exception for it below, every hit
        // would force a full compile at the next check.
        const int hits = table.FieldIndex("Hits");
        int token = table.Subscribe([this, hits](const Change& change) {
            switch (change.kind) {
                case Change::Kind::CurrentChanged:
                case Change::Kind::BatchBegin:
                case Change::Kind::BatchEnd:
                    return;
                case Change::Kind::FieldChanged:
                    if (change.field == hits) return;
                    [[fallthrough]];
                default:
                    dirty_ = true;
            }
        });
        subscriptions_.emplace_back(&table, token);
    };
    follow(data_.cdsFilterCategory);
    follow(data_.cdsExpr);
    follow(data_.cdsAction);
    follow(data_.cdsRules);
    follow(data_.cdsFields);
    Reload();
}

TFilter::~TFilter() {
    // The callbacks capture this, so they have to be removed before the filter is gone. The tables
    // are held by pointer, which means the data module must outlive the filter.
    for (auto [table, token] : subscriptions_) table->Unsubscribe(token);
}

void TFilter::Reload() {
    if (dirty_) Rebuild();
}

// Turns a field id into a position in field_table_, or -1. When ids run 1, 2, 3 in row order, id 3
// is found directly at position 2; otherwise the table is scanned. The number is written out again
// before comparing, so "03" or " 3" finds "3".
int TFilter::FieldSlot(std::string_view id) const {
    auto number = ParseInteger(id);
    if (!number) return -1;
    const std::string key = std::to_string(*number);
    if (*number >= 1 && static_cast<std::size_t>(*number) <= field_table_.size() &&
        field_table_[static_cast<std::size_t>(*number - 1)][0] == key)
        return static_cast<int>(*number - 1);
    for (std::size_t i = 0; i < field_table_.size(); ++i)
        if (field_table_[i][0] == key) return static_cast<int>(i);
    return -1;
}

// Fields have to be loaded first, because FieldSlot resolves the ids of each rule against
// field_table_. The flag is cleared at the very end, once both rule lists are complete.
void TFilter::Rebuild() {
    const Table& fields = data_.cdsFields;
    field_table_.clear();
    field_expressions_.clear();
    for (RowId row : fields.Rows()) {
        field_table_.push_back({fields.Field(row, "id").AsText(), fields.Field(row, "Name").AsText(),
                                fields.Field(row, "RegularExpr").AsText(), fields.Field(row, "Modifier").AsText()});
        // Kept parallel to field_table_, as is field_texts_: one slot number indexes all three.
        field_expressions_.emplace_back(field_table_.back()[2], field_table_.back()[3]);
    }
    field_texts_.assign(field_table_.size(), std::nullopt);

    const Table& operators = data_.cdsRules;
    std::unordered_map<std::int64_t, RowId> operator_rows;
    // If two operators share an id, the first row wins, as try_emplace leaves an existing entry
    // alone.
    for (RowId row : operators.Rows()) operator_rows.try_emplace(operators.Field(row, "id").AsInteger(), row);

    // The rules of each category in the order they were added.
    const Table& rules = data_.cdsExpr;
    std::unordered_map<std::int64_t, std::vector<RowId>> rules_of;
    for (RowId row : rules.AllRows()) {
        Value category = rules.Field(row, "idFilter");
        if (!category.IsNull()) rules_of[category.AsInteger()].push_back(row);
    }

    expressions_.clear();
    attachment_rules_.clear();
    const Table& categories = data_.cdsFilterCategory;
    // This order decides precedence: the checks stop at the first hit, so rules of an earlier
    // category beat those of a later one.
    for (RowId category_row : categories.Rows()) {
        const std::int64_t category_id = categories.Field(category_row, "id").AsInteger();
        Value action = categories.Field(category_row, "idAction");
        auto found = rules_of.find(category_id);
        // A category without an action cannot decide anything: its rules are left out.
        if (found == rules_of.end() || action.IsNull()) continue;
        for (RowId rule_row : found->second) {
            Rule rule;
            rule.id = static_cast<int>(rules.Field(rule_row, "id").AsInteger());
            rule.category_id = static_cast<int>(category_id);
            rule.action_id = static_cast<int>(action.AsInteger());
            rule.rule_row = rule_row;
            rule.category_row = category_row;
            rule.content = rules.Field(rule_row, "Content").AsText();
            auto op = operator_rows.find(rules.Field(rule_row, "idRule").AsInteger());
            if (op != operator_rows.end()) rule.operator_name = operators.Field(op->second, "Name").AsText();
            const std::string field_ids = rules.Field(rule_row, "Fields").AsText();

            // Only a rule whose sole field is the attachment field goes to the attachment list; a
            // list that names it among others is compiled as a header rule. Attachment rules do
            // not need a known operator, since its name is used just for the reason text.
            if (data_.HasAttachmentField() && field_ids == std::to_string(kAttachmentFieldId)) {
                for (const std::string& pattern : WildcardsToRegex(rule.content))
                    rule.wildcards.emplace_back(pattern, kAttachmentModifiers);
                attachment_rules_.push_back(std::move(rule));
                continue;
            }
            // A rule whose operator is unknown, or whose expression does not
            // compile, cannot judge; "no match" would make a negated operator hit.
            if (op == operator_rows.end()) continue;
            std::string expression = operators.Field(op->second, "RegularExpr").AsText();
            // Puts the rule's content in place of the first "$&" of the operator's expression. It
            // is quoted, so a content of "a.b" looks for that literal dot and not for any
            // character.
            if (auto at = expression.find("$&"); at != std::string::npos)
                expression.replace(at, 2, regex::Quote(rule.content));
            // An operator with an empty expression has the field's text itself taken as the match,
            // so the rule tests whether the field has any text.
            rule.has_expression = !expression.empty();
            if (rule.has_expression) {
                std::string modifiers = ForceCaseInsensitive(rules.Field(rule_row, "CaseMatch").AsBoolean(),
                                                             operators.Field(op->second, "Modifier").AsText());
                rule.expression = regex::Regex(expression, modifiers);
                if (!rule.expression.Usable()) continue;
            }
            rule.result = operators.Field(op->second, "Result").AsBoolean();
            rule.field_enable = operators.Field(op->second, "FieldEnable").AsBoolean();
            // Split would turn an empty list into one empty id, and so into slot -1, whose text is
            // always empty; a negated operator would then hit every message. Skipping it leaves a
            // rule without fields that never hits.
            if (!field_ids.empty())
                for (std::string_view id : Split(field_ids, ',')) rule.field_slots.push_back(FieldSlot(id));
            expressions_.push_back(std::move(rule));
        }
    }
    dirty_ = false;
}

// Builds the reason as field name, lower-cased operator name and content, for example "Subject"
// contains "offer". The strings are copied, so the verdict stays valid after the rules are
// compiled again.
FilterVerdict TFilter::Verdict(const Rule& rule, std::string_view field_name) const {
    FilterVerdict verdict;
    verdict.hit = true;
    verdict.actionId = rule.action_id;
    verdict.categoryId = rule.category_id;
    verdict.exprId = rule.id;
    std::string& reason = verdict.reason;
    reason.append("\"").append(field_name).append("\" ");
    reason.append(text::LowerCase(rule.operator_name)).append(" \"").append(rule.content).append("\"");
    return verdict;
}

void TFilter::CountHit(const Rule& rule) {
    for (auto [table, row] : {std::pair{&data_.cdsFilterCategory, rule.category_row}, {&data_.cdsExpr, rule.rule_row}}) {
        // The row was noted at compile time, so its presence is checked before it is written.
        if (!table->Contains(row)) continue;
        table->SetField(row, "Hits", table->Field(row, "Hits").AsInteger() + 1);
    }
}

// Judges each rule against its fields in turn; one hitting field is enough. If no rule hits, a
// default verdict is returned.
FilterVerdict TFilter::CheckHeader(std::string_view header) {
    Reload();
    // The cached texts belong to the previous header and must be dropped first. Within one call
    // each field is extracted at most once, however many rules use it.
    std::fill(field_texts_.begin(), field_texts_.end(), std::nullopt);
    auto field_text = [&](int slot) -> std::string_view {
        // An id that no field has reads as empty text: a rule that wants a match misses, while a
        // negated or "field is empty" rule hits.
        if (slot < 0) return {};
        std::optional<std::string>& cached = field_texts_[static_cast<std::size_t>(slot)];
        if (!cached)
            cached = text::Trim(RemoveCrLf(field_expressions_[static_cast<std::size_t>(slot)].ConcatMatches(header)));
        return *cached;
    };

    for (const Rule& rule : expressions_) {
        for (int slot : rule.field_slots) {
            std::string_view text = field_text(slot);
            bool hit;
            if (!rule.field_enable) {
                hit = text.empty();
            } else {
                // With empty text the expression is not run, so one that can match nothing at all
                // does not matter here. The result is then empty, which a positive rule treats as
                // a miss and a negated one as a hit.
                std::string matches =
                    !text.empty() && rule.has_expression ? rule.expression.ConcatMatches(text) : std::string(text);
                if (rule.result) {
                    hit = !matches.empty();
                } else {
                    std::string cleaned = text::Trim(matches);
                    // For a negated rule, a match that leaves just "Subject:" still means that no
                    // value was found, so it hits like an empty result.
                    hit = cleaned.empty() || IsOnlyFieldName(cleaned);
                }
            }
            if (!hit) continue;
            FilterVerdict verdict = Verdict(rule, slot < 0 ? "" : field_table_[static_cast<std::size_t>(slot)][1]);
            CountHit(rule);
            return verdict;
        }
    }
    return {};
}

// Joins the lines with CR LF so that an empty element becomes the empty line at which BodyOf
// separates header and body.
FilterVerdict TFilter::CheckAttachments(const std::vector<std::string>& lines) {
    std::string message;
    for (const std::string& line : lines) {
        message += line;
        message += "\r\n";
    }
    return CheckAttachments(message);
}

FilterVerdict TFilter::CheckAttachments(std::string_view message) {
    Reload();
    FilterVerdict none;
    // The no-hit verdict has its action set to 0 explicitly, where CheckHeader returns the default
    // one.
    none.actionId = 0;
    // Spares the scan of the whole body when there is nothing to compare the names with.
    if (attachment_rules_.empty()) return none;
    std::vector<std::string> names = AttachmentNames(BodyOf(message));
    // Rule order comes before name order: the first rule that fits any attachment decides, even if
    // a later rule fits an earlier attachment.
    for (const Rule& rule : attachment_rules_) {
        for (const regex::Regex& wildcard : rule.wildcards) {
            for (const std::string& name : names) {
                // No match and an empty match look the same here, so an empty file name does not
                // hit even the pattern "*".
                if (wildcard.ConcatMatches(name).empty()) continue;
                FilterVerdict verdict =
                    Verdict(rule, FieldRow("Fields", 1, std::to_string(kAttachmentFieldId), 2));
                CountHit(rule);
                return verdict;
            }
        }
    }
    return none;
}

bool TFilter::HasAttachmentRules() {
    Reload();
    return !attachment_rules_.empty();
}

// Collects the names in order of appearance and joins sectioned ones: filename*0="long" followed
// by filename*1="name.exe" gives "longname.exe". Sections are appended as they come, without
// sorting by number.
std::vector<std::string> TFilter::AttachmentNames(std::string_view body) {
    std::vector<std::string> names;
    // An index and not a pointer, because push_back may move the strings.
    std::optional<std::size_t> sectioned; // the name that later sections continue
    std::string section_charset;
    for (const regex::Match& match : FileNameParameter().FindAll(body)) {
        std::string value = match.Matched(3) ? RemoveCrLf(match[3]) : std::string(match[4]);
        std::optional<std::int64_t> section;
        if (match.Matched(1)) section = ParseInteger(match[1]);
        // A section above 0 with no started name to extend is treated as a new name, so its text
        // is still checked.
        const bool continues = section && *section > 0 && sectioned;
        if (match.Matched(2)) {
            // charset'language'percent-encoded, the charset only in the first section
            std::string charset = continues ? section_charset : std::string();
            if (!continues) {
                // In "utf-8''a%20b.txt" the first apostrophe ends the charset and the second ends
                // the language, leaving "a%20b.txt". With fewer than two apostrophes the value is
                // kept whole and no charset is assumed.
                std::size_t first = value.find('\'');
                std::size_t second = first == std::string::npos ? first : value.find('\'', first + 1);
                if (second != std::string::npos) {
                    charset = value.substr(0, first);
                    value.erase(0, second + 1);
                }
            }
            // Percent escapes stand for bytes in the given charset, so they are decoded before the
            // conversion to UTF-8.
            value = ToUtf8Name(PercentDecode(value), charset);
            if (!continues) section_charset = charset;
        } else {
            value = mime::DecodeEncodedWords(value);
            if (!continues) section_charset.clear();
        }
        if (continues) {
            names[*sectioned] += value;
        } else {
            names.push_back(std::move(value));
            // A name with a section number stays open for later sections; a name without one
            // closes the previous series.
            sectioned = section ? std::optional(names.size() - 1) : std::nullopt;
        }
    }
    return names;
}

// --- Rule file -----------------------------------------------------------------

RuleFileResult TFilter::ExportFilters(const std::filesystem::path& file) {
    const Table& categories = data_.cdsFilterCategory;
    const Table& rules = data_.cdsExpr;
    std::unordered_map<std::int64_t, std::vector<RowId>> rules_of;
    for (RowId row : rules.AllRows()) {
        Value category = rules.Field(row, "idFilter");
        if (!category.IsNull()) rules_of[category.AsInteger()].push_back(row);
    }

    RuleFileResult result;
    std::string out(kRuleFileTitle);
    out += "\r\n";
    for (RowId category : categories.Rows()) {
        const std::string name = OneLine(categories.Field(category, "NameCategory").AsText());
        auto found = rules_of.find(categories.Field(category, "id").AsInteger());
        if (found == rules_of.end()) continue;
        for (RowId rule : found->second) {
            out += name;
            out += kSeparator;
            out += OneLine(rules.Field(rule, "Fields").AsText());
            out += kSeparator;
            out += std::to_string(rules.Field(rule, "idRule").AsInteger());
            out += kSeparator;
            out += rules.Field(rule, "CaseMatch").AsBoolean() ? "-1" : "0";
            out += kSeparator;
            out += OneLine(rules.Field(rule, "Content").AsText());
            out += "\r\n";
            ++result.rules;
        }
    }
    std::string error;
    if (!sys::AtomicWriteFile(file, out, std::nullopt, &error)) {
        result.ok = false;
        result.error = "Cannot write " + file.string() + ": " + error;
    }
    return result;
}

// Adds the file's rules to those already present; nothing is replaced. It stops at the first bad
// line, but rows added before it stay, and result.rules counts them even when ok is false.
RuleFileResult TFilter::ImportFilters(const std::filesystem::path& file) {
    RuleFileResult result;
    auto fail = [&](std::string error) {
        result.ok = false;
        result.error = std::move(error);
        return result;
    };
    std::optional<std::string> content = text::ReadTextFile(file);
    if (!content) return fail("Cannot read " + file.string() + ".");
    std::vector<std::string> lines = mime::SplitLines(*content);
    if (lines.empty() || lines[0] != kRuleFileTitle)
        return fail(file.filename().string() + " is not a filter file: its first line is not \"" +
                    std::string(kRuleFileTitle) + "\".");

    Table& categories = data_.cdsFilterCategory;
    Table& rules = data_.cdsExpr;
    const auto remembered = categories.Current();
    std::map<std::string, std::int64_t> made; // categories made here, by the name as written
    {
        // The batches end with this block, before the current row is restored. Errors inside use
        // break and not return, so that the restore and SetDirty still run.
        dataset::Batch quiet_categories(categories);
        dataset::Batch quiet_rules(rules);
        for (std::size_t n = 1; n < lines.size(); ++n) {
            const std::string& line = lines[n];
            if (line.empty()) continue;
            // Index 0 is the title, so n + 1 is the line number as an editor shows it.
            const std::string where = "Line " + std::to_string(n + 1) + " of " + file.filename().string() + ": ";
            std::vector<std::string_view> parts = Split(line, kSeparator);
            // The content may be absent, which reads as empty, so four parts are enough.
            if (parts.size() < 4) {
                fail(where + "it has fewer than four parts.");
                break;
            }
            auto operator_id = ParseInteger(parts[2]);
            if (!operator_id) {
                fail(where + "\"" + std::string(parts[2]) + "\" is not an operator number.");
                break;
            }
            auto case_match = ParseTruth(parts[3]);
            if (!case_match) {
                fail(where + "\"" + std::string(parts[3]) + "\" is not a truth value.");
                break;
            }
            std::string rule_content;
            // The content is the last field, so separators inside it are put back: parts "a" and
            // "b" from position 4 on become one content again.
            for (std::size_t i = 4; i < parts.size(); ++i) {
                if (i > 4) rule_content += kSeparator;
                rule_content += parts[i];
            }

            const std::string category_name(parts[0]);
            std::optional<std::int64_t> category_id;
            // A category created for an earlier line is reused from here, so many rules under one
            // new name create it once.
            if (auto it = made.find(category_name); it != made.end()) category_id = it->second;
            if (!category_id) {
                if (auto found = categories.Find("NameCategory", Value(category_name)))
                    category_id = categories.Field(*found, "id").AsInteger();
            }
            if (!category_id) {
                dataset::Record row = categories.NewRecord();
                row.Set("NameCategory", category_name);
                // The file carries no action, and Rebuild leaves out rules of categories without
                // one, so a new category needs a value here.
                row.Set("idAction", 1); // "kill"
                auto posted = categories.Append(std::move(row));
                if (!posted) {
                    fail(where + posted.message);
                    break;
                }
                category_id = categories.Field(posted.row, "id").AsInteger();
                made[category_name] = *category_id;
            }

            dataset::Record row = rules.NewRecord();
            row.Set("idFilter", *category_id);
            row.Set("Fields", std::string(parts[1]));
            row.Set("idRule", *operator_id);
            row.Set("CaseMatch", *case_match);
            row.Set("Content", rule_content);
            auto posted = rules.Append(std::move(row));
            if (!posted) {
                fail(where + posted.message);
                break;
            }
            ++result.rules;
        }
    }
    if (remembered && categories.Contains(*remembered)) categories.SetCurrent(*remembered);
    // Marks the compiled rules as stale even after a failed import, as some rows may have been
    // added.
    SetDirty();
    return result;
}

// --- Helpers -------------------------------------------------------------------

std::vector<std::string> TFilter::ListNames(std::string_view table) const {
    const Table* source = table == "Action" ? &data_.cdsAction
                          : table == "Field" ? &data_.cdsFields
                          : table == "Rule"  ? &data_.cdsRules
                                             : nullptr;
    std::vector<std::string> names;
    if (!source) return names;
    for (RowId row : source->Rows()) names.push_back(source->Field(row, "Name").AsText());
    return names;
}

// Reads the field table directly and compiles the expression on each call. Unlike CheckHeader, it
// neither joins folded lines nor trims the result.
std::string TFilter::FieldText(std::string_view text, int fieldId) const {
    const Table& fields = data_.cdsFields;
    for (RowId row : fields.AllRows()) {
        if (fields.Field(row, "id").AsInteger() != fieldId) continue;
        return ConcatMatches(text, fields.Field(row, "RegularExpr").AsText(), fields.Field(row, "Modifier").AsText());
    }
    return {};
}

// Looks up a compiled field row by any of its columns, numbered from 1: id, name, expression,
// modifier. A key such as "3" is tried at row 3 first, but that row counts only if its key column
// really holds "3"; then the first matching row wins. A bad column or no match gives an empty
// string.
std::string TFilter::FieldRow(std::string_view table, int keyColumn, std::string_view key, int resultColumn) {
    if (table != "Fields" || keyColumn < 1 || keyColumn > 4 || resultColumn < 1 || resultColumn > 4) return {};
    Reload();
    const auto key_index = static_cast<std::size_t>(keyColumn - 1);
    const auto result_index = static_cast<std::size_t>(resultColumn - 1);
    if (auto position = ParseInteger(key);
        position && *position >= 1 && static_cast<std::size_t>(*position) <= field_table_.size()) {
        const auto& row = field_table_[static_cast<std::size_t>(*position - 1)];
        if (row[key_index] == key) return row[result_index];
    }
    for (const auto& row : field_table_)
        if (row[key_index] == key) return row[result_index];
    return {};
}

std::string TFilter::FirstEmail(std::string_view text) {
    auto match = EmailAddress().Find(text);
    return match ? text::Trim(match->Str()) : std::string();
}

std::vector<std::string> TFilter::AllMatches(int group, std::string_view text, std::string_view modifiers,
                                             std::string_view expression) {
    // A negative group would turn into a huge index in the cast below.
    if (group < 0) return {};
    return regex::Regex(expression, modifiers).GroupTexts(text, static_cast<std::size_t>(group));
}

std::string TFilter::ConcatMatches(std::string_view text, std::string_view expression, std::string_view modifiers) {
    return regex::Regex(expression, modifiers).ConcatMatches(text);
}

// Makes one anchored expression per entry; entries end at a semicolon or a line break. For
// "*.exe;a?" the first becomes "^(.)*", the quoted ".exe" and "$", the second "^a.$". The anchors
// make the pattern cover the name, so "*.exe" does not fit "a.exe.txt".
std::vector<std::string> TFilter::WildcardsToRegex(std::string_view patterns) {
    std::vector<std::string> expressions;
    std::size_t start = 0;
    // The last entry sets start to one past the size, which ends the loop. The empty entry between
    // CR and LF is skipped by the blank check.
    while (start <= patterns.size()) {
        std::size_t end = patterns.find_first_of(";\r\n", start);
        if (end == std::string_view::npos) end = patterns.size();
        std::string_view entry = patterns.substr(start, end - start);
        start = end + 1;
        if (text::Trim(entry).empty()) continue;
        // Only "*" and "?" are wildcards: "file[1].exe" or "a+b.txt" mean themselves.
        std::string expression = "^";
        for (char c : entry) {
            if (c == '*')
                expression += "(.)*";
            else if (c == '?')
                expression += '.';
            else
                expression += regex::Quote(std::string_view(&c, 1));
        }
        expression += '$';
        expressions.push_back(std::move(expression));
    }
    return expressions;
}

// An "i" directly after a minus switches the option off: "mgi" is insensitive, "mg-i" and an empty
// text are not.
bool TFilter::IsCaseInsensitive(std::string_view modifiers) {
    return modifiers.find('i') != std::string_view::npos && modifiers.find("-i") == std::string_view::npos;
}

// Changes the modifiers only if they do not already have the wanted state. Switching on turns
// "mg-i" into "mgi" by removing the minus, or adds an "i" to "mg"; switching off turns "mgi" into
// "mg".
std::string TFilter::ForceCaseInsensitive(bool on, std::string_view modifiers) {
    std::string result(modifiers);
    if (on == IsCaseInsensitive(modifiers)) return result;
    if (on) {
        if (auto at = result.find("-i"); at != std::string::npos)
            result.erase(at, 1);
        else
            result += 'i';
    } else {
        result.erase(result.find('i'), 1);
    }
    return result;
}

} // namespace ntg
