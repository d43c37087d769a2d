// The in-box and DelBox pages over the real engine: marks and their count as
// the engine's handlers read it, sorting, account tabs, moves between the
// boxes, adding senders to the lists, and the pictures of the DelBox grid.
#include "ntg/ui/list_frames.h"
#include "ntg/ui/tests/frames_test_support.h"
#include "platform/ui/action.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/testing/qt_test.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPlainTextEdit>
#include <QSet>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using dataset::RowId;
using frametest::AddMessage;
using frametest::FramesRig;

// Three passes, because handling one event may post others that a single pass could leave in the
// queue. The helper does not wait for timers that are due later.
void Settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Row and column are positions in the grid as shown, not a RowId, so the same row number can mean
// another message after a sort or a move. The point is in viewport coordinates, and the cell must
// be on screen for a click to hit it.
QPoint CellCenter(ui::DbGrid* grid, int row, int column = 3)
{
    return grid->visualRect(grid->model()->index(row, column)).center();
}

// The click goes to the viewport because a Qt item view receives its mouse events there, and
// visualRect gives its result in the same coordinates.
void ClickRow(ui::DbGrid* grid, int row, Qt::KeyboardModifiers modifiers = {})
{
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, CellCenter(grid, row));
}

// An ordinary click comes first, as with a real mouse, and the double click follows at the same
// point. A plain click leaves the marks alone, so one call toggles the mark once.
void DoubleClickRow(ui::DbGrid* grid, int row)
{
    ClickRow(grid, row);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, CellCenter(grid, row));
}

// The grid must stand on a ui::DatasetModel, since the cast is unchecked. The column is looked up
// by field name, and sectionViewportPosition takes horizontal scrolling into account, so the click
// lands in the middle of the title wherever it stands.
void ClickTitle(ui::DbGrid* grid, const std::string& field)
{
    QHeaderView* titles = grid->horizontalHeader();
    const int column = static_cast<ui::DatasetModel*>(grid->model())->ColumnOf(field);
    const QPoint at(titles->sectionViewportPosition(column) + titles->sectionSize(column) / 2, titles->height() / 2);
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, at);
}

// One character per row shown, in the order shown: X marked, . not.
std::string Marks(const dataset::Table& box)
{
    // Rows() follows the current sort and account filter, so the string describes what the page
    // shows: five rows with the third marked give "..X..".
    std::string marks;
    for (const RowId row : box.Rows())
        marks += box.Field(row, "Selected").AsBoolean() ? 'X' : '.';
    return marks;
}

// Given in the order shown, so one comparison checks which rows are there and also their sort
// order.
std::vector<std::string> Subjects(const dataset::Table& box)
{
    std::vector<std::string> subjects;
    for (const RowId row : box.Rows())
        subjects.push_back(box.Field(row, "subject").AsText());
    return subjects;
}

// Each test gets a fresh engine and two shown pages from SetUp. Tests that run a table of cases
// call Make again per case when marks or lists must not carry over.
class MessageFramesTest : public ::testing::Test {
protected:
    void SetUp() override { Make(); }
    void TearDown() override { Drop(); }

    // The pages are built on the data module and the actions owned by env, so they go first and
    // env last. It does nothing harmful when the pointers are already empty, as on the first Make.
    void Drop()
    {
        inbox.reset();
        delbox.reset();
        env.reset();
    }
    // A new engine with the identity anna and her accounts "Home" and
    // "Work", and new pages, shown.
    void Make(const std::string& language = {})
    {
        // SetUp has already run Make when a test calls it again, so the earlier pages and engine
        // must go before new ones are built.
        Drop();
        // The sort state is reached through the class and not through a page, so it outlives the
        // pages. Without this reset a title clicked in one test would decide the sort direction in
        // the next.
        ntg::InboxFrame::Sort() = {};
        ntg::DelboxFrame::Sort() = {};
        env = std::make_unique<FramesRig>(language);
        env->rig.AddIdentity("anna");
        home = env->rig.AddAccount({});
        ntg::jobtest::AccountSpec work;
        work.description = "Work";
        work.login = "anna.work";
        // The local AccountSpec hides the member of the same name, hence this->. The member
        // receives the account id.
        this->work = env->rig.AddAccount(work);
        inbox = std::make_unique<ntg::InboxFrame>(dm(), *env->actions, env->dmActions);
        delbox = std::make_unique<ntg::DelboxFrame>(dm(), *env->actions, env->dmActions);
        // The views object reaches the pages through these pointers, for instance in
        // ClearSelection and RebuildAccountTabs, so they are set as soon as both pages exist.
        env->views.inbox = inbox.get();
        env->views.delbox = delbox.get();
        for (QWidget* page : {static_cast<QWidget*>(inbox.get()), static_cast<QWidget*>(delbox.get())}) {
            // A fixed size and a shown widget give rows and titles real geometry; the click
            // helpers compute their points from it.
            page->resize(1000, 420);
            page->show();
        }
        Settle();
    }
    ntg::DataModule& dm() { return *env->rig.dm; }
    dataset::Table& InBox() { return dm().cdsInBox; }
    dataset::Table& DelBox() { return dm().cdsDelBox; }

    // Five messages, as a check leaves them (account Home).
    void FiveMessages()
    {
        // The order here fixes the row numbers used by the tests: row 0 is "one" and row 4 is
        // "five", until something sorts or moves them.
        for (const char* subject : {"one", "two", "three", "four", "five"})
            AddMessage(InBox(), std::string("Sender ") + subject + " <" + subject + "@example.org>", subject, home);
        // The first row becomes current, so commands that fall back to the current row have a
        // known target before any click.
        InBox().SetCurrent(InBox().Rows().front());
        Settle();
    }
    // Page, Command and Dm look in three different places: the page's own actions, the engine's
    // commands for the in-box, and the data module's actions. "SendErrorMsg" exists both as a page
    // action and as a command, and the two can differ in state.
    ui::Action* Page(const char* name) { return inbox->PageAction(name); }
    ntg::Command& Command(const char* name) { return env->actions->InboxFrame()[name]; }
    ui::Action* Dm(const char* name) { return ntg::ActionNamed(env->dmActions, name); }

    // Declared before the pages, so that implicit destruction, which runs in reverse order, also
    // removes the pages before the engine.
    std::unique_ptr<FramesRig> env;
    std::unique_ptr<ntg::InboxFrame> inbox;
    std::unique_ptr<ntg::DelboxFrame> delbox;
    int home = 0;
    int work = 0;
};

// What the user does in a mark case.
struct Step {
    // SelectAll and UnSelectAll run the page's actions and ignore the row.
    enum Kind { Click, CtrlClick, ShiftClick, CtrlShiftClick, DoubleClick, SelectAll, UnSelectAll } kind;
    int row = 0;
};

// Each case starts from five unmarked messages, plays its steps and then compares four things that
// must agree: the marks in the table, the page's count, the row colours and the enabled states.
TEST_F(MessageFramesTest, MarksTheirCountTheGreyRowsAndTheEnabledStates)
{
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::string marks;
    };
    using S = Step;
    // Steps count rows from 0, while the case names count from 1. Shift + click fills upwards from
    // the clicked row to the nearest marked one: with row 1 marked, a click on row 4 marks 4, 3
    // and 2, giving ".XXXX". With Ctrl added, the clicked row is toggled first; if that marks it,
    // the run ends there at once, giving ".X..X".
    const std::vector<Case> cases = {
        {"double click marks", {{S::DoubleClick, 2}}, "..X.."},
        {"a second double click unmarks", {{S::DoubleClick, 2}, {S::DoubleClick, 2}}, "....."},
        {"a plain click marks nothing", {{S::Click, 1}}, "....."},
        {"Ctrl + click on a marked row unmarks it", {{S::CtrlClick, 1}, {S::CtrlClick, 3}, {S::CtrlClick, 1}}, "...X."},
        {"select all with two of five marked", {{S::CtrlClick, 0}, {S::CtrlClick, 2}, {S::SelectAll}}, "XXXXX"},
        {"then unselect all", {{S::CtrlClick, 0}, {S::SelectAll}, {S::UnSelectAll}}, "....."},
        {"Shift + click on row 5 with row 2 marked", {{S::CtrlClick, 1}, {S::ShiftClick, 4}}, ".XXXX"},
        {"Shift + click with nothing marked above", {{S::ShiftClick, 4}}, "XXXXX"},
        {"Shift + click on a marked row marks nothing", {{S::CtrlClick, 3}, {S::ShiftClick, 3}}, "...X."},
        {"Ctrl + Shift: the toggle stops the run", {{S::CtrlClick, 1}, {S::CtrlShiftClick, 4}}, ".X..X"},
        {"Ctrl + Shift on a marked row: unmarked, then the run",
         {{S::CtrlClick, 1}, {S::CtrlClick, 4}, {S::CtrlShiftClick, 4}}, ".XXXX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make();
        FiveMessages();
        ui::DbGrid* grid = inbox->Grid();
        for (const Step& step : c.steps) {
            switch (step.kind) {
            case S::Click: ClickRow(grid, step.row); break;
            case S::CtrlClick: ClickRow(grid, step.row, Qt::ControlModifier); break;
            case S::ShiftClick: ClickRow(grid, step.row, Qt::ShiftModifier); break;
            case S::CtrlShiftClick: ClickRow(grid, step.row, Qt::ControlModifier | Qt::ShiftModifier); break;
            case S::DoubleClick: DoubleClickRow(grid, step.row); break;
            case S::SelectAll: EXPECT_TRUE(Page("SelectAll")->Execute()); break;
            case S::UnSelectAll: EXPECT_TRUE(Page("UnSelectAll")->Execute()); break;
            }
        }
        EXPECT_EQ(Marks(InBox()), c.marks);
        // The expected count is taken from the expected marks, so a case cannot contradict itself:
        // ".X..X" gives 2.
        const int marked = static_cast<int>(std::count(c.marks.begin(), c.marks.end(), 'X'));
        EXPECT_EQ(inbox->SelectedCount(), marked);
        // The grey follows the mark.
        for (int row = 0; row < 5; ++row) {
            // Grey background and white text are tested together: a marked row must have both, and
            // an unmarked row must not have both.
            const ui::CellColors colors = grid->CellProps(InBox().RowAt(row));
            EXPECT_EQ(colors.background == QColor(128, 128, 128) && colors.text == QColor(Qt::white),
                      c.marks[row] == 'X')
                << "row " << row;
        }
        // The engine's handler has seen the count (the error-message actions
        // are hidden, and so off, until their window is set).
        EXPECT_EQ(Command("SendErrorMsg").Enabled(), marked > 0);
        EXPECT_EQ(Command("SendErrorMsgAndDel").Enabled(), marked > 0);
        // These actions work the other way round from the error messages: one mark is enough to
        // turn them off, and they come back when the count returns to 0.
        for (const char* single : {"AddToFilter", "RetrieveBody", "Complain"})
            EXPECT_EQ(Dm(single)->Enabled(), marked == 0) << single;
        // Moving and adding stay enabled without any mark, because they then have the current row
        // to work on.
        EXPECT_TRUE(Page("Move2DelBox")->Enabled());
        EXPECT_TRUE(Page("Add2Friends")->Enabled());
    }
}

// A mark or a count left over from SelectAll would make the move take more than the one row, so
// the count is checked on both sides of UnSelectAll.
TEST_F(MessageFramesTest, AfterUnselectAllMoveToDelBoxMovesOnlyTheCurrentRow)
{
    FiveMessages();
    ClickRow(inbox->Grid(), 0, Qt::ControlModifier);
    ClickRow(inbox->Grid(), 2, Qt::ControlModifier);
    Page("SelectAll")->Execute();
    EXPECT_EQ(inbox->SelectedCount(), 5);
    Page("UnSelectAll")->Execute();
    EXPECT_EQ(inbox->SelectedCount(), 0);
    // A plain click makes "four" current without marking it, so the move has to fall back to the
    // current row.
    ClickRow(inbox->Grid(), 3);
    EXPECT_TRUE(Page("Move2DelBox")->Execute());
    EXPECT_EQ(Subjects(InBox()), (std::vector<std::string>{"one", "two", "three", "five"}));
    EXPECT_EQ(Subjects(DelBox()), (std::vector<std::string>{"four"}));
}

TEST_F(MessageFramesTest, MovesInBothDirectionsCopyTheMessageAndSkipNoRow)
{
    FiveMessages();
    // A copy of the record, taken before the move, since the row then leaves the in-box. It serves
    // as the reference for both directions.
    const dataset::Record four = *InBox().Get(InBox().RowAt(3));
    // Neighbours marked: moving one must not skip the next.
    for (int row : {1, 2, 3})
        ClickRow(inbox->Grid(), row, Qt::ControlModifier);
    EXPECT_TRUE(Page("Move2DelBox")->Execute());
    EXPECT_EQ(Subjects(InBox()), (std::vector<std::string>{"one", "five"}));
    EXPECT_EQ(Subjects(DelBox()), (std::vector<std::string>{"two", "three", "four"}));
    EXPECT_EQ(inbox->SelectedCount(), 0);
    // Moving marked rows away must also refresh the enabled states, not just the count: no mark is
    // left, so the command for marked rows goes off and the single-message one comes on.
    EXPECT_FALSE(Command("SendErrorMsg").Enabled());
    EXPECT_TRUE(Dm("AddToFilter")->Enabled());
    EXPECT_TRUE(delbox->MoveToInBox()->Enabled());

    // The rows arrive in in-box order, so index 2 holds "four", the message copied above.
    const auto moved = DelBox().Get(DelBox().RowAt(2));
    for (const char* field : {"attachment", "from", "to", "subject", "size", "date", "organization", "header",
                              "idaccount", "messagenum"})
        EXPECT_EQ((*moved)[field], four[field]) << field;
    EXPECT_EQ((*moved)["Prichina"].AsText(), "Moved from InBox");
    // In the DelBox the action is 0, while a message moved back has a null action, as checked
    // further down.
    EXPECT_EQ((*moved)["idaction"].AsInteger(), 0);
    EXPECT_FALSE((*moved)["Selected"].AsBoolean()); // the mark stays behind
    EXPECT_EQ(Marks(DelBox()), "...");

    // Back again: the DelBox page marks the two last ones, then the current row alone.
    ClickRow(delbox->Grid(), 1, Qt::ControlModifier);
    ClickRow(delbox->Grid(), 2, Qt::ControlModifier);
    EXPECT_EQ(delbox->SelectedCount(), 2);
    // The DelBox follows the same rule as the in-box: its single-message actions are off while
    // rows are marked and on again after the move.
    EXPECT_FALSE(Dm("DelRetrieveBody")->Enabled());
    EXPECT_FALSE(Dm("DelBoxComplain")->Enabled());
    EXPECT_TRUE(delbox->MoveToInBox()->Execute());
    EXPECT_EQ(Subjects(DelBox()), (std::vector<std::string>{"two"}));
    EXPECT_EQ(delbox->SelectedCount(), 0);
    EXPECT_TRUE(Dm("DelRetrieveBody")->Enabled());
    EXPECT_TRUE(Dm("DelBoxComplain")->Enabled());
    // Returned messages are appended: "three" and "four" come after "five" and do not go back to
    // their old places.
    EXPECT_EQ(Subjects(InBox()), (std::vector<std::string>{"one", "five", "three", "four"}));
    const auto back = InBox().Get(InBox().RowAt(3));
    for (const char* field : {"attachment", "from", "to", "subject", "size", "date", "organization", "header",
                              "idaccount", "messagenum"})
        EXPECT_EQ((*back)[field], four[field]) << field;
    EXPECT_TRUE((*back)["idaction"].IsNull());
    EXPECT_FALSE((*back)["Selected"].AsBoolean());

    // Nothing is marked now, so the plain click on "two" selects it as the current row and the
    // move takes it, which empties the DelBox.
    ClickRow(delbox->Grid(), 0);
    EXPECT_TRUE(delbox->MoveToInBox()->Execute());
    EXPECT_EQ(DelBox().Count(), 0u);
    EXPECT_FALSE(delbox->MoveToInBox()->Enabled()); // nothing left to move
}

// The count and the marks in the table must be cleared together. If just the count were reset, the
// next Ctrl + click on row 2 would unmark it and take the count from 0 to -1.
TEST_F(MessageFramesTest, ProcessingForgetsTheMarksAndTheRowsLoseTheirGrey)
{
    for (const char* subject : {"a", "b", "c"})
        AddMessage(DelBox(), "x@example.org", subject, home, 1);
    Settle();
    ClickRow(delbox->Grid(), 0, Qt::ControlModifier);
    ClickRow(delbox->Grid(), 2, Qt::ControlModifier);
    // As the processing does at its start.
    env->views.ClearSelection(ntg::MessageBox::DelBox);
    EXPECT_EQ(delbox->SelectedCount(), 0);
    EXPECT_EQ(Marks(DelBox()), "...");
    // A row that looked marked cannot drive the count below zero.
    ClickRow(delbox->Grid(), 2, Qt::ControlModifier);
    EXPECT_EQ(delbox->SelectedCount(), 1);
    EXPECT_EQ(Marks(DelBox()), "..X");
}

// The cases run one after another on the same page, so their order matters: the second click on
// "subject" turns the direction round, and the third click on it, after "size", starts ascending
// again.
TEST_F(MessageFramesTest, TitleClicksSortAscendingThenDescendingAndAnotherColumnStartsAscending)
{
    FiveMessages();
    struct Case {
        const char* title;
        const char* index;
        std::vector<std::string> subjects;
    };
    const Case cases[] = {
        {"subject", "subject_asc", {"five", "four", "one", "three", "two"}},
        {"subject", "subject_desc", {"two", "three", "one", "four", "five"}},
        {"size", "size_asc", {"one", "two", "four", "five", "three"}},
        {"subject", "subject_asc", {"five", "four", "one", "three", "two"}},
    };
    for (const Case& c : cases) {
        ClickTitle(inbox->Grid(), c.title);
        // The index name is the field name followed by "_asc" or "_desc", so it shows both the
        // chosen column and the direction.
        EXPECT_EQ(InBox().CurrentIndex(), c.index);
        EXPECT_EQ(ntg::InboxFrame::Sort().SortField, c.title);
        EXPECT_EQ(Subjects(InBox()), c.subjects) << c.index;
    }
    // The DelBox keeps its own state.
    EXPECT_EQ(ntg::DelboxFrame::Sort().SortField, "");
    ClickTitle(delbox->Grid(), "Prichina");
    EXPECT_EQ(DelBox().CurrentIndex(), "Prichina_asc");
    EXPECT_EQ(ntg::InboxFrame::Sort().SortField, "subject");
}

// Here each new mark can change the order of the rows. A walk that read the positions afresh at
// every step could meet a row it had just marked and stop too early.
TEST_F(MessageFramesTest, MarkingWhileSortedByTheMarkWalksTheRowsAsTheyStood)
{
    FiveMessages();
    ClickTitle(inbox->Grid(), "Selected");
    ClickTitle(inbox->Grid(), "Selected"); // descending: marked rows go first
    // The marked row rises to position 0. The run from row 4 therefore marks rows 4, 3, 2 and 1
    // and ends at the top one, which makes five; had the row stayed at position 1, the result
    // would be ".XXXX".
    ClickRow(inbox->Grid(), 1, Qt::ControlModifier);
    ClickRow(inbox->Grid(), 4, Qt::ShiftModifier);
    EXPECT_EQ(inbox->SelectedCount(), 5);
    EXPECT_EQ(Marks(InBox()), "XXXXX");
}

// Two accounts share the description "Home", so a filter by tab text would mix their messages.
// Each tab has to filter by the account id it keeps.
TEST_F(MessageFramesTest, AccountTabsFilterByTheAccountTheyKeep)
{
    // The language text replaces the caption of the first tab, the one that shows the messages of
    // every account. Make also renews home and work, so the ids are used after this call.
    Make("InboxFrameTabControl=Alle\n");
    EXPECT_EQ(inbox->AccountTabs()->tabText(0), "Alle");
    ntg::jobtest::AccountSpec twin;
    twin.description = "Home"; // one description for two accounts
    twin.login = "anna.twin";
    const int homeTwin = env->rig.AddAccount(twin);
    env->rig.AddIdentity("bob");
    ntg::jobtest::AccountSpec bobs;
    bobs.description = "Bob's";
    env->rig.AddAccount(bobs);
    // The tabs are built for the identity logged in, so this is set before the rebuild; the
    // account added after bob then gets no tab.
    env->rig.dm->IdentityId = 1; // anna is logged in
    for (const auto& [account, subject] :
         std::vector<std::pair<int, const char*>>{{home, "h1"}, {homeTwin, "t1"}, {work, "w1"}, {homeTwin, "t2"}})
        AddMessage(InBox(), "x@example.org", subject, account);

    env->views.RebuildAccountTabs(); // as the check does at its end
    QTabBar* tabs = inbox->AccountTabs();
    // One tab for all accounts plus anna's three. An assertion stops the test here, since the tab
    // numbers below rely on this count.
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(0), "Alle");
    EXPECT_EQ(tabs->tabText(1), "Home");
    EXPECT_EQ(tabs->tabText(2), "Work");
    EXPECT_EQ(tabs->tabText(3), "Home");
    struct Case {
        int tab;
        std::vector<std::string> subjects;
        int selected;
    };
    // One marked row of the twin account is counted only where it is shown.
    const Case cases[] = {{3, {"t1", "t2"}, 1}, {1, {"h1"}, 0}, {2, {"w1"}, 0}, {0, {"h1", "t1", "w1", "t2"}, 1}};
    // In the twin's tab row 1 is "t2", so that message carries the mark through the cases below.
    tabs->setCurrentIndex(3);
    ClickRow(inbox->Grid(), 1, Qt::ControlModifier);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        // Switching tabs recounts the marks among the rows shown. The mark on "t2" survives while
        // hidden: the count goes 1, 0, 0 and is 1 again in the first tab.
        tabs->setCurrentIndex(c.tab);
        EXPECT_EQ(Subjects(InBox()), c.subjects);
        EXPECT_EQ(inbox->SelectedCount(), c.selected);
        EXPECT_EQ(Command("SendErrorMsg").Enabled(), c.selected > 0);
    }
    // The rebuild starts from a filtered tab that shows one row, so a filter left on would be seen
    // in the count.
    tabs->setCurrentIndex(1);
    env->views.RebuildAccountTabs();
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(InBox().Count(), 4u); // the filter is off again
}

TEST_F(MessageFramesTest, TwoMarkedMessagesOfOneSenderGiveOneFriend)
{
    struct Case {
        const char* name;
        bool friends;
        std::vector<std::string> senders; // all marked
        std::vector<std::string> listed;  // already in the list
        ui::Button answer;                // to the question; None: an information box
        std::string text;
        std::vector<std::string> after;
    };
    const std::vector<Case> cases = {
        {"one sender twice, in two spellings",
         true,
         {"Ann <ann@example.org>", "ANN@example.org", "bob@example.org"},
         {},
         ui::Button::Yes,
         "Do you want to add e-mail addresses ann@example.org, bob@example.org to friends",
         {"ann@example.org", "bob@example.org"}},
        {"friends already, in another case",
         true,
         {"Ann <ANN@example.org>"},
         {"ann@example.org"},
         ui::Button::None,
         "No new e-mail addresses for adding to friend list",
         {"ann@example.org"}},
        {"the black list, answered No",
         false,
         {"spam@example.net", "\"Spam\" <SPAM@example.net>"},
         {},
         ui::Button::No,
         "Add follow e-mail addresses spam@example.net in to Black List",
         {}},
        {"the black list knows it", false, {"x <spam@example.net>"}, {"Spam@Example.NET"}, ui::Button::None,
         "No new e-mail addresses for add to Black List", {"Spam@Example.NET"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make();
        // Taken after Make, because the reference would otherwise point into the engine that Make
        // has just destroyed.
        dataset::Table& list = c.friends ? dm().cdsFriends : dm().cdsBlackList;
        for (const std::string& name : c.listed)
            c.friends ? env->rig.AddFriend(name) : env->rig.AddBlackListed(name);
        for (const std::string& from : c.senders)
            AddMessage(InBox(), from, "s", home);
        Settle();
        Page("SelectAll")->Execute();
        ui::ScriptedMessages messages;
        // The answer is queued before the action runs, since the action asks its question while it
        // executes. None in the table means an information box, which is closed with Ok.
        messages.Answer(c.answer == ui::Button::None ? ui::Button::Ok : c.answer);
        EXPECT_TRUE(Page(c.friends ? "Add2Friends" : "Add2Blacklist")->Execute());
        // One box for the whole add, however many rows are marked. It is an assertion because the
        // box is read by index next.
        ASSERT_EQ(messages.Boxes().size(), 1u);
        EXPECT_EQ(messages.Boxes()[0].text.toStdString(), c.text);
        EXPECT_EQ(messages.Boxes()[0].caption, c.answer == ui::Button::None ? "Information" : "Question");
        std::vector<std::string> names;
        for (const RowId row : list.Rows())
            names.push_back(list.Field(row, "name").AsText());
        // Answering No leaves the list empty, and a name already listed keeps its own spelling.
        EXPECT_EQ(names, c.after);
    }
}

TEST_F(MessageFramesTest, ARefusedPostEndsTheAddWithItsMessageAndKeepsWhatWasSaved)
{
    for (const char* from : {"a@example.org", "b@example.org", "c@example.org"})
        AddMessage(InBox(), from, "s", home);
    Settle();
    dataset::Hooks refuseB;
    // Returning a text refuses the post and gives the user that text; an empty optional accepts
    // it.
    refuseB.before_post = [](const dataset::Record*, dataset::Record& row) -> std::optional<std::string> {
        if (row["name"].AsText() == "b@example.org")
            return std::string("b is not welcome");
        return std::nullopt;
    };
    dm().cdsFriends.SetHooks(refuseB);
    Page("SelectAll")->Execute();
    ui::ScriptedMessages messages;
    // The answers are used in order: Yes for the question, then Ok for the error box about the
    // refused sender.
    messages.Answer(ui::Button::Yes);
    messages.Answer(ui::Button::Ok);
    Page("Add2Friends")->Execute();
    ASSERT_EQ(messages.Boxes().size(), 2u);
    EXPECT_EQ(messages.Boxes()[1].kind, ui::MessageKind::Error);
    EXPECT_EQ(messages.Boxes()[1].text, "b is not welcome");
    // The first address is kept, the second refused and the third not added, because the refusal
    // ends the loop.
    EXPECT_EQ(dm().cdsFriends.Count(), 1u);
    // The first one was written to the file at once.
    const auto saved = dataset::Table::FromFile(env->rig.folder.path() / "friends.dat");
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(saved->Count(), 1u);
    EXPECT_EQ(saved->Field(saved->RowAt(0), "name").AsText(), "a@example.org");
}

TEST_F(MessageFramesTest, TheDelBoxShowsActionPicturesOnlyForActionsThreeAndFour)
{
    // Added in this order to an empty box, so the row number equals the index in this array.
    const std::int64_t actions[] = {0, 1, 2, 3, 4};
    for (const std::int64_t action : actions)
        AddMessage(DelBox(), "x@example.org", "s" + std::to_string(action), home, action);
    // The current row is painted highlighted, so it is put on row 0, which the pixel check leaves
    // out.
    DelBox().SetCurrent(DelBox().RowAt(0));
    Settle();
    ui::DbGrid* grid = delbox->Grid();
    // The viewport is grabbed, not the whole grid, so that the cell rectangles from visualRect fit
    // the picture without an offset.
    const QImage picture = grid->viewport()->grab().toImage();
    const int column = static_cast<ui::DatasetModel*>(grid->model())->ColumnOf("idaction");
    for (int row = 1; row < 5; ++row) { // row 0 is the highlighted current row
        // The rectangle is drawn in by one pixel at the left and top and two at the right and
        // bottom, which keeps grid lines at the edges from counting as a second colour.
        const QRect cell = grid->visualRect(grid->model()->index(row, column)).adjusted(1, 1, -2, -2);
        QSet<QRgb> colours;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                colours.insert(picture.pixel(x, y));
        // An empty cell has one colour, its background; a second colour means that a picture was
        // drawn.
        EXPECT_EQ(colours.size() > 1, actions[row] == 3 || actions[row] == 4) << "action " << actions[row];
    }
    ui::SaveScreenshot(delbox.get(), "delbox_frame");
}

TEST_F(MessageFramesTest, TheHeaderMemoShowsTheCurrentRow)
{
    FiveMessages();
    auto* memo = ui::ChildAs<QPlainTextEdit>(inbox.get(), "DBMemo");
    ClickRow(inbox->Grid(), 2);
    // The click makes row 2 current and the memo follows it; the text is the header stored with
    // that message.
    EXPECT_EQ(memo->toPlainText().toStdString(), "From: Sender three <three@example.org>\nSubject: three\n");
    EXPECT_TRUE(memo->isReadOnly());
}

// The windows behind two menu items, built elsewhere.
class FakeBulkWindow : public ntg::BulkErrorWindow {
public:
    // Records the page it was called for and opens nothing, so a test can count the calls and
    // check the owner.
    void ShowForInBox(QWidget* page) override { owners.push_back(page); }
    std::vector<QWidget*> owners;
};
class FakeContacts : public ntg::NewContactStarter {
public:
    // Address and name are joined with a bar, so one string shows both and whether the sender was
    // split correctly.
    void NewContact(const std::string& email, const std::string& name) override { started.push_back(email + "|" + name); }
    std::vector<std::string> started;
};

TEST_F(MessageFramesTest, ErrorMessagesAndTheAddressBookAppearWithTheirWindows)
{
    FiveMessages();
    auto* addressBook = inbox->findChild<QAction*>("AddToAddressBook");
    ASSERT_NE(addressBook, nullptr);
    EXPECT_FALSE(Page("SendErrorMsg")->Visible());
    EXPECT_FALSE(Page("SendErrorMsgAndDel")->Visible());
    EXPECT_FALSE(addressBook->isVisible());

    FakeBulkWindow bulk;
    FakeContacts contacts;
    // The page is given plain pointers to local objects, which therefore have to live for as long
    // as the actions below run.
    inbox->SetBulkErrorWindow(&bulk);
    inbox->SetNewContactStarter(&contacts);
    EXPECT_TRUE(Page("SendErrorMsg")->Visible());
    EXPECT_TRUE(addressBook->isVisible());

    ClickRow(inbox->Grid(), 1, Qt::ControlModifier);
    ClickRow(inbox->Grid(), 3, Qt::ControlModifier);
    EXPECT_TRUE(Page("SendErrorMsg")->Execute());
    // Sending alone moves nothing and keeps the marks, so the next action finds the same two rows.
    EXPECT_EQ(InBox().Count(), 5u);
    EXPECT_TRUE(Page("SendErrorMsgAndDel")->Execute());
    EXPECT_EQ(bulk.owners, (std::vector<QWidget*>{inbox.get(), inbox.get()}));
    // The second action moves the marked messages to the DelBox after calling the window, so "two"
    // and "four" arrive there.
    EXPECT_EQ(Subjects(DelBox()), (std::vector<std::string>{"two", "four"}));

    ClickRow(inbox->Grid(), 0);
    addressBook->trigger();
    EXPECT_EQ(contacts.started, (std::vector<std::string>{"one@example.org|Sender one"}));
    ui::SaveScreenshot(inbox.get(), "inbox_frame");
}

TEST_F(MessageFramesTest, ScreenshotWithMarkedRows)
{
    FiveMessages();
    ClickRow(inbox->Grid(), 1, Qt::ControlModifier);
    ClickRow(inbox->Grid(), 3, Qt::ControlModifier);
    // A plain click changes the current row and keeps the other marks, so the count checked below
    // is still 2 and the picture shows marked rows beside the current one.
    ClickRow(inbox->Grid(), 2);
    for (const std::int64_t action : {3, 4, 1})
        AddMessage(DelBox(), "Spammer <spam@example.net>", "offer " + std::to_string(action), home, action);
    Settle();
    ClickRow(delbox->Grid(), 1, Qt::ControlModifier);
    EXPECT_EQ(inbox->SelectedCount(), 2);
    ui::SaveScreenshot(inbox.get(), "inbox_frame_marked");
    ui::SaveScreenshot(delbox.get(), "delbox_frame_marked");
}

TEST_F(MessageFramesTest, TheGoldenKeyListOfThePages)
{
    ntg::FriendsFrame friends(dm(), env->dmActions);
    ntg::BlackListFrame blackList(dm(), env->dmActions);
    std::string actual;
    // The order of the pages in this list matters, because the result is compared as one text with
    // the golden file.
    for (const std::string& line : ntg::KeyInventory({inbox.get(), delbox.get(), &friends, &blackList}))
        actual += line + "\n";
    // If the file cannot be opened, the expected text stays empty and the comparison fails as soon
    // as the pages list any key.
    std::ifstream golden(SUITE_TEST_DIR "/tests/golden/message_and_list_pages.keys");
    std::stringstream expected;
    expected << golden.rdbuf();
    EXPECT_EQ(actual, expected.str());
}

} // namespace
