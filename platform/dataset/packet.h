// The binary data packet in which every record file is kept: a 24-byte header,
// the column descriptions, the dataset attributes and the rows. All numbers are
// little-endian. This layer moves raw cell bytes; table_file.cpp turns them into
// typed values and converts texts from and to Windows-1251.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dataset::packet {

inline constexpr std::uint32_t kMagic = 0xBDE01996;
inline constexpr std::uint32_t kHeaderSize = 24;

// Type word: size (bits 0-15), type code (bits 16-21), varying (bit 22), array (bit 23).
inline constexpr std::uint32_t kVarying = 0x400000;
inline constexpr std::uint32_t kArray = 0x800000;
inline constexpr unsigned SizeOf(std::uint32_t type) { return type & 0xFFFF; }
inline constexpr unsigned CodeOf(std::uint32_t type) { return (type >> 16) & 0x3F; }

enum Code : unsigned { kSigned = 1, kUnsigned = 2, kTruth = 3, kTimeStamp = 8, kText = 9, kBytes = 11 };

inline constexpr std::uint32_t kTypeInt32 = 0x00010004;
inline constexpr std::uint32_t kTypeUInt16 = 0x00020002;
inline constexpr std::uint32_t kTypeBool16 = 0x00030002;
inline constexpr std::uint32_t kTypeText8 = 0x00490001;   // u8 length prefix
inline constexpr std::uint32_t kTypeText16 = 0x00490002;  // u16 length prefix
inline constexpr std::uint32_t kTypeMemo = 0x004B0004;    // bytes with a u32 length prefix, SUBTYPE "Text"
inline constexpr std::uint32_t kTypeChangeLog = 0x00820004;

// Column flags.
inline constexpr std::uint16_t kHidden = 1;
inline constexpr std::uint16_t kReadOnly = 2;
inline constexpr std::uint16_t kRequired = 4;

struct Column {
    std::string name;  // bytes as stored (Windows-1251)
    std::uint32_t type = 0;
    std::uint16_t flags = 0;
    std::string subtype;                // "Autoinc" for auto-increment columns, "Text" for memos
    std::optional<std::uint32_t> width; // declared size of a text column
};

// A cell of a current row: null, or the value's bytes (a fixed value's bytes,
// or a varying value's bytes without their length prefix).
struct Cell {
    bool null = true;
    std::string bytes;
};

using Row = std::vector<Cell>;

struct Packet {
    std::vector<Column> columns;
    std::optional<std::int64_t> autoinc;  // "AUTOINCVALUE": id of the next appended row
    std::vector<Row> rows;                // current rows, change log already applied
};

// Reads a packet. Rows are returned as the table's current rows: a change log is
// applied (superseded and deleted rows dropped, modified rows in the place of
// their originals, unchanged cells taken from the original). Unknown attributes
// are skipped by their type word. Every read is bounds-checked; on failure
// `error` says what is wrong and `out` is unspecified.
bool Decode(std::string_view bytes, Packet& out, std::string& error);

// Writes a merged packet: flags 3, every row status 0, "AUTOINCVALUE" when set.
// Fails only when a name or value does not fit its length prefix.
bool Encode(const Packet& packet, std::string& out, std::string& error);

} // namespace dataset::packet
