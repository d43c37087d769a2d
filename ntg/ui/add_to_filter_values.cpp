/*
 * Turns a message header into the values the dialog offers, and the user's choice back into rules.
 * ExtractAddToFilterValues gets the From, To and Cc texts through the filter's field expressions
 * but searches the whole header for the subject. RulesToAdd alone decides what counts as a rule,
 * and CanAddToFilter relies on it, so the button and the click cannot disagree.
 */
#include "ntg/ui/add_to_filter_values.h"

#include "ntg/engine/filter/filter_engine.h"
#include "platform/text/text.h"

#include <string>

namespace ntg {

namespace {

// The second group takes in folded lines: a CR LF followed by white space continues the subject.
constexpr std::string_view kSubjectPattern = R"(^Subject:(.*)(\r\n\s+(.*))*)";
constexpr std::string_view kHeaderModifiers = "mgi-r-s";
constexpr std::string_view kSubjectName = "Subject:";

// Drops only CR LF pairs; a lone CR or LF stays. The white space that starts a folded line is
// kept, so "Hello", CR LF, " world" becomes "Hello world".
std::string WithoutLineBreaks(std::string text)
{
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            continue;
        }
        kept += text[i];
    }
    return kept;
}

std::vector<std::string> Addresses(const TFilter& filter, std::string_view header, int fieldId)
{
    return TFilter::AllMatches(0, filter.FieldText(header, fieldId), kHeaderModifiers, kEmailAddressExpression);
}

} // namespace

AddToFilterValues ExtractAddToFilterValues(const TFilter& filter, std::string_view header)
{
    AddToFilterValues values;
    values.from = text::Trim(TFilter::FirstEmail(filter.FieldText(header, kFromFieldId)));

    std::string subject;
    for (const std::string& match : TFilter::AllMatches(0, header, kHeaderModifiers, kSubjectPattern))
        subject += match;
    // Joined before the name is cut off. A bare "Subject:" is no longer than the name itself, so
    // the subject stays empty.
    subject = WithoutLineBreaks(std::move(subject));
    // Every match begins with the field's name, which is no part of the value.
    if (subject.size() > kSubjectName.size())
        values.subject = text::Trim(std::string_view(subject).substr(kSubjectName.size()));

    values.to = Addresses(filter, header, kToFieldId);
    values.cc = Addresses(filter, header, kCcFieldId);
    return values;
}

std::vector<AddedRule> RulesToAdd(const AddToFilterChoice& choice)
{
    std::vector<AddedRule> rules;
    if (choice.fromChecked && !choice.from.empty())
        rules.push_back({choice.from, std::to_string(kFromFieldId)});
    if (choice.subjectChecked && !choice.subject.empty())
        rules.push_back({choice.subject, std::to_string(kSubjectFieldId)});
    for (const std::string& address : choice.checkedTo)
        rules.push_back({address, std::to_string(kToFieldId)});
    for (const std::string& address : choice.checkedCc)
        rules.push_back({address, std::to_string(kCcFieldId)});
    return rules;
}

bool CanAddToFilter(bool categorySelected, const AddToFilterChoice& choice)
{
    return categorySelected && !RulesToAdd(choice).empty();
}

} // namespace ntg
