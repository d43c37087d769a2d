// ntg/ui: the anti-spam client's windows, over platform/ui and the engine.
//
// The state of the checked combo box (checked_combo_box.h) without its
// windows: the items, which of them are checked, the selection text the
// closed control shows, and the drop-down's line count.
//
// The selection text is the checked items joined by "," in the order they
// were checked (no blanks, no quoting). An item counts as present in it when
// it is the whole text or one of its comma-separated parts, exactly. An item
// is added only while the text stays under 256 characters (its length + the
// item's length + 1 < 256); Select All puts every item in whatever the length.
// Removing cuts the item, framed by commas, out of the text framed by commas.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ntg {

class CheckedSelection {
public:
    // What became of a check or an uncheck.
    enum class Outcome {
        Changed,   // the selection changed
        Unchanged, // nothing to do (already so, not present, beyond the list)
        NoRoom     // the selection text has no room for the item
    };

    // --- Items ---------------------------------------------------------------
    // Replaces the items (sorted while Sorted); none is checked after it.
    void SetItems(std::vector<std::string> items);
    const std::vector<std::string>& Items() const { return items_; }
    int Count() const { return static_cast<int>(items_.size()); }
    bool Sorted() const { return sorted_; }
    // Switching it on sorts the items without regard to case, which changes
    // the list: nothing stays checked.
    void SetSorted(bool sorted);

    // --- Checking ------------------------------------------------------------
    // False beyond the list.
    bool IsChecked(int index) const;
    int CheckedCount() const { return checkedCount_; }
    const std::string& SelectedText() const { return selectedText_; }

    // By the program: the item's box changes only when the selection did.
    Outcome SetChecked(int index, bool checked);
    // A click left the item's box `checked`: the selection follows it. A
    // check without room leaves the box unticked again.
    Outcome Click(int index, bool checked);
    // Every item checked and in the text, in list order, whatever the length.
    void SelectAll();
    void DeselectAll();

    // --- Display ---------------------------------------------------------------
    const std::string& EmptyValue() const { return emptyValue_; }
    void SetEmptyValue(std::string value) { emptyValue_ = std::move(value); }
    bool SortDisplay() const { return sortDisplay_; }
    void SetSortDisplay(bool sortDisplay) { sortDisplay_ = sortDisplay; }
    // EmptyValue without a selection; else the selection text or, with
    // SortDisplay, the checked items in list order joined by ",".
    std::string DisplayText() const;

    // --- Drop-down -------------------------------------------------------------
    int Columns() const { return columns_; }
    void SetColumns(int columns) { columns_ = columns; }
    int DropDownLines() const { return dropDownLines_; }
    // Takes only 4..10; false (and the old value stays) otherwise.
    bool SetDropDownLines(int lines);
    // The lines of the list about to open: with more than one column the
    // items per column plus one (items / columns + 1), kept within 4..10 and
    // stored as DropDownLines; else DropDownLines.
    int LinesForOpening();

    // --- The selection text ----------------------------------------------------
    static constexpr std::size_t kTextLimit = 256;
    static bool Present(std::string_view text, std::string_view item);

private:
    Outcome Add(const std::string& item);
    bool Remove(const std::string& item);
    void Reset();

    std::vector<std::string> items_;
    std::vector<bool> checked_;
    std::string selectedText_;
    int checkedCount_ = 0;
    bool sorted_ = false;
    std::string emptyValue_ = "<none>";
    bool sortDisplay_ = false;
    int columns_ = 0;
    int dropDownLines_ = 4;
};

} // namespace ntg
