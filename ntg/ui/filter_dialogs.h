// ntg/ui: the anti-spam client's windows, over platform/ui and the engine.
//
// The dialogs of the filter data module's actions (ntg::FilterDialogs):
// - TAddCategory: a category's name and action;
// - TChangeRuleForm: one rule (its header fields, operator, content, case match);
// - TFindCategoryForm: a text to look for in the category names;
// - the save and open dialogs of the rule file ("filters.txt"), through the
//   window layer's file-dialog service.
// Each dialog is made for one showing, owned by the module ("FilterDM") and
// shown over the main window.
#pragma once

#include "ntg/engine/filter/filter_data.h"
#include "platform/ui/file_dialogs.h"
#include "platform/ui/form.h"

#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace ntg {

class FormTranslator;
class TCheckedComboBox;

// The list position of "Attachment filename" in the field lists the module
// fills (their rows in id order).
inline constexpr int kAttachmentFieldIndex = kAttachmentFieldId - 1;
// The list position of "Contains".
inline constexpr int kContainsOperatorIndex = 0;
// The modal result of the rule dialog's "Add as new".
inline constexpr int kAddAsNewResult = 4;
// The category dialog shows its file and address lists for the action at
// this list position, which only a user's "Action.dat" can hold.
inline constexpr int kListsActionIndex = 4;

// --- The rule dialog's checks, without widgets ----------------------------------------

struct RuleInput {
    std::vector<int> checkedFields; // list positions of the checked fields
    int operatorCount = 0;          // entries of the operator list
    int operatorIndex = -1;         // the selected operator; -1 none
    bool contentEmpty = true;
    bool contentEnabled = true;
};

struct RuleInputEffect {
    bool okEnabled = false;
    bool contentEnabled = true;
    std::vector<int> uncheck;          // fields to uncheck
    std::optional<int> forcedOperator; // the operator to select
    bool operatorAndCaseEnabled = true; // RuleCombo and CaseMatch
};

// The rule is complete when a field is checked, an operator is selected, and
// either the operator takes no content or the content is not empty. Complete:
// Ok is enabled and an operator without content disables Content (an enabled
// Content stays so otherwise; a disabled one keeps its text). Not complete: Ok
// is disabled and Content enabled. "Attachment filename" checked makes it the
// only field, with "Contains" and neither operator nor case match to choose;
// the check judges the rule as it is after that.
RuleInputEffect CheckRuleInput(const RuleInput& input);

// --- The dialogs -------------------------------------------------------------------------

class TAddCategory : public ui::Form {
public:
    explicit TAddCategory(QObject* owner = nullptr, QWidget* parent = nullptr);

    // The action list, its selection, the name and whether Ok starts enabled.
    void SetValues(const CategoryDialogValues& values);
    // The name and action as typed and chosen.
    void ReadValues(CategoryDialogValues& values) const;

    // Ok is enabled when an action is selected and the trimmed name is not
    // empty; the file and address lists show only for the fifth action.
    void CategoryNameChange();

protected:
    void OnShow() override { CategoryNameChange(); }

private:
    // Adds a file chosen in the open dialog, unless it is listed.
    void btnAddFileClick();
    void btnDeleteFileClick();

    QLineEdit* categoryName_;
    QComboBox* action_;
    QWidget* middlePanel_;
    QListWidget* fileList_;
    QPushButton* btnOk_;
};

class TChangeRuleForm : public ui::Form {
public:
    explicit TChangeRuleForm(QObject* owner = nullptr, QWidget* parent = nullptr);

    TCheckedComboBox& FieldCombo() const { return *fieldCombo_; }
    QComboBox& RuleCombo() const { return *ruleCombo_; }
    QLineEdit& Content() const { return *content_; }
    QCheckBox& CaseMatch() const { return *caseMatch_; }
    QPushButton& AsNewButton() const { return *btnAsNew_; }

    // Applies CheckRuleInput to the controls. Its own changes do not run it again.
    void FieldComboClick();

protected:
    void OnShow() override { FieldComboClick(); }
    // Enter, exit, click and double click of Content and RuleCombo.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TCheckedComboBox* fieldCombo_;
    QComboBox* ruleCombo_;
    QLineEdit* content_;
    QCheckBox* caseMatch_;
    QPushButton* btnAsNew_;
    QPushButton* btnOk_;
    bool checking_ = false;
};

class TFindCategoryForm : public ui::Form {
public:
    explicit TFindCategoryForm(QObject* owner = nullptr, QWidget* parent = nullptr);

    std::string NameCategory() const;
    // Find is enabled while the name is not empty.
    void NameCategoryChange();

private:
    QLineEdit* nameCategory_;
    QPushButton* btnFind_;
};

// The options of the rule file's dialogs: "filters.txt", suffix "txt",
// filters "*.txt" and every file.
ui::FileDialogOptions RuleFileDialogOptions();

class QtFilterDialogs : public FilterDialogs {
public:
    bool ShowCategoryDialog(CategoryDialogValues& values) override;
    std::unique_ptr<RuleDialog> NewRuleDialog() override;
    std::optional<std::string> ShowFindCategoryDialog() override;
    // Asks before replacing an existing file.
    std::optional<std::filesystem::path> ChooseExportFile() override;
    std::optional<std::filesystem::path> ChooseImportFile() override;
};

} // namespace ntg
