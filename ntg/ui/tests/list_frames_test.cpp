// The friends and black-list pages over the real engine: the Delete key, Add
// and Remove, copying to and pasting from the clipboard, export and import.
#include "ntg/ui/list_frames.h"
#include "ntg/ui/tests/frames_test_support.h"
#include "platform/ui/action.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/testing/qt_test.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using dataset::RowId;
using frametest::FramesRig;

// Handling one event can queue others, so a click or key press is followed by three rounds of
// event handling. The count is fixed: the loop does not wait for a condition or for time to pass.
void Settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The names come in the order of Rows(), duplicates included, so comparing the whole vector checks
// order and number of entries at once.
std::vector<std::string> Names(const dataset::Table& list)
{
    std::vector<std::string> names;
    for (const RowId row : list.Rows())
        names.push_back(list.Field(row, "name").AsText());
    return names;
}

// A file that cannot be opened gives an empty string, just as an empty file does. A test that must
// tell the two apart has to ask for the file's existence, as the export test does.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// The parameter chooses the page, the list behind it and the names of its actions, so each test
// body runs once for friends and once for the black list. Expectations must hold for both or
// branch on Friends().
class ListFramesTest : public ::testing::TestWithParam<ntg::ListPage> {
protected:
    ListFramesTest()
    {
        // The tests rely on this order: row 0 is anna, row 1 is bob, row 2 is carl.
        for (const char* name : {"anna@example.org", "bob@example.org", "carl@example.org"})
            Friends() ? env.rig.AddFriend(name) : env.rig.AddBlackListed(name);
        if (Friends())
            page = std::make_unique<ntg::FriendsFrame>(*env.rig.dm, env.dmActions);
        else
            page = std::make_unique<ntg::BlackListFrame>(*env.rig.dm, env.dmActions);
        page->resize(420, 300);
        page->show();
        page->activateWindow();
        // Keyboard focus needs an active window, so the wait comes before setFocus(). The fatal
        // ASSERT form returns from the function and cannot be used in a constructor, hence EXPECT.
        EXPECT_TRUE(QTest::qWaitForWindowActive(page.get()));
        grid()->setFocus();
    }

    bool Friends() const { return GetParam() == ntg::ListPage::Friends; }
    dataset::Table& List() { return Friends() ? env.rig.dm->cdsFriends : env.rig.dm->cdsBlackList; }
    ui::DbGrid* grid() { return page->Grid(); }
    // Dm() looks in the data module's actions, while Item() looks among the page's own children by
    // object name. findChild() gives null for an unknown name, so Item() needs the exact name of
    // an existing item.
    ui::Action* Dm(const char* name) { return ntg::ActionNamed(env.dmActions, name); }
    QAction* Item(const char* name) { return page->findChild<QAction*>(name); }
    // visualRect() is in viewport coordinates, which is why ClickRow() sends its click to the
    // viewport and not to the grid.
    QPoint CellCenter(int row) { return grid()->visualRect(grid()->model()->index(row, 0)).center(); }
    void ClickRow(int row, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, modifiers, CellCenter(row));
        Settle();
    }
    void Press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(target, key, modifiers);
        Settle();
    }
    // The grid may still hold a closed editor that waits for its deletion, so a hidden line edit
    // is passed over. Null means that no cell is being edited.
    QLineEdit* Editor()
    {
        for (auto* edit : grid()->viewport()->findChildren<QLineEdit*>())
            if (edit->isVisible())
                return edit;
        return nullptr;
    }
    // Row 1 is edited in column 0, for example, with focus and current cell set first. The result
    // is null when the grid opened no editor, so the caller checks it.
    QLineEdit* OpenEditor(int row)
    {
        grid()->setFocus();
        grid()->setCurrentIndex(grid()->model()->index(row, 0));
        grid()->edit(grid()->model()->index(row, 0));
        return Editor();
    }

    // Members are destroyed in reverse order, so the page goes before the data module and the
    // actions it was built on. Swapping these two lines would leave the page with dangling
    // references during its destruction.
    FramesRig env;
    std::unique_ptr<ntg::ListFrame> page;
};

TEST_P(ListFramesTest, DeleteRemovesTheEntryOnlyWhileNoCellIsEdited)
{
    ui::ScriptedMessages messages;
    // In the editor Delete deletes a character, and the entry stays.
    QLineEdit* editor = OpenEditor(1);
    ASSERT_NE(editor, nullptr);
    editor->setCursorPosition(0);
    Press(editor, Qt::Key_Delete);
    EXPECT_EQ(editor->text(), "ob@example.org");
    EXPECT_EQ(List().Count(), 3u);
    // Nor does a release that reaches the grid itself while the editor is open.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
    // sendEvent() hands the release straight to the grid, past the editor that has the focus.
    QApplication::sendEvent(grid(), &release);
    EXPECT_EQ(List().Count(), 3u);
    ASSERT_TRUE(grid()->Editing());
    // Return stores the edited text, so the shortened name now stands in row 1 and the number of
    // entries is unchanged.
    Press(editor, Qt::Key_Return);
    EXPECT_EQ(Names(List()), (std::vector<std::string>{"anna@example.org", "ob@example.org", "carl@example.org"}));

    // Outside the editor it removes the current entry without asking.
    ClickRow(0);
    // keyClick() sends both press and release, so whichever of the two triggers the removal,
    // exactly one entry may go.
    Press(grid(), Qt::Key_Delete);
    EXPECT_EQ(Names(List()), (std::vector<std::string>{"ob@example.org", "carl@example.org"}));
    EXPECT_FALSE(grid()->Editing());

    // Ctrl+Delete is the grid's question; No keeps the entry, and its release removes nothing.
    messages.Answer(ui::Button::No);
    Press(grid(), Qt::Key_Delete, Qt::ControlModifier);
    // One box for the whole key click: the press and the release together must not ask twice.
    ASSERT_EQ(messages.Boxes().size(), 1u);
    EXPECT_EQ(List().Count(), 2u);

    // The remove action itself is off once the list is empty.
    Press(grid(), Qt::Key_Delete);
    // Two entries are left and each key press removes one, so after the first removal another
    // entry must have become current without a click.
    Press(grid(), Qt::Key_Delete);
    EXPECT_EQ(List().Count(), 0u);
    EXPECT_FALSE(Dm(Friends() ? "FriendsRemove" : "BlackListRemove")->Enabled());
    EXPECT_FALSE(Item("Delete1")->isEnabled());
}

TEST_P(ListFramesTest, AddStartsANewEntryInTheGrid)
{
    ui::ScriptedMessages messages;
    // Execute() must leave the new row open in its editor, because the next line looks for it
    // without clicking anything.
    EXPECT_TRUE(Dm(Friends() ? "AddFriends" : "AddBlackList")->Execute());
    QLineEdit* editor = Editor();
    ASSERT_NE(editor, nullptr);
    // A blank name is refused with the table's message and stays in the editor.
    messages.Answer(ui::Button::Ok);
    QTest::keyClicks(editor, "  ");
    Press(editor, Qt::Key_Return);
    ASSERT_EQ(messages.Boxes().size(), 1u);
    EXPECT_EQ(messages.Boxes()[0].text, "Please enter value!");
    ASSERT_TRUE(grid()->Editing());
    // The refused blanks are still in the editor. Selecting them lets the typed name replace them;
    // otherwise they would remain part of the text.
    Editor()->selectAll();
    QTest::keyClicks(Editor(), "dora@example.org");
    Press(Editor(), Qt::Key_Return);
    EXPECT_EQ(Names(List()).back(), "dora@example.org");
    // Stored at once.
    const auto saved =
        dataset::Table::FromFile(env.rig.folder.path() / (Friends() ? "friends.dat" : "blacklist.dat"));
    ASSERT_NE(saved, nullptr);
    // Read back from the disk and not from the table in memory: three entries from the fixture
    // plus the new one.
    EXPECT_EQ(saved->Count(), 4u);
}

TEST_P(ListFramesTest, CopyTakesThePickedRowsInRowOrder)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Known old text tells a copy of nothing, which empties the clipboard, from a command that
    // leaves the clipboard alone.
    clipboard->setText("stale");
    ClickRow(1); // the current row alone is not picked
    Item("Copy1")->trigger();
    EXPECT_EQ(clipboard->text(), "");

    // Row 2 is picked before row 0, yet anna must come first in the text. Row 1 was clicked
    // without Ctrl and stays out.
    ClickRow(2, Qt::ControlModifier);
    ClickRow(0, Qt::ControlModifier);
    Item("Copy1")->trigger();
    EXPECT_EQ(clipboard->text(), "anna@example.org\ncarl@example.org");

    Item("Selectall1")->trigger();
    Item("Copy1")->trigger();
    EXPECT_EQ(clipboard->text(), "anna@example.org\nbob@example.org\ncarl@example.org");
}

TEST_P(ListFramesTest, PasteAndImportStopAtTheFirstRefusedLineAndKeepTheRowsBefore)
{
    const std::string text = "dora@example.org, Dora\n\n  , nobody\nemil@example.org\n";
    const std::vector<std::string> kept = {"anna@example.org", "bob@example.org", "carl@example.org",
                                           "dora@example.org"};
    {
        // The block ends this object before the next one is made, so the paste and the import each
        // count their own message boxes.
        ui::ScriptedMessages messages;
        messages.Answer(ui::Button::Ok);
        QGuiApplication::clipboard()->setText(QString::fromStdString(text));
        Item("Past1")->trigger();
        ASSERT_EQ(messages.Boxes().size(), 1u);
        EXPECT_EQ(messages.Boxes()[0].kind, ui::MessageKind::Error);
        EXPECT_EQ(messages.Boxes()[0].text, "Please enter value!");
        EXPECT_EQ(Names(List()), kept);
    }
    const auto file = env.rig.folder.path() / "import.txt";
    std::ofstream(file) << text;
    ui::ScriptedMessages messages;
    messages.Answer(ui::Button::Ok);
    ui::ScriptedFileDialogs dialogs;
    dialogs.Answer(QString::fromStdString(file.string()));
    Item("Import1")->trigger();
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    EXPECT_FALSE(dialogs.Requests()[0].save);
    EXPECT_EQ(dialogs.Requests()[0].options.filters, (QStringList{"Text files (*.txt)", "All files (*.*)"}));
    ASSERT_EQ(messages.Boxes().size(), 1u);
    std::vector<std::string> twice = kept;
    // The paste already stored dora, and the import adds her again: a name that is in the list is
    // no reason to refuse a line. The list then has five entries.
    twice.push_back("dora@example.org");
    EXPECT_EQ(Names(List()), twice);

    // An empty clipboard imports nothing and says nothing.
    QGuiApplication::clipboard()->setText("");
    Item("Past1")->trigger();
    EXPECT_EQ(List().Count(), twice.size());
}

TEST_P(ListFramesTest, ExportWritesThePickedRows)
{
    ClickRow(2, Qt::ControlModifier);
    ClickRow(1, Qt::ControlModifier);
    const auto file = env.rig.folder.path() / "export.txt";
    ui::ScriptedFileDialogs dialogs;
    dialogs.Answer(QString::fromStdString(file.string()));
    dialogs.Answer(std::nullopt); // cancelled: nothing written
    Item("Export1")->trigger();
    // Rows picked as 2, then 1 are written as bob, then carl. Here the last line ends with a line
    // break too, unlike the text on the clipboard.
    EXPECT_EQ(ReadFile(file), "bob@example.org\ncarl@example.org\n");
    // The first export's file has to go, or it would look like one written by the cancelled
    // export.
    std::filesystem::remove(file);
    Item("Export1")->trigger();
    EXPECT_FALSE(std::filesystem::exists(file));
    ASSERT_EQ(dialogs.Requests().size(), 2u);
    EXPECT_TRUE(dialogs.Requests()[0].save);
    EXPECT_EQ(dialogs.Requests()[0].options.filters, (QStringList{"Text files (*.txt)", "All files (*.*)"}));
}

TEST_P(ListFramesTest, TheMenuInThePagesOrder)
{
    auto* menu = page->findChild<QMenu*>("PopupMenu");
    ASSERT_NE(menu, nullptr);
    QStringList items;
    for (QAction* action : menu->actions())
        items << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
    // The two pages differ in their last two items: friends have import before export, the black
    // list has them the other way round.
    EXPECT_EQ(items, Friends() ? QStringList({"Copy1", "Past1", "-", "Selectall1", "-", "Delete1", "-", "Import1",
                                              "Export1"})
                               : QStringList({"Copy1", "Past1", "-", "Selectall1", "-", "Delete1", "-", "Export1",
                                              "Import1"}));
    ClickRow(1, Qt::ControlModifier);
    ui::SaveScreenshot(page.get(), Friends() ? "friends_frame" : "blacklist_frame");
}

// The function at the end gives each run a readable suffix in place of a number. Test names may
// hold just letters, digits and underscores, and must differ from each other.
INSTANTIATE_TEST_SUITE_P(Pages, ListFramesTest, ::testing::Values(ntg::ListPage::Friends, ntg::ListPage::BlackList),
                         [](const auto& info) {
                             return info.param == ntg::ListPage::Friends ? "Friends" : "BlackList";
                         });

} // namespace
