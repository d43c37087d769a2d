// Fakes of the window layer and small helpers shared by the filter tests.
#pragma once

#include "ntg/engine/filter/filter_data.h"
#include "ntg/engine/filter/filter_engine.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ntg::filtertest {

// A fresh folder under the system's temporary folder, removed at destruction.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

class FakeCombo : public CheckedComboBox {
public:
    void SetItems(const std::vector<std::string>& items) override;
    std::vector<std::string> Items() const override { return items_; }
    void SetSorted(bool sorted) override { sorted_ = sorted; }
    bool IsChecked(int index) const override;
    void SetChecked(int index, bool checked) override;
    int CheckedCount() const override;

    // Checks the items of these names.
    void Check(const std::vector<std::string>& names);
    std::vector<std::string> CheckedNames() const;
    bool sorted_ = false;

private:
    std::vector<std::string> items_;
    std::vector<bool> checked_;
};

class FakeRuleDialog : public RuleDialog {
public:
    explicit FakeRuleDialog(std::function<RuleDialogResult(FakeRuleDialog&)> answer) : answer_(std::move(answer)) {}
    RuleDialogValues& Values() override { return values; }
    CheckedComboBox& FieldCombo() override { return combo; }
    RuleDialogResult ShowModal() override { return answer_(*this); }

    RuleDialogValues values;
    FakeCombo combo;

private:
    std::function<RuleDialogResult(FakeRuleDialog&)> answer_;
};

// Answers each dialog with the function set for it; remembers what it was shown.
class FakeDialogs : public FilterDialogs {
public:
    bool ShowCategoryDialog(CategoryDialogValues& values) override;
    std::unique_ptr<RuleDialog> NewRuleDialog() override;
    std::optional<std::string> ShowFindCategoryDialog() override { return find; }
    std::optional<std::filesystem::path> ChooseExportFile() override { return export_file; }
    std::optional<std::filesystem::path> ChooseImportFile() override { return import_file; }

    std::function<bool(CategoryDialogValues&)> category;
    std::function<RuleDialogResult(FakeRuleDialog&)> rule;
    std::optional<std::string> find;
    std::optional<std::filesystem::path> export_file, import_file;

    CategoryDialogValues shown_category;  // as the last category dialog was shown
    RuleDialogValues shown_rule;          // as the last rule dialog was shown
    std::vector<std::string> shown_checked;
};

class FakePrompter : public Prompter {
public:
    void Warning(const std::string& text, const std::string&) override { messages.push_back(text); }
    void Error(const std::string& text, const std::string&) override { messages.push_back(text); }
    void Information(const std::string& text, const std::string&) override { messages.push_back(text); }
    bool YesNo(const std::string& text, const std::string& caption) override {
        questions.push_back(caption + ": " + text);
        return answer;
    }
    bool answer = true;
    std::vector<std::string> messages, questions;
};

// Rows added straight to the tables; they return the new id.
int AddCategory(TFilterDM& dm, std::string name, int action = 1);
int AddRule(TFilterDM& dm, int category, std::string fields, int op, std::string content, bool case_match = false);

// The built-in operator ids.
enum Operator {
    kContains = 1,
    kContainsWord,
    kDoesNotContain,
    kEquals,
    kStartWith,
    kDoesNotStartWith,
    kEndWith,
    kDoesNotEndWith,
    kIsBlank,
    kIsMissing,
    kIsUppercase,
};

} // namespace ntg::filtertest
