#include "ntg/ui/message_box_frame.h"

#include "ntg/engine/actions/engine_actions.h"
#include "ntg/engine/records/data_module.h"
#include "ntg/ui/check_pictures.h"
#include "ntg/ui/translation.h"
#include "platform/dataset/table.h"
#include "platform/ui/action.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/field_binding.h"
#include "platform/ui/messages.h"
#include "platform/ui/ownership.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace ntg {

namespace {

using dataset::RowId;

// The fields a message keeps when it moves between the boxes.
constexpr const char* kMovedFields[] = {"attachment", "from", "to", "subject", "size",
                                        "date", "organization", "header", "idaccount", "messagenum"};

constexpr int kPictureSize = 16;

// Marked rows: colour 8421504, a mid grey.
const QColor kMarkedBackground(0x80, 0x80, 0x80);

} // namespace

QPixmap DrawMessagePicture(MessagePicture which)
{
    QPixmap picture(kPictureSize, kPictureSize);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (which) {
    case MessagePicture::Attachment: {
        // A paper clip: three legs joined by round bends, laid at a slant.
        QPainterPath clip;
        clip.moveTo(11, 3);
        clip.lineTo(11, 12);
        clip.arcTo(QRectF(5, 9, 6, 6), 0, -180);
        clip.lineTo(5, 4);
        clip.arcTo(QRectF(5, 2, 4, 4), 180, -180);
        clip.lineTo(9, 11);
        clip.arcTo(QRectF(7, 10, 2, 2), 0, -180);
        clip.lineTo(7, 6);
        painter.translate(8, 8);
        painter.rotate(35);
        painter.translate(-8, -8);
        painter.setPen(QPen(QColor(0x40, 0x40, 0x48), 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(clip);
        break;
    }
    case MessagePicture::ErrorMessage: {
        // "Kill after error message": a reply goes back to the sender.
        painter.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(2.5, 7.5, 12, 7));
        const QPointF flap[] = {{2.5, 7.5}, {8.5, 11.5}, {14.5, 7.5}};
        painter.drawPolyline(flap, 3);
        const QColor red(0xc0, 0x10, 0x10);
        painter.setPen(QPen(red, 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        const QPointF back[] = {{12, 9}, {12, 3.5}, {5, 3.5}};
        painter.drawPolyline(back, 3);
        painter.setPen(Qt::NoPen);
        painter.setBrush(red);
        const QPointF head[] = {{1, 3.5}, {5.5, 0}, {5.5, 7}};
        painter.drawPolygon(head, 3);
        break;
    }
    case MessagePicture::HeaderNotice: {
        // "Kill and send header of the message": a sheet of header lines.
        painter.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
        painter.setBrush(Qt::white);
        const QPointF sheet[] = {{3.5, 1.5}, {10, 1.5}, {13.5, 5}, {13.5, 14.5}, {3.5, 14.5}};
        painter.drawPolygon(sheet, 5);
        const QPointF fold[] = {{10, 1.5}, {10, 5}, {13.5, 5}};
        painter.drawPolyline(fold, 3);
        painter.setPen(QPen(QColor(0x20, 0x50, 0xb0), 1.2));
        for (const qreal y : {7.5, 10.0, 12.5})
            painter.drawLine(QPointF(5.5, y), QPointF(11.5, y));
        break;
    }
    }
    return picture;
}

MessageBoxFrame::MessageBoxFrame(DataModule& dm, EngineActions& actions, MessageBox box, SortState& sort,
                                 std::vector<ui::GridColumn> columns, QObject* owner, QWidget* parent)
    : QWidget(parent),
      dm_(dm),
      actions_(actions),
      box_(box == MessageBox::InBox ? dm.cdsInBox : dm.cdsDelBox),
      kind_(box),
      sort_(sort)
{
    ui::Ownership::Own(owner, this);
    checkPictures_[0] = DrawCheckPicture(CheckPicture::Ticked);
    checkPictures_[1] = DrawCheckPicture(CheckPicture::Empty);
    attachmentPicture_ = DrawMessagePicture(MessagePicture::Attachment);

    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("Splitter"));
    splitter->setChildrenCollapsible(false);
    auto* upper = new QWidget(splitter);
    auto* upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    upperLayout->setSpacing(4);

    grid_ = new ui::DbGrid(upper);
    grid_->setObjectName(QStringLiteral("InBoxRxDBGrid"));
    grid_->SetModel(new ui::DatasetModel(box_, std::move(columns), grid_));
    grid_->horizontalHeader()->setStretchLastSection(true);
    upperLayout->addWidget(grid_);
    buttons_ = new QHBoxLayout;
    buttons_->setContentsMargins(4, 0, 4, 4);
    buttons_->addStretch();
    upperLayout->addLayout(buttons_);

    auto* memo = new QPlainTextEdit(splitter);
    memo->setObjectName(QStringLiteral("DBMemo"));
    memo->setReadOnly(true);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    new ui::FieldBinding(box_, "header", memo);
    splitter->addWidget(upper);
    splitter->addWidget(memo);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    layout_->addWidget(splitter);

    popup_ = new QMenu(this);
    popup_->setObjectName(QStringLiteral("PopupMenu"));
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { ShowPopup(at); });

    grid_->CellProps = [this](RowId row) {
        return Marked(row) ? ui::CellColors{kMarkedBackground, Qt::white} : ui::CellColors{};
    };
    grid_->SetCellPainter("Selected", [this](RowId row, QPainter& painter, const QRect& cell) {
        painter.drawPixmap(CenteredPictureCorner(cell), checkPictures_[Marked(row) ? 0 : 1]);
    });
    grid_->SetCellPainter("attachment", [this](RowId row, QPainter& painter, const QRect& cell) {
        if (box_.Field(row, "attachment").AsBoolean())
            painter.drawPixmap(CenteredPictureCorner(cell) - QPoint(3, 3), attachmentPicture_);
    });
    grid_->MousePressed = [this](QMouseEvent* event, int row) {
        MousePressed(row, event->button(), event->modifiers());
    };
    connect(grid_, &QAbstractItemView::doubleClicked, this, [this] { ToggleMark(); });
    grid_->TitleClicked = [this](const std::string& field) { SortBy(field); };
    ShowSortMarker();

    translator_ = new FormTranslator(this);
}

MessageBoxFrame::~MessageBoxFrame() = default;

QString MessageBoxFrame::Text(std::string_view key, std::string_view fallback) const
{
    return translator_ ? translator_->Text(key, fallback) : QString::fromUtf8(fallback.data(), fallback.size());
}

void MessageBoxFrame::AddButton(const QString& name, ui::Action* action)
{
    auto* button = new QPushButton(this);
    button->setObjectName(name);
    ui::Bind(button, action);
    buttons_->insertWidget(buttons_->count() - 1, button); // before the stretch
}

void MessageBoxFrame::ShowPopup(const QPoint& position)
{
    popup_->popup(grid_->viewport()->mapToGlobal(position));
}

bool MessageBoxFrame::Marked(RowId row) const
{
    // A row that was never marked holds no value: not marked.
    return box_.Field(row, "Selected").AsBoolean();
}

int MessageBoxFrame::CountMarked() const
{
    int marked = 0;
    for (const RowId row : box_.Rows())
        marked += Marked(row) ? 1 : 0;
    return marked;
}

void MessageBoxFrame::CountChanged()
{
    if (kind_ == MessageBox::InBox)
        actions_.InBoxDataChange();
    else
        actions_.DelBoxDataChange();
}

// --- Marks --------------------------------------------------------------------------------

void MessageBoxFrame::MousePressed(int row, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    // The press has made the clicked row current. A click beside the rows marks nothing.
    if (button != Qt::LeftButton || row < 0)
        return;
    if (modifiers & Qt::ControlModifier)
        ToggleMark();
    if (modifiers & Qt::ShiftModifier)
        SelectUpward();
}

void MessageBoxFrame::ToggleMark()
{
    const auto row = box_.Current();
    if (!row || box_.Count() == 0)
        return;
    const bool marked = !Marked(*row);
    if (!box_.SetField(*row, "Selected", marked))
        return;
    selectedCount_ += marked ? 1 : -1;
    CountChanged();
}

void MessageBoxFrame::SelectUpward()
{
    const auto current = box_.Current();
    const auto position = current ? box_.PositionOf(*current) : std::nullopt;
    if (!position)
        return;
    // The rows as they stand: sorted by the mark, a row moves once it is marked.
    const std::vector<RowId> rows = box_.Rows();
    {
        dataset::Batch batch(box_);
        for (std::size_t i = *position + 1; i-- > 0;) {
            if (Marked(rows[i]) || !box_.SetField(rows[i], "Selected", true))
                break;
            ++selectedCount_;
        }
        box_.SetCurrent(*current);
    }
    CountChanged();
}

void MessageBoxFrame::MarkAll(bool marked)
{
    const auto current = box_.Current();
    {
        dataset::Batch batch(box_);
        for (const RowId row : box_.Rows())
            if (Marked(row) != marked)
                box_.SetField(row, "Selected", marked);
        if (current)
            box_.SetCurrent(*current);
        selectedCount_ = CountMarked();
    }
    CountChanged();
}

void MessageBoxFrame::ClearSelection()
{
    {
        dataset::Batch batch(box_);
        for (const RowId row : box_.AllRows())
            if (Marked(row))
                box_.SetField(row, "Selected", false);
        selectedCount_ = 0;
    }
    CountChanged();
}

void MessageBoxFrame::RecountMarks()
{
    selectedCount_ = CountMarked();
    CountChanged();
}

std::vector<RowId> MessageBoxFrame::CommandRows() const
{
    if (selectedCount_ == 0) {
        if (const auto current = box_.Current())
            return {*current};
        return {};
    }
    std::vector<RowId> rows;
    for (const RowId row : box_.Rows())
        if (Marked(row))
            rows.push_back(row);
    return rows;
}

// --- Sorting ------------------------------------------------------------------------------

void MessageBoxFrame::SortBy(const std::string& field)
{
    if (field == sort_.SortField) {
        sort_.SortAscending = !sort_.SortAscending;
    } else {
        sort_.SortField = field;
        sort_.SortAscending = true;
    }
    box_.SetIndex(field + (sort_.SortAscending ? "_asc" : "_desc"));
    ShowSortMarker();
}

void MessageBoxFrame::ShowSortMarker()
{
    grid_->SetSortMarker(sort_.SortField, sort_.SortAscending);
}

// --- Moving rows --------------------------------------------------------------------------

void MessageBoxFrame::MoveRows(dataset::Table& target, const std::optional<std::string>& reason)
{
    const std::vector<RowId> rows = CommandRows();
    std::string refusal;
    {
        dataset::Batch from(box_);
        dataset::Batch to(target);
        for (const RowId row : rows) {
            dataset::Record moved = target.NewRecord();
            for (const char* field : kMovedFields)
                moved.Set(field, box_.Field(row, field));
            if (reason)
                moved.Set("Prichina", *reason);
            const dataset::PostResult posted = target.Append(std::move(moved));
            if (!posted) {
                // The message stays in its box rather than being lost.
                refusal = posted.message.empty() ? "The message could not be moved" : posted.message;
                break;
            }
            box_.Delete(row);
        }
        selectedCount_ = CountMarked();
    }
    CountChanged();
    if (!refusal.empty())
        ui::Messages().Show(ui::MessageKind::Error, Text("Error", "Error"), QString::fromStdString(refusal), window());
}

} // namespace ntg
