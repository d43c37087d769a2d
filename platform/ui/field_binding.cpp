/*
 * Ties single widgets to one field of a table's current row. Table changes arrive through a
 * DataSubscription and end in ShowValue, which fills the widget and clears its modified stamp.
 * User input arrives through the widget's signal in Changed, which takes a new stamp and calls
 * Edited. Nothing is written to the table here: UpdateRecord copies the changed values into a
 * record the caller supplies. DataChange offers the same notifications, merged per batch, to code
 * without a widget.
 */
#include "platform/ui/field_binding.h"

#include "platform/ui/dataset_model.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextCursor>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

namespace ui {

namespace {

// Orders the changes of all bindings: the later change wins in UpdateRecord.
std::uint64_t NextChangeStamp()
{
    // The first stamp is 1, so 0 stays free for "not modified", which ShowValue sets.
    static std::uint64_t stamp = 0;
    return ++stamp;
}

QString TextOf(const dataset::Value& value)
{
    return value.IsNull() ? QString() : QString::fromStdString(value.AsText());
}

} // namespace

// --- DataSubscription ------------------------------------------------------------------

DataSubscription::DataSubscription(dataset::Table& table, dataset::Listener listener)
    : table_(&table), token_(table.Subscribe(std::move(listener)))
{
}

// The source is left with a null table, so its own Reset does nothing and the token is
// unsubscribed only once.
DataSubscription::DataSubscription(DataSubscription&& other) noexcept
    : table_(std::exchange(other.table_, nullptr)), token_(std::exchange(other.token_, 0))
{
}

DataSubscription& DataSubscription::operator=(DataSubscription&& other) noexcept
{
    if (this != &other) {
        // The subscription held so far must end before its token is overwritten, or its listener
        // could no longer be removed.
        Reset();
        table_ = std::exchange(other.table_, nullptr);
        token_ = std::exchange(other.token_, 0);
    }
    return *this;
}

void DataSubscription::Reset()
{
    if (table_)
        table_->Unsubscribe(token_);
    table_ = nullptr;
    token_ = 0;
}

// The handler gets the changed field only for a single change in the current row; nullptr means
// anything may differ. A batch of 50 changes gives one call with nullptr, at its end. The table is
// captured by reference.
DataSubscription DataChange(dataset::Table& table, std::function<void(const dataset::FieldDef* field)> handler)
{
    // Shared, because copies of the listener must see the same flag, and the lambda's own captures
    // are const.
    auto inBatch = std::make_shared<bool>(false);
    return DataSubscription(table, [&table, handler = std::move(handler), inBatch](const dataset::Change& change) {
        using Kind = dataset::Change::Kind;
        switch (change.kind) {
        case Kind::BatchBegin:
            *inBatch = true;
            return;
        case Kind::BatchEnd:
            *inBatch = false;
            handler(nullptr);
            return;
        default:
            break;
        }
        if (*inBatch)
            return;
        if (change.kind == Kind::FieldChanged && change.row == table.Current() && change.field >= 0)
            handler(&table.fields()[static_cast<std::size_t>(change.field)]);
        else
            handler(nullptr);
    });
}

// --- FieldBinding --------------------------------------------------------------------------

FieldBinding::FieldBinding(dataset::Table& table, std::string field, QWidget* widget)
    : QObject(widget), table_(table), field_(std::move(field)), widget_(widget)
{
    if (!table_.HasField(field_))
        throw std::invalid_argument("table '" + table_.name() + "' has no field '" + field_ + "'");
    // A field the table has but gives no index keeps `def_` null: its value is shown, and
    // UpdateRecord never writes it.
    if (const int index = table_.FieldIndex(field_); index >= 0)
        def_ = &table_.fields()[static_cast<std::size_t>(index)];
}

FieldBinding::FieldBinding(dataset::Table& table, std::string field, QLineEdit* edit)
    : FieldBinding(table, std::move(field), static_cast<QWidget*>(edit))
{
    edit_ = edit;
    if (def_ && def_->type == dataset::FieldType::String && def_->width > 0)
        edit->setMaxLength(def_->width);
    connect(edit, &QLineEdit::textChanged, this, [this] { Changed(); });
    Start();
}

FieldBinding::FieldBinding(dataset::Table& table, std::string field, QPlainTextEdit* memo, bool editable)
    : FieldBinding(table, std::move(field), static_cast<QWidget*>(memo))
{
    memo_ = memo;
    memo->setReadOnly(!editable);
    if (editable) {
        connect(memo, &QPlainTextEdit::textChanged, this, [this] {
            LimitMemo();
            Changed();
        });
    }
    Start();
}

// QPlainTextEdit has no length limit of its own: a longer text (typed or pasted) is cut back.
void FieldBinding::LimitMemo()
{
    // Without a definition or a positive width the text is unlimited.
    const int width = def_ ? def_->width : 0;
    if (width <= 0 || memo_->toPlainText().size() <= width)
        return;
    QTextCursor cursor = memo_->textCursor();
    // With width 5 and the cursor at 7 after a paste, the cursor ends at 5; a cursor at 3 stays
    // there. It is read first because setPlainText moves it to the start.
    const int position = std::min(cursor.position(), width);
    // Without the blocker setPlainText would emit textChanged and enter this method again; the
    // connected lambda calls Changed once afterwards.
    const QSignalBlocker blocker(memo_);
    memo_->setPlainText(memo_->toPlainText().left(width));
    cursor = memo_->textCursor();
    cursor.setPosition(position);
    memo_->setTextCursor(cursor);
}

FieldBinding::FieldBinding(dataset::Table& table, std::string field, QCheckBox* box)
    : FieldBinding(table, std::move(field), static_cast<QWidget*>(box))
{
    box_ = box;
    connect(box, &QCheckBox::toggled, this, [this] { Changed(); });
    Start();
}

FieldBinding::FieldBinding(dataset::Table& table, std::string field, QComboBox* combo)
    : FieldBinding(table, std::move(field), static_cast<QWidget*>(combo))
{
    combo_ = combo;
    connect(combo, &QComboBox::currentTextChanged, this, [this] { Changed(); });
    Start();
}

// Runs last in each widget constructor, since Refresh needs the widget pointer already set.
void FieldBinding::Start()
{
    subscription_ = DataSubscription(table_, [this](const dataset::Change& change) { OnChange(change); });
    Refresh();
}

void FieldBinding::SetCheckValues(const QString& checked, const QString& unchecked)
{
    checkedText_ = checked;
    uncheckedText_ = unchecked;
    // The box's state depends on these texts, so it is worked out again; a change not yet taken
    // over is lost.
    Refresh();
}

void FieldBinding::Refresh()
{
    // Without a current row a null value is shown, which empties a text widget.
    const auto current = table_.Current();
    ShowValue(current ? table_.Field(*current, field_) : dataset::Value());
}

void FieldBinding::Show(const dataset::Record& record)
{
    ShowValue(record.Get(field_));
}

void FieldBinding::ShowValue(const dataset::Value& value)
{
    // Setting the widget emits its change signal; the flag makes Changed ignore it, so a shown
    // value does not count as an edit.
    showing_ = true;
    if (edit_) {
        edit_->setText(TextOf(value));
    } else if (memo_) {
        memo_->setPlainText(TextOf(value));
    } else if (box_) {
        const bool boolean = value.IsBoolean() || (def_ && def_->type == dataset::FieldType::Boolean);
        box_->setChecked(boolean ? value.AsBoolean()
                                 : TextOf(value).compare(checkedText_, Qt::CaseInsensitive) == 0);
    } else if (combo_) {
        const QString text = TextOf(value);
        // Only an exact, case-sensitive match selects an item. Otherwise the index is -1 and an
        // editable combo still shows the text.
        combo_->setCurrentIndex(combo_->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive));
        if (combo_->isEditable())
            combo_->setEditText(text);
    }
    showing_ = false;
    modified_ = 0;
}

dataset::Value FieldBinding::Value() const
{
    if (box_) {
        if (def_ && def_->type == dataset::FieldType::Boolean)
            return box_->isChecked();
        return (box_->isChecked() ? checkedText_ : uncheckedText_).toStdString();
    }
    const QString text = edit_ ? edit_->text() : memo_ ? memo_->toPlainText() : combo_->currentText();
    return def_ ? DatasetModel::TypedValue(text, *def_) : dataset::Value(text.toStdString());
}

bool FieldBinding::UpdateRecord(dataset::Record& record) const
{
    if (!Modified() || !def_)
        return false;
    record.Set(field_, Value());
    return true;
}

void FieldBinding::Changed()
{
    if (showing_)
        return;
    // Stamped before Edited runs, so its handler already finds the binding modified. Each further
    // edit takes a higher stamp.
    modified_ = NextChangeStamp();
    if (Edited)
        Edited();
}

void FieldBinding::OnChange(const dataset::Change& change)
{
    using Kind = dataset::Change::Kind;
    switch (change.kind) {
    case Kind::BatchBegin:
        inBatch_ = true;
        return;
    case Kind::BatchEnd:
        inBatch_ = false;
        // Changes inside the batch were skipped, so the widget catches up once here.
        Refresh();
        return;
    default:
        break;
    }
    if (inBatch_)
        return;
    switch (change.kind) {
    case Kind::CurrentChanged:
    case Kind::Reset:
        Refresh();
        break;
    case Kind::FieldChanged:
        // A calculated field may follow any stored field of its row.
        if (change.row == table_.Current() && (!def_ || &table_.fields()[static_cast<std::size_t>(change.field)] == def_))
            Refresh();
        break;
    default:
        break;
    }
}

// Applies edits oldest first. If two bindings share a field and carry stamps 4 and 7, the one with
// 7 is written last and its value stays.
void UpdateRecord(const std::vector<FieldBinding*>& bindings, dataset::Record& record)
{
    std::vector<FieldBinding*> changed;
    for (FieldBinding* binding : bindings)
        if (binding->Modified())
            changed.push_back(binding);
    std::sort(changed.begin(), changed.end(),
              [](const FieldBinding* a, const FieldBinding* b) { return a->modified_ < b->modified_; });
    for (FieldBinding* binding : changed)
        binding->UpdateRecord(record);
}

bool AnyModified(const std::vector<FieldBinding*>& bindings)
{
    return std::any_of(bindings.begin(), bindings.end(), [](const FieldBinding* b) { return b->Modified(); });
}

} // namespace ui
