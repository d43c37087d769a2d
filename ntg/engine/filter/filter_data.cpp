/*
 * Holds the filter tables, links them, and runs the editing actions on them. The constructor sets
 * up indexes and look-ups, binds files, loads, subscribes to changes and creates the engine last,
 * because the engine works on the finished module. An action reads the current category or rule,
 * lets a dialog fill plain values, translates names back to ids and posts one record; the table's
 * change notice then recomputes which actions are enabled. Rules are a detail of the current
 * category, so moving that category changes which rules the actions see.
 */
#include "ntg/engine/filter/filter_data.h"

#include "ntg/engine/filter/filter_engine.h"
#include "platform/sys/files.h"
#include "platform/text/text.h"

#include <algorithm>
#include <charconv>

namespace ntg {
namespace {

using dataset::Record;
using dataset::RowId;
using dataset::SavePolicy;
using dataset::Table;
using dataset::Value;

// The ids of a "1,3" list; parts that are no number give nothing.
std::vector<std::int64_t> SplitIds(std::string_view list) {
    std::vector<std::int64_t> ids;
    if (list.empty()) return ids;
    std::size_t start = 0;
    // The test is <= so that a trailing comma still yields its last, empty part: "1," gives two
    // parts. After the final part, start is one past the size and the loop ends.
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string_view::npos) comma = list.size();
        std::string part = text::Trim(list.substr(start, comma - start));
        std::int64_t id = 0;
        auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), id);
        // The whole trimmed part has to be a number; "3a" or an empty part is entered as -1, so
        // "1,x" gives 1 and -1. The list thus keeps one entry for each part.
        ids.push_back(error == std::errc() && end == part.data() + part.size() && !part.empty() ? id : -1);
        start = comma + 1;
    }
    return ids;
}

// Takes the parts as they are, without trimming, because FieldStr joins the names with a bare
// comma. A field name must therefore not contain a comma itself.
std::vector<std::string> SplitNames(std::string_view list) {
    std::vector<std::string> names;
    if (list.empty()) return names;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string_view::npos) comma = list.size();
        names.emplace_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return names;
}

// Indexed by the value of FilterAction, so the order here has to follow the enum.
constexpr std::array<std::string_view, kFilterActionCount> kCaptions{
    "Add category", "Edit category", "Delete category", "Find category", "Import filters",
    "Export filters", "Add rule",    "Edit rule",       "Delete rule",   "Find rule"};

} // namespace

std::string_view FilterActionCaption(FilterAction action) { return kCaptions[static_cast<int>(action)]; }

TFilterDM::TFilterDM(FilterDataOptions options)
    : cdsAction("cdsAction", ActionFileFields()),
      cdsFilterCategory("cdsFilterCategory", CategoryFileFields()),
      cdsRules("cdsRules", OperatorFileFields()),
      cdsFields("cdsFields", HeaderFieldFileFields()),
      cdsExpr("cdsExpr", RuleFileFields()),
      options_(std::move(options)) {
    // Everything starts enabled; the two DataChanged calls further down then switch off what the
    // loaded rows do not allow.
    enabled_.fill(true);

    cdsAction.AddIndex("id", "id");
    cdsAction.SetIndex("id");
    cdsFilterCategory.AddIndex("id", "id");
    cdsFilterCategory.SetIndex("id");
    cdsFilterCategory.AddLookupField("NameAction", dataset::FieldType::String, 200, "idAction", cdsAction, "id",
                                     "Name");
    cdsRules.AddIndex("id", "id");
    cdsRules.SetIndex("id");
    cdsFields.AddIndex("id", "id");
    cdsFields.SetIndex("id");
    cdsExpr.AddIndex("idFilter", "idFilter");
    cdsExpr.SetIndex("idFilter");
    // From here on the rows of cdsExpr are those of the current category. DeleteCategory relies on
    // this when it empties the table.
    cdsExpr.SetMasterLink(cdsFilterCategory, "id", "idFilter");
    cdsExpr.AddLookupField("Rule", dataset::FieldType::String, 200, "idRule", cdsRules, "id", "Name");
    // Recomputed from the stored ids: "1,3" becomes "From,Subject". An id without a row in
    // cdsFields leaves an empty name between its commas.
    cdsExpr.AddCalculatedField("FieldStr", dataset::FieldType::String, 200, [this](const Record& row) {
        std::string names;
        bool first = true;
        for (std::int64_t id : SplitIds(row["Fields"].TextView())) {
            if (!first) names += ',';
            first = false;
            if (auto found = cdsFields.Find("id", Value(id))) names += cdsFields.Field(*found, "Name").AsText();
        }
        return Value(names);
    });

    // With no folder the tables stay unbound, their File() is empty, and SaveAll and RenameRows
    // skip them. Binding comes before loading because the load calls are given just the table, not
    // a path.
    if (!options_.folder.empty()) {
        auto bind = [&](Table& table, std::string_view name, SavePolicy policy) {
            table.BindFile(sys::FindFileNoCase(options_.folder, name), policy);
        };
        // Categories and rules are written after every change; the vocabulary
        // tables change only here and on a language change, which save them.
        bind(cdsAction, kActionsFile, SavePolicy::WhenClosed);
        bind(cdsFilterCategory, kCategoriesFile, SavePolicy::AfterEachChange);
        bind(cdsRules, kOperatorsFile, SavePolicy::WhenClosed);
        bind(cdsFields, kFieldsFile, SavePolicy::WhenClosed);
        bind(cdsExpr, kRulesFile, SavePolicy::AfterEachChange);
    }

    const FilterVocabulary& vocabulary = Vocabulary(options_.vocabulary);
    LoadVocabularyFile(cdsAction, VocabularyTable::Actions, vocabulary, files_);
    LoadFilterFile(cdsFilterCategory, files_);
    LoadVocabularyFile(cdsRules, VocabularyTable::Operators, vocabulary, files_);
    LoadVocabularyFile(cdsFields, VocabularyTable::HeaderFields, vocabulary, files_);
    LoadFilterFile(cdsExpr, files_);

    // Subscribed after loading, so the loaded rows do not run the handlers one by one; the direct
    // calls below set the first state. The start of a batch is skipped, as nothing has changed
    // yet.
    subscriptions_.emplace_back(&cdsFilterCategory, cdsFilterCategory.Subscribe([this](const dataset::Change& change) {
        if (change.kind == dataset::Change::Kind::BatchBegin) return;
        CategoryDataChanged();
    }));
    subscriptions_.emplace_back(&cdsExpr, cdsExpr.Subscribe([this](const dataset::Change& change) {
        if (change.kind == dataset::Change::Kind::BatchBegin) return;
        ExprDataChanged();
    }));
    CategoryDataChanged();
    ExprDataChanged();

    engine_ = std::make_unique<TFilter>(*this);
    FilterEngine = engine_.get();
}

// The global pointer is cleared only if it still names this engine, since a module made later may
// have replaced it. The engine goes while the tables still exist, and the handlers, which capture
// this, are removed before saving. Save errors are dropped here; a caller who wants them calls
// SaveAll first.
TFilterDM::~TFilterDM() {
    if (FilterEngine == engine_.get()) FilterEngine = nullptr;
    engine_.reset();
    for (auto [table, token] : subscriptions_) table->Unsubscribe(token);
    SaveAll();
}

std::vector<std::string> TFilterDM::SaveAll() {
    std::vector<std::string> errors;
    // One failed table does not stop the others; each failure adds its own message.
    for (Table* table : {&cdsAction, &cdsFilterCategory, &cdsRules, &cdsFields, &cdsExpr}) {
        if (table->File().empty()) continue;
        if (auto saved = table->SaveIfChanged(); !saved) errors.push_back(saved.error);
    }
    return errors;
}

std::string TFilterDM::Translate(std::string_view key, std::string_view fallback) const {
    return options_.translate ? options_.translate(key, fallback) : std::string(fallback);
}

// --- Actions -----------------------------------------------------------------

bool TFilterDM::Idle() const { return !options_.stopped || options_.stopped(); }

void TFilterDM::SetEnabled(FilterAction action, bool enabled) {
    bool& slot = enabled_[static_cast<int>(action)];
    // Without a real change the window layer is not called.
    if (slot == enabled) return;
    slot = enabled;
    if (OnActionsChanged) OnActionsChanged();
}

// The two calls at the end apply the row counts again, so enabling everything does not leave Edit
// rule on with no rule. When switching off, stopped() must already return false; if it returned
// true, those calls would turn the actions with rows back on.
void TFilterDM::EnableEditing(bool enabled) {
    for (int i = 0; i < kFilterActionCount; ++i) SetEnabled(static_cast<FilterAction>(i), enabled);
    ExprDataChanged();
    CategoryDataChanged();
}

void TFilterDM::CategoryDataChanged() {
    using enum FilterAction;
    // Add category and Import filters are left alone, since both make sense with no category. The
    // enabling branch leaves out Edit rule and Delete rule because these depend on the rules,
    // which ExprDataChanged looks at. While the engine is busy, rows being present changes
    // nothing.
    if (cdsFilterCategory.Count() == 0) {
        for (FilterAction action : {DeleteCategory, EditCategory, AddExpr, EditExpr, DeleteExpr, FindCategory,
                                    FilterExport})
            SetEnabled(action, false);
    } else if (Idle()) {
        for (FilterAction action : {DeleteCategory, EditCategory, AddExpr, FindCategory, FilterExport})
            SetEnabled(action, true);
    }
}

void TFilterDM::ExprDataChanged() {
    using enum FilterAction;
    if (cdsExpr.Count() == 0) {
        SetEnabled(EditExpr, false);
        SetEnabled(DeleteExpr, false);
    } else if (Idle()) {
        SetEnabled(EditExpr, true);
        SetEnabled(DeleteExpr, true);
    }
}

std::optional<RowId> TFilterDM::CurrentCategory() const { return cdsFilterCategory.Current(); }

std::optional<std::int64_t> TFilterDM::IdByName(const Table& table, std::string_view name) const {
    auto found = table.Find("Name", Value(name));
    if (!found) return std::nullopt;
    return table.Field(*found, "id").AsInteger();
}

void TFilterDM::Report(const std::string& error) const {
    // Callers pass the message even after success; an empty one means there is nothing to show.
    if (!error.empty() && options_.prompter) options_.prompter->Error(error, Translate("Error", "Error"));
}

void TFilterDM::AddCategory() {
    if (!options_.dialogs) return;
    CategoryDialogValues values;
    values.actions = engine_->ListNames("Action");
    {
        // The batch lasts just as long as the dialog. It is closed before the row is appended, so
        // that change is announced outside it.
        dataset::Batch quiet(cdsFilterCategory);
        if (!options_.dialogs->ShowCategoryDialog(values)) return;
    }
    Record row = cdsFilterCategory.NewRecord();
    row.Set("NameCategory", text::Trim(values.categoryName));
    // A text that matches no action leaves idAction as NewRecord made it, whereas EditCategory
    // clears it.
    if (auto action = IdByName(cdsAction, text::Trim(values.actionText))) row.Set("idAction", *action);
    auto posted = cdsFilterCategory.Append(std::move(row));
    // A row can be accepted while writing its file fails, so success still has save_error to
    // report.
    Report(posted ? posted.save_error : posted.message);
}

void TFilterDM::EditCategory() {
    auto current = CurrentCategory();
    if (!options_.dialogs || !current) return;
    CategoryDialogValues values;
    values.actions = engine_->ListNames("Action");
    values.categoryName = cdsFilterCategory.Field(*current, "NameCategory").AsText();
    // Action ids count from 1 in list order and list positions from 0: id 3 selects entry 2.
    values.actionIndex = static_cast<int>(cdsFilterCategory.Field(*current, "idAction").AsInteger()) - 1;
    values.okEnabled = true;
    if (!options_.dialogs->ShowCategoryDialog(values)) return;
    // Read again after the dialog; if the category is gone by then, nothing is stored.
    auto row = cdsFilterCategory.Get(*current);
    if (!row) return;
    row->Set("NameCategory", text::Trim(values.categoryName));
    auto action = IdByName(cdsAction, text::Trim(values.actionText));
    row->Set("idAction", action ? Value(*action) : Value());
    auto posted = cdsFilterCategory.Update(*current, std::move(*row));
    Report(posted ? posted.save_error : posted.message);
}

void TFilterDM::DeleteCategory() {
    auto current = CurrentCategory();
    if (!current || !options_.prompter) return;
    if (!options_.prompter->YesNo(Translate("DeleteCategory", "Delete filter category?"),
                                  Translate("DeleteCategoryCaption", "Delete category")))
        return;
    // The rules first: none is left without its category if a delete fails.
    while (!cdsExpr.Rows().empty()) {
        // Each pass takes the first row anew, because the delete shortens the list. A failure has
        // to leave the method: the same row would otherwise come up forever, and the category must
        // stay while it has rules.
        if (auto deleted = cdsExpr.Delete(cdsExpr.Rows().front()); !deleted) return Report(deleted.error);
    }
    if (auto deleted = cdsFilterCategory.Delete(*current); !deleted) Report(deleted.error);
}

void TFilterDM::FindCategory() {
    if (!options_.dialogs) return;
    auto remembered = CurrentCategory();
    std::optional<std::string> wanted;
    {
        dataset::Batch quiet(cdsFilterCategory);
        wanted = options_.dialogs->ShowFindCategoryDialog();
    }
    // Case-sensitive, anywhere in the name, from the current category on.
    if (!wanted || wanted->empty()) return;
    const auto& rows = cdsFilterCategory.Rows();
    // The current category itself is tested first, and the search ends at the last row without
    // starting over. If the remembered row has disappeared, find gives the end and nothing is
    // selected.
    auto from = remembered ? std::find(rows.begin(), rows.end(), *remembered) : rows.begin();
    for (auto it = from; it != rows.end(); ++it) {
        if (cdsFilterCategory.Field(*it, "NameCategory").TextView().find(*wanted) != std::string_view::npos) {
            cdsFilterCategory.SetCurrent(*it);
            return;
        }
    }
}

void TFilterDM::FillRuleDialog(RuleDialog& dialog) const {
    dialog.FieldCombo().SetItems(engine_->ListNames("Field"));
    dialog.Values().operators = engine_->ListNames("Rule");
}

// Shared by adding and editing: a nullopt rule appends a new record, otherwise that row is
// updated. A nullopt category leaves idFilter as the record has it, which is how AddExpr calls it.
void TFilterDM::StoreRule(RuleDialog& dialog, std::optional<RowId> rule, std::optional<Value> category) {
    RuleDialogValues& values = dialog.Values();
    // Position 8 is the operator with id 9, "Is blank". Content typed before such an operator was
    // chosen is dropped here instead of being stored unused.
    if (values.operatorIndex >= kFirstOperatorWithoutContent) {
        values.content.clear();
        values.caseMatch = false;
    }
    std::optional<Record> stored = rule ? cdsExpr.Get(*rule) : cdsExpr.NewRecord();
    // The rule may have been deleted while the dialog was open.
    if (!stored) return;
    Record& row = *stored;
    if (category) row.Set("idFilter", *category);

    CheckedComboBox& combo = dialog.FieldCombo();
    // Set before Items() is read, so that the positions given to IsChecked and the order of the
    // stored ids are those of the unsorted list.
    combo.SetSorted(false);
    std::string fields;
    std::vector<std::string> items = combo.Items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!combo.IsChecked(static_cast<int>(i))) continue;
        // The list gives names and the file stores ids: with From and Subject checked, Fields
        // becomes "1,3". A name that cdsFields does not know is left out.
        auto id = IdByName(cdsFields, items[i]);
        if (!id) continue;
        if (!fields.empty()) fields += ',';
        fields += std::to_string(*id);
    }
    row.Set("Fields", fields);
    auto op = IdByName(cdsRules, values.operatorText);
    row.Set("idRule", op ? Value(*op) : Value());
    row.Set("Content", values.content);
    row.Set("CaseMatch", values.caseMatch);
    auto posted = rule ? cdsExpr.Update(*rule, std::move(row)) : cdsExpr.Append(std::move(row));
    Report(posted ? posted.save_error : posted.message);
    // Also reached when the post failed; the error has been reported by then.
    engine_->SetDirty();
}

void TFilterDM::AddExpr() {
    if (!options_.dialogs || !CurrentCategory()) return;
    auto dialog = options_.dialogs->NewRuleDialog();
    if (!dialog) return;
    {
        // Both batches end before the dialog is shown; they cover just the filling of its lists.
        dataset::Batch quiet_rules(cdsExpr);
        dataset::Batch quiet_categories(cdsFilterCategory);
        FillRuleDialog(*dialog);
    }
    // "Add as new" counts as no result here, since its button is switched on by EditExpr alone.
    if (dialog->ShowModal() != RuleDialogResult::Ok) return;
    StoreRule(*dialog, std::nullopt, std::nullopt);
}

void TFilterDM::EditExpr() {
    auto category = CurrentCategory();
    auto rule = cdsExpr.Current();
    if (!options_.dialogs || !category || !rule) return;
    auto dialog = options_.dialogs->NewRuleDialog();
    if (!dialog) return;
    FillRuleDialog(*dialog);
    RuleDialogValues& values = dialog->Values();
    values.asNewShown = true;
    values.operatorIndex = static_cast<int>(cdsExpr.Field(*rule, "idRule").AsInteger()) - 1;
    values.content = cdsExpr.Field(*rule, "Content").AsText();
    values.caseMatch = cdsExpr.Field(*rule, "CaseMatch").AsBoolean();
    // Whole names: a rule on "Reply-To" checks that item only, not "To".
    std::vector<std::string> names = SplitNames(cdsExpr.Field(*rule, "FieldStr").AsText());
    std::vector<std::string> items = dialog->FieldCombo().Items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (std::find(names.begin(), names.end(), items[i]) != names.end())
            dialog->FieldCombo().SetChecked(static_cast<int>(i), true);
    }
    // Taken before the dialog opens, so the rule is stored in the category it was opened from even
    // if the current one moves meanwhile.
    Value category_id = cdsFilterCategory.Field(*category, "id");
    switch (dialog->ShowModal()) {
        case RuleDialogResult::Ok:
            StoreRule(*dialog, *rule, category_id);
            break;
        case RuleDialogResult::AddAsNew:
            // The opened rule stays as it was; the edited values become a second rule in the same
            // category.
            StoreRule(*dialog, std::nullopt, category_id);
            break;
        case RuleDialogResult::Cancel:
            break;
    }
}

void TFilterDM::DeleteExpr() {
    auto rule = cdsExpr.Current();
    if (!rule || !options_.prompter) return;
    if (!options_.prompter->YesNo(Translate("DeleteRule", "Delete rule?"), Translate("DeleteRuleCaption", "Delete rule")))
        return;
    if (auto deleted = cdsExpr.Delete(*rule); !deleted) Report(deleted.error);
    engine_->SetDirty();
}

void TFilterDM::FilterImport() {
    if (!options_.dialogs) return;
    auto file = options_.dialogs->ChooseImportFile();
    if (!file) return;
    RuleFileResult result = engine_->ImportFilters(*file);
    if (!result.ok) Report(result.error);
}

void TFilterDM::FilterExport() {
    if (!options_.dialogs) return;
    auto file = options_.dialogs->ChooseExportFile();
    if (!file) return;
    RuleFileResult result = engine_->ExportFilters(*file);
    if (!result.ok) Report(result.error);
}

// --- Language ----------------------------------------------------------------

void TFilterDM::RenameRows(Table& table, std::string_view key) {
    auto remembered = table.Current();
    // A copy of the row list, so that renaming cannot disturb the positions that form the keys.
    std::vector<RowId> rows = table.Rows();
    for (std::size_t n = 0; n < rows.size(); ++n) {
        std::string name = table.Field(rows[n], "Name").AsText();
        // The first operator looks up "Rules[0]". Its present name is the fallback, so a text
        // missing from the language file leaves the row unchanged.
        std::string translated = Translate(std::string(key) + "[" + std::to_string(n) + "]", name);
        if (translated != name) table.SetField(rows[n], "Name", translated);
    }
    if (remembered) table.SetCurrent(*remembered);
    // These tables are otherwise written on closing, so the new names are saved here. A failure
    // joins the load errors instead of being shown at once.
    if (!table.File().empty()) {
        if (auto saved = table.SaveIfChanged(); !saved) files_.errors.push_back(saved.error);
    }
}

void TFilterDM::LanguageChanged() {
    RenameRows(cdsRules, "Rules");
    RenameRows(cdsFields, "Fields");
    RenameRows(cdsAction, "Action");
    // The looked-up action names of the categories changed with them.
    dataset::Batch repaint(cdsFilterCategory);
}

} // namespace ntg
