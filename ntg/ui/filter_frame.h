// ntg/ui: the anti-spam client's windows, over platform/ui and the engine.
//
// The filter page ("FilterFrame"): the filter categories above, the rules of
// the current category below, both tables of the filter data module. The page
// keeps no state of its own: every change goes through the module's actions,
// which open the dialogs of filter_dialogs.h.
//
// The main window places the page into its work area for the "Filters" mode
// and puts the module's actions, which the page makes, into its menus and
// tool bars (Action(FilterAction::FilterImport) and the like).
#pragma once

#include "ntg/engine/filter/filter_data.h"
#include "platform/ui/form.h"

#include <QPixmap>
#include <QWidget>

#include <array>
#include <memory>

class QMenu;
class QPainter;

namespace ui {
class Action;
class DatasetModel;
class DbGrid;
} // namespace ui

namespace ntg {

class TFilterFrame : public QWidget, public ui::FormEvents {
public:
    // `filters` must outlive the page. The page takes the module's
    // OnActionsChanged to keep its actions' states.
    explicit TFilterFrame(TFilterDM& filters, QObject* owner = nullptr, QWidget* parent = nullptr);
    ~TFilterFrame() override;

    // The module's ten actions as window actions, owned by "FilterDM" (their
    // keys read "FilterDM.AddCategory.Caption"), mirroring its enabled states
    // and running its methods. They live as long as the page. FindRule does
    // nothing and is not shown.
    ui::Action* Action(FilterAction action) const;

    ui::DbGrid& FilterGrid() const { return *filterGrid_; }
    ui::DbGrid& RuleGrid() const { return *ruleGrid_; }

    // The 10 x 10 pictures of the rule grid's CaseMatch column: 0 ticked, 1 empty.
    const std::array<QPixmap, 2>& ImageListFilter() const { return imageListFilter_; }

protected:
    // The grids' keys and double clicks.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct GridActions {
        FilterAction add, edit, remove;
    };
    // Enter runs the grid's edit action, Insert its add action, Delete its
    // delete action; true when the key was one of them.
    bool GridKey(const GridActions& actions, int key);
    ui::DbGrid* MakeGrid(QWidget* panel, const char* name, ui::DatasetModel& model, QMenu* popup);
    // Draws the ticked or the empty box centred in the cell; nothing for null.
    void RuleGridDrawDataCell(dataset::RowId row, QPainter& painter, const QRect& rect) const;

    TFilterDM& filters_;
    std::array<ui::Action*, kFilterActionCount> actions_{};
    std::array<QPixmap, 2> imageListFilter_;
    std::unique_ptr<ui::DatasetModel> categoryModel_;
    std::unique_ptr<ui::DatasetModel> ruleModel_;
    ui::DbGrid* filterGrid_ = nullptr;
    ui::DbGrid* ruleGrid_ = nullptr;
};

} // namespace ntg
