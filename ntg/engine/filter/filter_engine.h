// ntg/engine/filter: the filter rule files and the header judge; the collector links this folder alone.
// Uses platform/ and seams.
//
// The filter engine: judges a message header by the rules of the filter data
// module (filter_data.h) and gives the action of the first rule that matches,
// checks the attachment file names of a whole message against the attachment
// rules, exports and imports the rules as "filters.txt", and offers the
// regular-expression helpers that the rule dialogs, the wizard and the address
// book use.
//
// The rules are compiled once and kept until a table they come from changes
// (hit counts aside), so judging a header costs one match per field and rule.
// Window thread only, like the data module.
#pragma once

#include "platform/dataset/table.h"
#include "platform/regex/regex.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ntg {

class TFilterDM;

// The outcome of one call: nothing is kept from one message to the next.
struct FilterVerdict {
    bool hit = false;
    // The action of the hit rule's category. Without a hit: -1 from
    // CheckHeader, 0 from CheckAttachments (the values the message rows record).
    int actionId = -1;
    int categoryId = -1; // of the hit rule; -1 without a hit
    int exprId = -1;     // the hit rule's id; -1 without a hit
    // `"Subject" contains "viagra"`: field name, operator name in lower case,
    // the rule's content as stored. Empty without a hit.
    std::string reason;
};

// What an export or import did.
struct RuleFileResult {
    bool ok = true;
    std::string error; // why it stopped; rules before the bad line stay imported
    int rules = 0;     // rules written or imported
};

// The first line of a rule file.
inline constexpr std::string_view kRuleFileTitle = "Nettlegard filters";

// What the client takes for an e-mail address in a header field.
inline constexpr std::string_view kEmailAddressPattern = R"([_a-zA-Z\d\-\.]+@([_a-zA-Z\d\-]+(\.[_a-zA-Z\d\-]+)+))";

class TFilter {
public:
    // Follows the module's tables from now on; the module outlives the engine.
    explicit TFilter(TFilterDM& data);
    ~TFilter();
    TFilter(const TFilter&) = delete;
    TFilter& operator=(const TFilter&) = delete;

    // The decoded header lines of a message joined by CR LF, judged by the
    // header rules, category by category and rule by rule; the first rule
    // that hits decides and the hit counts of it and its category grow by 1.
    FilterVerdict CheckHeader(std::string_view header);
    // A whole message (header, empty line, body): whether an attachment file
    // name in it matches an attachment rule (a case-insensitive wildcard
    // list such as "*.exe;*.scr"). Counts hits like CheckHeader.
    FilterVerdict CheckAttachments(std::string_view message);
    FilterVerdict CheckAttachments(const std::vector<std::string>& lines);
    // Whether some attachment rule exists (then the check fetches whole messages).
    bool HasAttachmentRules();

    // The rules must be compiled again before the next use (set on every
    // change of the tables; the rule dialogs may set it too).
    void SetDirty() { dirty_ = true; }
    bool Dirty() const { return dirty_; }
    // Compiles the rules when dirty.
    void Reload();

    // "filters.txt": the title line, then per rule its category's name, its
    // field ids, its operator id, its case match as -1/0 and its content,
    // separated by the character 7, with CR LF line ends.
    RuleFileResult ExportFilters(const std::filesystem::path& file);
    // Adds the file's rules (and categories missing by name, with the action
    // "kill"); never changes or removes existing ones.
    RuleFileResult ImportFilters(const std::filesystem::path& file);

    // The names of "Action", "Field" or "Rule" rows in table order; another word: none.
    std::vector<std::string> ListNames(std::string_view table) const;
    // The matches of header field `fieldId`'s expression in `text`, joined.
    std::string FieldText(std::string_view text, int fieldId) const;
    // Only for table "Fields": column `resultColumn` of the field row whose
    // column `keyColumn` equals `key` (columns 1 id, 2 Name, 3 RegularExpr,
    // 4 Modifier); the row at position key - 1 is tried first. Empty when none.
    std::string FieldRow(std::string_view table, int keyColumn, std::string_view key, int resultColumn);

    // The first e-mail address in `text`, trimmed; empty when none.
    static std::string FirstEmail(std::string_view text);
    // Sub-match `group` (0 = whole match) of every match, in order.
    static std::vector<std::string> AllMatches(int group, std::string_view text, std::string_view modifiers,
                                               std::string_view expression);
    // The whole matches, in order, joined without separator.
    static std::string ConcatMatches(std::string_view text, std::string_view expression,
                                     std::string_view modifiers);
    // Each entry of a wildcard list ("*.exe;*.scr", entries also split at
    // line breaks, blank ones dropped, others kept untrimmed) as an anchored
    // expression: "*" any text, "?" one character, everything else literal.
    static std::vector<std::string> WildcardsToRegex(std::string_view patterns);
    // `modifiers` names "i" and not "-i".
    static bool IsCaseInsensitive(std::string_view modifiers);
    // `modifiers` made case-insensitive (on) or case-sensitive (off).
    static std::string ForceCaseInsensitive(bool on, std::string_view modifiers);
    // The file names of the attachments in a message body: the values of its
    // "filename" parameters, quoted or not, with RFC 2047 encoded words and
    // RFC 2231 extended values (and their continuations) decoded.
    static std::vector<std::string> AttachmentNames(std::string_view body);

private:
    struct Rule;
    void Rebuild();
    int FieldSlot(std::string_view id) const;
    void CountHit(const Rule& rule);
    FilterVerdict Verdict(const Rule& rule, std::string_view fieldName) const;

    TFilterDM& data_;
    bool dirty_ = true;
    std::vector<std::array<std::string, 4>> field_table_; // id, Name, RegularExpr, Modifier
    std::vector<regex::Regex> field_expressions_;
    std::vector<Rule> expressions_;
    std::vector<Rule> attachment_rules_;
    std::vector<std::pair<dataset::Table*, int>> subscriptions_;
    std::vector<std::optional<std::string>> field_texts_; // per header, filled on first use
};

// The client's one filter engine, made and freed by the filter data module.
extern TFilter* FilterEngine;

} // namespace ntg
