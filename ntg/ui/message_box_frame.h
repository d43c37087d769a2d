// ntg/ui: the anti-spam client's windows, over platform/ui and the engine.
//
// What the in-box and DelBox pages share: the message grid with its marks and
// pictures, the read-only header memo under it, the sort state of each page
// kind, and moving rows from one box to the other.
//
// Marks. A row is marked while its `Selected` is true; every cell of a marked
// row is grey (colour 8421504) with white text. A double click, or a left
// click with Ctrl, toggles the mark of the current row; a left click with
// Shift marks the clicked row and the rows above it up to the first marked
// one (with both keys the toggle comes first). SelectedCount() is the number
// of marked rows shown, kept up to date by every command of the page; the
// engine reads it (StatusViews::SelectedCount) in the box's data-change
// handler, which the page runs again after each change of the count.
//
// Sorting. A click on a column title sorts by that field, ascending; a second
// click on the same title descending. The state is shared by every page of
// one kind (SortField, SortAscending), as is the table.
#pragma once

#include "ntg/engine/seams/seams.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/form.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QHBoxLayout;
class QMenu;
class QVBoxLayout;

namespace dataset {
class Table;
enum class RowId : std::uint64_t;
}

namespace ui {
class Action;
class DbGrid;
}

namespace ntg {

class DataModule;
class EngineActions;
class FormTranslator;

// The page kind's sort order: the field whose title was clicked last (none at
// start) and its direction.
struct SortState {
    std::string SortField;
    bool SortAscending = true;
};

class MessageBoxFrame : public QWidget, public ui::FormEvents {
    Q_OBJECT
public:
    ~MessageBoxFrame() override;

    // The number of marked rows shown.
    int SelectedCount() const { return selectedCount_; }
    // Unmarks every row of the box, those the account filter hides too, so
    // that no grey row outlives the count of 0 (the engine forgets the marks
    // when a check or processing starts).
    void ClearSelection();

    // Double click, Ctrl + click: toggles the current row's mark.
    void ToggleMark();
    // Shift + click: marks from the current row upward to the first marked row.
    void SelectUpward();
    // Title click on the column of `field`.
    void SortBy(const std::string& field);

    ui::DbGrid* Grid() const { return grid_; }
    dataset::Table& Box() const { return box_; }

protected:
    MessageBoxFrame(DataModule& dm, EngineActions& actions, MessageBox box, SortState& sort,
                    std::vector<ui::GridColumn> columns, QObject* owner, QWidget* parent);

    // The page's text of a translation key.
    QString Text(std::string_view key, std::string_view fallback) const;
    // The box's data-change handler of the engine, with the count as it is now.
    void CountChanged();
    // Counts the marked rows shown anew (the rows shown changed), then CountChanged.
    void RecountMarks();

    // The rows a command works on: the current row while no row is marked,
    // else every marked row shown, in the order shown.
    std::vector<dataset::RowId> CommandRows() const;
    // Moves the command rows into `target` (the ten message fields, unmarked;
    // the DelBox's reason when given) in one run. A row the target refuses
    // stays where it is and ends the run with the table's message.
    void MoveRows(dataset::Table& target, const std::optional<std::string>& reason);
    // Marks (or unmarks) every row shown.
    void MarkAll(bool marked);

    // The page's layout: whatever a page puts above the grid goes first;
    // then the grid with the button row under it, the splitter and the memo.
    QVBoxLayout* PageLayout() const { return layout_; }
    // The grid's pop-up menu.
    QMenu* PopupMenu() const { return popup_; }
    // A push button in the button row, bound to an action.
    void AddButton(const QString& name, ui::Action* action);

    DataModule& dm_;
    EngineActions& actions_;
    FormTranslator* translator_ = nullptr;

private:
    void MousePressed(int row, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void ShowPopup(const QPoint& position);
    bool Marked(dataset::RowId row) const;
    int CountMarked() const;
    void ShowSortMarker();

    dataset::Table& box_;
    MessageBox kind_;
    SortState& sort_;
    int selectedCount_ = 0;
    ui::DbGrid* grid_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    QHBoxLayout* buttons_ = nullptr;
    QMenu* popup_ = nullptr;
    QPixmap checkPictures_[2]; // ticked, empty
    QPixmap attachmentPicture_;
};

// The 16 x 16 pictures of the message grids.
enum class MessagePicture { Attachment, ErrorMessage, HeaderNotice };
QPixmap DrawMessagePicture(MessagePicture which);

} // namespace ntg
