// platform/ui: window layer over Qt 6 Widgets. Uses Qt and platform/dataset, and no program code.
//
// Data-aware controls: a widget bound to a field of a table's current row,
// and the data-change hook of a table.
//
// A FieldBinding shows the field of the table's current row in its widget
// and refreshes it when the current row moves, when that field of the current
// row changes and when the table resets (load, clear, order, filter, master
// row); during a batch it waits for the batch's end. It never writes the
// table: a form collects the changed values with UpdateRecord into a record
// and posts that. Any change of the widget's value that the binding did not
// make itself (typing, a click, or the form's own setText) marks it Modified;
// showing a row clears the mark. Several bindings may show one field; the
// free UpdateRecord writes them in the order they were changed, so the latest
// change wins.
//
// Widgets and values:
// - QLineEdit: the field's text (a String field's width limits the typing);
// - QPlainTextEdit: the text (a memo, a message header); read-only unless
//   made editable, when a memo field's width limits the typing;
// - QCheckBox: checked for a true Boolean field; over a text field, checked
//   when the text is the "checked" value ("True" unless SetCheckValues says
//   otherwise, compared without regard to case), writing that or the
//   "unchecked" value ("False");
// - QComboBox: the item whose text equals the value (none when there is no
//   such item; an editable box shows the text itself), writing its text.
#pragma once

#ifndef Q_MOC_RUN // moc cannot read the standard library's concepts
#include "platform/dataset/table.h"
#endif

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace ui {

// A subscription to a table's changes, ended when it goes out of scope. The
// table must outlive it.
class DataSubscription {
public:
    DataSubscription() = default;
    DataSubscription(dataset::Table& table, dataset::Listener listener);
    ~DataSubscription() { Reset(); }
    DataSubscription(DataSubscription&& other) noexcept;
    DataSubscription& operator=(DataSubscription&& other) noexcept;
    DataSubscription(const DataSubscription&) = delete;
    DataSubscription& operator=(const DataSubscription&) = delete;

    void Reset();

private:
    dataset::Table* table_ = nullptr;
    int token_ = 0;
};

// The data-change hook of a table: `handler(field)` runs after a change of
// a field of the current row (with that field), and with nullptr after every
// other change: a row appended or deleted, a field of another row, a move of
// the current row, a reset. A batch of changes gives one call at its end.
[[nodiscard]] DataSubscription DataChange(dataset::Table& table,
                                          std::function<void(const dataset::FieldDef* field)> handler);

class FieldBinding : public QObject {
    Q_OBJECT
public:
    // The binding is a child of the widget and goes with it; it shows the
    // current row at once. Throws std::invalid_argument for a field the table lacks.
    FieldBinding(dataset::Table& table, std::string field, QLineEdit* edit);
    FieldBinding(dataset::Table& table, std::string field, QPlainTextEdit* memo, bool editable = false);
    FieldBinding(dataset::Table& table, std::string field, QCheckBox* box);
    FieldBinding(dataset::Table& table, std::string field, QComboBox* combo);

    const std::string& Field() const { return field_; }
    QWidget* Widget() const { return widget_; }

    // Check box over a text field: the texts it reads as checked and writes.
    void SetCheckValues(const QString& checked, const QString& unchecked);

    // Shows the field of the table's current row (empty without one).
    void Refresh();
    // Shows the field of a record that is not stored yet (a new row).
    void Show(const dataset::Record& record);

    bool Modified() const { return modified_ != 0; }
    // Writes the widget's value into the record when Modified; true when it did.
    bool UpdateRecord(dataset::Record& record) const;
    // The widget's value as the field would take it.
    dataset::Value Value() const;

    // After every change that marks the binding Modified.
    std::function<void()> Edited;

private:
    FieldBinding(dataset::Table& table, std::string field, QWidget* widget);
    void Start();
    void ShowValue(const dataset::Value& value);
    void Changed();
    void LimitMemo();
    void OnChange(const dataset::Change& change);

    friend void UpdateRecord(const std::vector<FieldBinding*>& bindings, dataset::Record& record);

    dataset::Table& table_;
    std::string field_;
    const dataset::FieldDef* def_ = nullptr; // null for a calculated field
    QWidget* widget_;
    QLineEdit* edit_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
    QCheckBox* box_ = nullptr;
    QComboBox* combo_ = nullptr;
    QString checkedText_ = QStringLiteral("True");
    QString uncheckedText_ = QStringLiteral("False");
    std::uint64_t modified_ = 0; // when it was changed (a rising count); 0: not modified
    bool showing_ = false;
    bool inBatch_ = false;
    DataSubscription subscription_;
};

// Writes the modified bindings into the record, in the order they were
// changed (the last change of a field wins).
void UpdateRecord(const std::vector<FieldBinding*>& bindings, dataset::Record& record);
// True when one of the bindings is Modified.
bool AnyModified(const std::vector<FieldBinding*>& bindings);

} // namespace ui
