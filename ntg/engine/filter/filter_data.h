// The filter rules and their files: the categories ("filters.dat"), the rules
// of all categories ("expr.dat") and three vocabulary tables that come with
// built-in rows: actions ("Action.dat"), rule operators ("Rules.dat") and the
// header fields a rule can test ("Fields.dat"). The mail collector reads and
// writes the same files, so their layouts and built-in rows never change
// (filter_vocabulary.h).
//
// The module offers the editing actions of the filter page, keeps their
// enabled states, translates the built-in names when the language changes and
// owns the filter engine (filter_engine.h). Windows reach it through the small
// interfaces below; everything runs on the window thread.
#pragma once

#include "ntg/engine/filter/filter_vocabulary.h"
#include "ntg/engine/seams/seams.h"
#include "platform/dataset/table.h"

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ntg {

class TFilter;

// The field id that makes a rule an attachment rule ("Attachment filename").
inline constexpr int kAttachmentFieldId = 6;
// Operators from this list position on ("Is blank", "Is missing", "Is
// uppercase") take no content and compare with regard to case.
inline constexpr int kFirstOperatorWithoutContent = 8;

// The file dialogs of the rule export and import.
inline constexpr std::string_view kRuleFileName = "filters.txt";
inline constexpr std::string_view kRuleFileExtension = "txt";
inline constexpr std::string_view kRuleFileFilter = "*.txt|*.txt|*.*|*.*";

// The editing actions of the filter page.
enum class FilterAction {
    AddCategory,
    EditCategory,
    DeleteCategory,
    FindCategory,
    FilterImport,
    FilterExport,
    AddExpr,
    EditExpr,
    DeleteExpr,
    FindRule, // exists and is switched with the others; does nothing
};
inline constexpr int kFilterActionCount = 10;
// "Add category", "Edit category", ... "Find rule".
std::string_view FilterActionCaption(FilterAction action);

// The check-list drop-down of the rule dialog (its header fields), as the
// module fills and reads it. Items are identified by their list position.
class CheckedComboBox {
public:
    virtual ~CheckedComboBox() = default;
    // Replaces the items; all unchecked.
    virtual void SetItems(const std::vector<std::string>& items) = 0;
    // The items in list order.
    virtual std::vector<std::string> Items() const = 0;
    virtual void SetSorted(bool sorted) = 0;
    // False for a position beyond the list.
    virtual bool IsChecked(int index) const = 0;
    // Does nothing for a position beyond the list.
    virtual void SetChecked(int index, bool checked) = 0;
    virtual int CheckedCount() const = 0;
};

// The category dialog: filled before it is shown, read after OK.
struct CategoryDialogValues {
    std::vector<std::string> actions; // the Action list
    int actionIndex = -1;             // selected entry; -1 none
    std::string categoryName;
    std::string actionText; // read back: the text of the Action box
    bool okEnabled = false; // a change of an existing category starts enabled
};

// The rule dialog's plain values.
struct RuleDialogValues {
    std::vector<std::string> operators; // the operator list
    int operatorIndex = -1;             // selected entry; -1 none
    std::string operatorText;           // read back: the selected operator's text
    std::string content;
    bool caseMatch = false;
    bool asNewShown = false; // the "Add as new" button
};

enum class RuleDialogResult { Cancel, Ok, AddAsNew };

// One rule dialog, made for one showing.
class RuleDialog {
public:
    virtual ~RuleDialog() = default;
    virtual RuleDialogValues& Values() = 0;
    virtual CheckedComboBox& FieldCombo() = 0;
    virtual RuleDialogResult ShowModal() = 0;
};

// The dialogs the actions open; the window layer implements them.
class FilterDialogs {
public:
    virtual ~FilterDialogs() = default;
    // True on OK.
    virtual bool ShowCategoryDialog(CategoryDialogValues& values) = 0;
    virtual std::unique_ptr<RuleDialog> NewRuleDialog() = 0;
    // The text to look for; nullopt when cancelled.
    virtual std::optional<std::string> ShowFindCategoryDialog() = 0;
    // Save and open dialogs of the rule file (kRuleFileName ...); nullopt when cancelled.
    virtual std::optional<std::filesystem::path> ChooseExportFile() = 0;
    virtual std::optional<std::filesystem::path> ChooseImportFile() = 0;
};

struct FilterDataOptions {
    // The folder of the five files (the program's data folder). Empty: the
    // tables live in memory only and no file is read or written.
    std::filesystem::path folder = ".";
    // The built-in rows of the vocabulary tables, and the number of header
    // fields below which a "Fields.dat" is replaced.
    VocabularySet vocabulary = VocabularySet::Edition24;
    // The user-interface texts: Translate(key, default). Without it, the default.
    std::function<std::string(std::string_view key, std::string_view fallback)> translate;
    // The engine's idle flag (no check or processing runs). Without it, always idle.
    std::function<bool()> stopped;
    // Without dialogs the actions that need one do nothing; without a
    // prompter questions are answered No and errors are not shown.
    FilterDialogs* dialogs = nullptr;
    Prompter* prompter = nullptr;
};

class TFilterDM {
public:
    // Loads the five files (replacing unusable ones, see the .cpp), writes the
    // built-in rows of the vocabulary tables at once when they are needed,
    // and creates the filter engine, which becomes the global FilterEngine.
    explicit TFilterDM(FilterDataOptions options = {});
    // Frees the engine and writes tables that still hold unsaved changes.
    ~TFilterDM();
    TFilterDM(const TFilterDM&) = delete;
    TFilterDM& operator=(const TFilterDM&) = delete;

    // Declared so that every table is made after the tables it looks into.
    // "Action.dat": id, Name. Index "id".
    dataset::Table cdsAction;
    // "filters.dat": id, NameCategory, idAction, Hits; lookup NameAction. Index "id".
    dataset::Table cdsFilterCategory;
    // "Rules.dat": id, Name, RegularExpr ("$&" stands for the content),
    // Result, FieldEnable, Modifier. Index "id".
    dataset::Table cdsRules;
    // "Fields.dat": id, Name, RegularExpr (cuts the field out of a header), Modifier. Index "id".
    dataset::Table cdsFields;
    // "expr.dat": id, idFilter, idRule, Content, CaseMatch, Fields ("1,3"),
    // Hits; calculated FieldStr ("From,Subject"), lookup Rule. A detail of
    // cdsFilterCategory (idFilter = the current category's id), index "idFilter".
    dataset::Table cdsExpr;

    TFilter& Engine() { return *engine_; }
    // Only edition 2.4's vocabulary has the field "Attachment filename"; in the
    // older one its id belongs to "Comments", a header field like any other.
    bool HasAttachmentField() const { return options_.vocabulary == VocabularySet::Edition24; }

    // --- Actions --------------------------------------------------------------
    bool Enabled(FilterAction action) const { return enabled_[static_cast<int>(action)]; }
    // The engine's editing switch: sets all ten actions, then narrows them again.
    void EnableEditing(bool enabled);
    // Enabling by the rows there are (run on every change of the two tables).
    void CategoryDataChanged();
    void ExprDataChanged();
    // Called after an enabled state changed, for the window layer.
    std::function<void()> OnActionsChanged;

    void AddCategory();
    void EditCategory();
    void DeleteCategory();
    void FindCategory();
    void AddExpr();
    void EditExpr();
    void DeleteExpr();
    void FilterImport();
    void FilterExport();

    // After the user-interface language changed: the built-in names of the
    // operators, fields and actions become the language file's
    // ("Rules[n]", "Fields[n]", "Action[n]" by row position).
    void LanguageChanged();

    // --- Files ----------------------------------------------------------------
    // Problems met while loading, for the user.
    const std::vector<std::string>& LoadErrors() const { return files_.errors; }
    // Files that could not be used and were kept under a backup name.
    const std::vector<std::filesystem::path>& SetAsideFiles() const { return files_.setAside; }
    // Writes every table that holds unsaved changes; the errors, if any.
    std::vector<std::string> SaveAll();

    std::string Translate(std::string_view key, std::string_view fallback) const;

private:
    void RenameRows(dataset::Table& table, std::string_view key);
    bool Idle() const;
    void SetEnabled(FilterAction action, bool enabled);
    std::optional<dataset::RowId> CurrentCategory() const;
    std::optional<std::int64_t> IdByName(const dataset::Table& table, std::string_view name) const;
    // Fills the rule dialog's lists.
    void FillRuleDialog(RuleDialog& dialog) const;
    // Stores the dialog's values in `rule` (appended when nullopt).
    void StoreRule(RuleDialog& dialog, std::optional<dataset::RowId> rule, std::optional<dataset::Value> category);
    void Report(const std::string& error) const;

    FilterDataOptions options_;
    std::array<bool, kFilterActionCount> enabled_;
    FilterFileReport files_;
    std::vector<std::pair<dataset::Table*, int>> subscriptions_;
    std::unique_ptr<TFilter> engine_;
};

} // namespace ntg
