// The data-aware controls over real tables: the model, the grid, the field
// bindings and the data-change hook.
#include "platform/ui/dataset_model.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/field_binding.h"
#include "platform/ui/testing/qt_test.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QStyleOptionHeader>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

using dataset::FieldDef;
using dataset::RowId;
using dataset::Table;
using dataset::Value;

// The types differ on purpose, because later tests lean on them: the required name is what refuses
// an emptied new row, its length of 20 becomes a line edit's maximum, and auth is text that gets
// bound to a check box, its five characters just enough for "False".
std::vector<FieldDef> PeopleFields()
{
    return {FieldDef::AutoInc("id").ReadOnly(), FieldDef::String("name", 20).Required(), FieldDef::Integer("group"),
            FieldDef::Boolean("flag"),          FieldDef::String("auth", 5),              FieldDef::Memo("note")};
}

// Both indexes exist from the start but neither is active, so rows stand in the order they were
// appended until a test calls SetIndex().
struct People {
    People() : table("people", PeopleFields())
    {
        table.AddIndex("name_asc", "name");
        table.AddIndex("name_desc", "name", dataset::Order::Descending);
    }
    // The new row also becomes the table's current row, which many tests count on. A refused post
    // is recorded as a failure but does not stop the test.
    RowId Add(const std::string& name, int group = 1, bool flag = false)
    {
        dataset::Record row = table.NewRecord();
        row.Set("name", name);
        row.Set("group", group);
        row.Set("flag", flag);
        const dataset::PostResult posted = table.Append(row);
        EXPECT_TRUE(posted) << posted.message;
        return posted.row;
    }
    // Rows() gives the rows in the active order and after the filter, so the result can be
    // compared directly with what ModelNames() reads from a model.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (RowId id : table.Rows())
            names.push_back(table.Field(id, "name").AsText());
        return names;
    }
    Table table;
};

// Goes through index() and data() as a view does, so a model that lags behind its table shows
// here. The model needs a column for the field "name".
std::vector<std::string> ModelNames(const ui::DatasetModel& model)
{
    std::vector<std::string> names;
    const int column = model.ColumnOf("name");
    for (int row = 0; row < model.rowCount(); ++row)
        names.push_back(model.data(model.index(row, column)).toString().toStdString());
    return names;
}

// Qt's model checker, with its complaints turned into test failures.
class CheckedModel {
public:
    // The tester listens to the model's signals and checks it again as it changes. In Warning mode
    // it logs what it finds instead of ending the program, which is what lets the message handler
    // turn it into a test failure.
    explicit CheckedModel(ui::DatasetModel* model)
        : tester_(model, QAbstractItemModelTester::FailureReportingMode::Warning)
    {
        // The lambda captures nothing because Qt takes a plain function pointer here. A message
        // may come without a category, so null is replaced before the comparison.
        previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (type == QtWarningMsg && QLatin1String(context.category ? context.category : "") == "qt.modeltest")
                ADD_FAILURE() << text.toStdString();
        });
    }
    // The message handler is global to the process, so the previous one must come back before the
    // next test. Tests declare this object after the model, so it also goes before the model does.
    ~CheckedModel() { qInstallMessageHandler(previous_); }

private:
    QAbstractItemModelTester tester_;
    QtMessageHandler previous_;
};

// One round is not enough, since handling an event can post further ones that are due only in the
// next round.
void Settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// --- The model ---------------------------------------------------------------------------

TEST(DatasetModel, FollowsAppendsDeletesFieldChangesAndResetsOfItsTable)
{
    People people;
    const RowId bob = people.Add("bob", 1);
    ui::DatasetModel model(people.table, {{"name", "Name", 120}, {"group", "Group", 40}});
    CheckedModel checked(&model);
    // Separate spies tell a change of single rows from a reset. The names alone would come out
    // right in both cases, but a reset makes a view lose its selection and scroll state.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    const RowId anna = people.Add("anna", 2);
    const RowId carl = people.Add("carl", 1);
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(ModelNames(model), people.Names());

    // A new order touches all rows at once and comes as one reset. The two appends before it came
    // as single insertions.
    ASSERT_TRUE(people.table.SetIndex("name_asc"));
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(ModelNames(model), (std::vector<std::string>{"anna", "bob", "carl"}));
    people.Add("bea", 1); // appended in its sorted place
    EXPECT_EQ(ModelNames(model), (std::vector<std::string>{"anna", "bea", "bob", "carl"}));

    // The row id outlives the new name, so anna now stands for "dora". The key of the active index
    // changes, and the row goes from place 0 to place 3 as one move, not as a removal and an
    // insertion.
    ASSERT_TRUE(people.table.SetField(anna, "name", "dora")); // moves to the end
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(ModelNames(model), (std::vector<std::string>{"bea", "bob", "carl", "dora"}));

    // The row called dora still has group 2 from its Add() and drops out; the other three have
    // group 1.
    people.table.SetFilter("group", 1);
    EXPECT_EQ(ModelNames(model), (std::vector<std::string>{"bea", "bob", "carl"}));
    // Changing the filtered field works like deleting or inserting a row for the model: bob goes,
    // and dora appears in her sorted place at the end.
    ASSERT_TRUE(people.table.SetField(bob, "group", 2)); // leaves the filter
    ASSERT_TRUE(people.table.SetField(anna, "group", 1)); // comes into it
    EXPECT_EQ(ModelNames(model), (std::vector<std::string>{"bea", "carl", "dora"}));
    ASSERT_TRUE(people.table.Delete(carl));
    EXPECT_EQ(ModelNames(model), (std::vector<std::string>{"bea", "dora"}));
    // The two removals are bob leaving the filter and carl being deleted. Dora's disappearance
    // when the filter was set is not among them.
    EXPECT_EQ(removed.count(), 2);
    EXPECT_EQ(ModelNames(model), people.Names());
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), "1");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Group");
}

// The people shown are those whose group equals the gid of the current row in groups, so moving in
// the master table must change the rows of a model that only knows the detail table.
TEST(DatasetModel, ShowsTheDetailRowsOfTheMastersCurrentRow)
{
    Table groups("groups", {FieldDef::Integer("gid"), FieldDef::String("title", 10)});
    for (int gid : {1, 2}) {
        dataset::Record row = groups.NewRecord();
        row.Set("gid", gid);
        groups.Append(row);
    }
    People people;
    people.Add("a1", 1);
    people.Add("b2", 2);
    people.Add("c1", 1);
    // With gid 2 current only b2 passes. After the move to the first group, gid 1, a1 and c1 do.
    people.table.SetMasterLink(groups, "gid", "group");
    ui::DatasetModel model(people.table, {{"name", "Name"}});
    CheckedModel checked(&model);
    EXPECT_EQ(ModelNames(model), (std::vector<std::string>{"b2"})); // the last appended group is current
    groups.SetCurrent(groups.Rows().front());
    EXPECT_EQ(ModelNames(model), (std::vector<std::string>{"a1", "c1"}));
    people.Add("d1"); // takes the master's key
    EXPECT_EQ(ModelNames(model), (std::vector<std::string>{"a1", "c1", "d1"}));
}

TEST(DatasetModel, ABatchGivesOneResetAtItsEndAndNothingBefore)
{
    People people;
    people.Add("a");
    ui::DatasetModel model(people.table, {{"name", "Name"}});
    CheckedModel checked(&model);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy current(&model, &ui::DatasetModel::CurrentRowChanged);
    {
        // The batches end in reverse order, the nested one first. Only the end of the outer one
        // may report, which is why a single reset is expected below.
        dataset::Batch batch(people.table);
        dataset::Batch nested(people.table);
        for (const char* name : {"b", "c", "d"})
            people.Add(name);
        people.table.SetField(people.table.Rows().front(), "name", "z");
        // The table already holds four rows here, but the model keeps answering with its state
        // from before the batch, so that its row count and its signals agree for a view.
        EXPECT_EQ(model.rowCount(), 1); // not yet
    }
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(resets.count(), 1);
    ASSERT_EQ(current.count(), 1);
    // Three appends moved the current row three times, yet one signal comes, with the final
    // zero-based row: the fourth row is 3.
    EXPECT_EQ(current.front().front().toInt(), 3); // the last appended row
    EXPECT_EQ(ModelNames(model), (std::vector<std::string>{"z", "b", "c", "d"}));
}

TEST(DatasetModel, DisplayTextsFollowTheFieldTypesAndTheUsersLocale)
{
    // The default locale is global to the process, so it is kept here and put back at the end. The
    // checks between are EXPECT ones, as a failing ASSERT would return early and leave German set
    // for later tests.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const auto when = dataset::DateTime(std::chrono::seconds(1'700'000'000));
    struct Case {
        Value value;
        QString text;
    };
    // Null shows as empty text, a number gets the locale's group separators (1234567 becomes
    // 1.234.567), and text passes through with its quotes. Booleans stay "True" and "False" under
    // a German locale too.
    const Case cases[] = {
        {Value(), ""},
        {Value(true), "True"},
        {Value(false), "False"},
        {Value(1234567), "1.234.567"},
        {Value("Grüße, \"du\""), "Grüße, \"du\""},
        {Value(when), QLocale().toString(QDateTime::fromSecsSinceEpoch(1'700'000'000), QLocale::ShortFormat)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::DatasetModel::DisplayText(c.value), c.text) << c.text.toStdString();
    // The moment is 22:13 UTC, so zones further east already have the 15th. Looking only for the
    // year behind its dot holds in both cases.
    EXPECT_TRUE(ui::DatasetModel::DisplayText(Value(when)).contains(".23")); // 14.11.23, German order
    QLocale::setDefault(saved);
}

TEST(DatasetModel, ColumnTitlesCanBeReplacedAndUnknownFieldsAreRefused)
{
    People people;
    ui::DatasetModel model(people.table, {{"name", "Name"}, {"flag", "#"}});
    QSignalSpy headers(&model, &QAbstractItemModel::headerDataChanged);
    EXPECT_TRUE(model.setHeaderData(0, Qt::Horizontal, "Adresse"));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Adresse");
    // With two columns the valid numbers are 0 and 1. Column 5 is refused without a signal, so the
    // count below stays at the one from the first call.
    EXPECT_FALSE(model.setHeaderData(5, Qt::Horizontal, "x"));
    EXPECT_EQ(headers.count(), 1);
    // An unknown field name fails at construction, so a misspelt column cannot turn into an empty
    // one at run time.
    EXPECT_THROW(ui::DatasetModel(people.table, {{"nope", "x"}}), std::invalid_argument);
}

// --- The grid ------------------------------------------------------------------------------

// A window with a grid over the people and a second control to leave the grid for.
struct GridWindow {
    explicit GridWindow(People& people, std::vector<ui::GridColumn> columns = {{"name", "Name", 120},
                                                                               {"group", "Group", 50},
                                                                               {"flag", "Flag", 40}})
        : model(people.table, std::move(columns))
    {
        window.resize(360, 240);
        auto* layout = new QVBoxLayout(&window);
        grid = new ui::DbGrid(&window);
        grid->setObjectName("Grid");
        other = new QLineEdit(&window);
        other->setObjectName("Other");
        layout->addWidget(grid);
        layout->addWidget(other);
        grid->SetModel(&model);
        // Focus events reach a widget only in the active window, and the tests for leaving the
        // grid depend on them.
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // Detaches the model while both sides still exist. The members then go in reverse order: the
    // window with its child widgets first, the model last.
    ~GridWindow() { grid->SetModel(nullptr); }

    // visualRect() is in viewport coordinates, so a click at this point must be sent to the
    // viewport and not to the grid.
    QPoint CellCenter(int row, int column = 0) const
    {
        return grid->visualRect(model.index(row, column)).center();
    }
    void ClickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, CellCenter(row));
        Settle();
    }
    // Cell editors are children of the viewport. A closed editor is hidden at once but deleted
    // only later, so one may still be found here; the visibility check skips it. Returns null when
    // no editor is open.
    QLineEdit* Editor() const
    {
        for (auto* edit : grid->viewport()->findChildren<QLineEdit*>())
            if (edit->isVisible())
                return edit;
        return nullptr;
    }
    // Opens the editor of a cell and types into it.
    QLineEdit* Type(int row, const QString& text, int column = 0)
    {
        // Making the cell current also moves the table to its row. The editor opens with the
        // cell's present text, hence the clear() before typing. The edit stays open on return: the
        // caller posts it with Return or a move, or drops it with Escape.
        grid->setFocus();
        grid->setCurrentIndex(model.index(row, column));
        grid->edit(model.index(row, column));
        QLineEdit* editor = Editor();
        EXPECT_NE(editor, nullptr);
        if (editor) {
            editor->clear();
            QTest::keyClicks(editor, text);
        }
        return editor;
    }
    void Press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(target, key, modifiers);
        Settle();
    }

    // Declared before the window so that it is destroyed after it; the grid must not outlive its
    // model.
    ui::DatasetModel model;
    QWidget window;
    ui::DbGrid* grid;
    QLineEdit* other;
};

TEST(DbGrid, CurrentRowFollowsTheTableAndTheTableFollowsTheGrid)
{
    People people;
    const RowId a = people.Add("a");
    const RowId b = people.Add("b");
    const RowId c = people.Add("c");
    GridWindow w(people);
    EXPECT_EQ(w.grid->currentIndex().row(), 2); // the last append left the table there

    // Each direction is tried in turn: the table moves the grid, then a click and a key in the
    // grid move the table.
    people.table.SetCurrent(a);
    EXPECT_EQ(w.grid->currentIndex().row(), 0);
    w.ClickRow(1);
    EXPECT_EQ(people.table.Current(), b);
    w.Press(w.grid, Qt::Key_Down);
    EXPECT_EQ(people.table.Current(), c);

    // Row c goes from place 2 to place 0 under the descending index. A grid that kept its row
    // number would end up on a.
    ASSERT_TRUE(people.table.SetIndex("name_desc")); // the current row keeps its row, in its new place
    EXPECT_EQ(w.grid->currentIndex().row(), 0);
    EXPECT_EQ(w.grid->CurrentRowId(), c);
    const RowId d = people.Add("d");
    EXPECT_EQ(w.grid->CurrentRowId(), d);
    // Which row becomes current after a deletion is the table's choice; the test only asks that
    // the grid agrees with it.
    ASSERT_TRUE(people.table.Delete(d));
    EXPECT_EQ(w.grid->CurrentRowId(), people.table.Current());
}

TEST(DbGrid, MousePressComesAfterTheClickedRowIsCurrent)
{
    People people;
    people.Add("a");
    const RowId b = people.Add("b");
    people.Add("c");
    GridWindow w(people);
    std::optional<RowId> currentAtPress;
    Qt::KeyboardModifiers modifiers;
    int pressedRow = -1;
    // The current row is noted inside the callback, because after the click the table would be on
    // b in any case. Before the click it is on c, the last row added, so a callback that came too
    // early would record c.
    w.grid->MousePressed = [&](QMouseEvent* event, int row) {
        currentAtPress = people.table.Current();
        modifiers = event->modifiers();
        pressedRow = row;
    };
    w.ClickRow(1, Qt::ControlModifier);
    EXPECT_EQ(currentAtPress, b);
    EXPECT_EQ(pressedRow, 1);
    EXPECT_EQ(modifiers, Qt::ControlModifier);
}

TEST(DbGrid, SelectedRowsComeInRowOrderAndThePlainCurrentRowIsNoSelection)
{
    People people;
    std::vector<RowId> ids;
    for (const char* name : {"a", "b", "c", "d", "e"})
        ids.push_back(people.Add(name));
    GridWindow w(people);
    w.grid->SetMultiSelect(true);

    w.ClickRow(2);
    EXPECT_TRUE(w.grid->SelectedRows().empty()); // the current row alone does not count
    // The clicks come in the order 4, 3, 0, but the result is in row order. Row 2, which was only
    // clicked plainly, does not slip in with the first Ctrl click.
    w.ClickRow(4, Qt::ControlModifier);
    w.ClickRow(3, Qt::ControlModifier);
    w.ClickRow(0, Qt::ControlModifier);
    EXPECT_EQ(w.grid->SelectedRows(), (std::vector<RowId>{ids[0], ids[3], ids[4]}));
    // The click takes row 3 out of the selection and still makes it the current row, so the
    // current row need not be a selected one.
    w.ClickRow(3, Qt::ControlModifier); // toggles off
    EXPECT_EQ(w.grid->SelectedRows(), (std::vector<RowId>{ids[0], ids[4]}));
    EXPECT_EQ(people.table.Current(), ids[3]);

    w.ClickRow(1);
    // The range runs from the plainly clicked row 1 to row 3. Here the row of the plain click does
    // count, as it is now part of a selection of several rows.
    w.ClickRow(3, Qt::ShiftModifier);
    EXPECT_EQ(w.grid->SelectedRows(), (std::vector<RowId>{ids[1], ids[2], ids[3]}));
    w.grid->selectAll();
    EXPECT_EQ(w.grid->SelectedRows(), ids);
    w.ClickRow(0);
    EXPECT_TRUE(w.grid->SelectedRows().empty());
}

// Records the sort indicator each column title is drawn with.
class TitleRecorder : public QProxyStyle {
public:
    // QProxyStyle takes ownership of the style it is given. Naming Fusion keeps the drawing
    // independent of the platform's own style.
    TitleRecorder() : QProxyStyle(QStyleFactory::create("Fusion")) {}
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        // The cast gives null for options of another kind, so the section is read only from a real
        // header option.
        if (const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option); header && element == CE_Header)
            drawn[header->section] = header->sortIndicator;
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    // Mutable because drawControl() is const in QStyle and still has to record here.
    mutable std::map<int, QStyleOptionHeader::SortIndicator> drawn;
};

TEST(DbGrid, TitleClicksNameTheFieldAndTheMarkerPointsDownWhileAscending)
{
    People people;
    people.Add("a");
    people.Add("b");
    GridWindow w(people);
    std::vector<std::string> clicked;
    w.grid->TitleClicked = [&](const std::string& field) { clicked.push_back(field); };
    QHeaderView* titles = w.grid->horizontalHeader();
    // Column 1 is clicked before column 0, so the expected names follow the clicks and not the
    // order of the columns. The point lies 10 pixels inside the section, away from its border,
    // where a press would start resizing.
    for (int column : {1, 0})
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {},
                          QPoint(titles->sectionViewportPosition(column) + 10, titles->height() / 2));
    EXPECT_EQ(clicked, (std::vector<std::string>{"group", "name"}));

    TitleRecorder style;
    titles->setStyle(&style);
    w.grid->SetSortMarker("name", true);
    // grab() paints at once, which is what fills the map. A title that was never drawn would read
    // as None through operator[], so it is the check for SortDown that proves the painting took
    // place.
    titles->grab();
    EXPECT_EQ(style.drawn[0], QStyleOptionHeader::SortDown);
    EXPECT_EQ(style.drawn[1], QStyleOptionHeader::None);
    w.grid->SetIndicator(true);
    ui::SaveScreenshot(&w.window, "dbgrid_sorted_ascending");
    w.grid->SetSortMarker("group", false);
    titles->grab();
    ui::SaveScreenshot(&w.window, "dbgrid_sorted_descending");
    EXPECT_EQ(style.drawn[0], QStyleOptionHeader::None);
    EXPECT_EQ(style.drawn[1], QStyleOptionHeader::SortUp);
    // A widget does not own the style set on it. The recorder is declared after the window and
    // dies first, so the header must let go of it here.
    titles->setStyle(nullptr);
}

TEST(DbGrid, CellColoursAndCellPaintersReachTheCells)
{
    People people;
    const RowId a = people.Add("a", 1, true);
    const RowId b = people.Add("b", 1, false);
    const RowId c = people.Add("c", 1, true);
    GridWindow w(people);
    // The current row is drawn with its highlight instead of the given colours, so c is made
    // current and the pixels are checked on a and b.
    people.table.SetCurrent(c);
    std::map<RowId, int> asked;
    w.grid->CellProps = [&](RowId row) {
        ++asked[row];
        ui::CellColors colors;
        if (people.table.Field(row, "flag").AsBoolean()) {
            colors.background = QColor(0x808080);
            colors.text = Qt::white;
        }
        return colors;
    };
    std::map<RowId, QRect> painted;
    w.grid->SetCellPainter("flag", [&](RowId row, QPainter& painter, const QRect& rect) {
        painted[row] = rect;
        // Starting two pixels up and left of the centre, a square of five by five has the centre
        // in its middle, which is the pixel read below.
        painter.fillRect(QRect(rect.center() - QPoint(2, 2), QSize(5, 5)), Qt::red);
    });
    const QImage image = w.grid->viewport()->grab().toImage();
    EXPECT_TRUE(asked.count(a) && asked.count(b)); // the current row keeps its highlight
    const QRect nameOfA = w.grid->visualRect(w.model.index(0, 0));
    // Three pixels in from the right edge lies well clear of the one-letter text at the left, so
    // the pixel shows the background.
    EXPECT_EQ(image.pixelColor(nameOfA.right() - 3, nameOfA.center().y()), QColor(0x808080));
    const QRect nameOfB = w.grid->visualRect(w.model.index(1, 0));
    EXPECT_NE(image.pixelColor(nameOfB.right() - 3, nameOfB.center().y()), QColor(0x808080));
    // Unlike the cell colours, the painter is also checked for the current row: all three rows
    // must be there. The rectangle it gets equals visualRect(), so it paints in viewport
    // coordinates.
    ASSERT_EQ(painted.size(), 3u);
    EXPECT_EQ(painted[b], w.grid->visualRect(w.model.index(1, 2)));
    EXPECT_EQ(image.pixelColor(painted[b].center()), QColor(Qt::red));
    ui::SaveScreenshot(&w.window, "dbgrid_colours");
}

TEST(DbGrid, AnEditPostsARefusalKeepsTheEditorAndLeavingTheGridCancels)
{
    People people;
    dataset::Hooks hooks;
    // A returned text refuses the post and becomes the text of the message box; nullopt lets the
    // row through. The hook is in place before the first Add(), so the names added there pass
    // through it too.
    hooks.before_post = [](const dataset::Record*, dataset::Record& row) {
        return row["name"].AsText().find("bad") != std::string::npos ? std::optional<std::string>("Bad name")
                                                                     : std::nullopt;
    };
    people.table.SetHooks(hooks);
    const RowId a = people.Add("alice");
    const RowId b = people.Add("bert");
    GridWindow w(people);
    w.grid->SetEditing(true);
    w.grid->SetIndicator(true);
    ui::ScriptedMessages messages;

    QLineEdit* editor = w.Type(0, "carol");
    ASSERT_NE(editor, nullptr);
    w.Press(editor, Qt::Key_Return);
    EXPECT_FALSE(w.grid->Editing());
    EXPECT_EQ(people.table.Field(a, "name"), Value("carol"));

    // The answer has to be queued before the key press, since the box comes up while the press is
    // still being handled.
    messages.Answer(ui::Button::Ok);
    editor = w.Type(0, "bad one");
    w.Press(editor, Qt::Key_Return);
    ASSERT_EQ(messages.Boxes().size(), 1u);
    EXPECT_EQ(messages.Boxes()[0].text, "Bad name");
    EXPECT_EQ(messages.Boxes()[0].kind, ui::MessageKind::Error);
    ASSERT_TRUE(w.grid->Editing());
    EXPECT_EQ(w.Editor()->text(), "bad one");
    ui::SaveScreenshot(&w.window, "dbgrid_editing");

    messages.Answer(ui::Button::Ok);
    w.ClickRow(1); // a move tries to post first; refused, it stays
    // The click on row 1 tried the same post again, so a second box came. Table and grid both stay
    // on row 0 with the editor open; otherwise the refused text would be lost or stand beside the
    // wrong row.
    EXPECT_EQ(messages.Boxes().size(), 2u);
    EXPECT_TRUE(w.grid->Editing());
    EXPECT_EQ(people.table.Current(), a);
    EXPECT_EQ(w.grid->currentIndex().row(), 0);

    w.other->setFocus(); // leaving the grid cancels the edit
    Settle();
    EXPECT_FALSE(w.grid->Editing());
    // The refused text reached neither the table nor the model, so the cell shows the last posted
    // name again.
    EXPECT_EQ(people.table.Field(a, "name"), Value("carol"));
    EXPECT_EQ(w.model.data(w.model.index(0, 0)).toString(), "carol");

    editor = w.Type(1, "bruno");
    w.ClickRow(0); // a move posts
    EXPECT_EQ(people.table.Field(b, "name"), Value("bruno"));
    EXPECT_EQ(people.table.Current(), a);
    // Still two boxes: leaving the grid and the successful post by a move both go without a
    // message.
    EXPECT_EQ(messages.Boxes().size(), 2u);

    editor = w.Type(1, "bea");
    w.Press(editor, Qt::Key_Escape);
    EXPECT_FALSE(w.grid->Editing());
    EXPECT_EQ(people.table.Field(b, "name"), Value("bruno"));
}

TEST(DbGrid, AnAppendedRowOpensItsEditorAndReachesTheTableAtItsFirstPost)
{
    People people;
    people.Add("anna");
    GridWindow w(people, {{"id", "Id", 30}, {"name", "Name", 120}});
    ASSERT_TRUE(people.table.SetIndex("name_asc"));
    w.grid->SetEditing(true);
    w.grid->SetIndicator(true);
    ui::ScriptedMessages messages;

    ASSERT_TRUE(w.grid->AppendRow("name"));
    // The model already shows two rows while the table still has one. The new row exists only on
    // the grid's side until its first post succeeds.
    EXPECT_EQ(w.model.rowCount(), 2);
    ASSERT_NE(w.Editor(), nullptr);
    // The columns are id and name, so the editor opens in column 1, and the new row stands last
    // whatever the sort order.
    EXPECT_EQ(w.grid->currentIndex(), w.model.index(1, 1));
    ui::SaveScreenshot(&w.window, "dbgrid_append");
    w.Press(w.Editor(), Qt::Key_Return); // left as it came: dropped, no message
    EXPECT_EQ(w.model.rowCount(), 1);
    EXPECT_EQ(people.table.Count(), 1u);

    messages.Answer(ui::Button::Ok);
    ASSERT_TRUE(w.grid->AppendRow("name"));
    // Typing and deleting a letter leaves the same empty text as before but marks the row as
    // edited. It is therefore posted instead of dropped, and the required name refuses it.
    QTest::keyClicks(w.Editor(), "x");
    QTest::keyClick(w.Editor(), Qt::Key_Backspace);
    w.Press(w.Editor(), Qt::Key_Return); // emptied: the table refuses
    ASSERT_EQ(messages.Boxes().size(), 1u);
    EXPECT_EQ(messages.Boxes()[0].text, "Field 'name' must have a value");
    ASSERT_TRUE(w.grid->Editing());

    QTest::keyClicks(w.Editor(), "aaron");
    w.Press(w.Editor(), Qt::Key_Return);
    EXPECT_FALSE(w.grid->Editing());
    // Once posted the row takes its sorted place: aaron goes from row 1 to row 0, and the current
    // row goes with it.
    EXPECT_EQ(people.Names(), (std::vector<std::string>{"aaron", "anna"}));
    EXPECT_EQ(ModelNames(w.model), people.Names());
    EXPECT_EQ(w.grid->CurrentRowId(), people.table.Current());
    EXPECT_EQ(w.grid->currentIndex().row(), 0);

    ASSERT_TRUE(w.grid->AppendRow("name"));
    QTest::keyClicks(w.Editor(), "zed");
    w.other->setFocus(); // leaving cancels the new row too
    Settle();
    EXPECT_EQ(w.model.rowCount(), 2);
    EXPECT_EQ(people.table.Count(), 2u);
    // The table has a field "group", but this grid shows no column for it, so there is no cell to
    // open and nothing is appended.
    EXPECT_FALSE(w.grid->AppendRow("group")); // no column
}

TEST(DbGrid, CtrlDeleteAsksAndDeletesOnlyOnYes)
{
    People people;
    people.Add("a");
    const RowId b = people.Add("b");
    GridWindow w(people);
    ui::ScriptedMessages messages;
    w.grid->setFocus();

    // No answer is queued, as no box may appear; the count of two boxes further down confirms it.
    w.Press(w.grid, Qt::Key_Delete, Qt::ControlModifier); // a grid that does not edit deletes nothing
    EXPECT_EQ(people.table.Count(), 2u);

    w.grid->SetEditing(true);
    messages.Answer(ui::Button::No);
    w.Press(w.grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(people.table.Count(), 2u);
    messages.Answer(ui::Button::Yes);
    w.Press(w.grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_FALSE(people.table.Contains(b));
    ASSERT_EQ(messages.Boxes().size(), 2u);
    EXPECT_EQ(messages.Boxes()[0].text, "Delete record?");
    EXPECT_EQ(messages.Boxes()[0].buttons, ui::Button::Yes | ui::Button::No);

    ASSERT_TRUE(w.grid->AppendRow("name")); // a new row is dropped without asking
    // The key goes to the open editor, not to the grid, and must still work as the grid's command
    // there.
    w.Press(w.Editor(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(w.model.rowCount(), 1);
    EXPECT_EQ(messages.Boxes().size(), 2u);
}

// --- Field bindings and the data-change hook ------------------------------------------------------

TEST(FieldBinding, ShowsTheCurrentRowAndWritesOnlyModifiedWidgets)
{
    People people;
    const RowId a = people.Add("anna", 3, true);
    people.table.SetField(a, "auth", "true");
    people.table.SetField(a, "note", "Received: x\r\nFrom: y");
    const RowId b = people.Add("bob", 4, false);
    // Adding bob made him current, so the table goes back to anna before the widgets are bound and
    // show their first row.
    people.table.SetCurrent(a);

    QWidget form;
    auto* name = new QLineEdit(&form);
    auto* group = new QLineEdit(&form);
    auto* flag = new QCheckBox(&form);
    auto* auth = new QCheckBox(&form);
    auto* note = new QPlainTextEdit(&form);
    auto* combo = new QComboBox(&form);
    combo->addItems({"anna", "bob", "carl"});
    // The line edit and the combo box share the field "name", while auth binds a check box to a
    // text field.
    std::vector<ui::FieldBinding*> bindings = {
        new ui::FieldBinding(people.table, "name", name), new ui::FieldBinding(people.table, "group", group),
        new ui::FieldBinding(people.table, "flag", flag), new ui::FieldBinding(people.table, "auth", auth),
        new ui::FieldBinding(people.table, "note", note), new ui::FieldBinding(people.table, "name", combo)};
    int edits = 0;
    bindings[1]->Edited = [&] { ++edits; };

    EXPECT_EQ(name->text(), "anna");
    EXPECT_EQ(name->maxLength(), 20);
    EXPECT_EQ(group->text(), "3");
    EXPECT_TRUE(flag->isChecked());
    EXPECT_TRUE(auth->isChecked()); // "true" reads as checked
    EXPECT_TRUE(note->isReadOnly());
    EXPECT_EQ(note->toPlainText(), "Received: x\nFrom: y");
    EXPECT_EQ(combo->currentText(), "anna");
    // Filling the widgets for the first time changes their contents too, but must not count as a
    // modification.
    EXPECT_FALSE(ui::AnyModified(bindings));

    group->setText("7"); // by code counts as well (a page's default port)
    auth->setChecked(false);
    EXPECT_EQ(edits, 1);
    dataset::Record record = *people.table.Get(a);
    // Neither widget for "name" was touched, so this value must survive UpdateRecord(). If
    // unmodified widgets were written as well, "anna" would come back.
    record.Set("name", "kept");
    ui::UpdateRecord(bindings, record);
    ASSERT_TRUE(people.table.Update(a, record));
    EXPECT_EQ(people.table.Field(a, "name"), Value("kept")); // not modified: not written
    EXPECT_EQ(people.table.Field(a, "group"), Value(7));
    // The check box writes its state as text because the field is a string. The flag's box was not
    // touched, and its field stays a real boolean.
    EXPECT_EQ(people.table.Field(a, "auth"), Value("False"));
    EXPECT_EQ(people.table.Field(a, "flag"), Value(true));
    EXPECT_EQ(name->text(), "kept"); // the post refreshed the widgets
    EXPECT_FALSE(ui::AnyModified(bindings));

    group->clear(); // an empty number is null
    EXPECT_TRUE(bindings[1]->Value().IsNull());

    // The cleared group was never written, so moving to another row drops it without a post.
    people.table.SetCurrent(b); // showing a row drops the marks
    EXPECT_FALSE(ui::AnyModified(bindings));
    EXPECT_EQ(name->text(), "bob");
    EXPECT_EQ(group->text(), "4");
    EXPECT_FALSE(auth->isChecked());
    EXPECT_EQ(combo->currentText(), "bob");
    EXPECT_EQ(note->toPlainText(), "");

    people.table.SetField(b, "group", 9); // a field of the current row
    EXPECT_EQ(group->text(), "9");
    people.table.SetField(a, "group", 1); // of another row: nothing
    EXPECT_EQ(group->text(), "9");
}

TEST(FieldBinding, TheLatestChangeOfASharedFieldWinsAndBatchesRefreshOnce)
{
    People people;
    const RowId a = people.Add("anna");
    QWidget form;
    auto* first = new QLineEdit(&form);
    auto* second = new QLineEdit(&form);
    auto* one = new ui::FieldBinding(people.table, "name", first);
    auto* two = new ui::FieldBinding(people.table, "name", second);
    // The second widget changes first and the first one last. Both calls below pass the bindings
    // in the same order, so it is the time of the change, not the place in the list, that decides.
    second->setText("from second");
    first->setText("from first");
    dataset::Record record = *people.table.Get(a);
    ui::UpdateRecord({one, two}, record);
    EXPECT_EQ(record["name"], Value("from first"));
    second->setText("again second");
    ui::UpdateRecord({one, two}, record);
    EXPECT_EQ(record["name"], Value("again second"));

    QSignalSpy shown(first, &QLineEdit::textChanged);
    {
        dataset::Batch batch(people.table);
        people.Add("b");
        people.Add("c");
        // The table has already moved to b and then c, but the widget still shows its old text. At
        // the end of the batch it changes once, straight to "c".
        EXPECT_EQ(shown.count(), 0);
    }
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(first->text(), "c");

    dataset::Record fresh = people.table.NewRecord();
    // Shows a record that is not in the table, as for a new row. Like any showing it leaves the
    // widget unmodified.
    one->Show(fresh);
    EXPECT_EQ(first->text(), "");
    EXPECT_FALSE(one->Modified());
}

TEST(DataChange, NamesTheChangedFieldOfTheCurrentRowAndSummarisesBatches)
{
    People people;
    const RowId a = people.Add("a");
    const RowId b = people.Add("b");
    std::vector<std::string> calls;
    {
        // The callback gets the field when a single field of the current row changed, and null for
        // wider changes such as a move or a batch, logged here as "-". The change to a while b is
        // current is not reported.
        ui::DataSubscription hook = ui::DataChange(people.table, [&](const dataset::FieldDef* field) {
            calls.push_back(field ? field->name : "-");
        });
        people.table.SetField(b, "group", 5);  // b is current
        people.table.SetField(a, "group", 5);  // another row
        people.table.SetCurrent(a);
        {
            dataset::Batch batch(people.table);
            people.Add("c");
            people.Add("d");
        }
        // Both subscription objects live inside this block, so the callback is gone by its end,
        // before the last SetField().
        ui::DataSubscription moved = std::move(hook);
        people.table.SetIndex("name_desc");
    }
    people.table.SetField(a, "group", 6); // unsubscribed
    EXPECT_EQ(calls, (std::vector<std::string>{"group", "-", "-", "-", "-"}));
}

} // namespace
