/*
 * Keeps rows in a map by row id and runs each append and edit through Post, which calls the hooks,
 * brings the values to their field types, stores them and tells the listeners. The visible rows,
 * sorted and filtered, are a cached list that is dropped when something it depends on changes and
 * is rebuilt on the next read. Moving the current row passes down the master-detail links, so a
 * detail table re-filters itself and picks its own current row. The usual sequence is to change
 * the data, drop or patch the cache, notify, then move the current row; listeners thus read the
 * new order. Posts, deletes and clears end in Changed, which may write the bound file.
 */
#include "platform/dataset/table.h"

#include "platform/text/text.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <stdexcept>
#include <utility>

namespace dataset {
namespace {

// Held as 64-bit numbers so that Coerce and Post can compare a 64-bit value with the limits before
// anything is narrowed.
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

Change Note(Change::Kind kind, std::optional<RowId> row = std::nullopt, int field = -1, Value old_value = {}) {
    Change change;
    change.kind = kind;
    change.row = row;
    change.field = field;
    change.old_value = std::move(old_value);
    return change;
}

// Byte length of the first `chars` characters of a UTF-8 text.
std::size_t PrefixBytes(std::string_view s, std::size_t chars) {
    std::size_t pos = 0;
    // Steps over whole characters, so a cut at the result does not split one. For "Жук" and 2
    // characters the result is 4 bytes; a text shorter than the limit gives its full size.
    for (std::size_t n = 0; n < chars && pos < s.size(); ++n) text::NextCodePoint(s, pos);
    return pos;
}

// Brings a value to the field's type, as a data-aware field does when it is
// assigned (decimal texts into integer fields, numbers into texts, ...).
std::optional<Value> Coerce(const FieldDef& field, const Value& value, std::string& error) {
    // Null fits any field type here; whether a field may stay null is decided in Normalize.
    if (value.IsNull()) return value;
    switch (field.type) {
    case FieldType::AutoInc:
    case FieldType::Integer:
    case FieldType::Word: {
        std::int64_t number = 0;
        if (value.IsInteger()) {
            number = value.AsInteger();
        } else if (value.IsText()) {
            std::string digits = text::Trim(value.TextView());
            auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
            // The whole text must be a number. "12x" stops at the x, so end falls short; twenty
            // nines overflow 64 bits and set ec; a blank text leaves nothing to parse.
            if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
                error = "'" + std::string(value.TextView()) + "' is not a valid integer value for field '" +
                        field.name + "'";
                return std::nullopt;
            }
        } else {
            error = "Field '" + field.name + "' takes an integer value";
            return std::nullopt;
        }
        // The range depends on the field: 70000 is refused for a Word field but fits an Integer
        // one.
        bool fits = field.type == FieldType::Word ? number >= 0 && number <= 0xFFFF
                                                  : number >= kInt32Min && number <= kInt32Max;
        if (!fits) {
            error = "Value " + std::to_string(number) + " is out of range for field '" + field.name + "'";
            return std::nullopt;
        }
        return Value(number);
    }
    case FieldType::Boolean:
        if (value.IsBoolean()) return value;
        if (value.IsInteger()) return Value(value.AsInteger() != 0);
        if (value.IsText()) {
            if (text::SameText(value.TextView(), "True")) return Value(true);
            if (text::SameText(value.TextView(), "False")) return Value(false);
        }
        error = "Field '" + field.name + "' takes a truth value";
        return std::nullopt;
    case FieldType::String:
    case FieldType::Memo:
    case FieldType::Blob:
        return value.IsText() ? value : Value(value.AsText());
    case FieldType::DateTime:
        if (value.IsDateTime()) return value;
        error = "Field '" + field.name + "' takes a date and time";
        return std::nullopt;
    }
    return value;
}

// Sort order of two values of one field: null first, texts without regard to
// case (then by their bytes, so that the order is total).
int CompareValues(const Value& a, const Value& b) {
    // Null sorts before any value. VisibleOrder reverses the test for a descending index, so there
    // the nulls come last.
    if (a.IsNull() != b.IsNull()) return a.IsNull() ? -1 : 1;
    if (a.IsNull()) return 0;
    if (a.IsText() && b.IsText()) {
        if (int c = text::CompareText(a.TextView(), b.TextView())) return c;
        return a.TextView().compare(b.TextView());
    }
    if (a.IsDateTime() && b.IsDateTime()) return a.AsDateTime() < b.AsDateTime() ? -1 : a.AsDateTime() > b.AsDateTime();
    std::int64_t x = a.AsInteger(), y = b.AsInteger();
    return x < y ? -1 : x > y;
}

} // namespace

// --- Schema and Record ----------------------------------------------------------

int Schema::IndexOf(std::string_view name) const {
    // The match is exact, case included, and the first of two equal names wins. The position found
    // is also the position of the value in a row's vector.
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name == name) return static_cast<int>(i);
    return -1;
}

// The pointer leads into the computed vector, which may move when another calculated field is
// added, so use it at once and do not keep it.
const ComputedField* Schema::Computed(std::string_view name) const {
    for (const auto& field : computed)
        if (field.name == name) return &field;
    return nullptr;
}

// Turns a missing name into an exception for operator[] and Set. Calculated and lookup fields
// count as missing here, since they have no slot in values_.
std::size_t Record::Index(std::string_view name) const {
    int index = schema_->IndexOf(name);
    if (index < 0) throw std::out_of_range("no stored field '" + std::string(name) + "'");
    return static_cast<std::size_t>(index);
}

const Value& Record::operator[](std::string_view name) const { return values_[Index(name)]; }

// Stored fields go first, so a computed field with the same name is not reached. The compute
// function gets this record, edits not yet posted included; it must not read its own field through
// Get, or the calls would not end.
Value Record::Get(std::string_view name) const {
    int index = schema_->IndexOf(name);
    if (index >= 0) return values_[static_cast<std::size_t>(index)];
    if (const ComputedField* field = schema_->Computed(name)) return field->compute(*this);
    throw std::out_of_range("no field '" + std::string(name) + "'");
}

// Nothing is checked or converted here; type, range, width and required values are dealt with when
// the record is posted.
void Record::Set(std::string_view name, Value value) { values_[Index(name)] = std::move(value); }

// --- Table: fields ----------------------------------------------------------------

Table::Table(std::string name, std::vector<FieldDef> fields)
    : name_(std::move(name)), schema_(std::make_shared<Schema>(Schema{std::move(fields), {}})) {}

// Cuts the link on both sides: the master must not call a destroyed detail, and a detail must not
// read a destroyed master. Without a master, Matches shows the detail's rows subject to its filter
// alone.
Table::~Table() {
    if (master_) std::erase(master_->details_, this);
    for (Table* detail : details_) {
        detail->master_ = nullptr;
        detail->Invalidate();
    }
}

bool Table::HasField(std::string_view name) const {
    return schema_->IndexOf(name) >= 0 || schema_->Computed(name) != nullptr;
}

void Table::AddCalculatedField(std::string name, FieldType type, int width,
                               std::function<Value(const Record&)> compute) {
    // The schema is shared with the records already handed out, so they see the new field too.
    // Stored positions do not shift, because computed fields live in their own list.
    schema_->computed.push_back({std::move(name), type, width, std::move(compute)});
}

// The key must be a stored field of this table, while both source fields may be computed. The
// source is kept by reference inside the shared schema, so it must outlive this table and any
// record that still reads the field.
void Table::AddLookupField(std::string name, FieldType type, int width, std::string_view key_field,
                           const Table& source, std::string_view source_key, std::string_view result_field) {
    int key = FieldIndex(key_field);
    if (key < 0 || !source.HasField(source_key) || !source.HasField(result_field))
        throw std::out_of_range("lookup field '" + name + "' names an unknown field");
    AddCalculatedField(std::move(name), type, width,
                       [&source, key, source_key = std::string(source_key),
                        result_field = std::string(result_field)](const Record& row) {
                           // Find scans the source's visible rows in their current order. A
                           // filter, master link or index set on the source can therefore change
                           // the result, and each read costs a scan.
                           auto found = source.Find(source_key, row.values()[static_cast<std::size_t>(key)]);
                           return found ? source.Field(*found, result_field) : Value();
                       });
}

// --- Table: rows ----------------------------------------------------------------

Record Table::NewRecord() const {
    std::vector<Value> values;
    for (const FieldDef& field : schema_->fields)
        values.push_back(field.type == FieldType::AutoInc ? Value() : field.default_value);
    Record row(schema_, std::move(values), std::nullopt);
    if (master_ && link_field_ >= 0) {
        // The value already has the link field's type. Without a current master row the field
        // keeps its default.
        if (auto master_value = MasterValue()) row.values_[static_cast<std::size_t>(link_field_)] = *master_value;
    }
    // Runs last, so the hook sees the default and link values and may replace them.
    if (hooks_.new_record) hooks_.new_record(row);
    return row;
}

// The record's own row() is not looked at: a record obtained from Get can be appended as a copy,
// and Post gives it a new row id and AutoInc number.
PostResult Table::Append(Record row) { return Post(std::nullopt, std::move(row)); }

PostResult Table::Update(RowId row, Record values) { return Post(row, std::move(values)); }

// Edits a copy of the row and posts it whole, so a change of one cell passes the same hooks and
// checks as a full update. An unknown field name throws from Set.
PostResult Table::SetField(RowId row, std::string_view field, Value value) {
    auto record = Get(row);
    if (!record) return {PostResult::Outcome::Refused, row, "The row does not exist", {}};
    record->Set(field, std::move(value));
    return Post(row, std::move(*record));
}

// Without a hook the error is reported. Silent gives Refused with an empty message, Discard gives
// Discarded; the text reaches the caller for Report alone.
PostResult Table::Fail(std::string error, const Record& row) {
    PostErrorAction action = hooks_.post_error ? hooks_.post_error(error, row) : PostErrorAction::Report;
    PostResult result;
    result.outcome = action == PostErrorAction::Discard ? PostResult::Outcome::Discarded : PostResult::Outcome::Refused;
    if (action == PostErrorAction::Report) result.message = std::move(error);
    return result;
}

// Returns the error text, or nullopt when the record can be stored. It stops at the first bad
// field, so the fields before it may already be converted; Post works on its own record, and the
// table is not touched.
std::optional<std::string> Table::Normalize(Record& row) const {
    for (std::size_t i = 0; i < schema_->fields.size(); ++i) {
        const FieldDef& field = schema_->fields[i];
        Value& value = row.values_[i];
        std::string error;
        auto coerced = Coerce(field, value, error);
        if (!coerced) return error;
        value = std::move(*coerced);
        if (field.type == FieldType::String && value.IsText()) {
            // A record file holds a text up to its declared width and up to a
            // zero byte; keep in memory what the file will hold.
            std::string_view text = value.TextView();
            // With no zero byte, find gives npos and the whole text stays. For width 3, "ab", a
            // zero byte and "cd" become "ab", while "Жуки" becomes "Жук", which is 6 bytes. A
            // width of zero or less leaves an empty text.
            text = text.substr(0, text.find('\0'));
            text = text.substr(0, PrefixBytes(text, static_cast<std::size_t>(std::max(field.width, 0))));
            if (text.size() != value.TextView().size()) value = Value(text);
        }
        // Tested after the cut, so a text that starts with a zero byte counts as missing. AutoInc
        // is exempt because its number is assigned after this check.
        bool missing = value.IsNull() || (value.IsText() && value.TextView().empty());
        if (field.required && missing && field.type != FieldType::AutoInc)
            return "Field '" + field.name + "' must have a value";
    }
    return std::nullopt;
}

PostResult Table::Post(std::optional<RowId> row, Record values) {
    // Compares the schema objects, not their contents: fields are addressed by position, so a
    // record of another table could put values in the wrong slots. Two tables with equal field
    // lists still differ here.
    if (values.schema_ != schema_) throw std::invalid_argument("record of another table");
    std::optional<Record> before;
    if (row) {
        before = Get(*row);
        if (!before) return {PostResult::Outcome::Refused, *row, "The row does not exist", {}};
        for (std::size_t i = 0; i < schema_->fields.size(); ++i) {
            const FieldDef& field = schema_->fields[i];
            bool fixed = field.read_only || field.type == FieldType::AutoInc;
            // Covers what the caller changed. It runs before before_post, so values that the hook
            // sets in such fields are not compared, and an append may fill read-only fields.
            if (fixed && values.values_[i] != before->values_[i])
                return Fail("Field '" + field.name + "' cannot be modified", values);
        }
    }
    if (hooks_.before_post) {
        // A refusal by the hook goes straight to the caller and does not pass through post_error.
        if (auto refusal = hooks_.before_post(before ? &*before : nullptr, values))
            return {PostResult::Outcome::Refused, row.value_or(RowId{}), std::move(*refusal), {}};
    }
    // Comes after the hook, so that values set by it are converted and checked as well.
    if (auto error = Normalize(values)) return Fail(std::move(*error), values);

    PostResult result;
    if (!row) {
        bool has_autoinc = false;
        for (std::size_t i = 0; i < schema_->fields.size(); ++i) {
            if (schema_->fields[i].type != FieldType::AutoInc) continue;
            // The largest 32-bit number is still given out; the counter then stands one above it
            // and the next append is refused.
            if (next_autoinc_ > kInt32Max) return Fail("No more ids for table '" + name_ + "'", values);
            // Overwrites whatever the caller put in the field. Several AutoInc fields in one row
            // share the number, since the counter moves on once per row.
            values.values_[i] = Value(next_autoinc_);
            has_autoinc = true;
        }
        if (has_autoinc) ++next_autoinc_;
        RowId id{next_row_++};
        // Must be asked before the next line moves the values away.
        bool visible = Visible(values.values_);
        rows_.emplace(id, std::move(values.values_));
        // Needs the row to be in rows_ already, because the sort key is read from there. Doing it
        // before Emit lets listeners find the row in the visible order.
        if (visible) InsertIntoOrder(id);
        Emit(Note(Change::Kind::RowAppended, id));
        if (visible && Contains(id)) MoveCurrent(id);  // a listener may have deleted it again
        result.row = id;
    } else {
        // Stores the new values and keeps the old ones for the comparison and the notifications.
        // The row must still exist, so before_post must not delete it: at() would throw.
        std::vector<Value> old = std::exchange(rows_.at(*row), std::move(values.values_));
        const std::vector<Value>& now = rows_.at(*row);
        std::vector<int> changed;
        bool master_key_changed = false;
        for (std::size_t i = 0; i < old.size(); ++i) {
            if (old[i] == now[i]) continue;
            changed.push_back(static_cast<int>(i));
            // The cached order is dropped before any listener hears of the change, so a listener
            // that reads the rows gets them in their new places.
            if (AffectsOrder(static_cast<int>(i))) Invalidate();
            for (const Table* detail : details_)
                if (detail->master_field_ == static_cast<int>(i)) master_key_changed = true;
        }
        // Both answers are taken before the notifications, since a listener may delete the row and
        // `now` refers to its stored values.
        bool was_current = current_ == *row;
        bool left_view = was_current && !Visible(now);
        for (int i : changed) Emit(Note(Change::Kind::FieldChanged, *row, i, old[static_cast<std::size_t>(i)]));
        // A row that left the view gives up being current, and moving the current row informs the
        // details. If it stays current but its master key changed, MoveCurrent would return early
        // on the same row, so the details are told directly.
        if (left_view) {
            ResetCurrent();
        } else if (was_current && master_key_changed) {
            for (Table* detail : details_) detail->MasterMoved();
        }
        result.row = *row;
    }
    // Runs before the save, so that what the hook changes in the table can reach the file too. An
    // update that altered no value also gets here.
    if (hooks_.after_post) hooks_.after_post(result.row);
    // A failed write does not undo the post: the outcome stays Posted and save_error carries the
    // reason.
    if (Status saved = Changed(); !saved) result.save_error = saved.error;
    return result;
}

Status Table::Delete(RowId row) {
    auto it = rows_.find(row);
    if (it == rows_.end()) return Status::Failed("The row does not exist");
    std::optional<RowId> next = current_;
    if (current_ == row) {
        // The neighbour must be found while the row still has a position. With the order 4, 7, 9,
        // deleting 7 selects 9 and deleting 9 selects 7; deleting the sole row leaves none.
        const auto& order = VisibleOrder();
        auto pos = std::find(order.begin(), order.end(), row);
        next.reset();
        if (pos != order.end() && pos + 1 != order.end()) {
            next = *(pos + 1);
        } else if (pos != order.end() && pos != order.begin()) {
            next = *(pos - 1);
        }
    }
    rows_.erase(it);
    // Taking a row out does not disturb the order of the others, so the cache is patched instead
    // of rebuilt.
    if (order_) std::erase(*order_, row);
    Emit(Note(Change::Kind::RowDeleted, row));
    MoveCurrent(next);
    return Changed();
}

// The counters for row ids and AutoInc numbers are left alone, so rows appended later go on from
// the old numbers.
Status Table::Clear() {
    rows_.clear();
    Invalidate();
    Emit(Note(Change::Kind::Reset));
    MoveCurrent(std::nullopt);
    return Changed();
}

std::optional<Record> Table::Get(RowId row) const {
    auto it = rows_.find(row);
    if (it == rows_.end()) return std::nullopt;
    return Record(schema_, it->second, row);
}

Value Table::Field(RowId row, std::string_view name) const {
    int index = schema_->IndexOf(name);
    // The name is checked before the row, so a wrong name throws even when the row does not exist.
    if (index < 0 && !schema_->Computed(name)) throw std::out_of_range("no field '" + std::string(name) + "'");
    auto it = rows_.find(row);
    if (it == rows_.end()) return {};
    if (index >= 0) return it->second[static_cast<std::size_t>(index)];
    // A computed field needs a Record for its compute function; the stored case above avoids
    // copying the whole row.
    return Record(schema_, it->second, row).Get(name);
}

// Null stands for the order of appending. The pointer leads into indexes_ and may not survive
// AddIndex.
const Table::Index* Table::CurrentIndexDef() const {
    auto index = std::find_if(indexes_.begin(), indexes_.end(), [&](const Index& i) { return i.name == index_name_; });
    return index != indexes_.end() ? &*index : nullptr;
}

bool Table::AffectsOrder(int field) const {
    const Index* index = CurrentIndexDef();
    return (index && index->field == field) || (filter_ && filter_->first == field) || (master_ && link_field_ == field);
}

// Returns a reference to the cache, which is valid until the order is invalidated; code that
// changes the table while going through the rows should take the copy from Rows().
const std::vector<RowId>& Table::VisibleOrder() const {
    if (order_) return *order_;
    // Looked up and converted once here, then passed to Matches for each row.
    const auto master_key = MasterValue();
    const Index* index = CurrentIndexDef();
    if (!index) {
        std::vector<RowId> order;
        for (const auto& [id, values] : rows_)
            if (Matches(values, master_key)) order.push_back(id);
        order_ = std::move(order);
        return *order_;
    }
    // Sort the keys beside their ids: no look-up of a row per comparison.
    auto field = static_cast<std::size_t>(index->field);
    std::vector<std::pair<const Value*, RowId>> keyed;
    for (const auto& [id, values] : rows_)
        if (Matches(values, master_key)) keyed.emplace_back(&values[field], id);
    bool descending = index->order == Order::Descending;
    // rows_ is walked by row id and the sort is stable, so equal keys keep the order of appending
    // in both directions. Keys 5, 3, 5 of rows 1, 2, 3 give 2, 1, 3 ascending and 1, 3, 2
    // descending.
    std::stable_sort(keyed.begin(), keyed.end(), [descending](const auto& a, const auto& b) {
        int c = CompareValues(*a.first, *b.first);
        return descending ? c > 0 : c < 0;
    });
    std::vector<RowId> order;
    order.reserve(keyed.size());
    for (const auto& entry : keyed) order.push_back(entry.second);
    order_ = std::move(order);
    return *order_;
}

void Table::InsertIntoOrder(RowId row) {
    // Without a cache there is nothing to patch; the next VisibleOrder call will include the row.
    if (!order_) return;
    const Index* index = CurrentIndexDef();
    if (!index) {
        order_->push_back(row);  // row ids grow: the order of appending
        return;
    }
    // After every row with an equal key, as the stable sort would put the newest row.
    auto field = static_cast<std::size_t>(index->field);
    const Value& key = rows_.at(row)[field];
    bool descending = index->order == Order::Descending;
    auto before = [&](const Value& k, RowId other) {
        int c = CompareValues(k, rows_.at(other)[field]);
        return descending ? c > 0 : c < 0;
    };
    // Rows mostly come in the index's order (ids, dates): then the new one is last.
    if (order_->empty() || !before(key, order_->back())) {
        order_->push_back(row);
        return;
    }
    // upper_bound finds the first row that belongs after the key: a new 20 among 10, 20, 20, 30
    // goes in before the 30.
    order_->insert(std::upper_bound(order_->begin(), order_->end(), key, before), row);
}

std::optional<std::size_t> Table::PositionOf(RowId row) const {
    const auto& order = VisibleOrder();
    auto it = std::find(order.begin(), order.end(), row);
    if (it == order.end()) return std::nullopt;
    return static_cast<std::size_t>(it - order.begin());
}

std::vector<RowId> Table::AllRows() const {
    std::vector<RowId> all;
    all.reserve(rows_.size());
    for (const auto& entry : rows_) all.push_back(entry.first);
    return all;
}

std::optional<RowId> Table::Find(std::string_view field, const Value& value, Match match) const {
    int index = schema_->IndexOf(field);
    Value wanted = value;
    if (index >= 0) {
        std::string error;
        // Brings the wanted value to the field's type, so the text "42" finds the integer 42. A
        // value that cannot be converted matches no row. For a computed field the value is
        // compared as given.
        auto coerced = Coerce(schema_->fields[static_cast<std::size_t>(index)], value, error);
        if (!coerced) return std::nullopt;
        wanted = std::move(*coerced);
    }
    // Walks the cache itself, so a compute function called through Field must not change this
    // table or its order.
    for (RowId id : VisibleOrder()) {
        Value have = index >= 0 ? rows_.at(id)[static_cast<std::size_t>(index)] : Field(id, field);
        bool equal = match == Match::IgnoreCase && have.IsText() && wanted.IsText()
                         ? text::SameText(have.TextView(), wanted.TextView())
                         : have == wanted;
        if (equal) return id;
    }
    return std::nullopt;
}

// --- Table: order, filter, master link, current row ------------------------------

void Table::AddIndex(std::string name, std::string_view field, Order order) {
    int index = FieldIndex(field);
    if (index < 0) throw std::out_of_range("index '" + name + "' names an unknown field");
    indexes_.push_back({std::move(name), index, order});
}

bool Table::SetIndex(std::string_view name) {
    bool known = name.empty() ||
                 std::any_of(indexes_.begin(), indexes_.end(), [&](const Index& i) { return i.name == name; });
    // An unknown name leaves the order as it was and notifies nobody.
    if (!known) return false;
    index_name_ = name;
    Invalidate();
    Emit(Note(Change::Kind::Reset));
    // Sorting hides no row, so a current row that is visible stays current.
    ResetCurrent();
    return true;
}

void Table::SetFilter(std::string_view field, Value value) {
    int index = FieldIndex(field);
    if (index < 0) throw std::out_of_range("filter names an unknown field '" + std::string(field) + "'");
    std::string error;
    auto coerced = Coerce(schema_->fields[static_cast<std::size_t>(index)], value, error);
    // Replaces an earlier filter. A value that does not convert to the field's type is kept as
    // given.
    filter_.emplace(index, coerced ? std::move(*coerced) : std::move(value));
    Invalidate();
    Emit(Note(Change::Kind::Reset));
    ResetCurrent();
}

void Table::ClearFilter() {
    if (!filter_) return;
    filter_.reset();
    Invalidate();
    Emit(Note(Change::Kind::Reset));
    ResetCurrent();
}

void Table::SetMasterLink(Table& master, std::string_view master_field, std::string_view link_field) {
    int master_index = master.FieldIndex(master_field), link_index = FieldIndex(link_field);
    // Both names are checked before anything changes, so a throw leaves the former link in place.
    if (master_index < 0 || link_index < 0) throw std::out_of_range("master link names an unknown field");
    // Also applies when linking to the same master again; otherwise this table would be in its
    // list twice.
    if (master_) std::erase(master_->details_, this);
    master_ = &master;
    master_field_ = master_index;
    link_field_ = link_index;
    master.details_.push_back(this);
    MasterMoved();
}

std::optional<Value> Table::MasterValue() const {
    // Nullopt means that there is no master or no current master row. A current row whose key is
    // null gives a null Value instead, which Matches does compare.
    if (!master_ || !master_->current_) return std::nullopt;
    const Value& key = master_->rows_.at(*master_->current_)[static_cast<std::size_t>(master_field_)];
    std::string error;
    // Converted to the link field's type so that fields of different types can be linked; a key
    // that does not convert is compared as it is.
    auto coerced = Coerce(schema_->fields[static_cast<std::size_t>(link_field_)], key, error);
    return coerced ? *coerced : key;
}

bool Table::Visible(const std::vector<Value>& values) const { return Matches(values, MasterValue()); }

bool Table::Matches(const std::vector<Value>& values, const std::optional<Value>& master_key) const {
    if (filter_ && values[static_cast<std::size_t>(filter_->first)] != filter_->second) return false;
    // A linked table without a master key shows no rows, which differs from a table without a
    // master.
    if (master_ && (!master_key || values[static_cast<std::size_t>(link_field_)] != *master_key)) return false;
    return true;
}

bool Table::SetCurrent(RowId row) {
    auto it = rows_.find(row);
    // A hidden row is refused, so the user interface and the details are not set to a row outside
    // the view.
    if (it == rows_.end() || !Visible(it->second)) return false;
    MoveCurrent(row);
    return true;
}

void Table::Invalidate() { order_.reset(); }

void Table::MoveCurrent(std::optional<RowId> row) {
    // Setting the same row again causes no notification and no refresh of the details.
    if (row == current_) return;
    current_ = row;
    Emit(Note(Change::Kind::CurrentChanged, row));
    // Each detail may move its own current row in turn, which carries the change on to its
    // details.
    for (Table* detail : details_) detail->MasterMoved();
}

void Table::ResetCurrent() {
    // A current row that is still visible is kept. The count test must come before at(), which
    // throws for a deleted row.
    if (current_ && rows_.count(*current_) && Visible(rows_.at(*current_))) return;
    const auto& rows = VisibleOrder();
    MoveCurrent(rows.empty() ? std::nullopt : std::optional<RowId>(rows.front()));
}

void Table::MasterMoved() {
    Invalidate();
    Emit(Note(Change::Kind::Reset));
    ResetCurrent();
}

// --- Table: notifications ---------------------------------------------------------

int Table::Subscribe(Listener listener) {
    // The shared pointer lets the copy made in Emit keep a listener alive while it runs, even if
    // it unsubscribes itself.
    listeners_.emplace_back(next_token_, std::make_shared<Listener>(std::move(listener)));
    return next_token_++;
}

void Table::Unsubscribe(int token) {
    std::erase_if(listeners_, [token](const auto& entry) { return entry.first == token; });
}

void Table::Emit(const Change& change) {
    // The copy also fixes who hears this change: a listener added meanwhile starts with the next
    // one, and one removed meanwhile still gets this one.
    auto listeners = listeners_;  // a listener may subscribe or unsubscribe
    for (const auto& entry : listeners) (*entry.second)(change);
}

void Table::BeginBatch() {
    // Batches nest, and the outermost one alone is announced: two begins and two ends emit one
    // BatchBegin and one BatchEnd. Changes inside are still emitted and saved one by one.
    if (batch_depth_++ == 0) Emit(Note(Change::Kind::BatchBegin));
}

void Table::EndBatch() {
    // An end without a begin is ignored, so the depth does not fall below zero.
    if (batch_depth_ > 0 && --batch_depth_ == 0) Emit(Note(Change::Kind::BatchEnd));
}

// --- Table: saving after changes ------------------------------------------------------

Status Table::Changed() {
    // Set before the attempt to save, and also when no file is bound, so the change stays marked
    // until it has been written.
    unsaved_ = true;
    if (save_policy_ == SavePolicy::AfterEachChange && !file_.empty()) return Save();
    return {};
}

// Takes the rows as they are, without hooks or Normalize. Their ids must be new and next_row_ must
// already be past them, as it is not adjusted here and a later append could otherwise meet an id
// in use.
void Table::Replace(std::map<RowId, std::vector<Value>> rows, std::int64_t next_autoinc) {
    rows_ = std::move(rows);
    next_autoinc_ = next_autoinc;
    unsaved_ = false;
    Invalidate();
    Emit(Note(Change::Kind::Reset));
    const auto& order = VisibleOrder();  // row ids are never reused, so the current row always moves
    MoveCurrent(order.empty() ? std::nullopt : std::optional<RowId>(order.front()));
}

} // namespace dataset
