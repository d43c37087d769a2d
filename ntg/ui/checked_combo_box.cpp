#include "ntg/ui/checked_combo_box.h"

#include "platform/ui/messages.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace ntg {

namespace {

constexpr int kButtonWidth = 16;
constexpr int kGlyphSize = 13;
// The list opens above the control when its bottom would come closer than
// this to the bottom of the screen.
constexpr int kScreenMargin = 20;
constexpr int kListExtraHeight = 4;
// A fixed literal, not translated.
const char* const kNoRoom = "There is no room for Selected";

// The button's glyph: a dotted line over a downward triangle.
QIcon DropDownGlyph(const QColor& ink)
{
    QPixmap pixmap(kGlyphSize, kGlyphSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    for (int x = 2; x <= 10; x += 2)
        painter.fillRect(x, 3, 1, 1, ink);
    for (int row = 0; row < 4; ++row)
        painter.fillRect(3 + row, 6 + row, 7 - 2 * row, 1, ink);
    return QIcon(pixmap);
}

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

// Rows tall enough for the check box with a little air around it.
class CheckRows : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        size.setHeight(std::max(size.height(), style->pixelMetric(QStyle::PM_IndicatorHeight) + 4));
        return size;
    }
};

// The drop-down window: a popup that remembers where the last mouse press it
// saw was, so that closing can tell whether that press was on the button
// (the pointer's position now is not to be trusted on every platform).
class CheckListDropDown : public QFrame {
public:
    explicit CheckListDropDown(TCheckedComboBox* owner) : QFrame(owner, Qt::Popup), owner_(owner)
    {
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
        setBackgroundRole(QPalette::Window);
        setAutoFillBackground(true);
    }

    // The control is going: closing tells it nothing more.
    void Detach() { owner_ = nullptr; }

protected:
    void showEvent(QShowEvent* event) override
    {
        lastPress_.reset();
        QFrame::showEvent(event);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        lastPress_ = {event->globalPosition().toPoint(), event->timestamp()};
        QFrame::mousePressEvent(event); // a press outside closes the popup
    }
    void hideEvent(QHideEvent* event) override
    {
        QFrame::hideEvent(event);
        if (owner_)
            owner_->ClosedUp(lastPress_);
    }

private:
    TCheckedComboBox* owner_;
    std::optional<TCheckedComboBox::Press> lastPress_;
};

TCheckedComboBox::TCheckedComboBox(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    edit_ = new QLineEdit(this);
    edit_->setReadOnly(true);
    edit_->setFrame(false);
    edit_->installEventFilter(this);
    setFocusProxy(edit_);
    setFocusPolicy(Qt::StrongFocus);

    button_ = new QToolButton(this);
    button_->setIcon(DropDownGlyph(palette().color(QPalette::ButtonText)));
    button_->setIconSize(QSize(kGlyphSize, kGlyphSize));
    button_->setFocusPolicy(Qt::NoFocus);
    button_->installEventFilter(this);
    connect(button_, &QToolButton::clicked, this, [this] { DropDown(); });

    dropDown_ = new CheckListDropDown(this);
    auto* layout = new QVBoxLayout(dropDown_);
    layout->setContentsMargins(0, 0, 0, 0);
    list_ = new QListWidget(dropDown_);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMinimumSize(1, 1); // the drop-down's height is the lines', not the scroll area's least
    list_->setItemDelegate(new CheckRows(list_));
    list_->setUniformItemSizes(true);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->installEventFilter(this);
    layout->addWidget(list_);
    connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (!showing_)
            ItemClicked(item);
    });

    menu_ = new QMenu(this);
    connect(menu_->addAction(capSelectAll_), &QAction::triggered, this, [this] { SelectAll(); });
    connect(menu_->addAction(capDeSelectAll_), &QAction::triggered, this, [this] { DeselectAll(); });
    connect(list_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { menu_->exec(list_->viewport()->mapToGlobal(at)); });

    resize(121, sizeHint().height());
    LayOut();
    Recolour(false);
    ShowSelection();
}

TCheckedComboBox::~TCheckedComboBox()
{
    dropDown_->Detach();
}

QFrame* TCheckedComboBox::DropDownWindow() const
{
    return dropDown_;
}

QSize TCheckedComboBox::sizeHint() const
{
    return {121, edit_->sizeHint().height() + 2 * frameWidth()};
}

void TCheckedComboBox::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    LayOut();
}

void TCheckedComboBox::LayOut()
{
    const QRect inside = contentsRect();
    edit_->setGeometry(inside.left(), inside.top(), inside.width() - kButtonWidth - 1, inside.height());
    button_->setGeometry(inside.right() - kButtonWidth + 1, inside.top(), kButtonWidth, inside.height());
}

// --- CheckedComboBox ------------------------------------------------------------------

void TCheckedComboBox::SetItems(const std::vector<std::string>& items)
{
    selection_.SetItems(items);
    RebuildList();
    ShowSelection();
}

std::vector<std::string> TCheckedComboBox::Items() const
{
    return selection_.Items();
}

void TCheckedComboBox::SetSorted(bool sorted)
{
    if (sorted == selection_.Sorted())
        return;
    selection_.SetSorted(sorted);
    RebuildList();
    ShowSelection();
}

bool TCheckedComboBox::IsChecked(int index) const
{
    return selection_.IsChecked(index);
}

void TCheckedComboBox::SetChecked(int index, bool checked)
{
    const CheckedSelection::Outcome outcome = selection_.SetChecked(index, checked);
    if (outcome == CheckedSelection::Outcome::NoRoom)
        RefuseForRoom();
    if (outcome != CheckedSelection::Outcome::Changed)
        return;
    ShowSelection();
    if (OnChange)
        OnChange();
}

int TCheckedComboBox::CheckedCount() const
{
    return selection_.CheckedCount();
}

// --- Properties ----------------------------------------------------------------------------

void TCheckedComboBox::SetNotFocusColor(const QColor& color)
{
    notFocusColor_ = color;
    Recolour(entered_);
}

void TCheckedComboBox::SetColumns(int columns)
{
    selection_.SetColumns(columns);
    // Several columns fill top to bottom, then the next column.
    list_->setWrapping(columns > 1);
    list_->setFlow(QListView::TopToBottom);
    list_->setResizeMode(columns > 1 ? QListView::Adjust : QListView::Fixed);
    // The lines are counted for the items to fit the columns; a scroll bar
    // would take a line's room and push items into a column out of sight.
    list_->setHorizontalScrollBarPolicy(columns > 1 ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

void TCheckedComboBox::SetEmptyValue(const std::string& value)
{
    selection_.SetEmptyValue(value);
    ShowSelection();
}

void TCheckedComboBox::SetSortDisplay(bool sortDisplay)
{
    selection_.SetSortDisplay(sortDisplay);
    ShowSelection();
}

// --- Commands --------------------------------------------------------------------------------

void TCheckedComboBox::SelectAll()
{
    selection_.SelectAll();
    ShowSelection();
    if (OnChange)
        OnChange();
}

void TCheckedComboBox::DeselectAll()
{
    selection_.DeselectAll();
    ShowSelection();
    if (OnChange)
        OnChange();
}

void TCheckedComboBox::DropDown()
{
    if (std::exchange(buttonMarked_, false))
        return; // this click is the press that closed the list
    if (OnClick)
        OnClick();
    const int lines = selection_.LinesForOpening();
    dropDown_->setFont(font());
    const QList<QAction*> captions = menu_->actions();
    captions[0]->setText(capSelectAll_);
    captions[1]->setText(capDeSelectAll_);

    const int itemHeight = list_->count() > 0 ? list_->sizeHintForRow(0) : list_->fontMetrics().height() + 4;
    const int height = itemHeight * lines + kListExtraHeight;
    QPoint corner = mapToGlobal(QPoint(0, this->height()));
    const QRect available = screen()->availableGeometry();
    if (corner.y() + height > available.y() + available.height() - kScreenMargin)
        corner.setY(mapToGlobal(QPoint(0, 0)).y() - height);
    dropDown_->setGeometry(corner.x(), corner.y(), width(), height);
    const int columns = selection_.Columns();
    list_->setGridSize(columns > 1 ? QSize((width() - 2 * dropDown_->frameWidth()) / columns, itemHeight) : QSize());
    dropDown_->show();
    list_->setFocus(Qt::PopupFocusReason);
}

void TCheckedComboBox::CloseUp()
{
    if (dropDown_->isVisible())
        dropDown_->hide();
}

bool TCheckedComboBox::DroppedDown() const
{
    return dropDown_->isVisible();
}

void TCheckedComboBox::ClosedUp(std::optional<Press> press)
{
    const QRect buttonArea(button_->mapToGlobal(QPoint(0, 0)), button_->size());
    buttonMarked_ = press && buttonArea.contains(press->at, true);
    if (buttonMarked_)
        markedPressTime_ = press->time;
    if (OnCloseUp)
        OnCloseUp();
}

// --- The list and the edit -------------------------------------------------------------------

void TCheckedComboBox::RebuildList()
{
    showing_ = true;
    list_->clear();
    for (const std::string& text : selection_.Items()) {
        auto* item = new QListWidgetItem(Q(text), list_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    showing_ = false;
}

void TCheckedComboBox::ShowSelection()
{
    showing_ = true;
    for (int i = 0; i < list_->count(); ++i)
        list_->item(i)->setCheckState(selection_.IsChecked(i) ? Qt::Checked : Qt::Unchecked);
    showing_ = false;
    edit_->setText(Q(selection_.DisplayText()));
}

void TCheckedComboBox::ItemClicked(QListWidgetItem* item)
{
    const CheckedSelection::Outcome outcome =
        selection_.Click(list_->row(item), item->checkState() == Qt::Checked);
    if (outcome == CheckedSelection::Outcome::NoRoom)
        RefuseForRoom();
    ShowSelection(); // a refused item is unticked again
    if (outcome == CheckedSelection::Outcome::Changed && OnChange)
        OnChange();
}

void TCheckedComboBox::RefuseForRoom()
{
    CloseUp(); // the box takes the focus; the list would lose it anyway
    ui::Messages().Show(ui::MessageKind::Plain, QString(), QString::fromLatin1(kNoRoom), window());
}

void TCheckedComboBox::Recolour(bool focused)
{
    QPalette colours = edit_->palette();
    colours.setColor(QPalette::Base, focused ? QColor(Qt::white) : notFocusColor_);
    edit_->setPalette(colours);
}

bool TCheckedComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // Entering and leaving are changes of the focus within the form: the
        // list opening, or another window taking over for a while, is neither.
        const bool entering = event->type() == QEvent::FocusIn;
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        const bool away = reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason;
        if (entering != entered_ && (entering || !away)) {
            entered_ = entering;
            Recolour(entering);
            if (const auto& handler = entering ? OnEnter : OnExit)
                handler();
        }
    } else if (watched == button_ && event->type() == QEvent::MouseButtonPress && buttonMarked_ &&
               static_cast<QMouseEvent*>(event)->timestamp() != markedPressTime_) {
        // Not the closing press handed on to the button (some platforms do
        // not hand it on): a new press, which opens the list again.
        buttonMarked_ = false;
    } else if (watched == list_ && event->type() == QEvent::KeyPress &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        CloseUp();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace ntg
