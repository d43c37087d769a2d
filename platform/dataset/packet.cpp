/*
 * Converts between the bytes of a data packet and a Packet of columns, rows and an optional
 * auto-increment value. Decode moves one bounds-checked Cursor through header, column
 * descriptions, dataset attributes and rows; the order matters because the column types decide how
 * the row bytes are split. Rows are first held as views into the input, and ApplyChangeLog then
 * copies out the current ones. Encode writes the same layout without a change log and fills in the
 * header last. Both return false with a message in `error`, and `out` may then be partly filled.
 */
#include "platform/dataset/packet.h"

#include <limits>

namespace dataset::packet {
namespace {

// Bounds-checked reading over the packet bytes.
class Cursor {
public:
    explicit Cursor(std::string_view data) : data_(data) {}

    bool Take(std::size_t n, std::string_view& out) {
        // `pos_` never exceeds the size, so this subtraction cannot wrap, whereas `pos_ + n` could
        // for a huge n. On failure the position stays where it was.
        if (n > data_.size() - pos_) return false;
        out = data_.substr(pos_, n);
        pos_ += n;
        return true;
    }
    bool Unsigned(std::size_t n, std::uint64_t& value) {
        std::string_view bytes;
        if (!Take(n, bytes)) return false;
        value = 0;
        // Little-endian, so it starts at the last byte: 34 12 gives 0x12, then 0x1234. More than 8
        // bytes would push the first ones read out of the value.
        for (std::size_t i = n; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[i]);
        return true;
    }
    template <class T>
    bool Read(T& value) {
        std::uint64_t v;
        if (!Unsigned(sizeof(T), v)) return false;
        value = static_cast<T>(v);
        return true;
    }
    bool SeekTo(std::size_t pos) {
        // Seeking exactly to the end is allowed and leaves nothing remaining.
        if (pos > data_.size()) return false;
        pos_ = pos;
        return true;
    }
    std::size_t remaining() const { return data_.size() - pos_; }

private:
    std::string_view data_;
    std::size_t pos_ = 0;
};

std::uint64_t UnsignedLE(std::string_view bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[i]);
    return value;
}

std::int64_t SignedLE(std::string_view bytes) {
    std::uint64_t value = UnsignedLE(bytes);
    // Eight bytes already fill the result, so the cast alone gives the sign. Without bytes there
    // is no sign bit, and the shift below would be out of range.
    if (bytes.empty() || bytes.size() >= 8) return static_cast<std::int64_t>(value);
    std::uint64_t sign = std::uint64_t{1} << (bytes.size() * 8 - 1);
    // Extends the sign: for one byte 0xFE, 0xFE ^ 0x80 is 0x7E, and less 0x80 that is -2. For 0x05
    // it is 0x85 - 0x80 = 5.
    return static_cast<std::int64_t>((value ^ sign) - sign);
}

// Varying types are excluded because their size is that of the length prefix, not of the number.
// For an array, callers clear kArray first and test the element type.
bool IsIntegerType(std::uint32_t type) {
    unsigned code = CodeOf(type), size = SizeOf(type);
    return (code == kSigned || code == kUnsigned) && !(type & (kVarying | kArray)) && size >= 1 && size <= 8;
}

// Expects a type accepted by IsIntegerType. An unsigned 8-byte value above the signed maximum
// comes out negative.
std::int64_t IntegerOf(std::uint32_t type, std::string_view bytes) {
    return CodeOf(type) == kSigned ? SignedLE(bytes) : static_cast<std::int64_t>(UnsignedLE(bytes));
}

// One value of a type that is not an array: a fixed value's bytes, or a
// varying value's bytes after its 1-, 2- or 4-byte length prefix.
bool ReadScalar(Cursor& in, std::uint32_t type, std::string_view& value, std::string& error) {
    unsigned size = SizeOf(type);
    if (type & kVarying) {
        if (size != 1 && size != 2 && size != 4) {
            error = "bad length-prefix size " + std::to_string(size);
            return false;
        }
        std::uint64_t length;
        // Take checks the stored length against the bytes left, so a forged or damaged length
        // fails here. Length 0 is valid and gives an empty value.
        if (!in.Unsigned(size, length) || !in.Take(length, value)) {
            error = "value runs past the end";
            return false;
        }
        return true;
    }
    if (!in.Take(size, value)) {
        error = "value runs past the end";
        return false;
    }
    return true;
}

// The views point into the packet bytes and are valid only as long as those are.
struct Attribute {
    std::string_view name;
    std::uint32_t type = 0;
    std::vector<std::string_view> values;  // one value, or the elements of an array
};

bool ReadAttribute(Cursor& in, Attribute& attr, std::string& error) {
    std::uint8_t name_length;
    if (!in.Read(name_length) || !in.Take(name_length, attr.name) || !in.Read(attr.type)) {
        error = "attribute runs past the end";
        return false;
    }
    // Callers reuse one Attribute for a whole loop, so the previous values have to go. After
    // success a non-array attribute holds exactly one value, which makes `values.front()` valid
    // for it.
    attr.values.clear();
    std::string_view value;
    if (!(attr.type & kArray)) {
        if (!ReadScalar(in, attr.type, value, error)) return false;
        attr.values.push_back(value);
        return true;
    }
    std::uint32_t count;
    if (!in.Read(count)) {
        error = "attribute runs past the end";
        return false;
    }
    std::uint32_t element = attr.type & ~kArray;
    // Every element takes at least one byte, which bounds the loop by the input.
    if (count > 0 && !(element & kVarying) && SizeOf(element) == 0) {
        error = "array of empty elements";
        return false;
    }
    if (count > in.remaining()) {
        error = "array runs past the end";
        return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!ReadScalar(in, element, value, error)) return false;
        attr.values.push_back(value);
    }
    return true;
}

bool ReadColumn(Cursor& in, Column& column, std::string& error) {
    std::uint8_t name_length;
    std::string_view name;
    std::uint16_t attr_count;
    if (!in.Read(name_length) || !in.Take(name_length, name) || !in.Read(column.type) || !in.Read(column.flags) ||
        !in.Read(attr_count)) {
        error = "column description runs past the end";
        return false;
    }
    column.name = name;
    if (column.type & kArray) {
        error = "column \"" + column.name + "\" is an array or nested column, which record files never hold";
        return false;
    }
    unsigned size = SizeOf(column.type);
    if ((column.type & kVarying) && size != 1 && size != 2 && size != 4) {
        error = "column \"" + column.name + "\" has a bad length-prefix size";
        return false;
    }
    Attribute attr;
    for (unsigned i = 0; i < attr_count; ++i) {
        if (!ReadAttribute(in, attr, error)) return false;
        // The attribute had to be read anyway, since only reading it finds where the next one
        // starts. Skipping arrays also protects `front()`, as an array may have no elements.
        if (attr.type & kArray) continue;
        std::string_view value = attr.values.front();
        if (attr.name == "SUBTYPE") {
            // Drops a terminating zero and whatever follows it. Without one, find returns npos and
            // substr keeps the whole value.
            column.subtype = value.substr(0, value.find('\0'));
        } else if (attr.name == "WIDTH" && IsIntegerType(attr.type)) {
            std::int64_t width = IntegerOf(attr.type, value);
            // A width outside this range, such as -1, is ignored rather than treated as an error.
            if (width >= 0 && width <= std::numeric_limits<std::uint32_t>::max())
                column.width = static_cast<std::uint32_t>(width);
        }
    }
    return true;
}

enum class CellState : std::uint8_t { Value, Null, Unchanged };

// One stored row, with one state and one value per column. A value is filled in only where the
// state is Value, and it is a view into the packet.
struct RawRow {
    std::uint8_t status = 0;
    std::vector<CellState> states;
    std::vector<std::string_view> values;
};

constexpr std::uint8_t kSuperseded = 1;
constexpr std::uint8_t kDeleted = 2;

// Looks at these two bits only, so other status bits do not hide a row.
bool IsCurrent(const RawRow& row) { return (row.status & (kSuperseded | kDeleted)) == 0; }

// Turns the stored rows into the table's current rows (see Decode).
std::vector<Row> ApplyChangeLog(const std::vector<RawRow>& raw, const std::vector<std::uint64_t>& log) {
    const std::size_t n = raw.size();
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> original_of(n, kNone), replaced_by(n, kNone);
    // Entries: row number, number of the original row it replaces (0: none), kind;
    // numbers count from 1. Entries that point outside the packet are ignored.
    for (std::size_t i = 0; i + 2 < log.size(); i += 3) {
        std::uint64_t row = log[i], original = log[i + 1];
        if (row >= 1 && row <= n && original >= 1 && original <= n && row != original) {
            // Links both ways, converted to indexes from 0. The entry (3, 1, kind) sets
            // original_of[2] = 0 and replaced_by[0] = 2. If a row occurs in several entries, the
            // last one wins.
            original_of[row - 1] = original - 1;
            replaced_by[original - 1] = row - 1;
        }
    }

    auto cell_of = [&](std::size_t row, std::size_t col) {
        // An unchanged cell takes the value of the row it replaces; the walk is
        // bounded so that a looping change log cannot hang the reader.
        for (std::size_t steps = 0; steps <= n && row != kNone; ++steps) {
            if (raw[row].states[col] == CellState::Value) return Cell{false, std::string(raw[row].values[col])};
            // A null is a real value of the newer row, so the walk must not go on to an older one.
            if (raw[row].states[col] == CellState::Null) break;
            row = original_of[row];
        }
        return Cell{};
    };
    auto current_row = [&](std::size_t index) {
        Row row;
        for (std::size_t col = 0; col < raw[index].states.size(); ++col) row.push_back(cell_of(index, col));
        return row;
    };

    std::vector<Row> rows;
    std::vector<bool> emitted(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        // A superseded row's place goes to the last row of its chain of changes.
        std::size_t j = i;
        // With three rows where row 3 replaces the superseded row 1, i = 0 leads to row 3, then
        // row 2 follows, and i = 2 finds row 3 already emitted. The result is row 3, row 2. The
        // step limit ends a looping chain.
        for (std::size_t steps = 0; steps < n && (raw[j].status & kSuperseded) && replaced_by[j] != kNone; ++steps)
            j = replaced_by[j];
        // A chain that ends in a deleted row yields nothing.
        if (IsCurrent(raw[j]) && !emitted[j]) {
            emitted[j] = true;
            rows.push_back(current_row(j));
        }
        emitted[i] = true;
    }
    return rows;
}

// Writes the low byte first, so 0x1234 in 2 bytes becomes 34 12. Higher bytes that do not fit
// `size` are dropped silently.
void PutUnsigned(std::string& out, std::uint64_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

bool PutName(std::string& out, std::string_view name, std::string& error) {
    // The length is stored in a single byte. The check comes before any output.
    if (name.size() > 255) {
        error = "name longer than 255 bytes";
        return false;
    }
    PutUnsigned(out, name.size(), 1);
    out += name;
    return true;
}

} // namespace

bool Decode(std::string_view bytes, Packet& out, std::string& error) {
    out = Packet{};
    Cursor in(bytes);
    std::uint32_t magic, header_size, row_count, flags;
    std::uint16_t major, minor, column_count, row_offset;
    if (!in.Read(magic) || !in.Read(major) || !in.Read(minor) || !in.Read(header_size) || !in.Read(column_count) ||
        !in.Read(row_count) || !in.Read(flags) || !in.Read(row_offset)) {
        error = "file too short for a data packet header";
        return false;
    }
    if (magic != kMagic) {
        error = "not a data packet (wrong magic number)";
        return false;
    }
    if (major > 3 || minor > 3) {
        error = "unsupported data packet version " + std::to_string(major) + "." + std::to_string(minor);
        return false;
    }
    if (flags & 0x8000) {
        error = "XML data packets are not supported";
        return false;
    }
    // A header longer than kHeaderSize is accepted, and the seek skips its extra bytes.
    if (header_size < kHeaderSize || !in.SeekTo(header_size)) {
        error = "bad header size " + std::to_string(header_size);
        return false;
    }

    // The 9 bytes are name length 1, type 4, flags 2 and attribute count 2, with an empty name.
    // Checking before the resize keeps a small file from forcing a large allocation.
    if (column_count > in.remaining() / 9) {  // a column description takes at least 9 bytes
        error = "column count " + std::to_string(column_count) + " exceeds the file";
        return false;
    }
    out.columns.resize(column_count);
    for (auto& column : out.columns)
        if (!ReadColumn(in, column, error)) return false;

    std::uint16_t attr_count;
    if (!in.Read(attr_count)) {
        error = "dataset attributes run past the end";
        return false;
    }
    std::vector<std::uint64_t> change_log;
    Attribute attr;
    for (unsigned i = 0; i < attr_count; ++i) {
        if (!ReadAttribute(in, attr, error)) return false;
        std::uint32_t element = attr.type & ~kArray;
        if (attr.name == "AUTOINCVALUE" && !(attr.type & kArray) && IsIntegerType(attr.type)) {
            out.autoinc = IntegerOf(attr.type, attr.values.front());
        } else if (attr.name == "CHANGE_LOG" && (attr.type & kArray) && IsIntegerType(element)) {
            // Flattens the array into one list, which ApplyChangeLog reads in groups of three.
            for (auto v : attr.values) change_log.push_back(UnsignedLE(v));
        }
    }

    // Each cell has two flag bits, four cells to a byte, rounded up: 5 columns need (5 + 3) / 4 =
    // 2 bytes.
    const std::size_t flag_bytes = (out.columns.size() + 3) / 4;
    // Dividing avoids the overflow that multiplying by the row count could cause. The status byte
    // keeps the divisor above zero even without columns.
    if (row_count > in.remaining() / (1 + flag_bytes)) {  // every row takes its status and flag bytes
        error = "row count " + std::to_string(row_count) + " exceeds the file";
        return false;
    }
    std::vector<RawRow> raw(row_count);
    for (std::uint32_t r = 0; r < row_count; ++r) {
        RawRow& row = raw[r];
        std::string_view row_flags;
        if (!in.Read(row.status) || !in.Take(flag_bytes, row_flags)) {
            error = "row " + std::to_string(r + 1) + " runs past the end";
            return false;
        }
        row.states.resize(out.columns.size());
        row.values.resize(out.columns.size());
        for (std::size_t c = 0; c < out.columns.size(); ++c) {
            // Column index 5 is in byte 1, shifted by 2, so it uses bits 2 and 3 of that byte.
            unsigned bits = static_cast<unsigned char>(row_flags[c / 4]) >> (2 * (c % 4)) & 3;
            // The low bit wins, so 3 is null just like 1. Null and unchanged cells have no bytes
            // in the row, so the cursor must not move for them.
            if (bits & 1) {
                row.states[c] = CellState::Null;
            } else if (bits & 2) {
                row.states[c] = CellState::Unchanged;
            } else if (!ReadScalar(in, out.columns[c].type, row.values[c], error)) {
                error = "row " + std::to_string(r + 1) + ", column \"" + out.columns[c].name + "\": " + error;
                return false;
            }
        }
    }
    // Runs only after every row is read, because a change may refer to a later row.
    out.rows = ApplyChangeLog(raw, change_log);
    return true;
}

bool Encode(const Packet& packet, std::string& out, std::string& error) {
    out.clear();
    if (packet.columns.size() > 0xFFFF || packet.rows.size() > 0xFFFFFFFFu) {
        error = "too many columns or rows";
        return false;
    }
    // Reserving the space now makes `out.size()` the true file offset from here on.
    out.resize(kHeaderSize);  // filled in at the end, when the row offset is known

    for (const Column& column : packet.columns) {
        if (!PutName(out, column.name, error)) return false;
        PutUnsigned(out, column.type, 4);
        PutUnsigned(out, column.flags, 2);
        // Must equal the number of attributes written below, because the reader consumes exactly
        // this many before the next column.
        PutUnsigned(out, (column.subtype.empty() ? 0 : 1) + (column.width ? 1 : 0), 2);
        if (!column.subtype.empty()) {
            PutName(out, "SUBTYPE", error);
            PutUnsigned(out, kTypeText16, 4);
            // The length includes the terminating zero: "ab" is stored as length 3, then a, b, 0.
            // ReadColumn cuts the zero off again.
            PutUnsigned(out, column.subtype.size() + 1, 2);
            out += column.subtype;
            out.push_back('\0');
        }
        if (column.width) {
            // The width is stored in two bytes, so a larger one would be cut short.
            if (*column.width > 0xFFFF) {
                error = "column \"" + column.name + "\" is too wide";
                return false;
            }
            PutName(out, "WIDTH", error);
            PutUnsigned(out, kTypeUInt16, 4);
            PutUnsigned(out, *column.width, 2);
        }
    }

    PutUnsigned(out, packet.autoinc ? 1 : 0, 2);
    if (packet.autoinc) {
        PutName(out, "AUTOINCVALUE", error);
        PutUnsigned(out, kTypeInt32, 4);
        PutUnsigned(out, static_cast<std::uint32_t>(*packet.autoinc), 4);
    }

    const std::size_t row_offset = out.size();
    const std::size_t flag_bytes = (packet.columns.size() + 3) / 4;
    for (const Row& row : packet.rows) {
        if (row.size() != packet.columns.size()) {
            error = "row has the wrong number of cells";
            return false;
        }
        out.push_back('\0');  // row status: a normal row
        // An index rather than a pointer, since appending cell values may move the string's
        // buffer.
        std::size_t flags_at = out.size();
        out.append(flag_bytes, '\0');
        for (std::size_t c = 0; c < row.size(); ++c) {
            const Column& column = packet.columns[c];
            const Cell& cell = row[c];
            if (cell.null) {
                // Sets the low bit of the cell's pair, which Decode reads as null: column index 5
                // sets bit 2 of flag byte 1. Nothing else is written for the cell.
                out[flags_at + c / 4] = static_cast<char>(out[flags_at + c / 4] | 1 << (2 * (c % 4)));
                continue;
            }
            unsigned size = SizeOf(column.type);
            if (!(column.type & kVarying)) {
                // Fixed values carry no length, so one of the wrong size would shift everything
                // after it for the reader.
                if (cell.bytes.size() != size) {
                    error = "column \"" + column.name + "\": value has the wrong size";
                    return false;
                }
                out += cell.bytes;
                continue;
            }
            // An empty text is stored as one zero byte, as the platform's own writer did.
            bool empty_text = cell.bytes.empty() && CodeOf(column.type) == kText;
            std::string_view value = empty_text ? std::string_view("\0", 1) : std::string_view(cell.bytes);
            // With a 1-byte prefix, 255 >> 8 is 0 and passes, while 256 >> 8 is 1 and fails. The
            // size test comes first because shifting by 64 or more bits is undefined.
            if (size < 8 && value.size() >> (8 * size) != 0) {
                error = "column \"" + column.name + "\": value too long for its length prefix";
                return false;
            }
            PutUnsigned(out, value.size(), size);
            out += value;
        }
    }

    std::string header;
    PutUnsigned(header, kMagic, 4);
    PutUnsigned(header, 1, 2);  // major version
    PutUnsigned(header, 0, 2);  // minor version
    PutUnsigned(header, kHeaderSize, 4);
    PutUnsigned(header, packet.columns.size(), 2);
    PutUnsigned(header, packet.rows.size(), 4);
    // The header has only two bytes for the offset. From 65536 on, 0 is stored instead and the
    // flag word changes from 3 to 1.
    bool offset_fits = row_offset < 0x10000;
    PutUnsigned(header, offset_fits ? 3 : 1, 4);
    PutUnsigned(header, offset_fits ? row_offset : 0, 2);
    // The fields above add up to 24 bytes, which kHeaderSize must match; otherwise the replacement
    // would shift everything behind it and spoil the row offset.
    out.replace(0, kHeaderSize, header);
    return true;
}

} // namespace dataset::packet
