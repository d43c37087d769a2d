// ntg/ui: the anti-spam client's windows, over platform/ui and the engine.
//
// What the add-to-filter dialog offers from a message header and which rules
// it adds, without its widgets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ntg {

class TFilter;

// The header field ids of the rules the dialog adds.
inline constexpr int kFromFieldId = 1;
inline constexpr int kToFieldId = 2;
inline constexpr int kSubjectFieldId = 3;
inline constexpr int kCcFieldId = 5;
// The operator id of "Contains", the only operator the dialog adds.
inline constexpr int kContainsOperatorId = 1;

// The values the dialog offers for one header.
struct AddToFilterValues {
    // The first e-mail address of the From field, trimmed.
    std::string from;
    // The Subject line(s) without line breaks and without "Subject:", trimmed.
    std::string subject;
    // Every address of the To and Cc fields, in order, duplicates kept.
    std::vector<std::string> to;
    std::vector<std::string> cc;
};

// `header` is the decoded header lines joined by CR LF; `filter` knows the
// header fields' expressions.
AddToFilterValues ExtractAddToFilterValues(const TFilter& filter, std::string_view header);

// What the user picked in the dialog.
struct AddToFilterChoice {
    bool fromChecked = false;
    std::string from;
    bool subjectChecked = false;
    std::string subject;
    std::vector<std::string> checkedTo; // in list order
    std::vector<std::string> checkedCc;
};

// One rule to append: "Contains" `content` in the header fields `fields`.
struct AddedRule {
    std::string content;
    std::string fields; // "1", "3", "2" or "5"
    friend bool operator==(const AddedRule&, const AddedRule&) = default;
};

// From, Subject, the checked To addresses, the checked Cc addresses, in this
// order; a checked From or Subject only when its value is not empty.
std::vector<AddedRule> RulesToAdd(const AddToFilterChoice& choice);

// The add button is usable when a category is chosen and there is a rule to add.
bool CanAddToFilter(bool categorySelected, const AddToFilterChoice& choice);

} // namespace ntg
