/*
 * Drives a four-page wizard through its buttons and its direct calls and checks which page, header
 * texts and button states result. Page hooks can hold a step back by setting their bool argument,
 * or show another page themselves. The fixture builds the pages, records each page entered by name
 * and shows the window, so every test starts on the first page with an empty record.
 */
#include "platform/ui/wizard.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ui::WizardButton;

class WizardTest : public ::testing::Test {
protected:
    WizardTest()
    {
        for (const char* name : {"One", "Two", "Three", "Four"})
            pages.push_back(wizard.AddPage(QString::fromUtf8(name), QStringLiteral("Title ") + name,
                                           QStringLiteral("Subtitle ") + name));
        // Set after the pages are added, so the first page's initial showing is not in the record.
        for (ui::WizardPage* page : pages)
            page->Enter = [this, page] { entered.push_back(page->objectName().toStdString()); };
        wizard.show();
    }

    // Depends on the order of the wizard's labels: index 0 is the title, index 1 the subtitle. A
    // label created before them would shift both.
    QString HeaderText(int index) const { return wizard.findChildren<QLabel*>()[index]->text(); }
    // Clicks the real button, so a disabled one swallows the press, unlike a direct call to Next
    // or Back.
    void Press(WizardButton which) { QTest::mouseClick(wizard.Button(which), Qt::LeftButton); }

    // Owned by value; pages holds plain pointers that the tests use while the wizard lives.
    ui::Wizard wizard;
    std::vector<ui::WizardPage*> pages;
    std::vector<std::string> entered;
};

TEST_F(WizardTest, NextAndBackPassOverDisabledPages)
{
    EXPECT_EQ(wizard.CurrentPage(), pages[0]);
    pages[1]->SetPageEnabled(false);
    Press(WizardButton::Next);
    EXPECT_EQ(wizard.CurrentPage(), pages[2]);
    EXPECT_EQ(HeaderText(0), "Title Three");
    EXPECT_EQ(HeaderText(1), "Subtitle Three");
    Press(WizardButton::Next);
    EXPECT_EQ(wizard.CurrentPage(), pages[3]);
    // The refused step adds no entry to the record.
    EXPECT_FALSE(wizard.Next()) << "no page after the last";
    Press(WizardButton::Back);
    Press(WizardButton::Back);
    EXPECT_EQ(wizard.CurrentPage(), pages[0]);
    // Page Two is missing in both directions: Next goes from One to Three, and the second Back
    // from Three to One.
    EXPECT_EQ(entered, (std::vector<std::string>{"Three", "Four", "Three", "One"}));
}

TEST_F(WizardTest, HooksKeepThePage)
{
    int nextCalls = 0;
    bool keep = true;
    // Setting stay to true keeps the page. The hook runs on each press, including the one that is
    // refused.
    pages[0]->NextClick = [&](bool& stay) {
        ++nextCalls;
        stay = keep;
    };
    Press(WizardButton::Next);
    EXPECT_EQ(wizard.CurrentPage(), pages[0]);
    keep = false;
    Press(WizardButton::Next);
    EXPECT_EQ(wizard.CurrentPage(), pages[1]);
    EXPECT_EQ(nextCalls, 2);

    // A hook that shows another page itself: the wizard does not move on again.
    pages[1]->BackClick = [&](bool&) { wizard.ShowPage(pages[3]); };
    // The hook leaves stay alone, yet Back returns false and page Four remains: the wizard must
    // notice that the page has changed.
    EXPECT_FALSE(wizard.Back());
    EXPECT_EQ(wizard.CurrentPage(), pages[3]);
}

TEST_F(WizardTest, CancelAndFinishEndOnlyWhenTheHookLetsThem)
{
    int cancelled = 0;
    int finished = 0;
    wizard.Cancelled = [&] { ++cancelled; };
    wizard.Finished = [&] { ++finished; };
    bool keep = true;
    // Every page gets both hooks, so the result does not depend on which one is current.
    for (ui::WizardPage* page : pages) {
        page->CancelClick = [&](bool& stay) { stay = keep; };
        page->FinishClick = [&](bool& stay) { stay = keep; };
    }
    EXPECT_FALSE(wizard.Cancel());
    EXPECT_FALSE(wizard.Finish());
    // A refused end must not reach the wizard's own callbacks.
    EXPECT_EQ(cancelled + finished, 0);
    keep = false;
    EXPECT_TRUE(wizard.Cancel());
    EXPECT_TRUE(wizard.Finish());
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(finished, 1);
}

TEST_F(WizardTest, ButtonsFollowTheCurrentPage)
{
    // Gives visible first, enabled second.
    const auto state = [&](WizardButton which) {
        QPushButton* button = wizard.Button(which);
        return std::pair{button->isVisible(), button->isEnabled()};
    };
    EXPECT_EQ(state(WizardButton::Next), std::pair(true, true));
    EXPECT_EQ(state(WizardButton::Finish), std::pair(false, false)) << "a new page shows Back, Next and Cancel";

    // Changes the current page's set, so it takes effect at once: Next stays visible but is
    // disabled.
    pages[0]->SetEnabledButtons(WizardButton::Back | WizardButton::Cancel);
    EXPECT_EQ(state(WizardButton::Next), std::pair(true, false));
    Press(WizardButton::Next); // a disabled button does nothing
    EXPECT_EQ(wizard.CurrentPage(), pages[0]);

    pages[1]->SetVisibleButtons(WizardButton::Back | WizardButton::Finish);
    pages[1]->SetEnabledButtons(WizardButton::Back | WizardButton::Finish);
    EXPECT_EQ(state(WizardButton::Finish), std::pair(false, false)) << "another page's set shows nothing yet";
    // Showing the page applies its stored sets; buttons missing from them are both hidden and
    // disabled.
    wizard.ShowPage(pages[1]);
    EXPECT_EQ(state(WizardButton::Finish), std::pair(true, true));
    EXPECT_EQ(state(WizardButton::Next), std::pair(false, false));
    EXPECT_EQ(state(WizardButton::Cancel), std::pair(false, false));
    // Finish is the default button here, so Enter would press it.
    EXPECT_TRUE(wizard.Button(WizardButton::Finish)->isDefault());
}

} // namespace
