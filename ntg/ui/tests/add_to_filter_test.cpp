// The add-to-filter dialog: what it offers from a header, which rules it adds
// and where they land.
#include "ntg/ui/add_to_filter_form.h"
#include "ntg/ui/add_to_filter_values.h"
#include "ntg/ui/checked_combo_box.h"
#include "ntg/ui/tests/filter_ui_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ntg::filteruitest {
namespace {

using testing::ElementsAre;
using Strings = std::vector<std::string>;

TEST(AddToFilterValues, WhatAHeaderOffers)
{
    FilterDataOptions inMemory;
    inMemory.folder.clear();
    TFilterDM memoryOnly(inMemory);
    struct Case {
        const char* what;
        std::string header;
        std::string from, subject;
        Strings to, cc;
    };
    const std::vector<Case> cases = {
        {"a Subject folded over two lines",
         "From: ann@example.org\r\nSubject: Cheap\r\n   offers today\r\nTo: bob@example.com\r\n",
         "ann@example.org", "Cheap   offers today", {"bob@example.com"}, {}},
        {"no Subject", "From: ann@example.org\r\nTo: bob@example.com\r\n", "ann@example.org", "",
         {"bob@example.com"}, {}},
        {"\"Subject:\" alone", "Subject:\r\nFrom: ann@example.org\r\n", "ann@example.org", "", {}, {}},
        {"a From with a display name", "From: \"Ann Smith\" <ann.smith@mail.example.org>\r\nSubject: Hi\r\n",
         "ann.smith@mail.example.org", "Hi", {}, {}},
        {"the same To address twice", "To: bob@example.com, Bob <bob@example.com>,\r\n\tcarl@example.net\r\n", "",
         "", {"bob@example.com", "bob@example.com", "carl@example.net"}, {}},
        {"Cc only", "Cc: dora@example.org; eve@example.org\r\n", "", "", {}, {"dora@example.org", "eve@example.org"}},
        {"no address anywhere", "From: someone\r\nTo: undisclosed-recipients:;\r\n", "", "", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AddToFilterValues values = ExtractAddToFilterValues(memoryOnly.Engine(), c.header);
        EXPECT_EQ(values.from, c.from);
        EXPECT_EQ(values.subject, c.subject);
        EXPECT_EQ(values.to, c.to);
        EXPECT_EQ(values.cc, c.cc);
    }
}

TEST(AddToFilterValues, TheRulesInTheirOrderAndWhenTheButtonIsUsable)
{
    struct Case {
        const char* what;
        AddToFilterChoice choice;
        std::vector<AddedRule> rules;
    };
    const std::vector<Case> cases = {
        {"nothing checked", {false, "a@b.org", false, "Hi", {}, {}}, {}},
        {"checked but empty values", {true, "", true, "", {}, {}}, {}},
        {"everything, in the order From, Subject, To, Cc",
         {true, "a@b.org", true, "Hi", {"c@d.org", "c@d.org"}, {"e@f.org"}},
         {{"a@b.org", "1"}, {"Hi", "3"}, {"c@d.org", "2"}, {"c@d.org", "2"}, {"e@f.org", "5"}}},
        {"a Cc address alone", {false, "a@b.org", false, "", {}, {"e@f.org"}}, {{"e@f.org", "5"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RulesToAdd(c.choice), c.rules);
        EXPECT_EQ(CanAddToFilter(true, c.choice), !c.rules.empty());
        EXPECT_FALSE(CanAddToFilter(false, c.choice));
    }
}

class AddToFilterTest : public ::testing::Test {
protected:
    const std::string header = "From: Ann <ann@example.org>\r\n"
                               "To: bob@example.com, carl@example.net\r\n"
                               "Cc: dora@example.org\r\n"
                               "Subject: Cheap offers\r\n";
    FilterRig rig;
};

template <typename T> T& Get(QWidget* dialog, const char* name)
{
    return *ui::ChildAs<T>(dialog, name);
}

TEST_F(AddToFilterTest, TheRulesLandInTheChosenOfTwoSameNamedCategories)
{
    const int first = AddCategory(*rig.dm, "Spam");
    const int second = AddCategory(*rig.dm, "Spam");
    const int ham = AddCategory(*rig.dm, "Ham");
    rig.dm->cdsFilterCategory.SetCurrent(*rig.dm->cdsFilterCategory.Find("id", dataset::Value(ham)));
    rig.dm->Engine().Reload();
    ASSERT_FALSE(rig.dm->Engine().Dirty());

    TAddToFilterForm dialog(*rig.dm);
    dialog.SetHeaderText(header);
    ui::RunModal(dialog, {[&](QWidget* d) {
                     auto& add = Get<QPushButton>(d, "btnAddToFilter");
                     auto& categories = Get<QComboBox>(d, "CategoryName");
                     EXPECT_EQ(d->windowTitle(), "Add to filter");
                     EXPECT_EQ(Get<QLineEdit>(d, "FromValue").text(), "ann@example.org");
                     EXPECT_EQ(Get<QLineEdit>(d, "SubjectValue").text(), "Cheap offers");
                     ASSERT_EQ(categories.count(), 3);
                     EXPECT_EQ(categories.currentIndex(), 0);
                     EXPECT_FALSE(add.isEnabled());
                     EXPECT_FALSE(Get<QPushButton>(d, "btnMore").isEnabled());

                     auto& to = Get<TCheckedComboBox>(d, "ToValue");
                     ASSERT_EQ(to.Items(), Strings({"bob@example.com", "carl@example.net"}));
                     to.SetChecked(1, true);
                     EXPECT_TRUE(add.isEnabled());
                     Get<TCheckedComboBox>(d, "CcValue").SetChecked(0, true);
                     ui::Click(d, "SubjectCheck");
                     ui::Click(d, "FromCheck");
                     categories.setCurrentIndex(1);
                     ui::SaveScreenshot(d, "add_to_filter");
                     ui::Click(d, "btnAddToFilter");
                 }});

    EXPECT_TRUE(rig.RulesOf(first).empty());
    const Strings expected = {"1|1|ann@example.org|True", "3|1|Cheap offers|True", "2|1|carl@example.net|True",
                              "5|1|dora@example.org|True"};
    EXPECT_EQ(rig.RulesOf(second), expected);
    EXPECT_TRUE(rig.dm->Engine().Dirty());
    EXPECT_EQ(rig.dm->cdsFilterCategory.Field(*rig.dm->cdsFilterCategory.Current(), "id").AsInteger(), ham)
        << "the current category stays";
    std::string error;
    const auto stored = dataset::Table::FromFile(rig.folder / "expr.dat", &error);
    ASSERT_TRUE(stored) << error;
    EXPECT_EQ(rig.RulesOf(*stored, second), expected);
}

TEST_F(AddToFilterTest, WithoutACategoryNothingCanBeAdded)
{
    TAddToFilterForm dialog(*rig.dm);
    dialog.SetHeaderText(header);
    ui::RunModal(dialog, {[&](QWidget* d) {
                     auto& add = Get<QPushButton>(d, "btnAddToFilter");
                     EXPECT_EQ(Get<QComboBox>(d, "CategoryName").count(), 0);
                     ui::Click(d, "FromCheck");
                     ui::Click(d, "SubjectCheck");
                     Get<TCheckedComboBox>(d, "ToValue").SelectAll();
                     Get<TCheckedComboBox>(d, "CcValue").SelectAll();
                     ui::TypeInto(d, "FromValue", "x@y.org");
                     EXPECT_FALSE(add.isEnabled());
                     ui::Click(d, "btnCancel");
                 }});
    EXPECT_EQ(rig.dm->cdsExpr.TotalCount(), 0u);
}

} // namespace
} // namespace ntg::filteruitest
