/*
 * Builds a page of two grids, one above the other, and routes their buttons, context menus, keys
 * and double clicks to one shared set of actions. The constructor makes the actions first, because
 * the buttons and menus look them up through Action(). Running an action calls a method of the
 * data module, and the module's OnActionsChanged callback brings the new enabled states back. The
 * models show the module's tables directly. Teardown has its own order: callback, grids, actions,
 * and last the models, which are members.
 */
#include "ntg/ui/filter_frame.h"

#include "ntg/ui/check_pictures.h"
#include "ntg/ui/translation.h"
#include "platform/ui/action.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/ownership.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace ntg {

namespace {

// Ties an action's component name to the module method it runs. The row number is the FilterAction
// value, so a new action needs its row at the matching place; a null method leaves the action with
// nothing to execute.
struct ActionEntry {
    const char* name;
    void (TFilterDM::*run)();
};
// In FilterAction order.
constexpr std::array<ActionEntry, kFilterActionCount> kActions{{
    {"AddCategory", &TFilterDM::AddCategory},
    {"EditCategory", &TFilterDM::EditCategory},
    {"DeleteCategory", &TFilterDM::DeleteCategory},
    {"FindCategory", &TFilterDM::FindCategory},
    {"FilterImport", &TFilterDM::FilterImport},
    {"FilterExport", &TFilterDM::FilterExport},
    {"AddExpr", &TFilterDM::AddExpr},
    {"EditExpr", &TFilterDM::EditExpr},
    {"DeleteExpr", &TFilterDM::DeleteExpr},
    {"FindRule", nullptr},
}};

// A column `chars` digits wide, as the tables give their display widths.
int CharsWide(const QWidget& widget, int chars)
{
    // The 8 extra pixels are added once per column, not per digit: with digits 7 pixels wide, 5
    // characters give 5 * 7 + 8 = 43.
    return chars * widget.fontMetrics().horizontalAdvance(QLatin1Char('0')) + 8;
}

} // namespace

// The pictures are listed ticked first, then empty, because RuleGridDrawDataCell uses the
// CheckPicture value as the index.
TFilterFrame::TFilterFrame(TFilterDM& filters, QObject* owner, QWidget* parent)
    : QWidget(parent),
      filters_(filters),
      imageListFilter_{DrawCheckPicture(CheckPicture::Ticked), DrawCheckPicture(CheckPicture::Empty)}
{
    setObjectName(QStringLiteral("FilterFrame"));
    ui::Ownership::Own(owner, this);

    // --- Actions ---
    QObject* module = ui::Ownership::Node(QStringLiteral("FilterDM"));
    for (int i = 0; i < kFilterActionCount; ++i) {
        const auto which = static_cast<FilterAction>(i);
        auto* action = new ui::Action(module, QString::fromLatin1(kActions[i].name));
        ui::Command command;
        command.caption = std::string(FilterActionCaption(which));
        // Both lambdas hold the module by reference and the action or method by value, so the loop
        // variables may go but the module may not.
        command.enabled = [&filters, which] { return filters.Enabled(which); };
        // The module, not `this`: GCC 12 with -fsanitize=undefined miscompiles a
        // lambda that captures `this` together with a member-function pointer.
        if (const auto run = kActions[i].run)
            command.execute = [&filters, run] { (filters.*run)(); };
        action->Mirror(std::move(command));
        actions_[i] = action;
    }
    Action(FilterAction::FindRule)->SetVisible(false);
    // The callback captures the page, so the destructor has to clear it before anything else goes.
    // It refreshes the whole set, since one change in the module can affect several actions.
    filters_.OnActionsChanged = [this] {
        for (int i = 0; i < kFilterActionCount; ++i)
            actions_[i]->SetEnabled(filters_.Enabled(static_cast<FilterAction>(i)));
    };

    // Needs a panel that already has a layout, as the panel helper below makes it. Buttons appear
    // from left to right in the order of the calls.
    const auto button = [this](QWidget* panel, const char* name, FilterAction action) {
        auto* pushButton = new QPushButton(panel);
        pushButton->setObjectName(QString::fromLatin1(name));
        ui::Bind(pushButton, Action(action));
        panel->layout()->addWidget(pushButton);
        return pushButton;
    };
    const auto panel = [](QWidget* parent, const char* name) {
        auto* widget = new QWidget(parent);
        widget->setObjectName(QString::fromLatin1(name));
        // Passing the widget to the layout's constructor installs it, which is what lets the
        // button helper reach it through panel->layout().
        auto* row = new QHBoxLayout(widget);
        row->setContentsMargins(4, 4, 4, 4);
        return widget;
    };
    // The entries are the same QActions the module's other menus can use, so state and caption
    // need no second update. A separator goes before FindCategory: the category menu reads add,
    // edit, delete, separator, find.
    const auto menu = [this](const char* name, std::initializer_list<FilterAction> entries) {
        auto* popup = new QMenu(this);
        popup->setObjectName(QString::fromLatin1(name));
        for (FilterAction entry : entries) {
            if (entry == FilterAction::FindCategory)
                popup->addSeparator();
            popup->addAction(Action(entry)->qaction());
        }
        return popup;
    };

    // --- Categories ---
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("FilterSplitter"));
    splitter->setOpaqueResize(true);
    splitter->setChildrenCollapsible(false);
    auto* topPanel = new QWidget(splitter);
    topPanel->setObjectName(QStringLiteral("TopPanel"));
    auto* top = new QVBoxLayout(topPanel);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    // The model is made before its grid, which keeps a pointer to it. The first name in each
    // column is the table's field, the second the heading.
    categoryModel_ = std::make_unique<ui::DatasetModel>(
        filters_.cdsFilterCategory, std::vector<ui::GridColumn>{{"NameCategory", "Name category", CharsWide(*this, 45)},
                                                                {"NameAction", "Action", CharsWide(*this, 32)},
                                                                {"Hits", "Hits", CharsWide(*this, 5)}});
    filterGrid_ = MakeGrid(topPanel, "FilterGrid", *categoryModel_,
                           menu("FilterCategoryPopup", {FilterAction::AddCategory, FilterAction::EditCategory,
                                                        FilterAction::DeleteCategory, FilterAction::FindCategory}));
    top->addWidget(filterGrid_);
    auto* categoryPanel = panel(topPanel, "FilterCategoryPanel");
    button(categoryPanel, "btnAddCategory", FilterAction::AddCategory);
    button(categoryPanel, "btnEditCategory", FilterAction::EditCategory);
    button(categoryPanel, "btnDeleteCategory", FilterAction::DeleteCategory);
    button(categoryPanel, "btnFindCategory", FilterAction::FindCategory);
    // layout() returns a plain QLayout, which has no addStretch; the cast holds because the panel
    // helper makes a QHBoxLayout. The stretch takes the spare width and keeps the buttons at the
    // left.
    static_cast<QHBoxLayout*>(categoryPanel->layout())->addStretch();
    top->addWidget(categoryPanel);

    // --- Rules of the current category ---
    auto* bottomPanel = new QWidget(splitter);
    bottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    auto* bottom = new QVBoxLayout(bottomPanel);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);
    ruleModel_ = std::make_unique<ui::DatasetModel>(
        filters_.cdsExpr, std::vector<ui::GridColumn>{{"FieldStr", "Fields", CharsWide(*this, 25)},
                                                      {"Rule", "Rule", CharsWide(*this, 17)},
                                                      {"CaseMatch", "Case", CharsWide(*this, 5)},
                                                      {"Content", "Content", CharsWide(*this, 26)},
                                                      {"Hits", "Hits", CharsWide(*this, 6)}});
    ruleGrid_ = MakeGrid(bottomPanel, "RuleGrid", *ruleModel_,
                         menu("ExprPopup", {FilterAction::AddExpr, FilterAction::EditExpr, FilterAction::DeleteExpr}));
    // CaseMatch is drawn as a picture, not as text; the other columns get no painter of their own
    // here.
    ruleGrid_->SetCellPainter("CaseMatch", [this](dataset::RowId row, QPainter& painter, const QRect& rect) {
        RuleGridDrawDataCell(row, painter, rect);
    });
    bottom->addWidget(ruleGrid_);
    auto* rulePanel = panel(bottomPanel, "RulePanel");
    button(rulePanel, "btnAddRule", FilterAction::AddExpr);
    button(rulePanel, "btnEditRule", FilterAction::EditExpr);
    button(rulePanel, "btnDeleteRule", FilterAction::DeleteExpr);
    button(rulePanel, "btnFindRule", FilterAction::FindRule);
    static_cast<QHBoxLayout*>(rulePanel->layout())->addStretch();
    bottom->addWidget(rulePanel);

    // The splitter stacks its halves in reverse; the translator's walk follows
    // this order and should meet the categories first.
    topPanel->lower();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    // Made after the controls and actions have their object names, so the translator finds a
    // complete page.
    new FormTranslator(this);
    LoadComponents(this);
}

TFilterFrame::~TFilterFrame()
{
    // First of all, so that a change in the module can no longer reach actions that are about to
    // be deleted.
    filters_.OnActionsChanged = nullptr;
    // The grids go before the models they show, unwatched: a grid being taken
    // apart is no grid any more.
    for (ui::DbGrid* grid : {filterGrid_, ruleGrid_}) {
        // While the second grid is being deleted, filterGrid_ already points to a deleted object,
        // and eventFilter would call viewport() on it. Removing both filters beforehand keeps such
        // events out.
        grid->removeEventFilter(this);
        grid->viewport()->removeEventFilter(this);
        delete grid;
    }
    // The actions belong to the module's node, not to the page, so deleting the page's child
    // widgets would not remove them.
    for (ui::Action* action : actions_)
        delete action;
}

ui::Action* TFilterFrame::Action(FilterAction action) const
{
    // The enum value is the index. There is no range check, and the entries are null until the
    // constructor's loop has filled them.
    return actions_[static_cast<int>(action)];
}

// Makes a grid inside the panel and connects its model, popup and event filter. The caller adds it
// to the layout and keeps the pointer.
ui::DbGrid* TFilterFrame::MakeGrid(QWidget* panel, const char* name, ui::DatasetModel& model, QMenu* popup)
{
    auto* grid = new ui::DbGrid(panel);
    grid->setObjectName(QString::fromLatin1(name));
    grid->SetModel(&model);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The requested point is taken relative to the viewport, so the viewport does the mapping to
    // the screen. With the popup as the connection's context, the connection ends when the popup
    // is destroyed.
    connect(grid, &QWidget::customContextMenuRequested, popup,
            [grid, popup](const QPoint& at) { popup->popup(grid->viewport()->mapToGlobal(at)); });
    // Two filters are needed: key presses arrive at the grid itself, mouse events at its viewport.
    grid->installEventFilter(this);
    grid->viewport()->installEventFilter(this);
    return grid;
}

bool TFilterFrame::eventFilter(QObject* watched, QEvent* event)
{
    static constexpr GridActions kCategoryActions{FilterAction::AddCategory, FilterAction::EditCategory,
                                                  FilterAction::DeleteCategory};
    static constexpr GridActions kRuleActions{FilterAction::AddExpr, FilterAction::EditExpr, FilterAction::DeleteExpr};
    // The null checks matter during construction: MakeGrid installs the filter before its result
    // is stored in filterGrid_ or ruleGrid_, so events can arrive while these are still null.
    const bool categories = watched == filterGrid_ || (filterGrid_ && watched == filterGrid_->viewport());
    const bool rules = watched == ruleGrid_ || (ruleGrid_ && watched == ruleGrid_->viewport());
    if (!categories && !rules)
        return QWidget::eventFilter(watched, event);
    const GridActions& actions = categories ? kCategoryActions : kRuleActions;
    // The result decides who handles the key: true stops it here, false lets the grid go on with
    // it, as for the arrow keys.
    if (event->type() == QEvent::KeyPress && (watched == filterGrid_ || watched == ruleGrid_))
        return GridKey(actions, static_cast<QKeyEvent*>(event)->key());
    // Only the viewport's double click counts. Returning true keeps the grid from acting on it as
    // well.
    if (event->type() == QEvent::MouseButtonDblClick && watched != filterGrid_ && watched != ruleGrid_) {
        Action(actions.edit)->Execute();
        return true;
    }
    return false;
}

// Looks at the key code alone, so modifiers make no difference. A matched key is consumed whatever
// the action then does.
bool TFilterFrame::GridKey(const GridActions& actions, int key)
{
    switch (key) {
    // Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Action(actions.edit)->Execute();
        return true;
    case Qt::Key_Insert:
        Action(actions.add)->Execute();
        return true;
    case Qt::Key_Delete:
        Action(actions.remove)->Execute();
        return true;
    default:
        return false;
    }
}

// Reads the field of the row being painted, not of the table's current row, since the grid paints
// many rows.
void TFilterFrame::RuleGridDrawDataCell(dataset::RowId row, QPainter& painter, const QRect& rect) const
{
    const dataset::Value value = filters_.cdsExpr.Field(row, "CaseMatch");
    // Checked before AsBoolean, so that a null leaves the cell blank and is not drawn as an empty
    // box.
    if (value.IsNull())
        return;
    const CheckPicture picture = value.AsBoolean() ? CheckPicture::Ticked : CheckPicture::Empty;
    painter.drawPixmap(CenteredPictureCorner(rect), imageListFilter_[static_cast<int>(picture)]);
}

} // namespace ntg
