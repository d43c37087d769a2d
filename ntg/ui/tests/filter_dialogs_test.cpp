// The category, rule and find dialogs and the rule-file dialogs, driven
// through the filter data module's actions as the user meets them.
#include "ntg/ui/add_to_filter_form.h"
#include "ntg/ui/checked_combo_box.h"
#include "ntg/ui/filter_frame.h"
#include "ntg/ui/tests/filter_ui_support.h"
#include "platform/ui/ownership.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

namespace ntg::filteruitest {
namespace {

using testing::ElementsAre;
using ui::ModalStep;

// --- The rule dialog's check, without widgets ------------------------------------------------

TEST(CheckRuleInput, Cases)
{
    struct Case {
        const char* what;
        std::vector<int> checked;
        int op;
        bool contentEmpty, contentEnabled;
        bool ok, content;
        std::vector<int> uncheck;
        bool forced; // "Contains" selected, operator and case match disabled
    };
    const int From = 0, To = 1, Subject = 2, Attachment = kAttachmentFieldIndex, XSieve = 13;
    const std::vector<Case> cases = {
        {"no field checked", {}, 0, false, true, false, true, {}, false},
        {"no field, an operator without content", {}, 8, true, true, false, true, {}, false},
        {"Contains with content", {From}, 0, false, true, true, true, {}, false},
        {"Contains without content", {From}, 0, true, true, false, true, {}, false},
        {"no operator chosen", {From, Subject}, -1, false, true, false, true, {}, false},
        {"Does not end with, content", {To}, 7, false, true, true, true, {}, false},
        {"Does not end with, empty content enables it again", {To}, 7, true, false, false, true, {}, false},
        {"Is blank with an empty content", {From}, 8, true, true, true, false, {}, false},
        {"Is blank with a typed content", {From}, 8, false, true, true, false, {}, false},
        {"back to Contains: Content stays disabled with its text", {From}, 0, false, false, true, false, {}, false},
        {"Is uppercase", {XSieve}, 10, true, true, true, false, {}, false},
        {"Attachment filename alone", {Attachment}, 0, false, true, true, true, {}, true},
        {"Attachment filename checked with From", {From, Attachment}, 0, false, true, true, true, {From}, true},
        {"Attachment filename with several, from Is blank", {From, To, Attachment, XSieve}, 8, false, true, true,
         true, {From, To, XSieve}, true},
        // Forced to Contains, the rule needs a content again.
        {"Attachment filename from Is blank without content", {Attachment}, 8, true, false, false, true, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RuleInputEffect effect = CheckRuleInput({c.checked, 11, c.op, c.contentEmpty, c.contentEnabled});
        EXPECT_EQ(effect.okEnabled, c.ok);
        EXPECT_EQ(effect.contentEnabled, c.content);
        EXPECT_EQ(effect.uncheck, c.uncheck);
        EXPECT_EQ(effect.forcedOperator, c.forced ? std::optional<int>(kContainsOperatorIndex) : std::nullopt);
        EXPECT_EQ(effect.operatorAndCaseEnabled, !c.forced);
    }
    EXPECT_FALSE(CheckRuleInput({{From}, 0, -1, false, true}).okEnabled) << "an empty operator list";
}

// --- The dialogs behind the module's actions -------------------------------------------------

class FilterDialogsTest : public ::testing::Test {
protected:
    FilterRig rig;
    ui::ScriptedMessages messages;
};

template <typename T> T& Get(QWidget* dialog, const char* name)
{
    T* widget = ui::ChildAs<T>(dialog, name);
    EXPECT_NE(widget, nullptr) << name;
    return *widget;
}

ModalStep Expect(const char* form, std::function<void(QWidget*)> step)
{
    return [form, step](QWidget* dialog) {
        EXPECT_EQ(dialog->objectName(), form);
        step(dialog);
    };
}

TEST_F(FilterDialogsTest, ANewCategoryGetsTheTrimmedNameAndTheChosenAction)
{
    ui::RunModal([&] { rig.dm->AddCategory(); return 0; },
                 {Expect("AddCategory", [](QWidget* d) {
                     auto& ok = Get<QPushButton>(d, "btnOk");
                     EXPECT_EQ(d->windowTitle(), "Add category");
                     EXPECT_FALSE(ok.isEnabled());
                     ui::TypeInto(d, "CategoryName", "  Spam  ");
                     EXPECT_FALSE(ok.isEnabled()) << "no action chosen yet";
                     Get<QComboBox>(d, "Action").setCurrentIndex(2);
                     EXPECT_TRUE(ok.isEnabled());
                     ui::TypeInto(d, "CategoryName", "   ");
                     EXPECT_FALSE(ok.isEnabled()) << "a blank name";
                     ui::TypeInto(d, "CategoryName", "  Spam  ");
                     ui::SaveScreenshot(d, "filter_add_category");
                     ui::Click(d, "btnOk");
                 })});
    const auto row = rig.dm->cdsFilterCategory.Current();
    ASSERT_TRUE(row);
    EXPECT_EQ(rig.dm->cdsFilterCategory.Field(*row, "NameCategory").AsText(), "Spam");
    EXPECT_EQ(rig.dm->cdsFilterCategory.Field(*row, "NameAction").AsText(), "kill after error message");
}

TEST_F(FilterDialogsTest, AChangedCategoryKeepsItsNameAndTakesTheNewAction)
{
    AddCategory(*rig.dm, "Spam", 1);
    ui::RunModal([&] { rig.dm->EditCategory(); return 0; },
                 {Expect("AddCategory", [](QWidget* d) {
                     EXPECT_TRUE(Get<QPushButton>(d, "btnOk").isEnabled());
                     EXPECT_EQ(Get<QLineEdit>(d, "CategoryName").text(), "Spam");
                     auto& action = Get<QComboBox>(d, "Action");
                     EXPECT_EQ(action.currentText(), "kill");
                     action.setCurrentIndex(1);
                     ui::Click(d, "btnOk");
                 })});
    const auto row = rig.dm->cdsFilterCategory.Current();
    ASSERT_TRUE(row);
    EXPECT_EQ(rig.dm->cdsFilterCategory.Field(*row, "NameCategory").AsText(), "Spam");
    EXPECT_EQ(rig.dm->cdsFilterCategory.Field(*row, "idAction").AsInteger(), 2);
}

TEST_F(FilterDialogsTest, TheFileListsShowOnlyForAFifthAction)
{
    rig.dm->cdsAction.Append([&] {
        dataset::Record row = rig.dm->cdsAction.NewRecord();
        row.Set("Name", "kill and send a file");
        return row;
    }());
    ui::ScriptedFileDialogs files;
    files.Answer("/tmp/reply.txt");
    files.Answer("/tmp/reply.txt");
    ui::RunModal([&] { rig.dm->AddCategory(); return 0; },
                 {Expect("AddCategory", [](QWidget* d) {
                     QWidget* middle = ui::Child(d, "MiddlePanel");
                     auto& action = Get<QComboBox>(d, "Action");
                     ASSERT_EQ(action.count(), 5);
                     action.setCurrentIndex(3);
                     EXPECT_FALSE(middle->isVisible());
                     action.setCurrentIndex(4);
                     EXPECT_TRUE(middle->isVisible());
                     ui::Click(d, "btnAddFile");
                     ui::Click(d, "btnAddFile"); // listed already
                     auto& list = Get<QListWidget>(d, "FileList");
                     ASSERT_EQ(list.count(), 1);
                     EXPECT_EQ(list.item(0)->text(), "/tmp/reply.txt");
                     ui::SaveScreenshot(d, "filter_add_category_files");
                     list.setCurrentRow(0);
                     ui::Click(d, "btnDeleteFile");
                     EXPECT_EQ(list.count(), 0);
                     ui::Click(d, "btnCancel");
                 })});
    EXPECT_EQ(rig.dm->cdsFilterCategory.Count(), 0u);
    ASSERT_EQ(files.Requests().size(), 2u);
    EXPECT_FALSE(files.Requests()[0].save);
}

// The Part's edge cases of the rule dialog, on the real controls.
TEST_F(FilterDialogsTest, TheRuleDialogFollowsItsFieldsOperatorAndContent)
{
    AddCategory(*rig.dm, "Spam");
    ui::RunModal([&] { rig.dm->AddExpr(); return 0; },
                 {Expect("ChangeRuleForm", [](QWidget* d) {
                     auto& fields = Get<TCheckedComboBox>(d, "FieldCombo");
                     auto& rules = Get<QComboBox>(d, "RuleCombo");
                     auto& content = Get<QLineEdit>(d, "Content");
                     auto& caseMatch = Get<QCheckBox>(d, "CaseMatch");
                     auto& ok = Get<QPushButton>(d, "btnOk");
                     EXPECT_EQ(d->windowTitle(), "Add/Change rule");
                     EXPECT_FALSE(Get<QPushButton>(d, "btnAsNew").isVisible());
                     EXPECT_TRUE(caseMatch.isChecked());
                     EXPECT_FALSE(ok.isEnabled());
                     ASSERT_EQ(fields.Items().size(), 14u);
                     EXPECT_EQ(fields.Items()[kAttachmentFieldIndex], "Attachment filename");

                     fields.SetChecked(0, true); // From
                     ui::TypeInto(d, "Content", "abc");
                     rules.setCurrentIndex(0);
                     EXPECT_TRUE(ok.isEnabled());
                     rules.setCurrentIndex(8); // Is blank
                     EXPECT_TRUE(ok.isEnabled());
                     EXPECT_FALSE(content.isEnabled());
                     rules.setCurrentIndex(0); // back to Contains
                     EXPECT_TRUE(ok.isEnabled());
                     EXPECT_FALSE(content.isEnabled());
                     EXPECT_EQ(content.text(), "abc");

                     fields.SetChecked(kAttachmentFieldIndex, true);
                     EXPECT_FALSE(fields.IsChecked(0));
                     EXPECT_EQ(fields.SelectedText(), "Attachment filename");
                     EXPECT_EQ(rules.currentIndex(), 0);
                     EXPECT_FALSE(rules.isEnabled());
                     EXPECT_FALSE(caseMatch.isEnabled());
                     ui::SaveScreenshot(d, "filter_rule_attachment");
                     fields.SetChecked(kAttachmentFieldIndex, false);
                     EXPECT_TRUE(rules.isEnabled());
                     EXPECT_TRUE(caseMatch.isEnabled());
                     EXPECT_FALSE(ok.isEnabled()) << "no field checked";
                     ui::Click(d, "btnCancel");
                 })});
    EXPECT_EQ(rig.dm->cdsExpr.Count(), 0u);
}

TEST_F(FilterDialogsTest, ANewRuleAndAChangedOneAddedAsNew)
{
    const int spam = AddCategory(*rig.dm, "Spam");
    ui::RunModal([&] { rig.dm->AddExpr(); return 0; },
                 {Expect("ChangeRuleForm", [](QWidget* d) {
                     auto& fields = Get<TCheckedComboBox>(d, "FieldCombo");
                     fields.SetChecked(2, true); // Subject
                     fields.SetChecked(0, true); // From, checked second
                     Get<QComboBox>(d, "RuleCombo").setCurrentIndex(1);
                     ui::TypeInto(d, "Content", " offer ");
                     Get<QCheckBox>(d, "CaseMatch").setChecked(false);
                     ui::SaveScreenshot(d, "filter_rule");
                     ui::Click(d, "btnOk");
                 })});
    EXPECT_THAT(rig.RulesOf(spam), ElementsAre("1,3|2| offer |False"));

    ui::RunModal([&] { rig.dm->EditExpr(); return 0; },
                 {Expect("ChangeRuleForm", [](QWidget* d) {
                     auto& fields = Get<TCheckedComboBox>(d, "FieldCombo");
                     EXPECT_TRUE(Get<QPushButton>(d, "btnAsNew").isVisible());
                     EXPECT_EQ(fields.SelectedText(), "From,Subject");
                     EXPECT_EQ(Get<QComboBox>(d, "RuleCombo").currentText(), "Contains word");
                     EXPECT_FALSE(Get<QCheckBox>(d, "CaseMatch").isChecked());
                     EXPECT_TRUE(Get<QPushButton>(d, "btnOk").isEnabled());
                     fields.SetChecked(2, false);
                     Get<QComboBox>(d, "RuleCombo").setCurrentIndex(9); // Is missing
                     ui::Click(d, "btnAsNew");
                 })});
    EXPECT_THAT(rig.RulesOf(spam), ElementsAre("1,3|2| offer |False", "1|10||False"));
}

TEST_F(FilterDialogsTest, FindTakesTheTypedTextAndIsUsableOnlyWithOne)
{
    AddCategory(*rig.dm, "Spam");
    const int ham = AddCategory(*rig.dm, "Ham mail");
    rig.dm->cdsFilterCategory.SetCurrent(rig.dm->cdsFilterCategory.Rows().front());
    ui::RunModal([&] { rig.dm->FindCategory(); return 0; },
                 {Expect("FindCategoryForm", [](QWidget* d) {
                     auto& find = Get<QPushButton>(d, "btnFind");
                     EXPECT_EQ(d->windowTitle(), "Find filter by name category");
                     EXPECT_FALSE(find.isEnabled());
                     ui::TypeInto(d, "NameCategory", "m m");
                     EXPECT_TRUE(find.isEnabled());
                     ui::TypeInto(d, "NameCategory", "");
                     EXPECT_FALSE(find.isEnabled());
                     ui::TypeInto(d, "NameCategory", "m m");
                     ui::SaveScreenshot(d, "filter_find_category");
                     ui::Click(d, "btnFind");
                 })});
    EXPECT_EQ(rig.dm->cdsFilterCategory.Field(*rig.dm->cdsFilterCategory.Current(), "id").AsInteger(), ham);
}

TEST_F(FilterDialogsTest, TheRuleFileDialogs)
{
    const int spam = AddCategory(*rig.dm, "Spam");
    AddRule(*rig.dm, spam, "3", filtertest::kContains, "offer", true);
    const std::string file = (rig.folder / "out" / "filters.txt").string();
    std::filesystem::create_directories(rig.folder / "out");
    ui::ScriptedFileDialogs files;
    files.Answer(QString::fromStdString(file));
    files.Answer(std::nullopt);
    rig.dm->FilterExport();
    rig.dm->FilterImport();
    ASSERT_EQ(files.Requests().size(), 2u);
    for (const auto& request : files.Requests()) {
        EXPECT_EQ(request.options.fileName, "filters.txt");
        EXPECT_EQ(request.options.defaultSuffix, "txt");
        EXPECT_EQ(request.options.filters, QStringList({"*.txt (*.txt)", "*.* (*)"}));
    }
    EXPECT_TRUE(files.Requests()[0].save);
    EXPECT_FALSE(files.Requests()[1].save);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(rig.dm->cdsExpr.TotalCount(), 1u) << "the cancelled import adds nothing";
}

// The translator's keys of the page and its dialogs, with their English texts.
TEST_F(FilterDialogsTest, TheGoldenKeyList)
{
    TFilterFrame frame(*rig.dm);
    QObject* module = ui::Ownership::Node("FilterDM");
    TAddCategory category(module);
    TChangeRuleForm rule(module);
    TFindCategoryForm find(module);
    TAddToFilterForm addToFilter(*rig.dm, ui::Ownership::Node("DM"));
    std::string actual;
    for (const std::string& line : KeyInventory({&frame, &category, &rule, &find, &addToFilter}))
        actual += line + "\n";
    std::ifstream golden(SUITE_TEST_DIR "/tests/golden/filter_page.keys");
    std::stringstream expected;
    expected << golden.rdbuf();
    EXPECT_EQ(actual, expected.str());
}

} // namespace
} // namespace ntg::filteruitest
