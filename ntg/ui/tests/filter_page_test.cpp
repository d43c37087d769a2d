// The filter page over a real filter data module: its keys and double
// clicks, its actions and the drawn case-match cells.
#include "ntg/ui/check_pictures.h"
#include "ntg/ui/filter_frame.h"
#include "ntg/ui/tests/filter_ui_support.h"
#include "platform/ui/action.h"
#include "platform/ui/dbgrid.h"

#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace ntg::filteruitest {
namespace {

// Each test starts from a fresh rig with two categories and two rules, both rules under Spam. Ham
// stays empty on purpose: the tests use it to see the page without any rule.
class FilterPageTest : public ::testing::Test {
protected:
    FilterPageTest()
    {
        spam = AddCategory(*rig.dm, "Spam");
        ham = AddCategory(*rig.dm, "Ham", 2);
        // Spam was added first, so the front row is Spam. The tests count on it being current from
        // the start, since the rule grid shows only the current category's rules.
        rig.dm->cdsFilterCategory.SetCurrent(rig.dm->cdsFilterCategory.Rows().front());
        // The two rules differ in their last argument, the case flag. Row 0 of the rule grid
        // therefore has a ticked picture and row 1 an empty one, which the picture test relies on.
        AddRule(*rig.dm, spam, "1,3", filtertest::kContains, "offer", true);
        AddRule(*rig.dm, spam, "2", filtertest::kIsBlank, "", false);
        frame = std::make_unique<TFilterFrame>(*rig.dm);
        frame->resize(760, 480);
        // Shown before any test body runs, because isVisible() is false for children of a hidden
        // window and the visibility checks would then mean nothing.
        frame->show();
    }

    // The middle of a row's cell in the grid's viewport.
    static QPoint CellCentre(ui::DbGrid& grid, int row, int column = 0)
    {
        return grid.visualRect(grid.model()->index(row, column)).center();
    }

    // Declared before the frame, which is built over *rig.dm. Members are destroyed in reverse
    // order, so the frame goes while the module still exists.
    FilterRig rig;
    int spam = 0, ham = 0;
    std::unique_ptr<TFilterFrame> frame;
};

// Each dialog in the table is cancelled and each question is answered No, so the same two
// categories and two rules serve all eight cases in turn. Only the part after the loop changes the
// data.
TEST_F(FilterPageTest, KeysAndDoubleClicksRunTheirGridsActions)
{
    enum class Input { Enter, Insert, Delete, DoubleClick };
    struct Case {
        const char* what;
        bool rules; // the rule grid, else the category grid
        Input input;
        const char* opens; // the dialog the action shows, or nullptr for the delete question
        const char* question;
    };
    const std::vector<Case> cases = {
        {"Enter on a category", false, Input::Enter, "AddCategory", nullptr},
        {"Insert on a category", false, Input::Insert, "AddCategory", nullptr},
        {"Delete on a category", false, Input::Delete, nullptr, "Delete filter category?"},
        {"double click on a category", false, Input::DoubleClick, "AddCategory", nullptr},
        {"Enter on a rule", true, Input::Enter, "ChangeRuleForm", nullptr},
        {"Insert on a rule", true, Input::Insert, "ChangeRuleForm", nullptr},
        {"Delete on a rule", true, Input::Delete, nullptr, "Delete rule?"},
        {"double click on a rule", true, Input::DoubleClick, "ChangeRuleForm", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui::DbGrid& grid = c.rules ? frame->RuleGrid() : frame->FilterGrid();
        grid.setFocus();
        const auto act = [&] {
            switch (c.input) {
            case Input::Enter:
                QTest::keyClick(&grid, Qt::Key_Return);
                break;
            case Input::Insert:
                QTest::keyClick(&grid, Qt::Key_Insert);
                break;
            case Input::Delete:
                QTest::keyClick(&grid, Qt::Key_Delete);
                break;
            case Input::DoubleClick:
                // An item view gets its mouse events through the viewport, and CellCentre answers
                // in viewport coordinates. The key cases go to the grid itself, which holds the
                // focus.
                QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, CellCentre(grid, 0));
                break;
            }
            return 0;
        };
        // Taken before the action, so that the comparison at the end of the round shows that
        // neither Cancel nor No touched either table.
        const std::size_t categories = rig.dm->cdsFilterCategory.TotalCount();
        const std::size_t rules = rig.dm->cdsExpr.TotalCount();
        if (c.opens) {
            // Edit shows the current row's values, Add an empty dialog; either is left with Cancel.
            const bool edit = c.input == Input::Enter || c.input == Input::DoubleClick;
            // The step runs while the dialog that act() opened is still up. Edit and Add share one
            // dialog per grid, so a button tells them apart: btnAsNew is visible only when a rule
            // is edited, and btnOk is enabled at once only when a category is edited, as its name
            // is already filled in.
            ui::RunModal(act, {[&](QWidget* dialog) {
                             EXPECT_EQ(dialog->objectName(), c.opens);
                             if (c.rules) {
                                 EXPECT_EQ(ui::ChildAs<QPushButton>(dialog, "btnAsNew")->isVisible(), edit);
                             } else {
                                 EXPECT_EQ(ui::ChildAs<QPushButton>(dialog, "btnOk")->isEnabled(), edit);
                             }
                             ui::Click(dialog, "btnCancel");
                         }});
        } else {
            ui::ScriptedMessages messages;
            // The answer has to be ready before act(), because the question is asked inside that
            // call.
            messages.Answer(ui::Button::No);
            act();
            // An assertion that ends the test, since the next line reads the first box and there
            // must be one.
            ASSERT_EQ(messages.Boxes().size(), 1u);
            EXPECT_EQ(messages.Boxes()[0].text, c.question);
        }
        EXPECT_EQ(rig.dm->cdsFilterCategory.TotalCount(), categories);
        EXPECT_EQ(rig.dm->cdsExpr.TotalCount(), rules);
    }

    // Yes deletes: the rule, then the category with its last rule.
    ui::ScriptedMessages messages;
    // Two answers, one for each of the two deletions below. Spam goes from two rules to one, then
    // the category is deleted and takes that last rule along, leaving Ham alone and no rules at
    // all.
    messages.Answer(ui::Button::Yes, 2);
    frame->RuleGrid().setFocus();
    QTest::keyClick(&frame->RuleGrid(), Qt::Key_Delete);
    EXPECT_EQ(rig.RulesOf(spam).size(), 1u);
    frame->FilterGrid().setFocus();
    QTest::keyClick(&frame->FilterGrid(), Qt::Key_Delete);
    EXPECT_EQ(rig.dm->cdsFilterCategory.TotalCount(), 1u);
    EXPECT_EQ(rig.dm->cdsExpr.TotalCount(), 0u);
}

// A key without an action of its own must still reach the grid's normal handling. Down moves from
// Spam to Ham, the module's current row moves with it, and the rule grid empties because Ham has
// no rules.
TEST_F(FilterPageTest, OtherKeysGoOnToTheGrid)
{
    ui::DbGrid& grid = frame->FilterGrid();
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(rig.dm->cdsFilterCategory.Field(*rig.dm->cdsFilterCategory.Current(), "id").AsInteger(), ham);
    EXPECT_EQ(frame->RuleGrid().model()->rowCount(), 0) << "the rules follow the current category";
}

TEST_F(FilterPageTest, TheActionsFollowTheModule)
{
    // Checks that the button agrees with its action and then returns the shared state, so each
    // expectation below covers both.
    const auto enabled = [&](FilterAction action, const char* button) {
        const bool state = frame->Action(action)->Enabled();
        EXPECT_EQ(ui::ChildAs<QPushButton>(frame.get(), button)->isEnabled(), state) << button;
        return state;
    };
    EXPECT_TRUE(enabled(FilterAction::EditCategory, "btnEditCategory"));
    EXPECT_TRUE(enabled(FilterAction::DeleteExpr, "btnDeleteRule"));
    EXPECT_FALSE(ui::ChildAs<QPushButton>(frame.get(), "btnFindRule")->isVisible());
    EXPECT_EQ(ui::ChildAs<QPushButton>(frame.get(), "btnAddCategory")->text(), "Add category");

    // The module's stopped callback returns this flag. It is switched before each EnableEditing
    // call, so the callback and the requested state agree whenever the module asks.
    rig.stopped = false; // a check runs
    rig.dm->EnableEditing(false);
    EXPECT_FALSE(enabled(FilterAction::AddCategory, "btnAddCategory"));
    EXPECT_FALSE(enabled(FilterAction::EditExpr, "btnEditRule"));
    rig.stopped = true;
    rig.dm->EnableEditing(true);
    EXPECT_TRUE(enabled(FilterAction::AddCategory, "btnAddCategory"));

    // Without rules in the current category, a rule cannot be edited or deleted.
    rig.dm->cdsFilterCategory.SetCurrent(*rig.dm->cdsFilterCategory.Find("id", dataset::Value(ham)));
    // Ham is current now and has no rules. Edit and delete need a rule to work on, while adding
    // needs only the category and so stays enabled.
    EXPECT_FALSE(enabled(FilterAction::EditExpr, "btnEditRule"));
    EXPECT_FALSE(enabled(FilterAction::DeleteExpr, "btnDeleteRule"));
    EXPECT_TRUE(enabled(FilterAction::AddExpr, "btnAddRule"));

    // Separators become "-", so one list comparison covers the texts, their order and the place of
    // the separator.
    const auto entries = [](QMenu* menu) {
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    };
    EXPECT_EQ(entries(ui::ChildAs<QMenu>(frame.get(), "FilterCategoryPopup")),
              QStringList({"Add category", "Edit category", "Delete category", "-", "Find category"}));
    EXPECT_EQ(entries(ui::ChildAs<QMenu>(frame.get(), "ExprPopup")),
              QStringList({"Add rule", "Edit rule", "Delete rule"}));
    EXPECT_EQ(frame->FilterGrid().model()->headerData(0, Qt::Horizontal).toString(), "Name category");
    EXPECT_EQ(frame->RuleGrid().model()->headerData(2, Qt::Horizontal).toString(), "Case");
}

// A row of each kind, grabbed: the pictures sit where CenteredPictureCorner puts them.
TEST_F(FilterPageTest, TheCaseMatchCellsShowTheirPicture)
{
    // CaseMatch is left unset to get the third kind of cell, neither true nor false. No idFilter
    // is set here either, yet the row count below expects the record to join the current
    // category's two rules.
    dataset::Record unset = rig.dm->cdsExpr.NewRecord();
    unset.Set("Fields", "3");
    unset.Set("idRule", 1);
    unset.Set("Content", "no case set");
    ASSERT_TRUE(rig.dm->cdsExpr.Append(std::move(unset)));
    ui::DbGrid& grid = frame->RuleGrid();
    ASSERT_EQ(grid.model()->rowCount(), 3);
    const int column = grid.Model()->ColumnOf("CaseMatch");
    grid.horizontalHeader()->resizeSection(column, 41); // an odd width
    // Lets pending events run, so that the new column width and row are laid out before the pixels
    // are grabbed.
    QTest::qWait(0);
    ui::SaveScreenshot(frame.get(), "filter_page");

    // Index 0 of the image list is the ticked picture and index 1 the empty one. They are compared
    // pixel by pixel with what the grid painted.
    const QImage ticked = frame->ImageListFilter()[0].toImage();
    const QImage empty = frame->ImageListFilter()[1].toImage();
    const QImage shot = grid.viewport()->grab().toImage();
    struct Case {
        int row;
        const QImage* picture; // nullptr: nothing drawn
    };
    // The rows follow the order in which the rules were added: flag true, flag false, flag unset.
    for (const Case& c : {Case{0, &ticked}, Case{1, &empty}, Case{2, nullptr}}) {
        SCOPED_TRACE(c.row);
        const QRect cell = grid.visualRect(grid.model()->index(c.row, column));
        const QPoint corner = CenteredPictureCorner(cell);
        // If the picture did not fit in the cell, the loops below would read pixels of a
        // neighbouring cell or lie outside the grab, so the test stops here instead.
        ASSERT_TRUE(cell.contains(QRect(corner, QSize(kCheckPictureSize, kCheckPictureSize))));
        // Sampled one pixel inside the cell's top left corner. Only the row without a picture uses
        // it: there, the whole picture area must have this colour.
        const QColor background = shot.pixelColor(cell.left() + 1, cell.top() + 1);
        // Counting the mismatches gives one failure with a number per row instead of one failure
        // for each wrong pixel.
        int differing = 0;
        for (int y = 0; y < kCheckPictureSize; ++y)
            for (int x = 0; x < kCheckPictureSize; ++x) {
                const QColor seen = shot.pixelColor(corner + QPoint(x, y));
                if (c.picture)
                    differing += seen != c.picture->pixelColor(x, y);
                else
                    differing += seen != background;
            }
        EXPECT_EQ(differing, 0);
    }
    // If both pictures were the same, rows 0 and 1 would pass even with their pictures swapped.
    EXPECT_NE(ticked, empty);
}

} // namespace
} // namespace ntg::filteruitest
