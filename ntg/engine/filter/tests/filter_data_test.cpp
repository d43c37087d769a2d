// The filter data module: its five files, built-in rows, replacement of
// unusable files, the editing actions and the translation of built-in names.
#include "filter_test_support.h"

#include "platform/sys/files.h"

#include <gtest/gtest.h>

namespace ntg {
namespace {

using namespace filtertest;
using dataset::Table;

// Reads the file into a table of its own, so a test sees what reached the disk and not what the
// module holds in memory. A failed load is recorded but does not end the test, and the result is
// then null.
std::unique_ptr<Table> Load(const std::filesystem::path& file) {
    std::string error;
    auto table = Table::FromFile(file, &error);
    EXPECT_TRUE(table) << file << ": " << error;
    return table;
}

// The values of one column over the whole table, as text: numbers in decimal, booleans as "True"
// or "False". Index n belongs to the built-in row with id n + 1 as long as the list is complete.
std::vector<std::string> Column(const Table& table, std::string_view field) {
    std::vector<std::string> values;
    for (dataset::RowId row : table.AllRows()) values.push_back(table.Field(row, field).AsText());
    return values;
}

// Finds backups by the prefix, for example "Fields.dat.bad-". A directory is listed in no fixed
// order, so an index into the result means something only when there is a single backup.
std::vector<std::filesystem::path> Backups(const std::filesystem::path& folder, std::string_view name) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(std::string(name) + ".bad-")) found.push_back(entry.path());
    return found;
}

class FilterData : public ::testing::Test {
protected:
    FilterDataOptions Options() {
        FilterDataOptions options;
        options.folder = folder.path();
        options.dialogs = &dialogs;
        options.prompter = &prompter;
        // Reads the member at the time of the call, so a test can change the engine state while
        // the module is running.
        options.stopped = [this] { return stopped; };
        return options;
    }

    TempFolder folder;
    FakeDialogs dialogs;
    FakePrompter prompter;
    bool stopped = true;
};

TEST_F(FilterData, FirstStartWritesTheBuiltinRowsAtOnce) {
    TFilterDM dm(Options());
    // Before the module ends: a crash now must not leave the vocabulary empty.
    auto actions = Load(folder / "Action.dat");
    auto operators = Load(folder / "Rules.dat");
    auto fields = Load(folder / "Fields.dat");
    ASSERT_TRUE(actions && operators && fields);
    // The category and rule files have no built-in rows, so a missing one leaves an empty table
    // and nothing is written until the first change.
    EXPECT_FALSE(std::filesystem::exists(folder / "filters.dat"));
    EXPECT_FALSE(std::filesystem::exists(folder / "expr.dat"));

    EXPECT_EQ(Column(*actions, "id"), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(Column(*actions, "Name").back(), "kill and send header of the message");
    EXPECT_EQ(Column(*operators, "Name"),
              (std::vector<std::string>{"Contains", "Contains word", "Does not contain", "Equals", "Start with",
                                        "Does not start with", "End with", "Does not end with", "Is blank",
                                        "Is missing", "Is uppercase"}));
    EXPECT_EQ(Column(*operators, "RegularExpr")[1], "(^|\\W)$&($|\\W)");
    // Stored in Windows-1251 and read back unchanged.
    EXPECT_EQ(Column(*operators, "RegularExpr")[10], "^(.)*:([A-Z\\d\\sА-Я])+\\Z");
    EXPECT_EQ(Column(*operators, "Modifier")[10], "mg-ir-s");
    // Index 9 is "Is missing": Result is true and FieldEnable false, joined here into one text.
    EXPECT_EQ(Column(*operators, "Result")[9] + Column(*operators, "FieldEnable")[9], "TrueFalse");
    std::vector<std::string> field_names = Column(*fields, "Name");
    ASSERT_EQ(field_names.size(), 14u);
    EXPECT_EQ(Column(*fields, "id").back(), "14");
    EXPECT_EQ(field_names[5], "Attachment filename");
    EXPECT_EQ(Column(*fields, "RegularExpr")[5], "");
    EXPECT_EQ(Column(*fields, "RegularExpr")[6], "^Comment:(.*)(\\r\\n\\s+(.*))*");
    EXPECT_EQ(Column(*fields, "RegularExpr")[13], "^ X-Sieve:(.*)(\\r\\n\\s+(.*))*");
    EXPECT_EQ(Column(*fields, "Modifier")[0], "mgi-r-s");
    EXPECT_TRUE(dm.SetAsideFiles().empty());
    EXPECT_TRUE(dm.LoadErrors().empty());
}

TEST_F(FilterData, EmptyVocabularyFilesAreTreatedAsMissing) {
    // "Fields.dat" is not in the loop because its minimum is the full list; the next test covers
    // it.
    for (auto [name, rows] : {std::pair{"Action.dat", 4u}, {"Rules.dat", 11u}}) {
        {
            // The first module writes the files and ends at once, so that it cannot save over the
            // file that is emptied next.
            TFilterDM first(Options());
        }
        // Accepted (the right columns) but without rows.
        auto table = Load(folder / name);
        ASSERT_TRUE(table->Clear());
        ASSERT_TRUE(table->SaveToFile(folder / name));

        TFilterDM dm(Options());
        std::vector<std::string> ids;
        for (unsigned id = 1; id <= rows; ++id) ids.push_back(std::to_string(id));
        // Ids from 1 show that the id counter was reset along with the rows; merely appending to
        // the emptied table could go on from 5 or 12.
        EXPECT_EQ(Column(*Load(folder / name), "id"), ids) << name;
        // A file without rows is overwritten where it is, with no backup.
        EXPECT_TRUE(dm.SetAsideFiles().empty());
    }
}

TEST_F(FilterData, ShortFieldsFileIsMovedAsideAndReplaced) {
    {
        TFilterDM first(Options());
    }
    // The collector's list: the built-in one without "Attachment filename".
    auto fields = Load(folder / "Fields.dat");
    // Row 5 has id 6. The remaining 13 rows keep their ids, so the file has a gap there, unlike a
    // list written by the older set, and is still one row below the minimum.
    ASSERT_TRUE(fields->Delete(fields->AllRows()[5]));
    ASSERT_TRUE(fields->SaveToFile(folder / "Fields.dat"));
    // Taken before the module starts, since starting it moves the file away; the backup is
    // compared with these bytes below.
    const std::string short_file = *sys::ReadFileBytes(folder / "Fields.dat");

    TFilterDM dm(Options());
    EXPECT_EQ(dm.cdsFields.TotalCount(), 14u);
    // Looks for id 6 in column 1 and returns the name from column 2. Rules refer to fields by
    // these ids, so the numbering matters as much as the row count.
    EXPECT_EQ(dm.Engine().FieldRow("Fields", 1, "6", 2), "Attachment filename");
    EXPECT_EQ(dm.Engine().FieldRow("Fields", 1, "14", 2), "X-Sieve");
    auto written = Load(folder / "Fields.dat");
    EXPECT_EQ(Column(*written, "id"), Column(dm.cdsFields, "id"));
    auto backups = Backups(folder.path(), "Fields.dat");
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(*sys::ReadFileBytes(backups[0]), short_file);
    EXPECT_EQ(dm.SetAsideFiles(), backups);
}

// Edition 1.1 and the collector write 13 fields; a 2.4 file with 14 is theirs to use.
TEST_F(FilterData, OlderVocabularyKeepsThirteenFields) {
    FilterDataOptions older = Options();
    older.vocabulary = VocabularySet::Edition11;
    {
        TFilterDM first(older);
        // Without "Attachment filename" the field after "Cc" moves up: id 6 is "Comments" here,
        // where edition 2.4 has it at 7.
        EXPECT_EQ(first.Engine().FieldRow("Fields", 1, "6", 2), "Comments");
    }
    auto fields = Load(folder / "Fields.dat");
    ASSERT_EQ(fields->TotalCount(), 13u);
    EXPECT_EQ(Column(*fields, "Name").back(), "X-Sieve");
    auto operators = Load(folder / "Rules.dat");
    EXPECT_EQ(Column(*operators, "RegularExpr")[1], "\\W$&\\W");
    EXPECT_EQ(Column(*operators, "RegularExpr")[10], "^(.)*:([A-Z\\d\\sАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ])+\\Z");

    // Loaded as it is by the older set, replaced by edition 2.4.
    {
        // 13 rows reach the older set's own minimum of 13, so the file is loaded and no backup
        // appears.
        TFilterDM again(older);
        EXPECT_EQ(again.cdsFields.TotalCount(), 13u);
        EXPECT_TRUE(again.SetAsideFiles().empty());
    }
    TFilterDM full(Options());
    EXPECT_EQ(full.cdsFields.TotalCount(), 14u);
    EXPECT_EQ(full.SetAsideFiles().size(), 1u);
    // The 14 rows just written by edition 2.4 exceed that minimum. The older set therefore takes
    // them over, and the two programs do not keep replacing each other's file.
    TFilterDM older_again(older);
    EXPECT_EQ(older_again.cdsFields.TotalCount(), 14u) << "a longer list is used as it is";
}

TEST_F(FilterData, FullFieldsFileIsLoadedAsItIs) {
    {
        TFilterDM first(Options());
    }
    auto fields = Load(folder / "Fields.dat");
    // Loading looks at the columns and the number of rows, not at the texts, so a translated name
    // has to survive the next start.
    ASSERT_TRUE(fields->SetField(fields->AllRows()[0], "Name", "От кого"));
    ASSERT_TRUE(fields->SaveToFile(folder / "Fields.dat"));

    TFilterDM dm(Options());
    EXPECT_EQ(dm.Engine().ListNames("Field").front(), "От кого");
    EXPECT_TRUE(Backups(folder.path(), "Fields.dat").empty());
}

TEST_F(FilterData, UnusableFilesAreKeptAsideAndReplaced) {
    // Not a data packet, and a packet with other columns.
    ASSERT_TRUE(sys::AtomicWriteFile(folder / "expr.dat", "not a packet"));
    ASSERT_TRUE(sys::AtomicWriteFile(folder / "Rules.dat", "garbage"));
    // A readable table file whose two columns do not fit the seven or four that the module
    // expects. It has to be rejected for its layout, where the other two fail as files.
    Table other("other", {dataset::FieldDef::AutoInc("id"), dataset::FieldDef::String("name", 10)});
    ASSERT_TRUE(other.SaveToFile(folder / "filters.dat"));

    TFilterDM dm(Options());
    EXPECT_EQ(dm.cdsExpr.TotalCount(), 0u);
    EXPECT_EQ(dm.cdsFilterCategory.TotalCount(), 0u);
    // Of the three rejected files only the operators have built-in rows to return to; rules and
    // categories start again from nothing.
    EXPECT_EQ(dm.cdsRules.TotalCount(), 11u);
    EXPECT_EQ(dm.SetAsideFiles().size(), 3u);
    EXPECT_EQ(dm.LoadErrors().size(), 3u);
    // The at call throws when there is no backup, which fails the test cleanly where plain
    // indexing would read past the end.
    EXPECT_EQ(*sys::ReadFileBytes(Backups(folder.path(), "expr.dat").at(0)), "not a packet");
    // Replaced at once by files of the right layout.
    EXPECT_EQ(Load(folder / "expr.dat")->fields().size(), 7u);
    EXPECT_EQ(Load(folder / "filters.dat")->TotalCount(), 0u);
    EXPECT_EQ(Load(folder / "Rules.dat")->TotalCount(), 11u);
}

TEST_F(FilterData, CategoriesAndRulesAreSavedAfterEveryChange) {
    TFilterDM dm(Options());
    // The blanks around both texts are there to be trimmed: the name is stored as "Spam", and the
    // action text still finds the third action, hence idAction 3.
    dialogs.category = [](CategoryDialogValues& values) {
        values.categoryName = "  Spam  ";
        values.actionText = "kill after error message ";
        return true;
    };
    dm.AddCategory();
    EXPECT_EQ(dialogs.shown_category.actions, dm.Engine().ListNames("Action"));
    auto categories = Load(folder / "filters.dat");
    EXPECT_EQ(Column(*categories, "NameCategory"), std::vector<std::string>{"Spam"});
    EXPECT_EQ(Column(*categories, "idAction"), std::vector<std::string>{"3"});
    EXPECT_EQ(dm.cdsFilterCategory.Field(*dm.cdsFilterCategory.Current(), "NameAction").AsText(),
              "kill after error message");

    dialogs.rule = [](FakeRuleDialog& dialog) {
        // Checked in the reverse of the list order on purpose: the stored ids must come out as
        // "1,3", not "3,1".
        dialog.combo.Check({"Subject", "From"});
        dialog.values.operatorIndex = 0;
        dialog.values.operatorText = "Contains";
        // Unlike the category name, the content keeps its blanks, because they are part of what
        // has to match.
        dialog.values.content = " pills ";
        dialog.values.caseMatch = true;
        return RuleDialogResult::Ok;
    };
    dm.AddExpr();
    auto rules = Load(folder / "expr.dat");
    EXPECT_EQ(Column(*rules, "Fields"), std::vector<std::string>{"1,3"});  // in list order
    EXPECT_EQ(Column(*rules, "Content"), std::vector<std::string>{" pills "});
    EXPECT_EQ(Column(*rules, "CaseMatch"), std::vector<std::string>{"True"});
    EXPECT_EQ(dm.cdsExpr.Field(*dm.cdsExpr.Current(), "FieldStr").AsText(), "From,Subject");
    EXPECT_EQ(dm.cdsExpr.Field(*dm.cdsExpr.Current(), "Rule").AsText(), "Contains");
    // No reload is called for: the change of the rule table alone makes the engine compile again.
    // The text hits although its capitals differ from the stored " pills ", and the blanks on both
    // sides of PILLS are needed for the match.
    EXPECT_TRUE(dm.Engine().CheckHeader("Subject: cheap PILLS now\r\n").hit);

    dm.DeleteExpr();
    EXPECT_EQ(Load(folder / "expr.dat")->TotalCount(), 0u);
    // The prompter records title and text joined by a colon, hence the repeated words.
    EXPECT_EQ(prompter.questions.back(), "Delete rule: Delete rule?");
    EXPECT_FALSE(dm.Engine().CheckHeader("Subject: cheap PILLS now\r\n").hit);
}

TEST_F(FilterData, OperatorsWithoutContentStoreNone) {
    TFilterDM dm(Options());
    AddCategory(dm, "Spam");
    dialogs.rule = [](FakeRuleDialog& dialog) {
        dialog.combo.Check({"Cc"});
        // The index counts from 0 while the stored id counts from 1, so 9 must arrive in the rule
        // as idRule 10.
        dialog.values.operatorIndex = 9;
        dialog.values.operatorText = "Is missing";
        // "Is missing" has FieldEnable false, so both this text and the case setting have to be
        // dropped when the rule is stored.
        dialog.values.content = "typed anyway";
        dialog.values.caseMatch = true;
        return RuleDialogResult::Ok;
    };
    dm.AddExpr();
    ASSERT_EQ(dm.cdsExpr.Count(), 1u);
    dataset::RowId rule = dm.cdsExpr.Rows().front();
    EXPECT_EQ(dm.cdsExpr.Field(rule, "Content").AsText(), "");
    EXPECT_FALSE(dm.cdsExpr.Field(rule, "CaseMatch").AsBoolean());
    EXPECT_EQ(dm.cdsExpr.Field(rule, "idRule").AsInteger(), 10);
    EXPECT_EQ(dm.cdsExpr.Field(rule, "Fields").AsText(), "5");
}

TEST_F(FilterData, EditRuleShowsItAndAddAsNewLeavesItUnchanged) {
    TFilterDM dm(Options());
    int category = AddCategory(dm, "Spam");
    int rule = AddRule(dm, category, "10", kEndWith, "example.com", true);
    // Changes the content and the operator and leaves the checked fields alone, so the new rule
    // must take its "10" from what the dialog was filled with.
    dialogs.rule = [](FakeRuleDialog& dialog) {
        dialog.values.content = "example.net";
        dialog.values.operatorText = "Contains";
        dialog.values.operatorIndex = 0;
        return RuleDialogResult::AddAsNew;
    };
    dm.EditExpr();
    // Only the whole name "Reply-To" is checked, not "To".
    EXPECT_EQ(dialogs.shown_checked, std::vector<std::string>{"Reply-To"});
    // "End with" is the seventh operator, shown at index 6.
    EXPECT_EQ(dialogs.shown_rule.operatorIndex, 6);
    EXPECT_EQ(dialogs.shown_rule.content, "example.com");
    EXPECT_TRUE(dialogs.shown_rule.caseMatch);
    EXPECT_TRUE(dialogs.shown_rule.asNewShown);
    EXPECT_EQ(dialogs.shown_rule.operators, dm.Engine().ListNames("Rule"));

    ASSERT_EQ(dm.cdsExpr.Count(), 2u);
    // Looked up by id, since the current row may be another one after the copy was added.
    auto original = dm.cdsExpr.Find("id", rule);
    EXPECT_EQ(dm.cdsExpr.Field(*original, "Content").AsText(), "example.com");
    dataset::RowId copy = dm.cdsExpr.Rows().back();
    EXPECT_EQ(dm.cdsExpr.Field(copy, "Content").AsText(), "example.net");
    EXPECT_EQ(dm.cdsExpr.Field(copy, "Fields").AsText(), "10");
    EXPECT_EQ(dm.cdsExpr.Field(copy, "idFilter").AsInteger(), category);

    // Cancelling must store nothing, neither a change nor a third rule.
    dialogs.rule = [](FakeRuleDialog&) { return RuleDialogResult::Cancel; };
    dm.EditExpr();
    EXPECT_EQ(dm.cdsExpr.Count(), 2u);
}

TEST_F(FilterData, EditCategoryIsPrefilled) {
    TFilterDM dm(Options());
    AddCategory(dm, "Spam", 4);
    dialogs.category = [](CategoryDialogValues& values) {
        values.categoryName = "Junk";
        // A text that names no action is accepted together with the new name, and idAction becomes
        // null; the former 4 is not kept.
        values.actionText = "no such action";
        return true;
    };
    dm.EditCategory();
    EXPECT_EQ(dialogs.shown_category.categoryName, "Spam");
    // Action id 4 is the last entry of the list, at index 3.
    EXPECT_EQ(dialogs.shown_category.actionIndex, 3);
    EXPECT_TRUE(dialogs.shown_category.okEnabled);
    dataset::RowId row = *dm.cdsFilterCategory.Current();
    EXPECT_EQ(dm.cdsFilterCategory.Field(row, "NameCategory").AsText(), "Junk");
    EXPECT_TRUE(dm.cdsFilterCategory.Field(row, "idAction").IsNull());
    EXPECT_EQ(Column(*Load(folder / "filters.dat"), "NameCategory"), std::vector<std::string>{"Junk"});
}

TEST_F(FilterData, DeleteCategoryTakesItsRules) {
    TFilterDM dm(Options());
    int keep = AddCategory(dm, "Keep");
    AddRule(dm, keep, "3", kContains, "k");
    // The category added last is the current one, which is what DeleteCategory works on. "Keep"
    // comes first so that its rule shows whether too much is deleted.
    int gone = AddCategory(dm, "Gone");
    AddRule(dm, gone, "3", kContains, "a");
    AddRule(dm, gone, "1", kContains, "b");

    // Answering no must leave both categories in place.
    prompter.answer = false;
    dm.DeleteCategory();
    EXPECT_EQ(dm.cdsFilterCategory.TotalCount(), 2u);
    EXPECT_EQ(prompter.questions.back(), "Delete category: Delete filter category?");

    prompter.answer = true;
    dm.DeleteCategory();
    // Both files are read back from disk, because the two rules of "Gone" must disappear from
    // "expr.dat" as well and not just from view.
    EXPECT_EQ(Column(*Load(folder / "filters.dat"), "NameCategory"), std::vector<std::string>{"Keep"});
    EXPECT_EQ(Column(*Load(folder / "expr.dat"), "Content"), std::vector<std::string>{"k"});
}

TEST_F(FilterData, FindCategoryIsCaseSensitiveAndSearchesOnward) {
    TFilterDM dm(Options());
    int spam = AddCategory(dm, "my Spam list");
    int lower = AddCategory(dm, "spam");
    int other = AddCategory(dm, "other");
    auto current_id = [&] { return dm.cdsFilterCategory.Field(*dm.cdsFilterCategory.Current(), "id").AsInteger(); };

    // Starts on the second row. "Spam" with a capital occurs only in the row above, and the search
    // neither turns back to the top nor accepts the lower-case name.
    dm.cdsFilterCategory.SetCurrent(*dm.cdsFilterCategory.Find("id", lower));
    dialogs.find = "Spam";
    dm.FindCategory();  // the match above the current category is not found
    EXPECT_EQ(current_id(), lower);

    dm.cdsFilterCategory.SetCurrent(*dm.cdsFilterCategory.Find("id", spam));
    // Starting from "my Spam list", the lower-case word passes over that row and stops at the
    // next.
    dialogs.find = "spam";
    dm.FindCategory();
    EXPECT_EQ(current_id(), lower);
    // Part of a name is enough: "the" occurs inside "other".
    dialogs.find = "the";
    dm.FindCategory();
    EXPECT_EQ(current_id(), other);
    // A lone bracket is not a complete regular expression. Searching for it has to end quietly
    // with the current row unchanged.
    dialogs.find = "(";
    dm.FindCategory();
    EXPECT_EQ(current_id(), other);
}

TEST_F(FilterData, ActionsFollowTheRowsAndTheEngineState) {
    TFilterDM dm(Options());
    using enum FilterAction;
    // Gives one digit per action in the order asked for, so a single comparison shows the whole
    // state. The enumerators brought in above hide the helpers of the same name, which is why
    // AddCategory is called with its namespace below.
    auto enabled = [&](std::initializer_list<FilterAction> actions) {
        std::string states;
        for (FilterAction action : actions) states += dm.Enabled(action) ? '1' : '0';
        return states;
    };
    const auto all = {AddCategory, EditCategory, DeleteCategory, FindCategory, FilterImport,
                      FilterExport, AddExpr,     EditExpr,       DeleteExpr,   FindRule};
    // Without a category, only adding one, importing filters and finding a rule are possible.
    EXPECT_EQ(enabled(all), "1000100001");

    int category = filtertest::AddCategory(dm, "Spam");
    // With a category but no rule, just EditExpr and DeleteExpr remain off, the two zeros at
    // places 8 and 9.
    EXPECT_EQ(enabled(all), "1111111001");
    AddRule(dm, category, "3", kContains, "x");
    EXPECT_EQ(enabled(all), "1111111111");

    // A job starts: the engine is busy, then editing is switched off; rows change nothing.
    stopped = false;
    dm.EnableEditing(false);
    EXPECT_EQ(enabled(all), "0000000000");
    // Row changes recompute the states, and during a job this must not switch anything on again.
    dm.CategoryDataChanged();
    dm.ExprDataChanged();
    EXPECT_EQ(enabled(all), "0000000000");
    stopped = true;
    dm.EnableEditing(true);
    EXPECT_EQ(enabled(all), "1111111111");

    filtertest::AddCategory(dm, "Empty");  // current now, without rules
    // The rule of "Spam" still exists, but editing depends on the rules of the current category,
    // so the states are those from before the first rule.
    EXPECT_EQ(enabled(all), "1111111001");
    EXPECT_EQ(FilterActionCaption(FilterExport), "Export filters");
}

TEST_F(FilterData, ImportAndExportGoThroughTheFileDialogs) {
    TFilterDM dm(Options());
    AddRule(dm, AddCategory(dm, "Spam"), "3", kContains, "x");
    // No export file is set in the fake dialogs yet, which stands for a cancelled dialog.
    dm.FilterExport();  // cancelled
    EXPECT_FALSE(std::filesystem::exists(folder / "filters.txt"));
    dialogs.export_file = folder / "filters.txt";
    dm.FilterExport();
    ASSERT_TRUE(std::filesystem::exists(folder / "filters.txt"));

    dialogs.import_file = folder / "filters.txt";
    dm.FilterImport();
    // Importing appends without looking for duplicates, so the exported rule is now there twice,
    // while its category is found by name and not added again.
    EXPECT_EQ(dm.cdsExpr.TotalCount(), 2u);
    EXPECT_EQ(dm.cdsFilterCategory.TotalCount(), 1u);
    dialogs.import_file = folder / "none.txt";
    dm.FilterImport();
    // Exactly one message: the missing file reports an error, and the export and import before it
    // said nothing.
    ASSERT_EQ(prompter.messages.size(), 1u);
}

TEST_F(FilterData, LanguageChangeRenamesTheBuiltinRows) {
    auto options = Options();
    // Keys count from 0, so "Fields[2]" is "Subject" with id 3. Keys without a translation return
    // the built-in text, which keeps "From" as it is.
    options.translate = [](std::string_view key, std::string_view fallback) -> std::string {
        if (key == "Rules[0]") return "Содержит";
        if (key == "Fields[2]") return "Тема";
        if (key == "Action[0]") return "удалить";
        return std::string(fallback);
    };
    TFilterDM dm(options);
    int category = AddCategory(dm, "Spam");
    AddRule(dm, category, "1,3", kContains, "x");
    dm.LanguageChanged();

    EXPECT_EQ(dm.Engine().ListNames("Rule").front(), "Содержит");
    // The rule stores only ids; the names shown beside it are looked up and must change with the
    // vocabulary.
    EXPECT_EQ(dm.cdsExpr.Field(dm.cdsExpr.Rows().front(), "Rule").AsText(), "Содержит");
    EXPECT_EQ(dm.cdsExpr.Field(dm.cdsExpr.Rows().front(), "FieldStr").AsText(), "From,Тема");
    EXPECT_EQ(dm.cdsFilterCategory.Field(*dm.cdsFilterCategory.Current(), "NameAction").AsText(), "удалить");
    // The rule still hits after the renaming because judging goes by id and expression. The reason
    // takes the new names, with the operator in lower case for Cyrillic letters too.
    EXPECT_EQ(dm.Engine().CheckHeader("Subject: x\r\n").reason, "\"Тема\" содержит \"x\"");
    // The translated names are in the files, which the collector reads by id only.
    EXPECT_EQ(Column(*Load(folder / "Rules.dat"), "Name").front(), "Содержит");
    EXPECT_EQ(Column(*Load(folder / "Fields.dat"), "Name")[2], "Тема");
}

TEST_F(FilterData, GlobalEngineLivesWithTheModule) {
    {
        TFilterDM dm(Options());
        // The global pointer leads to the module's own engine and is valid only while the module
        // lives; after the block it has to be null, not dangling.
        EXPECT_EQ(FilterEngine, &dm.Engine());
    }
    EXPECT_EQ(FilterEngine, nullptr);
}

} // namespace
} // namespace ntg
