/*
 * Draws the grid and keeps three things in step: the view's current index, the table's current row
 * and the open cell editor. Moves by the user go through currentChanged, which posts an open edit
 * and then moves the table; moves by the table arrive in FollowTable, which sets following_ so
 * that they are not sent back. Posting runs through Commit, whether PostEdit or Qt's commitData
 * asks for it, and CancelEdit drops an edit. The delegate and the two headers ask the grid for its
 * state, and the delegate reports editor events to it.
 */
#include "platform/ui/dbgrid.h"

#include "platform/ui/messages.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

#include <algorithm>
#include <utility>

namespace ui {

namespace {

constexpr int kIndicatorWidth = 12;

} // namespace

// --- The cells: colours, painters, and the editor's focus ---------------------------

class DbGridDelegate : public QStyledItemDelegate {
public:
    explicit DbGridDelegate(DbGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    // Settles highlight and colours in opt, lets the style draw the cell without its text, then
    // draws the text or calls the cell painter on top.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // The grid draws its current row (and the selected rows) itself, in
        // the active colours whether it has the focus or not, without a focus frame.
        opt.state &= ~QStyle::State_HasFocus;
        opt.state |= QStyle::State_Active;
        if (grid_->Highlighted(index.row())) {
            opt.state |= QStyle::State_Selected;
        } else {
            opt.state &= ~QStyle::State_Selected;
            if (const auto colors = grid_->ColorsOf(index.row())) {
                if (colors->background.isValid())
                    opt.backgroundBrush = colors->background;
                if (colors->text.isValid())
                    opt.palette.setColor(QPalette::Text, colors->text);
            }
        }
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        const CellPainter* cellPainter = grid_->PainterOf(index.column());
        // The appended row has no id, so cell painters are skipped there and its plain text is
        // drawn.
        const auto row = grid_->model_ ? grid_->model_->RowIdAt(index.row()) : std::nullopt;
        // The style clears the cell (background, highlight); the text is one
        // elided line drawn here, much cheaper than the style's laid-out text.
        const QString text = std::exchange(opt.text, QString());
        opt.features &= ~QStyleOptionViewItem::HasDisplay;
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        if (cellPainter && row) {
            painter->save();
            (*cellPainter)(*row, *painter, opt.rect);
            painter->restore();
        } else if (!text.isEmpty()) {
            const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, opt.widget) + 1;
            const QRect area = opt.rect.adjusted(margin, 0, -margin, 0);
            const bool selected = opt.state & QStyle::State_Selected;
            painter->setPen(opt.palette.color(QPalette::Active, selected ? QPalette::HighlightedText : QPalette::Text));
            painter->setFont(opt.font);
            // Eliding measures the text: skip it where even the widest letters fit.
            const bool fits = text.size() * opt.fontMetrics.maxWidth() <= area.width();
            // With a widest letter of 12 pixels, 10 letters need at most 120 and go unmeasured
            // into 150; 20 letters could need 240 and are measured.
            painter->drawText(area, static_cast<int>(opt.displayAlignment) | Qt::TextSingleLine,
                              fits ? text : opt.fontMetrics.elidedText(text, Qt::ElideRight, area.width()));
        }
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        const dataset::FieldDef* def = grid_->model_ ? grid_->model_->FieldDefOf(index.column()) : nullptr;
        if (auto* line = qobject_cast<QLineEdit*>(editor); line && def && def->type == dataset::FieldType::String &&
                                                             def->width > 0)
            line->setMaxLength(def->width);
        // Sets editor_ and editorIndex_ before edit() returns, which AppendRow relies on.
        grid_->EditorCreated(editor, index);
        return editor;
    }

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override
    {
        // Comes before the base call, because EditorReleased still asks the editor for its focus.
        grid_->EditorReleased(editor);
        QStyledItemDelegate::destroyEditor(editor, index);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        // Losing the focus is the grid's decision (post, cancel or stay), not
        // the default commit.
        if (event->type() == QEvent::FocusOut) {
            grid_->EditorLostFocus(qobject_cast<QWidget*>(object), QApplication::focusWidget());
            // false lets the editor see the event; returning here keeps the base filter from
            // committing and closing.
            return false;
        }
        // Ctrl+Delete belongs to the grid, also while a cell is edited.
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Delete && (key->modifiers() & Qt::ControlModifier)) {
                grid_->DeleteCurrent();
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    DbGrid* grid_;
};

// --- The column titles with the sort marker ---------------------------------------------

class DbGridHeader : public QHeaderView {
public:
    explicit DbGridHeader(DbGrid* grid) : QHeaderView(Qt::Horizontal, grid), grid_(grid)
    {
        setSectionsClickable(true);
        setHighlightSections(false);
    }

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override
    {
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        // Clears what the base class chose: the marker follows SetSortMarker alone. A field
        // without a column gives -1 and matches no section.
        option->sortIndicator = QStyleOptionHeader::None;
        if (grid_->model_ && !grid_->markerField_.empty() && grid_->model_->ColumnOf(grid_->markerField_) == logicalIndex)
            // The styles draw SortDown as the downward marker.
            option->sortIndicator = grid_->markerAscending_ ? QStyleOptionHeader::SortDown : QStyleOptionHeader::SortUp;
    }

private:
    DbGrid* grid_;
};

// --- The row indicator --------------------------------------------------------------------

class DbGridIndicator : public QHeaderView {
public:
    explicit DbGridIndicator(DbGrid* grid) : QHeaderView(Qt::Vertical, grid), grid_(grid)
    {
        setSectionResizeMode(QHeaderView::Fixed);
        setSectionsClickable(false);
        setHighlightSections(false);
    }

    QSize sizeHint() const override { return {kIndicatorWidth, QHeaderView::sizeHint().height()}; }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = rect;
        opt.section = logicalIndex;
        style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
        if (!grid_->model_ || logicalIndex != grid_->currentIndex().row())
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QColor ink = palette().color(QPalette::WindowText);
        const QPointF c = QRectF(rect).center();
        // Editing comes first, so a new record shows the I-beam while typed into and the star only
        // without an editor.
        if (grid_->Editing()) {
            // An I-beam: the cell is being edited.
            painter->setPen(QPen(ink, 1.2));
            painter->drawLine(QPointF(c.x(), c.y() - 4), QPointF(c.x(), c.y() + 4));
            painter->drawLine(QPointF(c.x() - 2, c.y() - 4.5), QPointF(c.x() + 2, c.y() - 4.5));
            painter->drawLine(QPointF(c.x() - 2, c.y() + 4.5), QPointF(c.x() + 2, c.y() + 4.5));
        } else if (logicalIndex == grid_->model_->AppendedRow()) {
            // A star: a new record not stored yet.
            painter->setPen(QPen(ink, 1.2));
            for (int i = 0; i < 3; ++i) {
                // Lines at 90, 150 and 210 degrees, each mirrored through the centre c, give six
                // rays of 3.5 pixels.
                const QLineF arm = QLineF::fromPolar(3.5, 90 + i * 60).translated(c);
                painter->drawLine(arm.p2(), c - (arm.p2() - c));
            }
        } else {
            // A triangle pointing at the current row.
            QPainterPath triangle;
            triangle.moveTo(c.x() - 2, c.y() - 4);
            triangle.lineTo(c.x() + 2.5, c.y());
            triangle.lineTo(c.x() - 2, c.y() + 4);
            triangle.closeSubpath();
            painter->fillPath(triangle, ink);
        }
        painter->restore();
    }

private:
    DbGrid* grid_;
};

// --- DbGrid -------------------------------------------------------------------------------

DbGrid::DbGrid(QWidget* parent)
    : QTableView(parent),
      delegate_(new DbGridDelegate(this)),
      titles_(new DbGridHeader(this)),
      indicator_(new DbGridIndicator(this))
{
    setItemDelegate(delegate_);
    setHorizontalHeader(titles_);
    setVerticalHeader(indicator_);
    // Hidden until SetIndicator(true), yet its section sizes still set the row heights.
    indicator_->hide();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setWordWrap(false);
    // Rows of one fixed height: a grid of many rows never measures them.
    const int rowHeight = fontMetrics().height() + 6;
    indicator_->setMinimumSectionSize(rowHeight);
    indicator_->setDefaultSectionSize(rowHeight);
    titles_->setSectionResizeMode(QHeaderView::Interactive);
    titles_->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // The grid does not sort: it hands the field name to TitleClicked, if one is set.
    connect(titles_, &QHeaderView::sectionClicked, this, [this](int section) {
        if (model_ && TitleClicked && section >= 0 && section < model_->columnCount())
            TitleClicked(model_->FieldOf(section));
    });
}

DbGrid::~DbGrid()
{
    // Cut while the grid's members still exist; QObject's own destructor would do it only after
    // they are gone.
    disconnect(followConnection_);
}

void DbGrid::SetModel(DatasetModel* model)
{
    // Done while model_ is still the old model, so that an unposted record is dropped from it.
    CancelEdit();
    disconnect(followConnection_);
    QItemSelectionModel* oldSelection = selectionModel();
    model_ = model;
    setModel(model);
    // setModel made a new selection model and does not delete the old one; by now the view has let
    // go of it.
    delete oldSelection;
    if (!model)
        return;
    model->SetEditable(editing_);
    followConnection_ = connect(model, &DatasetModel::CurrentRowChanged, this, [this](int row) { FollowTable(row); });
    for (std::size_t i = 0; i < model->Columns().size(); ++i)
        if (const int width = model->Columns()[i].width; width > 0)
            titles_->resizeSection(static_cast<int>(i), width);
    FollowTable(model->CurrentRow());
}

void DbGrid::SetEditing(bool editing)
{
    editing_ = editing;
    if (model_)
        model_->SetEditable(editing);
    setEditTriggers(editing ? QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                                  QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                            : QAbstractItemView::NoEditTriggers);
    if (!editing)
        CancelEdit();
}

void DbGrid::SetMultiSelect(bool multi)
{
    multi_ = multi;
    setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::NoSelection);
}

void DbGrid::SetIndicator(bool shown)
{
    indicator_->setVisible(shown);
}

void DbGrid::SetSortMarker(std::string_view field, bool ascending)
{
    markerField_ = std::string(field);
    markerAscending_ = ascending;
    titles_->viewport()->update();
}

std::vector<dataset::RowId> DbGrid::SelectedRows() const
{
    std::vector<dataset::RowId> selected;
    if (!multi_ || !model_ || !selectionModel())
        return selected;
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.push_back(index.row());
    // Selection order is not row order, so the rows are sorted into the order on screen. The
    // appended row has no id and is left out.
    std::sort(rows.begin(), rows.end());
    for (int row : rows)
        if (const auto id = model_->RowIdAt(row))
            selected.push_back(*id);
    return selected;
}

std::optional<dataset::RowId> DbGrid::CurrentRowId() const
{
    return model_ ? model_->RowIdAt(currentIndex().row()) : std::nullopt;
}

void DbGrid::SetCellPainter(const std::string& field, CellPainter painter)
{
    if (painter)
        painters_[field] = std::move(painter);
    else
        painters_.erase(field);
    viewport()->update();
}

bool DbGrid::Highlighted(int row) const
{
    if (row == currentIndex().row())
        return true;
    return multi_ && selectionModel() && selectionModel()->isRowSelected(row, {});
}

std::optional<CellColors> DbGrid::ColorsOf(int row) const
{
    if (!CellProps || !model_)
        return std::nullopt;
    // paint asks cell by cell, so the cost of CellProps counts once per cell, not once per row.
    const auto id = model_->RowIdAt(row);
    return id ? std::optional<CellColors>(CellProps(*id)) : std::nullopt;
}

const CellPainter* DbGrid::PainterOf(int column) const
{
    if (!model_ || painters_.empty())
        return nullptr;
    const auto it = painters_.find(model_->FieldOf(column));
    return it == painters_.end() ? nullptr : &it->second;
}

void DbGrid::UpdateRow(int row)
{
    if (row < 0)
        return;
    viewport()->update(QRect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row)));
    if (indicator_->isVisible())
        indicator_->viewport()->update(0, indicator_->sectionViewportPosition(row), indicator_->width(),
                                       indicator_->sectionSize(row));
}

void DbGrid::RepaintRows()
{
    viewport()->update();
    indicator_->viewport()->update();
}

// --- Current row ------------------------------------------------------------------------------

void DbGrid::FollowTable(int row)
{
    // A commit is still changing the model's rows, so the move waits for Commit. The mark for
    // nothing waiting is -2, as -1 already means no current row.
    if (committing_) {
        deferredFollow_ = row;
        return;
    }
    if (!model_ || !selectionModel())
        return;
    if (row < 0) {
        // Tells currentChanged that the move comes from the table, so it is not sent back through
        // SetCurrent.
        following_ = true;
        selectionModel()->clearCurrentIndex();
        following_ = false;
    } else if (row != currentIndex().row()) {
        // Stays in the present column; without a current index that is -1 and becomes 0. The inner
        // max keeps the bounds in order for a model without columns.
        const int column = std::clamp(currentIndex().column(), 0, std::max(model_->columnCount() - 1, 0));
        following_ = true;
        selectionModel()->setCurrentIndex(model_->index(row, column), QItemSelectionModel::NoUpdate);
        following_ = false;
    }
}

void DbGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // Leaving the edited row posts the edit first. PostEditMoving comes last in the test, so it
    // runs only when there is an edit to leave.
    if (!restoring_ && editor_ && current.row() != editorIndex_.row() && !PostEditMoving()) {
        if (following_) {
            CancelEdit(); // the table has moved on: the edit cannot stay
        } else {
            // Refused: stay on the edited row, with its editor.
            restoring_ = true;
            // Calls this method again; restoring_ stops that call from posting once more or moving
            // the table.
            selectionModel()->setCurrentIndex(previous, QItemSelectionModel::NoUpdate);
            restoring_ = false;
            return;
        }
    }
    // The view moves before the table is told. If the table's notice comes back through
    // FollowTable, the row is already current and nothing happens.
    QTableView::currentChanged(current, previous);
    // Moves made by the model while a commit changes its rows are not the user's.
    if (!following_ && !restoring_ && !committing_ && model_ && current.isValid())
        if (const auto id = model_->RowIdAt(current.row()))
            model_->Table().SetCurrent(*id);
    // Only the two rows: a grid filled row by row repaints little.
    UpdateRow(previous.row());
    UpdateRow(current.row());
}

QItemSelectionModel::SelectionFlags DbGrid::selectionCommand(const QModelIndex& index, const QEvent* event) const
{
    if (!multi_)
        return QItemSelectionModel::NoUpdate;
    Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    const bool input = event && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress);
    if (event && event->type() == QEvent::MouseButtonPress)
        modifiers = static_cast<const QMouseEvent*>(event)->modifiers();
    else if (event && event->type() == QEvent::KeyPress)
        modifiers = static_cast<const QKeyEvent*>(event)->modifiers();
    if (modifiers & (Qt::ControlModifier | Qt::ShiftModifier))
        return QTableView::selectionCommand(index, event);
    // A plain click or key moves the current row only; the picked rows are dropped.
    return input ? QItemSelectionModel::Clear : QItemSelectionModel::NoUpdate;
}

void DbGrid::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex target = indexAt(event->position().toPoint());
    // Posted before the view sees the click, so a refusal can swallow it. Empty space gives row
    // -1, which also counts as leaving.
    if (editor_ && target.row() != editorIndex_.row() && !PostEditMoving())
        return; // refused: the click does not leave the edited row
    QTableView::mousePressEvent(event);
    if (MousePressed)
        MousePressed(event, target.row());
}

void DbGrid::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete && (event->modifiers() & Qt::ControlModifier) && editing_) {
        DeleteCurrent();
        return;
    }
    QTableView::keyPressEvent(event);
}

// --- Editing ------------------------------------------------------------------------------------

bool DbGrid::AppendRow(std::string_view field)
{
    if (!editing_ || !model_)
        return false;
    const int column = model_->ColumnOf(field);
    // An open edit has to be posted first; if it is refused, no new record is begun.
    if (column < 0 || (editor_ && !PostEdit()))
        return false;
    const QModelIndex index = model_->index(model_->BeginAppend(), column);
    // Asked only after BeginAppend, since a read-only field is editable on the appended row alone.
    // On failure the row is taken back before the grid has moved to it.
    if (!(model_->flags(index) & Qt::ItemIsEditable)) {
        model_->CancelAppend();
        return false;
    }
    setFocus();
    following_ = true; // the new record is no row of the table yet: the table stays
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    following_ = false;
    scrollTo(index);
    edit(index);
    RepaintRows();
    // edit() reaches EditorCreated through the delegate, so this tells whether an editor opened.
    return editor_ != nullptr;
}

void DbGrid::EditorCreated(QWidget* editor, const QModelIndex& index)
{
    editor_ = editor;
    // A persistent index, so it follows the edited row when the model moves rows.
    editorIndex_ = index;
    indicator_->viewport()->update();
}

void DbGrid::EditorReleased(QWidget* editor)
{
    // The late release of an older editor must not clear the present one.
    if (editor != editor_)
        return;
    const bool hadFocus = editor->hasFocus();
    // Cleared before setFocus(), so that the focus change does not count as leaving an edit in
    // EditorLostFocus.
    editor_ = nullptr;
    editorIndex_ = QPersistentModelIndex();
    if (hadFocus)
        setFocus();
    indicator_->viewport()->update();
}

void DbGrid::EditorLostFocus(QWidget* editor, QWidget* to)
{
    if (showingMessage_ || !editor || editor != editor_ || !to || QApplication::activePopupWidget())
        return; // a box of ours, another program or a menu: the edit stays
    if (to == this || isAncestorOf(to))
        return; // within the grid: a click decides (mousePressEvent)
    // PostEdit's result is not needed: on a refusal Commit gives the focus back to the editor.
    if (cancelOnExit_)
        CancelEdit();
    else
        PostEdit();
}

// Returns whether the edit is over: false only when the table refused the value and the editor has
// to stay.
bool DbGrid::Commit(QWidget* editor)
{
    if (!model_)
        return true;
    // A new record left as it came is dropped, not posted.
    const auto* line = qobject_cast<QLineEdit*>(editor);
    if (editorIndex_.row() == model_->AppendedRow() && line && !line->isModified()) {
        CancelEdit();
        return true;
    }
    committing_ = true;
    // Throws away an older result, so that the one taken below belongs to this post.
    model_->TakeRefusal();
    // Named with its class, because the grid's own commitData would call Commit again. It reaches
    // the model's setData through the delegate.
    QTableView::commitData(editor);
    committing_ = false;
    const auto refusal = model_->TakeRefusal();
    // Asks the model for the row afresh, as the number noted may have shifted by the end of the
    // commit.
    if (deferredFollow_ != -2) {
        deferredFollow_ = -2;
        FollowTable(model_->CurrentRow());
    }
    if (!refusal)
        return true;
    const std::string& text = refusal->message.empty() ? refusal->save_error : refusal->message;
    if (!text.empty()) {
        // The box takes the focus; without the flag, EditorLostFocus could post the same edit
        // again.
        showingMessage_ = true;
        Messages().Show(MessageKind::Error, QString(), QString::fromStdString(text), window());
        showingMessage_ = false;
    }
    // Discarded, or stored with its file not written: the user has been told and the edit is over.
    if (refusal->outcome != dataset::PostResult::Outcome::Refused)
        return true;
    if (editor_)
        editor_->setFocus();
    return false;
}

void DbGrid::commitData(QWidget* editor)
{
    if (editor != editor_)
        return; // released already: its row is gone
    // After Enter or Tab the delegate sends closeEditor next; the flag carries the refusal over to
    // it.
    keepEditor_ = !Commit(editor);
}

void DbGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // exchange uses the flag up, so one refusal holds back one close and a later Escape still
    // works.
    if (std::exchange(keepEditor_, false))
        return; // the commit was refused: the editor stays
    if (!editor_ || editor != editor_) {
        // Released with its row (a new record that was posted or dropped).
        if (state() == QAbstractItemView::EditingState)
            setState(QAbstractItemView::NoState);
        RepaintRows();
        return;
    }
    // Escape. CancelEdit also drops an unposted record, which the base method would leave.
    if (hint == QAbstractItemDelegate::RevertModelCache) {
        CancelEdit();
        return;
    }
    // Tab ends the edit here; it does not open the next cell's editor.
    if (hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem)
        hint = QAbstractItemDelegate::NoHint;
    QTableView::closeEditor(editor, hint);
    RepaintRows();
}

bool DbGrid::PostEdit()
{
    // Nothing to post counts as success, so the caller may move on.
    if (!editor_)
        return true;
    // Kept for comparison: editor_ is cleared during Commit when the editor goes with its row, as
    // it does once a new record is stored. Then only Qt's editing state is left to reset.
    QWidget* editor = editor_;
    if (!Commit(editor))
        return false;
    if (editor_ == editor)
        QTableView::closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
    else if (state() == QAbstractItemView::EditingState)
        setState(QAbstractItemView::NoState);
    RepaintRows();
    return true;
}

bool DbGrid::PostEditMoving()
{
    // With moving_ set, CancelEdit does not call FollowTable, which would pull the grid back from
    // the row it is heading for. The old value is restored so that a nested call leaves the outer
    // guard on.
    const bool was = std::exchange(moving_, true);
    const bool posted = PostEdit();
    moving_ = was;
    return posted;
}

void DbGrid::CancelEdit()
{
    // The editor closes while its row still exists; the unposted record is removed afterwards.
    if (editor_)
        QTableView::closeEditor(editor_, QAbstractItemDelegate::RevertModelCache);
    else if (state() == QAbstractItemView::EditingState)
        setState(QAbstractItemView::NoState);
    if (model_ && model_->Appending()) {
        following_ = true; // the grid goes back to the table's row, the table stays
        model_->CancelAppend();
        following_ = false;
        if (!moving_)
            FollowTable(model_->CurrentRow());
    }
    RepaintRows();
}

void DbGrid::DeleteCurrent()
{
    if (!model_)
        return;
    // A record not in the table yet is dropped without a question.
    if (model_->Appending() && currentIndex().row() == model_->AppendedRow()) {
        CancelEdit();
        return;
    }
    // Taken before the question and CancelEdit, so the row deleted is the one that was current
    // when asked, whatever moves meanwhile.
    const auto row = CurrentRowId();
    if (!row)
        return;
    if (confirmDelete_) {
        // Lets an open edit survive the box, so that it goes on after a No.
        showingMessage_ = true;
        const bool yes = Messages().YesNo(QString(), deleteQuestion_, window());
        showingMessage_ = false;
        if (!yes)
            return;
    }
    CancelEdit();
    if (const dataset::Status deleted = model_->Table().Delete(*row); !deleted) {
        showingMessage_ = true;
        Messages().Show(MessageKind::Error, QString(), QString::fromStdString(deleted.error), window());
        showingMessage_ = false;
    }
}

} // namespace ui
