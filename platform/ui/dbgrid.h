// platform/ui: window layer over Qt 6 Widgets. Uses Qt and platform/dataset, and no program code.
//
// DbGrid: the data grid of the pages, a QTableView over a DatasetModel.
//
// - Current row. The grid's current row and the table's current row follow
//   each other: a click or a key moves the table (Table::SetCurrent); a move
//   of the table (an append, a delete, a sort, a filter) moves the grid and
//   scrolls to it. The whole current row is drawn highlighted, also while the
//   grid does not have the focus.
// - Multiple selection (SetMultiSelect): Ctrl+click toggles a row, Shift+click
//   selects from the anchor; a plain click or a key only moves the current
//   row and clears the selection. SelectedRows() gives the selected rows in
//   row order; the current row alone is not selected.
// - Titles: TitleClicked(field) on a click on a column title (the page sorts);
//   SetSortMarker(field, ascending) draws the downward marker while
//   ascending, the upward one otherwise. Column titles are the model's header
//   data, which the translator replaces (".Column[i]" keys).
// - Cells: CellProps(row) gives a row's background and text colours (the
//   highlighted current or selected row keeps the highlight); a painter set
//   with SetCellPainter(field, ...) draws that column's cells instead of
//   their text, on the cleared cell (check marks, pictures).
// - MousePressed(event, row) after the base class has handled the press, so
//   the clicked row is already current (and the table's current row).
// - Editing (SetEditing): the cell editor posts through the model
//   (Table::SetField) on Enter, Tab or a move to another row. A refused post
//   shows the table's message through ui::Messages() once and keeps the
//   editor open with the typed text (the move does not happen). Escape
//   cancels the edit. Leaving the grid for another control cancels an edit
//   not yet posted (SetCancelOnExit, on by default). AppendRow(field) shows a
//   new record after the rows and opens its editor on that field (the Add
//   actions); it reaches the table at its first successful post.
// - Ctrl+Delete in an editing grid asks "Delete record?" (SetConfirmDelete,
//   on by default) and deletes the current row only on Yes; on a new record
//   not yet posted it drops that record.
// - The row indicator (SetIndicator) in the vertical header: a triangle at the
//   current row, an I-beam while its cell is edited, a star on a new record.
#pragma once

#include "platform/ui/dataset_model.h"

#include <QPointer>
#include <QTableView>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QPainter;

namespace ui {

class DbGridDelegate;
class DbGridHeader;
class DbGridIndicator;

// Colours of the cells of one row; an empty colour keeps the grid's own.
struct CellColors {
    QColor background;
    QColor text;
};

// Draws one cell of a table row into `rect` (the cell is already cleared).
using CellPainter = std::function<void(dataset::RowId row, QPainter& painter, const QRect& rect)>;

class DbGrid : public QTableView {
    Q_OBJECT
public:
    explicit DbGrid(QWidget* parent = nullptr);
    ~DbGrid() override;

    // Shows the model, with its columns' widths, at the table's current row.
    // The grid does not take the model; it must outlive the grid or be set again.
    void SetModel(DatasetModel* model);
    DatasetModel* Model() const { return model_; }

    // --- Options ---------------------------------------------------------------
    void SetEditing(bool editing);
    bool EditingAllowed() const { return editing_; }
    void SetMultiSelect(bool multi);
    bool MultiSelect() const { return multi_; }
    void SetIndicator(bool shown);
    void SetConfirmDelete(bool confirm) { confirmDelete_ = confirm; }
    void SetCancelOnExit(bool cancel) { cancelOnExit_ = cancel; }
    // The question of Ctrl+Delete (translated by the page).
    void SetDeleteQuestion(const QString& text) { deleteQuestion_ = text; }

    // --- Titles ----------------------------------------------------------------
    // Draws the sort marker on the column of `field` (none for an empty field
    // or a field without column): downward while ascending, upward otherwise.
    void SetSortMarker(std::string_view field, bool ascending);
    std::function<void(const std::string& field)> TitleClicked;

    // --- Selection -------------------------------------------------------------
    // The rows picked in multiple selection, in row order (empty otherwise).
    std::vector<dataset::RowId> SelectedRows() const;
    // The table row at the grid's current row; nullopt on a new record or without rows.
    std::optional<dataset::RowId> CurrentRowId() const;

    // --- Cells -----------------------------------------------------------------
    std::function<CellColors(dataset::RowId row)> CellProps;
    // Draws the cells of a field's column with `painter` instead of their
    // text; an empty painter gives the column back its text.
    void SetCellPainter(const std::string& field, CellPainter painter);

    std::function<void(QMouseEvent* event, int row)> MousePressed;

    // --- Editing ---------------------------------------------------------------
    // Shows a new record after the rows and opens its editor on `field`;
    // false when the grid does not edit or the field has no editable column.
    bool AppendRow(std::string_view field = "name");
    // True while a cell editor is open.
    bool Editing() const { return editor_ != nullptr; }
    // Posts an open editor and closes it; false when the post was refused
    // (the message was shown and the editor stays).
    bool PostEdit();
    // Closes an open editor without posting; drops a new record.
    void CancelEdit();
    // Ctrl+Delete: asks (unless switched off) and deletes the current row.
    void DeleteCurrent();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;

protected slots:
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    friend class DbGridDelegate;
    friend class DbGridHeader;
    friend class DbGridIndicator;

    // The delegate's hooks.
    void EditorCreated(QWidget* editor, const QModelIndex& index);
    void EditorReleased(QWidget* editor);
    // The editor lost the focus to `to` (nullptr: to no widget of this program).
    void EditorLostFocus(QWidget* editor, QWidget* to);
    bool Highlighted(int row) const;
    std::optional<CellColors> ColorsOf(int row) const;
    const CellPainter* PainterOf(int column) const;
    // Moves the grid to a model row (the table moved); -1 for none.
    void FollowTable(int row);
    // Commits the editor's text; false when refused (message shown once).
    bool Commit(QWidget* editor);
    // PostEdit on the way to another row.
    bool PostEditMoving();
    void RepaintRows();
    void UpdateRow(int row);

    QPointer<DatasetModel> model_;
    DbGridDelegate* delegate_;
    DbGridHeader* titles_;
    DbGridIndicator* indicator_;
    std::map<std::string, CellPainter, std::less<>> painters_;
    QMetaObject::Connection followConnection_;
    std::string markerField_;
    bool markerAscending_ = true;

    QPointer<QWidget> editor_;
    QPersistentModelIndex editorIndex_;
    bool editing_ = false;
    bool multi_ = false;
    bool confirmDelete_ = true;
    bool cancelOnExit_ = true;
    QString deleteQuestion_ = QStringLiteral("Delete record?");

    bool keepEditor_ = false;    // the last commit was refused: the closing that follows is ignored
    bool committing_ = false;    // a commit runs: the table's moves wait for its end
    int deferredFollow_ = -2;    // the table's last move during a commit (-2: none)
    bool following_ = false;     // the grid is moving because the table moved
    bool restoring_ = false;     // a refused move is being undone
    bool moving_ = false;        // the user moves to another row: a dropped new record does not move the grid back
    bool showingMessage_ = false;
};

} // namespace ui
