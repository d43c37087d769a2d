// platform/ui: window layer over Qt 6 Widgets. Uses Qt and platform/dataset, and no program code.
//
// A table model over one dataset::Table, for DbGrid (dbgrid.h) and any Qt view.
//
// The model shows the table's visible rows (filter and master link applied) in
// the table's current order, one column per GridColumn. It reads rows by
// position and never moves the table's current row. It follows the table's
// notifications: an appended or deleted row is inserted or removed, a changed
// field repaints its row (or moves it, when the change moved it in the order
// or in or out of the filter), a reset (load, clear, sort order, filter,
// master row) resets the model. Between BatchBegin and BatchEnd it ignores
// the table and gives one reset at the end, so views do not repaint while a
// run of changes goes on.
//
// Editing: with SetEditable(true), setData posts the typed text through
// Table::SetField (an empty text is null for fields that are no texts). A
// refused post leaves its result in TakeRefusal() for the view to show. BeginAppend() shows one more row after the table's rows, a
// record not yet posted (the grid's Add); its first successful setData
// appends it to the table.
#pragma once

#ifndef Q_MOC_RUN // moc cannot read the standard library's concepts
#include "platform/dataset/table.h"
#endif

#include <QAbstractTableModel>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// A column of a grid: a field of the table (stored, calculated or lookup),
// the title shown above it and its width in pixels (0: the view's default).
struct GridColumn {
    std::string field;
    QString title;
    int width = 0;
};

class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Throws std::invalid_argument for a column whose field the table lacks.
    // The table must outlive the model.
    DatasetModel(dataset::Table& table, std::vector<GridColumn> columns, QObject* parent = nullptr);
    ~DatasetModel() override;

    dataset::Table& Table() const { return table_; }
    const std::vector<GridColumn>& Columns() const { return columns_; }
    // The column of a field; -1 when no column shows it.
    int ColumnOf(std::string_view field) const;
    const std::string& FieldOf(int column) const { return columns_.at(static_cast<std::size_t>(column)).field; }
    // The stored field of a column; nullptr for a calculated or lookup field.
    const dataset::FieldDef* FieldDefOf(int column) const;

    // The table row at a model row; nullopt for the appended row and beyond the rows.
    std::optional<dataset::RowId> RowIdAt(int row) const;
    // The model row of a table row; -1 when the model does not show it.
    int RowOf(dataset::RowId row) const;
    // The model row of the table's current row; -1 when there is none.
    int CurrentRow() const;
    // True between the table's BatchBegin and BatchEnd.
    bool InBatch() const { return inBatch_; }

    // The text a cell shows for a value (the table keeps every value in its
    // field's type): "True"/"False", numbers, dates and times in the user's
    // locale, texts as stored, null empty.
    static QString DisplayText(const dataset::Value& value);

    // The value a typed text gives a field: the text itself, or null for an
    // empty text in a field that holds no texts (the table converts the rest).
    static dataset::Value TypedValue(const QString& text, const dataset::FieldDef& field);

    // --- Editing ---------------------------------------------------------------
    void SetEditable(bool editable) { editable_ = editable; }
    bool Editable() const { return editable_; }
    // Shows a new record (the table's NewRecord) as one more row after the
    // table's rows and returns that row. An appended row already shown stays.
    int BeginAppend();
    bool Appending() const { return appended_.has_value(); }
    // The model row of the appended record; -1 when there is none.
    int AppendedRow() const { return appended_ ? static_cast<int>(rows_.size()) : -1; }
    // Drops the appended record without posting it.
    void CancelAppend();
    // The result of the last post of setData that was refused, discarded, or
    // stored without its file being written; given once, then nullopt.
    std::optional<dataset::PostResult> TakeRefusal();

    // --- QAbstractItemModel ----------------------------------------------------
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Column titles may be changed (the translator does); other headers not.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Posts the value (EditRole) into the row's field; false when refused.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    // The table's current row moved, or the model was reset: the model row of
    // the current row (-1 for none), sent once the model has caught up.
    void CurrentRowChanged(int row);

private:
    void OnChange(const dataset::Change& change);
    void RowAppended(dataset::RowId row);
    void RowDeleted(dataset::RowId row);
    void FieldChanged(dataset::RowId row);
    void Reload();
    dataset::Value ValueAt(int row, int column) const;

    dataset::Table& table_;
    std::vector<GridColumn> columns_;
    std::vector<int> stored_;  // per column: the stored field's index, -1 for calculated fields
    // The rows shown, in the table's order as of the last notification handled.
    std::vector<dataset::RowId> rows_;
    std::optional<dataset::Record> appended_;
    std::optional<dataset::PostResult> refusal_;
    int token_ = 0;
    bool inBatch_ = false;
    bool editable_ = false;
};

} // namespace ui
