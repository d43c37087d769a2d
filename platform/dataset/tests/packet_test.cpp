// The record file format, checked against a hand-written golden file and
// against an independent reader and writer (packet_ref.py).
#include "platform/dataset/packet.h"
#include "platform/dataset/table.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace dataset {
namespace {

using testing::Dump;
using testing::ReadFile;
using testing::ReadHexFixture;
using testing::RunReference;
using testing::TempDir;
using testing::WriteFile;

const std::string kFixtures = SUITE_SOURCE_DIR "/platform/dataset/tests/fixtures/";

std::vector<FieldDef> IdentityFields() {
    return {FieldDef::AutoInc("id").ReadOnly(),  FieldDef::String("username", 100),
            FieldDef::String("password", 20),    FieldDef::Boolean("default"),
            FieldDef::String("mailclient", 200), FieldDef::Boolean("startmailclient"),
            FieldDef::Boolean("AutoLogin")};
}

void AppendIdentity(Table& table, std::vector<Value> values) {
    Record row = table.NewRecord();
    for (std::size_t i = 1; i < values.size(); ++i) row.Set(table.fields()[i].name, values[i]);
    ASSERT_TRUE(table.Append(row));
}

TEST(PacketGolden, TwoIdentitiesAreWrittenByteForByte) {
    Table table("identities", IdentityFields());
    AppendIdentity(table, {{}, "Anna", "\x04\x0D\x1B\x1D\x0C\x1B\x0A", true, "Thunderbird [thunderbird]", false, true});
    AppendIdentity(table, {{}, "Борис", {}, false, "", {}, false});

    std::string bytes;
    ASSERT_TRUE(table.ToBytes(bytes));
    EXPECT_EQ(bytes, ReadHexFixture(kFixtures + "identities.hex"));
}

TEST(PacketGolden, GoldenFileReadsTheSameHereAndInTheReference) {
    TempDir dir;
    WriteFile(dir / "identities.dat", ReadHexFixture(kFixtures + "identities.hex"));
    const std::string expected = ReadFile(kFixtures + "identities.expected");

    Table table("identities", IdentityFields());
    ASSERT_TRUE(table.LoadFromFile(dir / "identities.dat"));
    EXPECT_EQ(Dump(table), expected);
    EXPECT_EQ(table.NextAutoInc(), 3);
    EXPECT_EQ(RunReference("dump '" + (dir / "identities.dat").string() + "'"), expected);
}

// Packets written by the reference writer: the change log, length prefixes,
// unknown attributes and every byte value. Each is read here, written back,
// and read again by the reference reader.
TEST(PacketReference, ReferencePacketsReadAndWriteBack) {
    TempDir dir;
    RunReference("make-cases '" + dir.path().string() + "'");
    for (std::string name : {"identities", "change_log", "widths", "unknown_attributes", "memo", "all_bytes"}) {
        SCOPED_TRACE(name);
        const std::string expected = ReadFile(dir / (name + ".expected"));
        ASSERT_FALSE(expected.empty());
        std::string error;
        auto table = Table::FromFile(dir / (name + ".dat"), &error);
        ASSERT_TRUE(table) << error;
        EXPECT_EQ(Dump(*table), expected);

        auto written = dir / (name + ".ours");
        ASSERT_TRUE(table->SaveToFile(written));
        EXPECT_EQ(RunReference("dump '" + written.string() + "'"), expected);
    }
    // Merged packets with stored texts come back byte for byte.
    for (std::string name : {"identities", "memo", "all_bytes"})
        EXPECT_EQ(ReadFile(dir / (name + ".ours")), ReadFile(dir / (name + ".dat"))) << name;
}

TEST(PacketFormat, WidthAbove253TakesATwoByteLengthPrefix) {
    Table table("t", {FieldDef::String("narrow", 253), FieldDef::String("wide", 254)});
    Record row = table.NewRecord();
    row.Set("narrow", "ab");
    row.Set("wide", "cd");
    ASSERT_TRUE(table.Append(row));
    std::string bytes;
    ASSERT_TRUE(table.ToBytes(bytes));
    auto has = [&](std::string_view part) { return bytes.find(part) != std::string::npos; };
    using namespace std::string_view_literals;
    EXPECT_TRUE(has("\x06narrow\x01\x00\x49\x00\x00\x00\x01\x00\x05WIDTH\x02\x00\x02\x00\xFD\x00"sv));
    EXPECT_TRUE(has("\x04wide\x02\x00\x49\x00\x00\x00\x01\x00\x05WIDTH\x02\x00\x02\x00\xFE\x00"sv));
    EXPECT_TRUE(bytes.ends_with("\x02" "ab" "\x02\x00" "cd"sv));
}

TEST(PacketFormat, NullAndEmptyTextStayDistinct) {
    Table table("t", {FieldDef::String("a", 10), FieldDef::String("b", 10)});
    Record row = table.NewRecord();
    row.Set("b", "");
    ASSERT_TRUE(table.Append(row));
    std::string bytes;
    ASSERT_TRUE(table.ToBytes(bytes));
    using namespace std::string_view_literals;
    EXPECT_TRUE(bytes.ends_with("\x00\x01\x01\x00"sv));  // status, null flag of a, b = length 1 + zero byte

    Table back("t", {FieldDef::String("a", 10), FieldDef::String("b", 10)});
    ASSERT_TRUE(back.LoadFromBytes(bytes));
    Record loaded = *back.Get(back.AllRows().at(0));
    EXPECT_TRUE(loaded["a"].IsNull());
    EXPECT_EQ(loaded["b"], Value(""));
}

TEST(PacketFormat, AutoIncCounterNeverFallsBelowTheStoredIds) {
    // A file whose counter says 2 while it holds id 7: the next id is 8.
    packet::Packet file;
    file.columns.push_back({"id", packet::kTypeInt32, 0, "Autoinc", std::nullopt});
    file.autoinc = 2;
    file.rows.push_back({packet::Cell{false, std::string("\x07\x00\x00\x00", 4)}});
    std::string bytes, error;
    ASSERT_TRUE(packet::Encode(file, bytes, error)) << error;
    Table table("t", {FieldDef::AutoInc("id")});
    ASSERT_TRUE(table.LoadFromBytes(bytes));
    EXPECT_EQ(table.NextAutoInc(), 8);
}

TEST(PacketFormat, ColumnsMustMatchUnlessLoadedByName) {
    std::string bytes = ReadHexFixture(kFixtures + "identities.hex");

    std::vector<FieldDef> renamed = IdentityFields();
    renamed[6].name = "autologin";  // case counts
    Table other("t", renamed);
    Status loaded = other.LoadFromBytes(bytes);
    EXPECT_FALSE(loaded);
    EXPECT_NE(loaded.error.find("differ"), std::string::npos) << loaded.error;

    // By name: a table with fewer fields takes what it knows (an older layout
    // reading a newer file); a field the file lacks is an error.
    Table fewer("t", {FieldDef::String("username", 100), FieldDef::AutoInc("id")});
    ASSERT_TRUE(fewer.LoadFromBytes(bytes, Columns::ByName));
    EXPECT_EQ(Dump(fewer),
              "column username string(100) flags=0\ncolumn id autoinc flags=0\nautoinc 3\n"
              "row\t\"Anna\"\t1\nrow\t\"Борис\"\t2\n");
    Table more("t", {FieldDef::String("username", 100), FieldDef::Boolean("SMTPAuth")});
    EXPECT_FALSE(more.LoadFromBytes(bytes, Columns::ByName));

    // Same names, incompatible type: a text column cannot fill an integer field.
    std::vector<FieldDef> retyped = IdentityFields();
    retyped[1] = FieldDef::Integer("username");
    Table wrong("t", retyped);
    EXPECT_FALSE(wrong.LoadFromBytes(bytes));
}

// The columns both have: a table of a newer layout reads an older file, fields
// the file lacks stay null, and the next save writes the table's own layout.
TEST(PacketFormat, CommonColumnsReadAnotherLayout) {
    const std::string bytes = ReadHexFixture(kFixtures + "identities.hex");

    Table newer("t", {FieldDef::AutoInc("id"), FieldDef::String("username", 100), FieldDef::Memo("note"),
                      FieldDef::Integer("level").Default(5)});
    ASSERT_TRUE(newer.LoadFromBytes(bytes, Columns::Common));
    EXPECT_EQ(Dump(newer),
              "column id autoinc flags=0\ncolumn username string(100) flags=0\ncolumn note memo flags=0\n"
              "column level integer flags=0\nautoinc 3\n"
              "row\t1\t\"Anna\"\tnull\tnull\nrow\t2\t\"Борис\"\tnull\tnull\n");
    std::string saved;
    ASSERT_TRUE(newer.ToBytes(saved));
    Table again("t", newer.fields());
    EXPECT_TRUE(again.LoadFromBytes(saved));  // exactly the table's columns now

    // A shared name whose type does not fit, and a file without any shared column, are refused.
    Table retyped("t", {FieldDef::Integer("username"), FieldDef::Memo("note")});
    Status loaded = retyped.LoadFromBytes(bytes, Columns::Common);
    EXPECT_FALSE(loaded);
    EXPECT_NE(loaded.error.find("username"), std::string::npos) << loaded.error;
    Table foreign("t", {FieldDef::String("First", 100)});
    EXPECT_FALSE(foreign.LoadFromBytes(bytes, Columns::Common));
    // A text column fills a memo field.
    Table memo("t", {FieldDef::Memo("mailclient")});
    ASSERT_TRUE(memo.LoadFromBytes(bytes, Columns::Common));
    EXPECT_EQ(memo.Field(memo.AllRows().at(0), "mailclient"), Value("Thunderbird [thunderbird]"));
}

TEST(PacketFormat, MemoKeepsLongTextsAndLineBreaks) {
    Table table("t", {FieldDef::String("s", 5), FieldDef::Memo("m", 300)});
    Record row = table.NewRecord();
    const std::string street = "Невский пр., 28\r\nкв. 4 " + std::string(400, 'x');
    row.Set("s", street);
    row.Set("m", street);
    ASSERT_TRUE(table.Append(row));
    std::string bytes;
    ASSERT_TRUE(table.ToBytes(bytes));
    using namespace std::string_view_literals;
    EXPECT_NE(bytes.find("\x01m\x04\x00\x4B\x00\x00\x00\x01\x00\x07SUBTYPE\x02\x00\x49\x00\x05\x00Text\x00"sv),
              std::string::npos);
    Table back("t", table.fields());
    ASSERT_TRUE(back.LoadFromBytes(bytes));
    EXPECT_EQ(back.Field(back.AllRows().at(0), "s"), Value("Невск"));  // a string keeps its width
    EXPECT_EQ(back.Field(back.AllRows().at(0), "m"), Value(street));   // a memo keeps everything
}

// Damaged files are refused with a reason, leave the table as it was and never
// read outside the buffer (the sanitizer build watches the latter).
TEST(PacketFormat, DamagedPacketsAreRefused) {
    const std::string golden = ReadHexFixture(kFixtures + "identities.hex");
    auto with = [&](std::size_t offset, std::string_view bytes) {
        std::string copy = golden;
        copy.replace(offset, bytes.size(), bytes);
        return copy;
    };
    using namespace std::string_view_literals;
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"wrong magic", with(0, "\x97\x19\xE0\xBD"sv)},
        {"version 4", with(4, "\x04\x00"sv)},
        {"minor version 4", with(6, "\x04\x00"sv)},
        {"XML form", with(18, "\x03\x80"sv)},
        {"header size too small", with(8, "\x10\x00\x00\x00"sv)},
        {"header size past the end", with(8, "\x00\x10\x00\x00"sv)},
        {"too many rows", with(14, "\x03\x00\x00\x00"sv)},
        {"huge row count", with(14, "\xFF\xFF\xFF\xFF"sv)},
        {"huge column count", with(12, "\xFF\xFF"sv)},
        {"bad length-prefix size", with(0x45, "\x03\x00\x49\x00"sv)},
        {"array column", with(0x45, "\x01\x00\xC9\x00"sv)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        Table table("identities", IdentityFields());
        ASSERT_TRUE(table.Append(table.NewRecord()));
        Status loaded = table.LoadFromBytes(bytes);
        EXPECT_FALSE(loaded);
        EXPECT_FALSE(loaded.error.empty());
        EXPECT_EQ(table.TotalCount(), 1u);
    }

    // Cut at every length, and every byte changed in turn: no crash, and a
    // table of the right layout is either loaded or left untouched.
    for (std::size_t n = 0; n < golden.size(); ++n) {
        Table table("identities", IdentityFields());
        EXPECT_FALSE(table.LoadFromBytes(std::string_view(golden).substr(0, n))) << n;
        EXPECT_EQ(table.TotalCount(), 0u);
    }
    for (std::size_t i = 0; i < golden.size(); ++i) {
        for (unsigned char flip : {0x01, 0x80, 0xFF}) {
            std::string bytes = golden;
            bytes[i] = static_cast<char>(bytes[i] ^ flip);
            Table table("identities", IdentityFields());
            if (!table.LoadFromBytes(bytes)) {
                EXPECT_EQ(table.TotalCount(), 0u);
            }
            std::string error;
            Table::FromBytes("any", bytes, &error);
        }
    }
}

TEST(PacketFormat, MemoryOnlyFieldsCannotBeSaved) {
    Table table("inbox", {FieldDef::AutoInc("id"), FieldDef::DateTime("date"), FieldDef::Blob("header")});
    std::string bytes;
    Status saved = table.ToBytes(bytes);
    EXPECT_FALSE(saved);
    EXPECT_NE(saved.error.find("date"), std::string::npos);
}

} // namespace
} // namespace dataset
