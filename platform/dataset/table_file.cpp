// Tables in and out of the binary data packet of the record files. Texts are
// Windows-1251 in the file and UTF-8 in memory.
#include "platform/dataset/packet.h"
#include "platform/dataset/table.h"

#include "platform/sys/files.h"
#include "platform/text/text.h"

#include <algorithm>

namespace dataset {
namespace {

using packet::CodeOf;
using packet::SizeOf;

// Integer of fixed size, one to eight bytes, so that UnsignedLE can gather it in 64 bits. Fits and
// FieldFor share this test, which keeps an inferred layout acceptable to the loader.
bool IsFixedInteger(std::uint32_t type) {
    unsigned code = CodeOf(type), size = SizeOf(type);
    return (code == packet::kSigned || code == packet::kUnsigned) && !(type & packet::kVarying) && size >= 1 &&
           size <= 8;
}

// Goes from the last byte to the first, shifting what it has up by eight bits: 07 01 gives 1, then
// 0x107 = 263. Empty input gives 0.
std::uint64_t UnsignedLE(std::string_view bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[i]);
    return value;
}

std::int64_t IntegerOf(std::uint32_t type, std::string_view bytes) {
    std::uint64_t value = UnsignedLE(bytes);
    // Eight bytes already fill the result, and an empty cell has no sign bit to shift to, so both
    // skip the sign extension.
    if (CodeOf(type) != packet::kSigned || bytes.empty() || bytes.size() >= 8) return static_cast<std::int64_t>(value);
    std::uint64_t sign = std::uint64_t{1} << (bytes.size() * 8 - 1);
    // Flipping the sign bit and subtracting it extends the sign. For the single byte FE: 254 ^ 128
    // = 126, and 126 - 128 = -2. For 05: 133 - 128 = 5.
    return static_cast<std::int64_t>((value ^ sign) - sign);
}

// The inverse of UnsignedLE: the low byte goes first, and bits above the requested size are
// dropped. 263 in two bytes is 07 01.
std::string LittleEndian(std::uint64_t value, std::size_t size) {
    std::string out;
    for (std::size_t i = 0; i < size; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
    return out;
}

// A stored text ends at its first zero byte, as in the platform's record buffers.
std::string_view StoredText(std::string_view bytes) { return bytes.substr(0, bytes.find('\0')); }

// Wording for error messages only. Signed and unsigned share a word, and a code without a name
// here is shown as its number.
std::string TypeDescription(std::uint32_t type) {
    switch (CodeOf(type)) {
    case packet::kSigned:
    case packet::kUnsigned: return "integer";
    case packet::kTruth: return "truth";
    case packet::kTimeStamp: return "time stamp";
    case packet::kText: return "text";
    case packet::kBytes: return "byte string";
    }
    return "type " + std::to_string(CodeOf(type));
}

// Whether a column's values can be read into a field.
bool Fits(const FieldDef& field, std::uint32_t type) {
    // Looks at the column type alone. An eight-byte integer column passes for a Word field,
    // because DecodeCell checks the range of each value later.
    switch (field.type) {
    case FieldType::AutoInc:
    case FieldType::Integer:
    case FieldType::Word: return IsFixedInteger(type);
    case FieldType::Boolean: return CodeOf(type) == packet::kTruth && !(type & packet::kVarying) && SizeOf(type) >= 1;
    case FieldType::String: return CodeOf(type) == packet::kText;
    case FieldType::Memo:
    // Text may fill a memo or blob, but a byte column does not fill a String field.
    case FieldType::Blob: return CodeOf(type) == packet::kBytes || CodeOf(type) == packet::kText;
    case FieldType::DateTime: return false;
    }
    return false;
}

// Turns one cell into a field value. The column type must have passed Fits for this field; value
// is set only on success, error only on failure.
bool DecodeCell(const FieldDef& field, std::uint32_t type, const packet::Cell& cell, Value& value,
                std::string& error) {
    // Handled before the type, so that a null integer stays null instead of being read as 0.
    if (cell.null) {
        value = Value();
        return true;
    }
    switch (field.type) {
    case FieldType::AutoInc:
    case FieldType::Integer:
    case FieldType::Word: {
        std::int64_t number = IntegerOf(type, cell.bytes);
        // The number is checked at 64 bits before it is stored. A four-byte unsigned 4294967295 is
        // therefore refused for an Integer field rather than wrapping to -1, and a signed -1 is
        // refused for a Word.
        bool fits = field.type == FieldType::Word ? number >= 0 && number <= 0xFFFF
                                                  : number >= INT32_MIN && number <= INT32_MAX;
        if (!fits) {
            error = "value " + std::to_string(number) + " of column \"" + field.name + "\" is out of range";
            return false;
        }
        value = Value(number);
        return true;
    }
    case FieldType::Boolean:
        // A nonzero byte in any position means true, so 01 00 and FF FF read alike whatever the
        // column's size.
        value = Value(std::any_of(cell.bytes.begin(), cell.bytes.end(), [](char c) { return c != 0; }));
        return true;
    case FieldType::String: value = Value(text::FromCp1251(StoredText(cell.bytes))); return true;
    // A memo's length is exact; a text column read into a memo ends at its zero byte as usual.
    case FieldType::Memo:
        value = Value(text::FromCp1251(CodeOf(type) == packet::kText ? StoredText(cell.bytes) : cell.bytes));
        return true;
    // Blobs keep the raw bytes: no code page conversion and no cut at a zero byte.
    case FieldType::Blob: value = Value(cell.bytes); return true;
    case FieldType::DateTime: break;
    }
    error = "column \"" + field.name + "\" cannot be read";
    return false;
}

// The field a column of a file stands for, when a table takes its layout from the file.
bool FieldFor(const packet::Column& column, const std::vector<packet::Row>& rows, std::size_t index,
              FieldDef& field, std::string& error) {
    // Integer is a placeholder until the type is examined below. The name is converted first
    // because the error message needs it.
    field = FieldDef::Of(text::FromCp1251(column.name), FieldType::Integer);
    field.read_only = column.flags & packet::kReadOnly;
    field.required = column.flags & packet::kRequired;
    std::uint32_t type = column.type;
    if (IsFixedInteger(type)) {
        // The subtype is tested first, so an Autoinc column becomes AutoInc whatever its integer
        // size. Only a two-byte unsigned column becomes Word; other sizes become Integer, and
        // values beyond 32 bits are then refused by DecodeCell.
        field.type = column.subtype == "Autoinc"                                       ? FieldType::AutoInc
                     : CodeOf(type) == packet::kUnsigned && SizeOf(type) == 2 ? FieldType::Word
                                                                                       : FieldType::Integer;
    } else if (CodeOf(type) == packet::kTruth && !(type & packet::kVarying) && SizeOf(type) >= 1) {
        field.type = FieldType::Boolean;
    } else if (CodeOf(type) == packet::kText) {
        field.type = FieldType::String;
        // At least as wide as the longest value, so that saving keeps every value whole.
        std::size_t width = column.width.value_or(1);
        // Counted in stored Windows-1251 bytes, before conversion to UTF-8. A column of declared
        // width 5 holding an 8-byte text yields a field of width 8.
        for (const auto& row : rows) width = std::max(width, StoredText(row[index].bytes).size());
        field.width = static_cast<int>(std::min<std::size_t>(width, 0xFFFF));
    } else if (CodeOf(type) == packet::kBytes) {
        field.type = column.subtype == "Text" ? FieldType::Memo : FieldType::Blob;
    } else {
        error = "column \"" + field.name + "\" has an unsupported type (" + TypeDescription(type) + ")";
        return false;
    }
    return true;
}

} // namespace

// Works on local copies until every row has been decoded. Any failure returns before next_row_ or
// the rows are touched, so a refused file leaves the table as it was.
Status Table::LoadFromBytes(std::string_view bytes, Columns columns) {
    packet::Packet file;
    std::string error;
    if (!packet::Decode(bytes, file, error)) return Status::Failed(error);

    const auto& fields = schema_->fields;
    std::vector<std::size_t> source(fields.size());  // column of the file for each field
    std::vector<std::string> names;
    for (const auto& column : file.columns) names.push_back(text::FromCp1251(column.name));
    if (columns == Columns::Same) {
        // The counts are compared first, which keeps names[i] in range. Names must then agree in
        // order and in case.
        bool same = names.size() == fields.size();
        for (std::size_t i = 0; same && i < fields.size(); ++i) same = names[i] == fields[i].name;
        if (!same) {
            auto list = [](auto begin, auto end, auto name) {
                std::string out;
                for (auto it = begin; it != end; ++it) out += (out.empty() ? "" : ", ") + name(*it);
                return out;
            };
            return Status::Failed("the file's columns (" +
                                  list(names.begin(), names.end(), [](const std::string& n) { return n; }) +
                                  ") differ from the table's (" +
                                  list(fields.begin(), fields.end(), [](const FieldDef& f) { return f.name; }) + ")");
        }
        for (std::size_t i = 0; i < fields.size(); ++i) source[i] = i;
    } else {
        bool any = false;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            auto it = std::find(names.begin(), names.end(), fields[i].name);
            if (it == names.end() && columns == Columns::ByName)
                return Status::Failed("the file has no column \"" + fields[i].name + "\"");
            // A name that is not found gives names.size(), which later loops take as "no column".
            // If the file repeats a name, its first column is used.
            source[i] = static_cast<std::size_t>(it - names.begin());
            any |= it != names.end();
        }
        // Without this check an unrelated file would load as rows made up of nulls. A table with
        // no fields is exempt.
        if (!any && !fields.empty()) return Status::Failed("the file has none of the table's columns");
    }
    // Types are checked before any row is decoded, so an incompatible column is refused even in a
    // file without rows.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (source[i] == names.size()) continue;  // not in the file: stays null
        std::uint32_t type = file.columns[source[i]].type;
        if (!Fits(fields[i], type))
            return Status::Failed("column \"" + fields[i].name + "\" holds " + TypeDescription(type) +
                                  " values where the table has a " + std::string(FieldTypeName(fields[i].type)) +
                                  " field");
    }

    std::map<RowId, std::vector<Value>> rows;
    // A counter outside the range of ids is ignored; the stored ids still count.
    std::int64_t next_autoinc = file.autoinc.value_or(1);
    if (next_autoinc < 1 || next_autoinc > INT32_MAX) next_autoinc = 1;
    // Numbering continues from the table's own counter, so loaded rows do not take ids handed out
    // before the load.
    std::uint64_t next_row = next_row_;
    for (const auto& cells : file.rows) {
        std::vector<Value> values(fields.size());
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (source[i] == names.size()) continue;
            if (!DecodeCell(fields[i], file.columns[source[i]].type, cells[source[i]], values[i], error))
                return Status::Failed(error);
            // Ids are never given twice, whatever the file's counter says.
            if (fields[i].type == FieldType::AutoInc && values[i].IsInteger())
                next_autoinc = std::max(next_autoinc, values[i].AsInteger() + 1);
        }
        rows.emplace(RowId{next_row++}, std::move(values));
    }
    // From here on nothing returns a failure, so the new counter and the new rows take effect
    // together.
    next_row_ = next_row;
    Replace(std::move(rows), next_autoinc);
    return {};
}

Status Table::LoadFromFile(const std::filesystem::path& file, Columns columns) {
    auto bytes = sys::ReadFileBytes(file);
    if (!bytes) return Status::Failed("cannot read " + file.string());
    return LoadFromBytes(*bytes, columns);
}

// Decodes twice: first to derive the fields from the columns, then through LoadFromBytes to fill
// the finished table. Returns null on failure.
std::unique_ptr<Table> Table::FromBytes(std::string name, std::string_view bytes, std::string* error) {
    packet::Packet file;
    std::string problem;
    std::vector<FieldDef> fields(0);
    bool ok = packet::Decode(bytes, file, problem);
    // Stops at the first column without a matching field type, keeping that column's message in
    // problem.
    for (std::size_t i = 0; ok && i < file.columns.size(); ++i) {
        fields.emplace_back();
        ok = FieldFor(file.columns[i], file.rows, i, fields.back(), problem);
    }
    std::unique_ptr<Table> table;
    if (ok) {
        table = std::make_unique<Table>(std::move(name), std::move(fields));
        if (Status loaded = table->LoadFromBytes(bytes); !loaded) {
            problem = loaded.error;
            table.reset();
        }
    }
    // The caller may pass no error string; one that is passed is written only on failure.
    if (!table && error) *error = problem;
    return table;
}

std::unique_ptr<Table> Table::FromFile(const std::filesystem::path& file, std::string* error) {
    auto bytes = sys::ReadFileBytes(file);
    if (!bytes) {
        if (error) *error = "cannot read " + file.string();
        return nullptr;
    }
    // The table is named after the file, extension included, such as "identities.dat".
    return FromBytes(file.filename().string(), *bytes, error);
}

// Rows are converted before columns, because the length prefix of a String column depends on the
// longest encoded value.
Status Table::ToBytes(std::string& out) const {
    packet::Packet file;
    const auto& fields = schema_->fields;
    for (const auto& [id, values] : rows_) {
        packet::Row row;
        for (std::size_t i = 0; i < values.size(); ++i) {
            const Value& value = values[i];
            packet::Cell cell;
            cell.null = value.IsNull();
            if (!cell.null) {
                switch (fields[i].type) {
                case FieldType::AutoInc:
                case FieldType::Integer:
                    // The unsigned cast keeps the two's complement bits: -2 is written as FE FF FF
                    // FF, which IntegerOf reads back as -2.
                    cell.bytes = LittleEndian(static_cast<std::uint32_t>(value.AsInteger()), 4);
                    break;
                case FieldType::Word: cell.bytes = LittleEndian(static_cast<std::uint16_t>(value.AsInteger()), 2); break;
                case FieldType::Boolean: cell.bytes = LittleEndian(value.AsBoolean() ? 1 : 0, 2); break;
                // Unlike a String, a memo is not cut at a zero byte, in line with how DecodeCell
                // reads a byte-string memo.
                case FieldType::Memo: cell.bytes = text::ToCp1251(value.AsText()); break;
                default: {
                    std::string bytes = text::ToCp1251(value.AsText());
                    // Cuts at the first zero byte, where a reader would stop anyway, and at 65535
                    // bytes, the most a two-byte length can express.
                    bytes.resize(std::min<std::size_t>(StoredText(bytes).size(), 0xFFFF));
                    cell.bytes = std::move(bytes);
                }
                }
            }
            row.push_back(std::move(cell));
        }
        file.rows.push_back(std::move(row));
    }

    bool has_autoinc = false;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FieldDef& field = fields[i];
        packet::Column column;
        column.name = text::ToCp1251(field.name);
        column.flags = static_cast<std::uint16_t>((field.read_only ? packet::kReadOnly : 0) |
                                                  (field.required ? packet::kRequired : 0));
        switch (field.type) {
        case FieldType::AutoInc:
            column.type = packet::kTypeInt32;
            column.subtype = "Autoinc";
            has_autoinc = true;
            break;
        case FieldType::Integer: column.type = packet::kTypeInt32; break;
        case FieldType::Word: column.type = packet::kTypeUInt16; break;
        case FieldType::Boolean: column.type = packet::kTypeBool16; break;
        case FieldType::String: {
            // A one-byte length prefix serves widths up to 253. A value loaded
            // from a file may be longer than the width; it is kept whole.
            bool wide = field.width > 253 || std::any_of(file.rows.begin(), file.rows.end(), [i](const auto& row) {
                            return row[i].bytes.size() > 0xFF;
                        });
            // A field of width 20 holding a 300-byte value takes the two-byte prefix, since one
            // byte counts only to 255.
            column.type = wide ? packet::kTypeText16 : packet::kTypeText8;
            // Records the field's own width, not that of the longest value. A negative width
            // becomes 0, and 70000 becomes 65535.
            column.width = static_cast<std::uint32_t>(std::clamp(field.width, 0, 0xFFFF));
            break;
        }
        case FieldType::Memo:
            column.type = packet::kTypeMemo;
            column.subtype = "Text";
            break;
        // Refused by column, so a table with such a field cannot be saved even when it has no
        // rows.
        case FieldType::DateTime:
        case FieldType::Blob:
            return Status::Failed("field '" + field.name + "' (" + std::string(FieldTypeName(field.type)) +
                                  ") cannot be stored in a record file");
        }
        file.columns.push_back(std::move(column));
    }
    // Without an AutoInc field no counter is written, and LoadFromBytes then starts from 1.
    if (has_autoinc) file.autoinc = next_autoinc_;

    std::string error;
    if (!packet::Encode(file, out, error)) return Status::Failed(error);
    return {};
}

// The whole packet is built in memory first, so a table that cannot be encoded never touches the
// file.
Status Table::SaveToFile(const std::filesystem::path& file, std::optional<mode_t> mode) const {
    std::string bytes, error;
    if (Status encoded = ToBytes(bytes); !encoded) return encoded;
    if (!sys::AtomicWriteFile(file, bytes, mode, &error)) return Status::Failed(error);
    return {};
}

// Only remembers where and how to save; it reads and writes nothing and leaves unsaved_ alone.
void Table::BindFile(std::filesystem::path file, SavePolicy policy, std::optional<mode_t> mode) {
    file_ = std::move(file);
    save_policy_ = policy;
    file_mode_ = mode;
}

// Writes even when nothing has changed. unsaved_ is cleared only on success, so after a failed
// write SaveIfChanged will try again.
Status Table::Save() {
    if (file_.empty()) return Status::Failed("table '" + name_ + "' has no file");
    Status saved = SaveToFile(file_, file_mode_);
    if (saved) unsaved_ = false;
    return saved;
}

// A table without a file counts as success here, even with unsaved changes, whereas Save reports
// it as a failure.
Status Table::SaveIfChanged() {
    if (!unsaved_ || file_.empty()) return {};
    return Save();
}

} // namespace dataset
