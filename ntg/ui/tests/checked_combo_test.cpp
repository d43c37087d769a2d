// The checked combo box: its selection rules without windows, then the
// control with its real popup list.
#include "ntg/ui/checked_combo_box.h"
#include "ntg/ui/checked_selection.h"
#include "platform/ui/testing/qt_test.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QMenu>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using ntg::CheckedSelection;
using Outcome = CheckedSelection::Outcome;

// Remembers the time of the last mouse press a widget saw.
class PressRecorder : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            time = static_cast<QMouseEvent*>(event)->timestamp();
        return false;
    }
    quint64 time = 0;
};

// Ten items of 30 characters: joined they need 309 characters.
std::vector<std::string> LongItems()
{
    std::vector<std::string> items;
    for (char c = 'a'; c < 'a' + 10; ++c)
        items.push_back(std::string(29, c) + "é"); // characters count, not bytes
    return items;
}

// --- The selection rules -----------------------------------------------------------------

TEST(CheckedSelection, EdgeCases)
{
    struct Step {
        const char* what;
        std::vector<std::string> items; // set first when not empty
        std::function<Outcome(CheckedSelection&)> act;
        Outcome outcome;
        std::string display;
        int count;
    };
    const std::vector<std::string> fields = {"From", "To", "Subject"};
    const auto set = [](int index, bool checked) {
        return [=](CheckedSelection& s) { return s.SetChecked(index, checked); };
    };
    const auto click = [](int index, bool checked) {
        return [=](CheckedSelection& s) { return s.Click(index, checked); };
    };
    const auto none = [](CheckedSelection&) { return Outcome::Unchanged; };
    const std::string all = [&] {
        std::string joined;
        for (const std::string& item : LongItems())
            joined += (joined.empty() ? "" : ",") + item;
        return joined;
    }();
    const std::string allButD = [&] {
        std::string joined;
        for (const std::string& item : LongItems())
            if (item[0] != 'd')
                joined += (joined.empty() ? "" : ",") + item;
        return joined;
    }();

    const Step steps[] = {
        {"a fresh control", fields, none, Outcome::Unchanged, "<none>", 0},
        {"From", {}, set(0, true), Outcome::Changed, "From", 1},
        {"then To", {}, set(1, true), Outcome::Changed, "From,To", 2},
        {"To again", {}, set(1, true), Outcome::Unchanged, "From,To", 2},
        {"unchecking From", {}, set(0, false), Outcome::Changed, "To", 1},
        {"beyond the list", {}, set(3, true), Outcome::Unchanged, "To", 1},
        {"sort display: To, then From", fields,
         [](CheckedSelection& s) {
             s.SetSortDisplay(true);
             s.SetChecked(1, true);
             return s.SetChecked(0, true);
         },
         Outcome::Changed, "From,To", 2},
        {"items cut whole, not as parts of others", {"a", "ab", "b"},
         [](CheckedSelection& s) {
             s.SetSortDisplay(false);
             s.SetChecked(0, true);
             s.SetChecked(1, true);
             s.SetChecked(2, true);
             return s.SetChecked(0, false);
         },
         Outcome::Changed, "ab,b", 2},
        {"an item that is a comma part is present", {"x,y", "y"},
         [](CheckedSelection& s) {
             s.SetChecked(0, true);
             return s.SetChecked(1, true);
         },
         Outcome::Unchanged, "x,y", 1},
        {"select all beyond 255 characters", LongItems(), [](CheckedSelection& s) {
             s.SelectAll();
             return Outcome::Changed;
         },
         Outcome::Changed, all, 10},
        {"unchecking one", {}, click(3, false), Outcome::Changed, allButD, 9},
        {"checking it again has no room", {}, click(3, true), Outcome::NoRoom, allButD, 9},
        {"nor by the program", {}, set(3, true), Outcome::NoRoom, allButD, 9},
        {"deselect all", {}, [](CheckedSelection& s) {
             s.DeselectAll();
             return Outcome::Changed;
         },
         Outcome::Changed, "<none>", 0},
    };
    CheckedSelection selection;
    for (const Step& step : steps) {
        if (!step.items.empty())
            selection.SetItems(step.items);
        EXPECT_EQ(step.act(selection), step.outcome) << step.what;
        EXPECT_EQ(selection.DisplayText(), step.display) << step.what;
        EXPECT_EQ(selection.CheckedCount(), step.count) << step.what;
    }
    // The refused click left the box unticked, so that what is read back is what was accepted.
    selection.SelectAll();
    selection.Click(3, false);
    selection.Click(3, true);
    EXPECT_FALSE(selection.IsChecked(3));
    EXPECT_FALSE(selection.IsChecked(10));
}

TEST(CheckedSelection, RoomIsCountedInCharactersUpTo255)
{
    CheckedSelection selection;
    selection.SetItems({std::string(200, 'a'), std::string(54, 'b'), std::string(55, 'c')});
    ASSERT_EQ(selection.SetChecked(0, true), Outcome::Changed);
    EXPECT_EQ(selection.SetChecked(2, true), Outcome::NoRoom); // 200 + 55 + 1 = 256
    EXPECT_EQ(selection.SetChecked(1, true), Outcome::Changed); // 200 + 54 + 1 = 255
    EXPECT_EQ(selection.SelectedText().size(), 255u);
}

TEST(CheckedSelection, DropDownLinesAndSorting)
{
    CheckedSelection selection;
    for (int lines : {3, 11})
        EXPECT_FALSE(selection.SetDropDownLines(lines));
    EXPECT_EQ(selection.DropDownLines(), 4);
    EXPECT_TRUE(selection.SetDropDownLines(10));
    EXPECT_EQ(selection.LinesForOpening(), 10);

    selection.SetItems(std::vector<std::string>(15, "x"));
    selection.SetColumns(2);
    EXPECT_EQ(selection.LinesForOpening(), 8); // 15 / 2 + 1
    EXPECT_EQ(selection.DropDownLines(), 8);
    selection.SetItems(std::vector<std::string>(40, "x"));
    EXPECT_EQ(selection.LinesForOpening(), 10);
    selection.SetItems({"x"});
    EXPECT_EQ(selection.LinesForOpening(), 4);

    selection.SetItems({"to", "From", "cc"});
    selection.SetChecked(0, true);
    selection.SetSorted(false); // no change: the check stays
    EXPECT_TRUE(selection.IsChecked(0));
    selection.SetSorted(true);
    EXPECT_EQ(selection.Items(), (std::vector<std::string>{"cc", "From", "to"}));
    EXPECT_EQ(selection.CheckedCount(), 0);
}

// --- The control ----------------------------------------------------------------------------

struct ComboWindow {
    ComboWindow()
    {
        window.resize(300, 240);
        auto* layout = new QVBoxLayout(&window);
        combo = new ntg::TCheckedComboBox(&window);
        combo->setObjectName("FieldCombo");
        other = new QLineEdit(&window);
        layout->addWidget(combo);
        layout->addWidget(other);
        layout->addStretch();
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        combo->OnChange = [this] { ++changes; };
        combo->OnCloseUp = [this] { ++closeUps; };
    }
    // A click through the window system, as a user's: while the list is
    // open it goes to the popup first.
    void ClickAt(QWidget* target) { ClickAt(window.mapFromGlobal(target->mapToGlobal(target->rect().center()))); }
    void ClickAt(QPoint at)
    {
        QWindow* handle = window.windowHandle();
        QTest::mousePress(handle, Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
        QTest::mouseRelease(handle, Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    }
    void PressButton() { ClickAt(combo->Button()); }
    // A real click on the item's check box.
    void ClickBox(int row)
    {
        QListWidget* list = combo->List();
        const QRect item = list->visualItemRect(list->item(row));
        const int indicator = list->style()->pixelMetric(QStyle::PM_IndicatorWidth);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          QPoint(item.left() + 3 + indicator / 2, item.center().y()));
        QCoreApplication::processEvents();
    }

    QWidget window;
    ntg::TCheckedComboBox* combo;
    QLineEdit* other;
    int changes = 0;
    int closeUps = 0;
};

TEST(TCheckedComboBox, AFreshControlShowsNoneAndItsDefaults)
{
    ntg::TCheckedComboBox combo;
    EXPECT_EQ(combo.Edit()->text(), "<none>");
    EXPECT_TRUE(combo.Edit()->isReadOnly());
    EXPECT_EQ(combo.Button()->width(), 16);
    EXPECT_EQ(combo.width(), 121);
    EXPECT_EQ(combo.CapSelectAll(), "&Select All");
    EXPECT_EQ(combo.CapDeSelectAll(), "&DeSelect All");
    EXPECT_EQ(combo.DropDownLines(), 4);
    EXPECT_EQ(combo.Version(), "1.7");
    EXPECT_EQ(combo.QuoteStyle(), ntg::TCHBQuoteStyle::qsNone);
    EXPECT_FALSE(combo.IsChecked(0));
    combo.SetChecked(0, true); // beyond the list: nothing
    EXPECT_EQ(combo.CheckedCount(), 0);
}

TEST(TCheckedComboBox, OpensBelowWithItsLinesAndClosesOnItsButtonWithoutReopening)
{
    ComboWindow w;
    std::vector<std::string> items;
    for (int i = 1; i <= 15; ++i)
        items.push_back("Field " + std::to_string(i));
    w.combo->SetItems(items);
    w.combo->SetColumns(2);
    bool openAtClick = true;
    w.combo->OnClick = [&] { openAtClick = w.combo->DroppedDown(); };

    w.PressButton();
    ASSERT_TRUE(w.combo->DroppedDown());
    EXPECT_FALSE(openAtClick); // OnClick comes before the list opens
    EXPECT_EQ(w.combo->DropDownLines(), 8);
    const QRect popup = w.combo->DropDownWindow()->geometry();
    EXPECT_EQ(popup.topLeft(), w.combo->mapToGlobal(QPoint(0, w.combo->height())));
    EXPECT_EQ(popup.width(), w.combo->width());
    EXPECT_EQ(popup.height(), w.combo->List()->sizeHintForRow(0) * 8 + 4);
    ui::SaveScreenshot(w.combo->DropDownWindow(), "checkcombo_open_columns");

    PressRecorder closingPress;
    w.combo->DropDownWindow()->installEventFilter(&closingPress);
    w.PressButton(); // closes, and the same press does not open it again
    EXPECT_FALSE(w.combo->DroppedDown());
    EXPECT_EQ(w.closeUps, 1);
    // Where the platform hands the closing press on to the button (X11 does), the click it makes is swallowed.
    const QPoint center = w.combo->Button()->rect().center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent replay(type, center, w.combo->Button()->mapToGlobal(center), Qt::LeftButton,
                           type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, {});
        replay.setTimestamp(closingPress.time);
        QApplication::sendEvent(w.combo->Button(), &replay);
    }
    EXPECT_FALSE(w.combo->DroppedDown());
    w.PressButton(); // the next press opens it
    EXPECT_TRUE(w.combo->DroppedDown());

    QTest::keyClick(w.combo->List(), Qt::Key_Escape);
    EXPECT_FALSE(w.combo->DroppedDown());
    EXPECT_EQ(w.closeUps, 2);
    w.PressButton();
    EXPECT_TRUE(w.combo->DroppedDown()); // Escape left no mark
    w.ClickAt(QPoint(w.window.width() - 5, w.window.height() - 5)); // a press elsewhere, below the list
    EXPECT_FALSE(w.combo->DroppedDown());
    w.PressButton();
    EXPECT_TRUE(w.combo->DroppedDown());
    w.combo->CloseUp();
}

TEST(TCheckedComboBox, OpensAboveNearTheBottomOfTheScreen)
{
    ComboWindow w;
    w.combo->SetItems({"From", "To"});
    const QRect available = w.window.screen()->availableGeometry();
    // The control's bottom 30 pixels above the screen's: a list of 4 lines would end within 20 of it.
    const int wanted = available.y() + available.height() - 30 - w.combo->height();
    w.window.move(w.window.pos() + QPoint(0, wanted - w.combo->mapToGlobal(QPoint(0, 0)).y()));
    QCoreApplication::processEvents();
    ASSERT_EQ(w.combo->mapToGlobal(QPoint(0, 0)).y(), wanted);
    w.PressButton();
    ASSERT_TRUE(w.combo->DroppedDown());
    const QRect popup = w.combo->DropDownWindow()->geometry();
    EXPECT_EQ(popup.bottom() + 1, w.combo->mapToGlobal(QPoint(0, 0)).y());
    w.combo->CloseUp();
}

TEST(TCheckedComboBox, ClicksMenuAndProgramChangeTheSelection)
{
    ComboWindow w;
    ui::ScriptedMessages messages;
    w.combo->SetItems({"From", "To", "Subject", "Received", "Cc"});
    w.PressButton();
    w.ClickBox(0);
    w.ClickBox(1);
    EXPECT_EQ(w.combo->SelectedText(), "From,To");
    EXPECT_EQ(w.combo->Edit()->text(), "From,To");
    EXPECT_EQ(w.changes, 2);
    w.ClickBox(0);
    EXPECT_EQ(w.combo->Edit()->text(), "To");
    EXPECT_EQ(w.combo->CheckedCount(), 1);
    ui::SaveScreenshot(w.combo->DropDownWindow(), "checkcombo_open");
    ui::SaveScreenshot(&w.window, "checkcombo_window_open");

    QList<QAction*> menu = w.combo->PopupMenu()->actions();
    ASSERT_EQ(menu.size(), 2);
    EXPECT_EQ(menu[0]->text(), "&Select All");
    EXPECT_EQ(menu[1]->text(), "&DeSelect All");
    menu[0]->trigger();
    EXPECT_EQ(w.combo->Edit()->text(), "From,To,Subject,Received,Cc");
    EXPECT_EQ(w.combo->List()->item(4)->checkState(), Qt::Checked);
    menu[1]->trigger();
    EXPECT_EQ(w.combo->Edit()->text(), "<none>");
    EXPECT_EQ(w.changes, 5);
    w.combo->CloseUp();

    w.combo->SetChecked(2, true); // as the filter module checks a rule's fields
    EXPECT_TRUE(w.combo->IsChecked(2));
    EXPECT_EQ(w.combo->List()->item(2)->checkState(), Qt::Checked);
    EXPECT_EQ(w.changes, 6);
    w.combo->SetSortDisplay(true);
    w.combo->SetChecked(0, true);
    EXPECT_EQ(w.combo->Edit()->text(), "From,Subject");
    EXPECT_EQ(w.combo->SelectedText(), "Subject,From");
    w.combo->SetSorted(false); // what the module does before reading: the checks stay
    EXPECT_TRUE(w.combo->IsChecked(0) && w.combo->IsChecked(2));
    w.combo->SetItems({"a", "b"}); // new items: nothing checked
    EXPECT_EQ(w.combo->CheckedCount(), 0);
    EXPECT_EQ(w.combo->Edit()->text(), "<none>");
    ui::SaveScreenshot(&w.window, "checkcombo_closed");
    EXPECT_TRUE(messages.Boxes().empty());
}

TEST(TCheckedComboBox, ARefusedClickLeavesTheBoxUnticked)
{
    ComboWindow w;
    ui::ScriptedMessages messages;
    w.combo->SetItems(LongItems());
    w.combo->SelectAll();
    w.PressButton();
    w.ClickBox(3);
    EXPECT_FALSE(w.combo->IsChecked(3));
    const int changes = w.changes;
    messages.Answer(ui::Button::Ok);
    w.ClickBox(3);
    ASSERT_EQ(messages.Boxes().size(), 1u);
    EXPECT_EQ(messages.Boxes()[0].text, "There is no room for Selected");
    EXPECT_FALSE(w.combo->IsChecked(3));
    EXPECT_EQ(w.combo->List()->item(3)->checkState(), Qt::Unchecked);
    EXPECT_EQ(w.combo->CheckedCount(), 9);
    EXPECT_EQ(w.changes, changes);
    EXPECT_FALSE(w.combo->DroppedDown()); // the box took over from the list

    messages.Answer(ui::Button::Ok);
    w.combo->SetChecked(3, true);
    EXPECT_EQ(messages.Boxes().size(), 2u);
    EXPECT_FALSE(w.combo->IsChecked(3));
}

TEST(TCheckedComboBox, FocusColoursAndEnterExit)
{
    ComboWindow w;
    w.other->setFocus(Qt::TabFocusReason);
    int enters = 0, exits = 0;
    w.combo->OnEnter = [&] { ++enters; };
    w.combo->OnExit = [&] { ++exits; };
    w.combo->SetNotFocusColor(QColor(0xC0C0C0));
    EXPECT_EQ(w.combo->Edit()->palette().color(QPalette::Base), QColor(0xC0C0C0));
    w.combo->Edit()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(w.combo->Edit()->palette().color(QPalette::Base), QColor(Qt::white));
    w.PressButton(); // opening the list is no exit
    w.combo->CloseUp();
    w.other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(w.combo->Edit()->palette().color(QPalette::Base), QColor(0xC0C0C0));
    w.combo->setEnabled(false);
    EXPECT_FALSE(w.combo->Edit()->isEnabled());
    EXPECT_FALSE(w.combo->Button()->isEnabled());
    ui::SaveScreenshot(&w.window, "checkcombo_disabled");
}

} // namespace
