/*
 * Gives the filter tests a temporary folder, in-memory dialogs and shortcuts that post category
 * and rule rows. A test sets answer functions on FakeDialogs; when a category or rule dialog is
 * shown, the fake first records what it was given, then lets the function edit it and choose the
 * result. The combo keeps its items and check flags in two lists matched by index.
 */
#include "filter_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace ntg::filtertest {

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "filter-test-XXXXXX").string();
    // mkdtemp writes the final name over the X's in this buffer, so path_ can be taken from it
    // only afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

void FakeCombo::SetItems(const std::vector<std::string>& items) {
    items_ = items;
    // New items start unchecked, and both lists keep the same length, which the index loops below
    // rely on.
    checked_.assign(items.size(), false);
}

bool FakeCombo::IsChecked(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < checked_.size() && checked_[index];
}

void FakeCombo::SetChecked(int index, bool checked) {
    if (index >= 0 && static_cast<std::size_t>(index) < checked_.size()) checked_[index] = checked;
}

int FakeCombo::CheckedCount() const { return static_cast<int>(std::count(checked_.begin(), checked_.end(), true)); }

// Only adds checks: items already checked stay so, and names without an item are ignored.
void FakeCombo::Check(const std::vector<std::string>& names) {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (std::find(names.begin(), names.end(), items_[i]) != names.end()) checked_[i] = true;
}

std::vector<std::string> FakeCombo::CheckedNames() const {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (checked_[i]) names.push_back(items_[i]);
    return names;
}

bool FakeDialogs::ShowCategoryDialog(CategoryDialogValues& values) {
    // Copied before the answer function runs, since that may edit values. With no function set the
    // dialog counts as cancelled.
    shown_category = values;
    return category && category(values);
}

std::unique_ptr<RuleDialog> FakeDialogs::NewRuleDialog() {
    // Runs at ShowModal, not at creation, so it records what the caller filled in between. It
    // captures this, so the FakeDialogs must outlive the dialog.
    return std::make_unique<FakeRuleDialog>([this](FakeRuleDialog& dialog) {
        shown_rule = dialog.values;
        shown_checked = dialog.combo.CheckedNames();
        return rule ? rule(dialog) : RuleDialogResult::Cancel;
    });
}

int AddCategory(TFilterDM& dm, std::string name, int action) {
    dataset::Record row = dm.cdsFilterCategory.NewRecord();
    row.Set("NameCategory", std::move(name));
    row.Set("idAction", action);
    auto posted = dm.cdsFilterCategory.Append(std::move(row));
    EXPECT_TRUE(posted) << posted.message;
    return static_cast<int>(dm.cdsFilterCategory.Field(posted.row, "id").AsInteger());
}

int AddRule(TFilterDM& dm, int category, std::string fields, int op, std::string content, bool case_match) {
    dataset::Record row = dm.cdsExpr.NewRecord();
    row.Set("idFilter", category);
    row.Set("Fields", std::move(fields));
    row.Set("idRule", op);
    row.Set("Content", std::move(content));
    row.Set("CaseMatch", case_match);
    auto posted = dm.cdsExpr.Append(std::move(row));
    EXPECT_TRUE(posted) << posted.message;
    return static_cast<int>(dm.cdsExpr.Field(posted.row, "id").AsInteger());
}

} // namespace ntg::filtertest
