// platform/dataset: in-memory tables and their record files. Uses platform/text and platform/sys.
//
// In-memory tables in the manner of a client dataset: typed fields, rows
// addressed by a stable row id, hooks around every post, named sort orders, a
// simple filter, master-detail links, change notifications, and persistence in
// the binary data packet of the record files.
//
// A table is used from one thread (the window thread). It is neither copied nor
// moved, because detail tables and lookup fields keep pointers to their sources.
#pragma once

#include "platform/dataset/value.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dataset {

// Handle of a row in one table: given at append or load, never reused while
// the table lives. Not to be confused with the value of an AutoInc field.
enum class RowId : std::uint64_t {};

class Record;

// A field that is not stored: computed from the stored fields when read.
struct ComputedField {
    std::string name;
    FieldType type;
    int width = 0;
    std::function<Value(const Record&)> compute;
};

struct Schema {
    std::vector<FieldDef> fields;
    std::vector<ComputedField> computed;

    int IndexOf(std::string_view name) const;  // stored field; -1 when there is none
    const ComputedField* Computed(std::string_view name) const;
};

// A copy of one row's stored values, with the field names of its table. Records
// are what callers build and edit before they post them.
class Record {
public:
    // A stored field; throws std::out_of_range for a name the table lacks.
    const Value& operator[](std::string_view name) const;
    // A stored, calculated or lookup field.
    Value Get(std::string_view name) const;
    // Sets a stored field; throws std::out_of_range for a name the table lacks.
    void Set(std::string_view name, Value value);

    const std::vector<Value>& values() const { return values_; }
    const std::vector<FieldDef>& fields() const { return schema_->fields; }
    // The row this record was read from; nullopt for a new record.
    std::optional<RowId> row() const { return row_; }

private:
    friend class Table;
    Record(std::shared_ptr<const Schema> schema, std::vector<Value> values, std::optional<RowId> row)
        : schema_(std::move(schema)), values_(std::move(values)), row_(row) {}
    std::size_t Index(std::string_view name) const;

    std::shared_ptr<const Schema> schema_;
    std::vector<Value> values_;
    std::optional<RowId> row_;
};

struct Status {
    bool ok = true;
    std::string error;
    explicit operator bool() const { return ok; }
    static Status Failed(std::string error) { return {false, std::move(error)}; }
};

struct PostResult {
    enum class Outcome {
        Posted,    // the row is stored
        Refused,   // not stored; the caller keeps its edit (show `message` unless empty)
        Discarded  // not stored; the post-error hook asked to drop the edit
    };
    Outcome outcome = Outcome::Posted;
    RowId row{};
    std::string message;
    std::string save_error;  // posted, but the table's file could not be written
    explicit operator bool() const { return outcome == Outcome::Posted; }
};

enum class PostErrorAction { Report, Silent, Discard };

struct Hooks {
    // A new record has its defaults (and the master link); set more here.
    std::function<void(Record& row)> new_record;
    // Runs first in every post, may change the row; a returned text refuses the
    // post with that message (an empty text refuses silently). `before` is the
    // stored row for an update, null for an append.
    std::function<std::optional<std::string>(const Record* before, Record& row)> before_post;
    // A post failed (a required field without value, a value of the wrong type).
    std::function<PostErrorAction(const std::string& error, const Record& row)> post_error;
    std::function<void(RowId row)> after_post;
};

struct Change {
    enum class Kind {
        RowAppended,
        RowDeleted,
        FieldChanged,    // `field` changed by a post; `old_value` is the value before it
        CurrentChanged,  // the current row moved (`row`, nullopt when there is none)
        Reset,           // many rows may differ: load, clear, sort order, filter, master row
        BatchBegin,      // the changes up to BatchEnd belong together; repaint at the end
        BatchEnd
    };
    Kind kind = Kind::Reset;
    std::optional<RowId> row;
    int field = -1;
    Value old_value;
};
using Listener = std::function<void(const Change&)>;

enum class Match { Exact, IgnoreCase };
enum class Order { Ascending, Descending };

// How a file's columns must match the table's when it is loaded.
enum class Columns {
    Same,   // the same count and names, in the same order (exact, case counts)
    ByName,  // every field of the table must be in the file; other columns are ignored
    Common   // by name, for layouts that changed: fields the file lacks stay null, other columns
             // are ignored; a file without any of the table's columns is refused
};

enum class SavePolicy {
    AfterEachChange,  // write the file after every post, delete and clear
    WhenClosed        // write it only from SaveIfChanged()
};

class Table {
public:
    Table(std::string name, std::vector<FieldDef> fields);
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    const std::string& name() const { return name_; }
    const std::vector<FieldDef>& fields() const { return schema_->fields; }
    int FieldIndex(std::string_view name) const { return schema_->IndexOf(name); }
    // Stored, calculated or lookup field.
    bool HasField(std::string_view name) const;

    // Fields evaluated on read and never stored.
    void AddCalculatedField(std::string name, FieldType type, int width, std::function<Value(const Record&)> compute);
    // `result_field` of the first visible row of `source` whose `source_key`
    // equals this row's `key_field`; null when there is none.
    void AddLookupField(std::string name, FieldType type, int width, std::string_view key_field, const Table& source,
                        std::string_view source_key, std::string_view result_field);

    void SetHooks(Hooks hooks) { hooks_ = std::move(hooks); }

    // --- Rows ---------------------------------------------------------------
    // A record with the fields' defaults, the master link and the new-record hook's values.
    Record NewRecord() const;
    PostResult Append(Record row);
    PostResult Update(RowId row, Record values);
    PostResult SetField(RowId row, std::string_view field, Value value);
    Status Delete(RowId row);
    Status Clear();  // every row, also those hidden by the filter or the master link

    bool Contains(RowId row) const { return rows_.count(row) != 0; }
    std::optional<Record> Get(RowId row) const;
    // A stored, calculated or lookup field of a row; null for an unknown row.
    Value Field(RowId row, std::string_view name) const;

    // The visible rows (filter and master link applied) in the current order;
    // a copy, so the caller may change the table while it goes through them.
    std::vector<RowId> Rows() const { return VisibleOrder(); }
    std::size_t Count() const { return VisibleOrder().size(); }
    // The visible row at a position of the current order (for grids), and back.
    RowId RowAt(std::size_t position) const { return VisibleOrder().at(position); }
    std::optional<std::size_t> PositionOf(RowId row) const;
    // Every row in the order of appending, ignoring filter and master link.
    std::vector<RowId> AllRows() const;
    std::size_t TotalCount() const { return rows_.size(); }
    // The first visible row, in the current order, whose field equals the value.
    std::optional<RowId> Find(std::string_view field, const Value& value, Match match = Match::Exact) const;

    // The id the next appended row gets in the AutoInc field.
    std::int64_t NextAutoInc() const { return next_autoinc_; }

    // --- Order, filter, master link, current row ------------------------------
    // A named single-field index; equal keys keep the order of appending.
    void AddIndex(std::string name, std::string_view field, Order order = Order::Ascending);
    // Makes an index the current order; the empty name is the order of appending.
    bool SetIndex(std::string_view name);
    const std::string& CurrentIndex() const { return index_name_; }

    // Shows only the rows whose field equals the value (`field = value`).
    void SetFilter(std::string_view field, Value value);
    void ClearFilter();

    // Shows only the rows whose `link_field` equals the `master_field` of the
    // master's current row (none while the master has no current row); new
    // records get that value. The master must outlive this table.
    void SetMasterLink(Table& master, std::string_view master_field, std::string_view link_field);

    // The row the user interface and the master link work on: the first visible
    // row after a load or a change of order, filter or master row, the new row
    // after an append, the next row after the current one was deleted.
    std::optional<RowId> Current() const { return current_; }
    bool SetCurrent(RowId row);

    // --- Notifications ------------------------------------------------------
    int Subscribe(Listener listener);
    void Unsubscribe(int token);
    void BeginBatch();
    void EndBatch();

    // --- Files --------------------------------------------------------------
    // Replaces the rows with a file's rows. On failure the table is unchanged.
    Status LoadFromFile(const std::filesystem::path& file, Columns columns = Columns::Same);
    Status LoadFromBytes(std::string_view bytes, Columns columns = Columns::Same);
    // The table as a merged data packet; fails for DateTime and Blob fields.
    Status ToBytes(std::string& out) const;
    // Writes atomically (temporary file, fsync, rename).
    Status SaveToFile(const std::filesystem::path& file, std::optional<mode_t> mode = std::nullopt) const;

    // A table whose fields are those of the file (AutoInc, Integer, Word,
    // Boolean, String, Memo, Blob), loaded with its rows. nullptr when it cannot be read.
    static std::unique_ptr<Table> FromFile(const std::filesystem::path& file, std::string* error = nullptr);
    static std::unique_ptr<Table> FromBytes(std::string name, std::string_view bytes, std::string* error = nullptr);

    // The table's own file, written by Save() and, with AfterEachChange, after every change.
    void BindFile(std::filesystem::path file, SavePolicy policy, std::optional<mode_t> mode = std::nullopt);
    const std::filesystem::path& File() const { return file_; }
    Status Save();
    // True while changes have not reached the bound file.
    bool HasUnsavedChanges() const { return unsaved_; }
    Status SaveIfChanged();

private:
    struct Index {
        std::string name;
        int field;
        Order order;
    };

    const std::vector<RowId>& VisibleOrder() const;
    const Index* CurrentIndexDef() const;
    // A change of the field may move rows in or out of the visible order.
    bool AffectsOrder(int field) const;
    // Keeps a cached visible order valid when a visible row is appended.
    void InsertIntoOrder(RowId row);
    PostResult Post(std::optional<RowId> row, Record values);
    PostResult Fail(std::string error, const Record& row);
    std::optional<std::string> Normalize(Record& row) const;
    bool Visible(const std::vector<Value>& values) const;
    bool Matches(const std::vector<Value>& values, const std::optional<Value>& master_key) const;
    std::optional<Value> MasterValue() const;
    void Invalidate();
    void MoveCurrent(std::optional<RowId> row);
    void ResetCurrent();
    void MasterMoved();
    void Emit(const Change& change);
    Status Changed();
    void Replace(std::map<RowId, std::vector<Value>> rows, std::int64_t next_autoinc);

    std::string name_;
    std::shared_ptr<Schema> schema_;
    std::map<RowId, std::vector<Value>> rows_;  // RowIds grow, so this is the order of appending
    std::uint64_t next_row_ = 1;
    std::int64_t next_autoinc_ = 1;
    Hooks hooks_;

    std::vector<Index> indexes_;
    std::string index_name_;
    std::optional<std::pair<int, Value>> filter_;
    Table* master_ = nullptr;
    int master_field_ = -1;
    int link_field_ = -1;
    std::vector<Table*> details_;
    std::optional<RowId> current_;
    mutable std::optional<std::vector<RowId>> order_;  // cache of VisibleOrder()

    std::vector<std::pair<int, std::shared_ptr<Listener>>> listeners_;
    int next_token_ = 1;
    int batch_depth_ = 0;

    std::filesystem::path file_;
    SavePolicy save_policy_ = SavePolicy::WhenClosed;
    std::optional<mode_t> file_mode_;
    bool unsaved_ = false;
};

// Begins a batch of changes and ends it when it goes out of scope.
class Batch {
public:
    explicit Batch(Table& table) : table_(table) { table_.BeginBatch(); }
    ~Batch() { table_.EndBatch(); }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

private:
    Table& table_;
};

} // namespace dataset
