/*
 * Mirrors the ids of the table's visible rows in rows_ and turns the table's change notices into
 * Qt's insert, remove, move and reset signals. OnChange passes a notice to the handler for its
 * kind, which updates rows_ between Qt's begin and end calls. Cell values are not mirrored: data()
 * finds the row's id in rows_ and reads the field from the table. A record being added is held
 * apart in appended_ and shown at row rows_.size() until setData gets it stored or it is dropped.
 */
#include "platform/ui/dataset_model.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace ui {


DatasetModel::DatasetModel(dataset::Table& table, std::vector<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), table_(table), columns_(std::move(columns))
{
    // Throwing here comes before Subscribe, so no subscription is left behind: the destructor does
    // not run for an object whose constructor threw.
    for (const GridColumn& column : columns_) {
        if (!table_.HasField(column.field))
            throw std::invalid_argument("table '" + table_.name() + "' has no field '" + column.field + "'");
        stored_.push_back(table_.FieldIndex(column.field));
    }
    rows_ = table_.Rows();
    token_ = table_.Subscribe([this](const dataset::Change& change) { OnChange(change); });
}

DatasetModel::~DatasetModel()
{
    // The subscribed lambda holds this, so it has to go before the model does.
    table_.Unsubscribe(token_);
}

int DatasetModel::ColumnOf(std::string_view field) const
{
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].field == field)
            return static_cast<int>(i);
    return -1;
}

const dataset::FieldDef* DatasetModel::FieldDefOf(int column) const
{
    // at() throws for a column outside columns_, -1 included, as the cast makes that a huge index.
    const int index = stored_.at(static_cast<std::size_t>(column));
    return index < 0 ? nullptr : &table_.fields()[static_cast<std::size_t>(index)];
}

std::optional<dataset::RowId> DatasetModel::RowIdAt(int row) const
{
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size())
        return std::nullopt;
    return rows_[static_cast<std::size_t>(row)];
}

int DatasetModel::RowOf(dataset::RowId row) const
{
    // Most look-ups are for the row just appended at the end.
    if (!rows_.empty() && rows_.back() == row)
        return static_cast<int>(rows_.size() - 1);
    const auto it = std::find(rows_.begin(), rows_.end(), row);
    return it == rows_.end() ? -1 : static_cast<int>(it - rows_.begin());
}

int DatasetModel::CurrentRow() const
{
    const auto current = table_.Current();
    return current ? RowOf(*current) : -1;
}

dataset::Value DatasetModel::TypedValue(const QString& text, const dataset::FieldDef& field)
{
    const bool isText = field.type == dataset::FieldType::String || field.type == dataset::FieldType::Memo ||
                        field.type == dataset::FieldType::Blob;
    if (text.isEmpty() && !isText)
        return {};
    return dataset::Value(text.toStdString());
}

QString DatasetModel::DisplayText(const dataset::Value& value)
{
    if (value.IsNull())
        return {};
    if (value.IsBoolean())
        return value.AsBoolean() ? QStringLiteral("True") : QStringLiteral("False");
    // Uses the default locale's group separators: 12345 shows as 12,345 in US English.
    if (value.IsInteger())
        return QLocale().toString(static_cast<qlonglong>(value.AsInteger()));
    if (value.IsDateTime()) {
        const auto seconds = value.AsDateTime().time_since_epoch().count();
        return QLocale().toString(QDateTime::fromSecsSinceEpoch(seconds), QLocale::ShortFormat);
    }
    return QString::fromStdString(std::string(value.TextView()));
}

// --- Editing ---------------------------------------------------------------------

int DatasetModel::BeginAppend()
{
    if (!appended_) {
        // With 5 table rows the new one is row 5. appended_ is set between begin and end because
        // rowCount grows by it.
        const int row = static_cast<int>(rows_.size());
        beginInsertRows({}, row, row);
        appended_ = table_.NewRecord();
        endInsertRows();
    }
    return AppendedRow();
}

void DatasetModel::CancelAppend()
{
    if (!appended_)
        return;
    // Read first: AppendedRow() gives -1 once appended_ is reset.
    const int row = AppendedRow();
    beginRemoveRows({}, row, row);
    appended_.reset();
    endRemoveRows();
}

std::optional<dataset::PostResult> DatasetModel::TakeRefusal()
{
    return std::exchange(refusal_, std::nullopt);
}

// --- QAbstractItemModel --------------------------------------------------------------

int DatasetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size()) + (appended_ ? 1 : 0);
}

int DatasetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

// The appended row reads from its unposted record, the others from the table by id; a row without
// an id gives null.
dataset::Value DatasetModel::ValueAt(int row, int column) const
{
    const std::string& field = FieldOf(column);
    if (row == AppendedRow())
        return appended_->Get(field);
    const auto id = RowIdAt(row);
    return id ? table_.Field(*id, field) : dataset::Value();
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return DisplayText(ValueAt(index.row(), index.column()));
    case Qt::EditRole: {
        // Numbers without group separators, so that the text posts back as it is.
        const dataset::Value value = ValueAt(index.row(), index.column());
        return value.IsNull() ? QString() : QString::fromStdString(value.AsText());
    }
    case Qt::TextAlignmentRole: {
        const bool number = ValueAt(index.row(), index.column()).IsInteger();
        return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
    }
    default:
        return {};
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return columns_[static_cast<std::size_t>(section)].title;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter | Qt::AlignLeft);
    return {};
}

bool DatasetModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount() ||
        (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    columns_[static_cast<std::size_t>(section)].title = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const dataset::FieldDef* def = FieldDefOf(index.column());
    const bool appended = index.row() == AppendedRow();
    // A read-only field can be typed into only while its record is new, an AutoInc field not even
    // then. def is null for calculated and lookup columns.
    if (editable_ && def && def->type != dataset::FieldType::AutoInc && (appended || !def->read_only))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const dataset::FieldDef& def = *FieldDefOf(index.column());
    const dataset::Value typed = TypedValue(value.toString(), def);
    dataset::PostResult result;
    const bool appended = index.row() == AppendedRow();
    if (appended) {
        // The record keeps what was typed, so that a refused post can be retried.
        appended_->Set(def.name, typed);
        // The notice arrives during Append: with 5 rows and the stored one sorted to place 2,
        // rows_ grows to 6 and the edited record moves to row 6, which is then removed. appended_
        // may be gone already if the notice led to a Reload.
        result = table_.Append(*appended_);
        if (result && appended_) {
            // The table's notice has put the new row in its place; the edited one goes.
            const int row = AppendedRow();
            beginRemoveRows({}, row, row);
            appended_.reset();
            endRemoveRows();
        }
    } else {
        const auto id = RowIdAt(index.row());
        if (!id)
            return false;
        result = table_.SetField(*id, def.name, typed);
    }
    // A discarded record is not kept for another try, a refused one is.
    if (result.outcome == dataset::PostResult::Outcome::Discarded && appended)
        CancelAppend();
    // A post that succeeded but has a save_error is recorded too, while setData still returns
    // true.
    if (!result || !result.save_error.empty())
        refusal_ = result;
    return static_cast<bool>(result);
}

// --- Following the table ------------------------------------------------------------

void DatasetModel::OnChange(const dataset::Change& change)
{
    using Kind = dataset::Change::Kind;
    // Batch notices are tested before the inBatch_ check, or the end of a batch would be skipped
    // with the rest and rows_ would stay out of date.
    if (change.kind == Kind::BatchBegin) {
        inBatch_ = true;
        return;
    }
    if (change.kind == Kind::BatchEnd) {
        inBatch_ = false;
        Reload();
        return;
    }
    if (inBatch_)
        return;
    switch (change.kind) {
    case Kind::RowAppended:
        RowAppended(*change.row);
        break;
    case Kind::RowDeleted:
        RowDeleted(*change.row);
        break;
    case Kind::FieldChanged:
        FieldChanged(*change.row);
        break;
    case Kind::CurrentChanged:
        emit CurrentRowChanged(change.row ? RowOf(*change.row) : -1);
        break;
    case Kind::Reset:
        Reload();
        break;
    default:
        break;
    }
}

void DatasetModel::RowAppended(dataset::RowId row)
{
    const auto position = table_.PositionOf(row);
    if (!position)
        return; // hidden by the filter or the master link
    // Position 5 in a list of 5 is an append at the end; 6 would leave a gap.
    if (*position > rows_.size()) {
        Reload(); // the table changed under another listener's notice: catch up at once
        return;
    }
    const int at = static_cast<int>(*position);
    beginInsertRows({}, at, at);
    rows_.insert(rows_.begin() + at, row);
    endInsertRows();
}

void DatasetModel::RowDeleted(dataset::RowId row)
{
    const int at = RowOf(row);
    if (at < 0)
        return;
    beginRemoveRows({}, at, at);
    rows_.erase(rows_.begin() + at);
    endRemoveRows();
}

void DatasetModel::FieldChanged(dataset::RowId row)
{
    // Compares the row's old place in rows_ with its place in the table now, and inserts, removes,
    // moves or only repaints it.
    const int from = RowOf(row);
    const auto position = table_.PositionOf(row);
    if (from < 0) {
        if (position)
            RowAppended(row); // the change brought it into the filter
        return;
    }
    if (!position) {
        RowDeleted(row); // the change took it out of the filter
        return;
    }
    const int to = static_cast<int>(*position);
    // The row is in rows_ already, so the last place is size() - 1, not size() as in RowAppended.
    if (static_cast<std::size_t>(to) >= rows_.size()) {
        Reload();
        return;
    }
    if (to != from) {
        // Qt counts the destination with the row still in its old place: a move from 1 to 3 passes
        // 4, a move from 3 to 1 passes 1. The insert uses to unchanged, because the erase has
        // already closed the gap.
        beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
        rows_.erase(rows_.begin() + from);
        rows_.insert(rows_.begin() + to, row);
        endMoveRows();
    }
    // Sent after a move too, since moving alone does not announce the new value.
    emit dataChanged(index(to, 0), index(to, columnCount() - 1));
}

void DatasetModel::Reload()
{
    // An unposted record is dropped along with the old rows. CurrentRowChanged follows
    // endResetModel because a reset clears the view's current index, which then has to be set
    // again.
    beginResetModel();
    rows_ = table_.Rows();
    appended_.reset();
    endResetModel();
    emit CurrentRowChanged(CurrentRow());
}

} // namespace ui
