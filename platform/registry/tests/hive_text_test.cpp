// The spelling of keys and values in a hive file, and what counts as damage.
#include "platform/registry/hive_text.h"

#include <gtest/gtest.h>

namespace {

using namespace registry::hive_text;
using registry::Hive;
using Bytes = std::vector<std::uint8_t>;

// Each value goes through EncodeData and back through DecodeData, and must return with the same
// type and the same bytes, even when it is empty or is not UTF-8.
TEST(HiveTextTest, ValuesOfEachTypeRoundTrip)
{
    const Data values[] = {
        Data(std::string()),
        Data(std::string("C:\\Program Files\\\"quoted\" = text")),
        Data(std::string("line\nbreak\r\ttab \x01 end ")),
        Data(std::string("Gr\xC3\xBC\xC3\x9F" "e \xD0\x9F\xD1\x80\xD0\xB8")),
        Data(std::string("\xFF\xFE not UTF-8 \xC3")),
        Data(std::uint32_t{0}),
        Data(std::uint32_t{0xFFFFFFFF}),
        Data(std::uint32_t{0x1F}),
        Data(Bytes{}),
        Data(Bytes{0x00, 0x01, 0x7F, 0x80, 0xFF}),
    };
    for (const Data& value : values) {
        const std::string field = EncodeData(value);
        // A value takes one line of the hive file, so a raw line break in a field would cut it in
        // two. Text such as "line\nbreak\r" therefore has to come out with both breaks escaped.
        EXPECT_EQ(field.find_first_of("\r\n"), std::string::npos) << field;
        EXPECT_EQ(DecodeData(field), value) << field;
    }
}

TEST(HiveTextTest, FieldsAreSpelledLikeRegistryExports)
{
    EXPECT_EQ(EncodeData(Data(std::uint32_t{250})), "dword:000000fa");
    EXPECT_EQ(EncodeData(Data(Bytes{0x01, 0xAB})), "hex:01,ab");
    EXPECT_EQ(EncodeData(Data(std::string("a\\b"))), "\"a\\\\b\"");
    EXPECT_EQ(EncodeName(""), "@");
    // A bare @ stands for the default value, so a value really named "@" is quoted to keep the two
    // apart.
    EXPECT_EQ(EncodeName("@"), "\"@\"");
    // The equals sign parts name from data on a line, so one inside a name is written as the
    // escape \x3D.
    EXPECT_EQ(EncodeName("a=b"), "\"a\\x3Db\"");
    EXPECT_EQ(DecodeData("DWORD:000000FA"), Data(std::uint32_t{250}));
    EXPECT_EQ(DecodeData("HEX:01,AB"), Data(Bytes{0x01, 0xAB}));
}

TEST(HiveTextTest, MalformedFieldsAreRefused)
{
    // Near misses of each spelling: dword takes exactly eight digits, so "fa" (two) and
    // "0000000fa" (nine) both fail, and hex takes pairs with one comma between them and none at
    // the end.
    const char* const fields[] = {
        "", "text", "\"open", "\"a\"b\"", "\"bad \\q escape\"", "\"\\x4\"", "\"\\xZZ\"", "\"trailing \\\"",
        "dword:", "dword:fa", "dword:0000000fa", "dword:0000000g", "dword: 000000fa",
        "hex:1", "hex:01,", "hex:01;02", "hex:0102", "hex:,01", "hex:zz",
    };
    for (const char* field : fields)
        EXPECT_FALSE(DecodeData(field)) << field;
    // The default value has just one spelling, "@", so neither an empty field nor an empty pair of
    // quotes is taken for it.
    for (const char* name : {"", "Name", "\"\"", "\"open", "@@"})
        EXPECT_FALSE(DecodeName(name)) << name;
}

TEST(HiveTextTest, KeyPaths)
{
    using Names = std::vector<std::string>;
    // The root is an empty list of names, which is a success and differs from the nullopt of a bad
    // path.
    EXPECT_EQ(SplitKeyPath(""), Names{});
    EXPECT_EQ(SplitKeyPath("\\"), Names{});
    EXPECT_EQ(SplitKeyPath("\\Software\\Clients\\Mail"), (Names{"Software", "Clients", "Mail"}));
    EXPECT_EQ(SplitKeyPath("Enum\\Scsi\\"), (Names{"Enum", "Scsi"}));
    EXPECT_EQ(SplitKeyPath("CLSID\\{8C36E50C-1818-4B65-91BC-39E56E94A6AD}\\InprocServer32"),
              (Names{"CLSID", "{8C36E50C-1818-4B65-91BC-39E56E94A6AD}", "InprocServer32"}));
    EXPECT_EQ(SplitKeyPath("a]b\\[c"), (Names{"a]b", "[c"}));
    // One backslash is dropped at either end, so three in a row still leave one with an empty name
    // on each side.
    for (const char* bad : {"a\\\\b", "\\\\\\", " a", "a \\b", "a\nb", "a\tb", "\xFF"}) {
        std::string error;
        EXPECT_FALSE(SplitKeyPath(bad, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(SectionName(Hive::ClassesRoot, {"CLSID", "{X}"}), "HKEY_CLASSES_ROOT\\CLSID\\{X}");
    EXPECT_EQ(SectionName(Hive::LocalMachine, {}), "HKEY_LOCAL_MACHINE");
}

TEST(HiveTextTest, DamageIsFoundWithItsLine)
{
    const struct {
        const char* text;
        const char* damage; // nullptr: a sound hive
    } cases[] = {
        {"", nullptr},
        {"; comment\n\n# another\n", nullptr},
        {"[HKEY_CURRENT_USER]\n@=\"root\"\n[hkey_current_user\\Software\\A]\r\n\"N\"=dword:00000001\r\n", nullptr},
        {"[HKEY_CURRENT_USER\\A]\n  \"spaced\"  =  hex:01  \n", nullptr},
        {"\"N\"=dword:00000001\n", "line 1: value outside any key"},
        {"[HKEY_CURRENT_USER\n", "line 1: broken section header"},
        {"[HKEY_LOCAL_MACHINE\\A]\n", "line 1: [HKEY_LOCAL_MACHINE\\A] is not a key of HKEY_CURRENT_USER"},
        {"[HKEY_CURRENT_USERX]\n", "line 1: [HKEY_CURRENT_USERX] is not a key of HKEY_CURRENT_USER"},
        {"[HKEY_CURRENT_USER\\]\n", "line 1: empty key name"},
        {"[HKEY_CURRENT_USER\\A\\\\B]\n", "line 1: bad key path \"A\\\\B\": empty key name"},
        {"[HKEY_CURRENT_USER]\n\ngarbage\n", "line 3: no \"=\" in a value line"},
        {"[HKEY_CURRENT_USER]\nName=\"x\"\n", "line 2: bad value name"},
        {"[HKEY_CURRENT_USER]\n@=x\n", "line 2: bad value"},
        {"[HKEY_CURRENT_USER]\n@=\"\xFF\"\n", "not a text file"},
    };
    for (const auto& c : cases) {
        const auto damage = FindDamage(Hive::CurrentUser, c.text);
        if (c.damage)
            EXPECT_EQ(damage, std::string(c.damage)) << c.text;
        else
            EXPECT_EQ(damage, std::nullopt) << c.text;
    }
    // The length is given because the text holds a NUL: 19 bytes of header, a line break, the NUL
    // and a last line break make 22. Passed as a plain C string it would end after 20 bytes and
    // look sound.
    EXPECT_EQ(FindDamage(Hive::CurrentUser, std::string_view("[HKEY_CURRENT_USER]\n\0\n", 22)), "not a text file");
}

} // namespace
