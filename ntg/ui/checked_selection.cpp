/*
 * Keeps a checked list's state in three records that must agree: a flag per item, the comma-joined
 * text and a count. For single checks and unchecks the text decides, since Add and Remove search
 * and edit it and their result tells SetChecked and Click whether the count moves. SelectAll and
 * Reset rewrite all three records at once, without that search. Replacing or re-sorting the items
 * goes through Reset, because flags are matched to items by position.
 */
#include "ntg/ui/checked_selection.h"

#include "platform/text/text.h"

#include <algorithm>

namespace ntg {

namespace {

constexpr int kFewestLines = 4;
constexpr int kMostLines = 10;

// Characters, not bytes: the limit is the control's, in characters.
std::size_t Length(std::string_view utf8)
{
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < utf8.size(); ++count)
        text::NextCodePoint(utf8, pos);
    return count;
}

} // namespace

void CheckedSelection::SetItems(std::vector<std::string> items)
{
    items_ = std::move(items);
    // The stable sort leaves items that compare equal, such as those differing only in case, in
    // the order given.
    if (sorted_)
        std::stable_sort(items_.begin(), items_.end(),
                         [](const std::string& a, const std::string& b) { return text::CompareText(a, b) < 0; });
    Reset();
}

void CheckedSelection::SetSorted(bool sorted)
{
    if (sorted == sorted_)
        return;
    // Set before SetItems runs, which reads it to decide whether to sort. Switching off, or having
    // fewer than two items, moves nothing, so the checks survive.
    sorted_ = sorted;
    if (sorted && items_.size() > 1)
        SetItems(std::move(items_));
}

void CheckedSelection::Reset()
{
    checked_.assign(items_.size(), false);
    selectedText_.clear();
    checkedCount_ = 0;
}

bool CheckedSelection::IsChecked(int index) const
{
    return index >= 0 && index < Count() && checked_[static_cast<std::size_t>(index)];
}

CheckedSelection::Outcome CheckedSelection::SetChecked(int index, bool checked)
{
    if (index < 0 || index >= Count() || IsChecked(index) == checked)
        return Outcome::Unchanged;
    const std::string& item = items_[static_cast<std::size_t>(index)];
    if (checked) {
        const Outcome added = Add(item);
        if (added != Outcome::Changed)
            return added;
        ++checkedCount_;
    } else {
        if (!Remove(item))
            return Outcome::Unchanged;
        --checkedCount_;
    }
    // Written last, so a refused check leaves the flag as it was.
    checked_[static_cast<std::size_t>(index)] = checked;
    return Outcome::Changed;
}

CheckedSelection::Outcome CheckedSelection::Click(int index, bool checked)
{
    if (index < 0 || index >= Count())
        return Outcome::Unchanged;
    // Unlike SetChecked, the flag is written first, to match a box that has already toggled; only
    // NoRoom takes it back.
    checked_[static_cast<std::size_t>(index)] = checked;
    const std::string& item = items_[static_cast<std::size_t>(index)];
    if (!checked) {
        if (!Remove(item))
            return Outcome::Unchanged;
        --checkedCount_;
        return Outcome::Changed;
    }
    const Outcome added = Add(item);
    if (added == Outcome::Changed)
        ++checkedCount_;
    else if (added == Outcome::NoRoom)
        checked_[static_cast<std::size_t>(index)] = false; // not part of the selection: not ticked either
    return added;
}

void CheckedSelection::SelectAll()
{
    checked_.assign(items_.size(), true);
    selectedText_.clear();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (i > 0)
            selectedText_ += ',';
        selectedText_ += items_[i];
    }
    checkedCount_ = Count();
}

void CheckedSelection::DeselectAll()
{
    Reset();
}

std::string CheckedSelection::DisplayText() const
{
    if (selectedText_.empty())
        return emptyValue_;
    if (!sortDisplay_)
        return selectedText_;
    // Built from the flags, not the text: checking c and then a shows "a,c" here, "c,a" otherwise.
    std::string shown;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (!checked_[i])
            continue;
        if (!shown.empty())
            shown += ',';
        shown += items_[i];
    }
    return shown;
}

bool CheckedSelection::SetDropDownLines(int lines)
{
    if (lines < kFewestLines || lines > kMostLines)
        return false;
    dropDownLines_ = lines;
    return true;
}

int CheckedSelection::LinesForOpening()
{
    // 17 items in 3 columns give 17 / 3 + 1 = 6 lines; 3 items give 2, raised to 4.
    if (columns_ > 1)
        dropDownLines_ = std::clamp(Count() / columns_ + 1, kFewestLines, kMostLines);
    return dropDownLines_;
}

bool CheckedSelection::Present(std::string_view text, std::string_view item)
{
    // The added commas stop partial matches: "ab" is not found in "abc,d".
    return ("," + std::string(text) + ",").find("," + std::string(item) + ",") != std::string::npos;
}

CheckedSelection::Outcome CheckedSelection::Add(const std::string& item)
{
    if (Present(selectedText_, item))
        return Outcome::Unchanged;
    // With 250 characters held, an item of 4 fits (255) and one of 5 does not (256). The comma is
    // counted even for the first item, which can therefore have at most 254.
    if (Length(selectedText_) + Length(item) + 1 >= kTextLimit)
        return Outcome::NoRoom;
    if (!selectedText_.empty())
        selectedText_ += ',';
    selectedText_ += item;
    return Outcome::Changed;
}

bool CheckedSelection::Remove(const std::string& item)
{
    if (selectedText_.empty())
        return false;
    std::string framed = "," + selectedText_ + ",";
    const std::string cut = "," + item + ",";
    const std::size_t at = framed.find(cut);
    if (at == std::string::npos)
        return false;
    // Removing b from "a,b,c": ",a,b,c," becomes ",a,c,", then "a,c". Removing a lone item leaves
    // just ",", hence the size test below.
    framed.erase(at, cut.size() - 1); // the comma after it frames the next item
    selectedText_ = framed.size() <= 2 ? std::string() : framed.substr(1, framed.size() - 2);
    return true;
}

} // namespace ntg
