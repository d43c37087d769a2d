/*
 * Checks the UTF-8, code-page, trimming, case and file-reading functions against fixed byte
 * strings. The code-page tests go through FromCp1251 or FromCp1252 and decode the result with
 * NextCodePoint, so a fault in the decoder shows up there too. Non-ASCII input is mostly spelled
 * as hex escapes where the exact bytes matter, and as plain UTF-8 literals where only the
 * characters do. The tests share no state; the file test makes its own directory and removes it at
 * the end.
 */
#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

// The upper half of Windows-1251 as Python's codec table gives it; its one gap,
// 0x98, maps to U+0098 so that the table is total.
constexpr char32_t kExpectedHigh[128] = {
0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F
};

// A round trip alone would still pass if two table entries were swapped, since both directions use
// the same table. The next test pins the actual values.
TEST(Cp1251, EveryByteRoundTrips)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const std::string utf8 = text::FromCp1251(all);
    EXPECT_TRUE(text::IsValidUtf8(utf8));
    EXPECT_EQ(text::ToCp1251(utf8), all);
}

TEST(Cp1251, MatchesTheCodePageTable)
{
    for (int b = 0; b < 256; ++b) {
        const std::string utf8 = text::FromCp1251(std::string(1, static_cast<char>(b)));
        std::size_t pos = 0;
        const char32_t cp = text::NextCodePoint(utf8, pos);
        // The decoder must end exactly at the end of the string, which shows that one input byte
        // became one code point and nothing more.
        EXPECT_EQ(pos, utf8.size());
        EXPECT_EQ(cp, b < 0x80 ? static_cast<char32_t>(b) : kExpectedHigh[b - 0x80]) << "byte " << b;
    }
}

TEST(Cp1252, MatchesTheCodePageTableAndFillsItsGaps)
{
    // Python's codec leaves 0x81, 0x8D, 0x8F, 0x90 and 0x9D unassigned; they map to the C1 controls.
    const std::pair<unsigned char, char32_t> cases[] = {
        {0x41, U'A'}, {0x80, 0x20AC}, {0x81, 0x0081}, {0x8A, 0x0160}, {0x9D, 0x009D},
        {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xDF, 0x00DF}, {0xFC, 0x00FC}, {0xFF, 0x00FF},
    };
    for (const auto& [byte, expected] : cases) {
        const std::string utf8 = text::FromCp1252(std::string(1, static_cast<char>(byte)));
        std::size_t pos = 0;
        EXPECT_EQ(text::NextCodePoint(utf8, pos), expected) << "byte " << int(byte);
        EXPECT_EQ(pos, utf8.size());
    }
    // Byte 0xFC lies above the special range 0x80-0x9F, so it is its own code point, U+00FC.
    EXPECT_EQ(text::FromCp1252("B\xFCro"), "Büro");
}

TEST(Cp1251, UnmappableBecomesQuestionMark)
{
    // The literal is split before "b" because a hex escape takes in every hex digit that follows;
    // "\xACb" would be read as one escape.
    EXPECT_EQ(text::ToCp1251("a\xE2\x82\xAC" "b"), "a\x88" "b");      // euro sign is in the page
    // One question mark stands for the whole character, not for each of its three bytes.
    EXPECT_EQ(text::ToCp1251("\xE4\xB8\xAD"), "?");                    // CJK is not
    EXPECT_EQ(text::ToCp1251("\xFF"), "?");                            // invalid UTF-8
    EXPECT_EQ(text::ToCp1251("Привет"), "\xCF\xF0\xE8\xE2\xE5\xF2");
}

// The cases hold C strings, so none can contain a NUL byte. U+FFFD itself (EF BF BD) must count as
// valid although the decoder returns the same value for an error.
TEST(Utf8, ValidationCases)
{
    struct Case { const char* bytes; bool valid; };
    const Case cases[] = {
        {"", true}, {"plain", true}, {"Ёж", true}, {"\xEF\xBF\xBD", true},
        {"\xC0\x80", false},          // overlong NUL
        {"\xED\xA0\x80", false},      // surrogate
        {"\xE2\x82", false},          // truncated
        {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
        {"\x80", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::IsValidUtf8(c.bytes), c.valid) << c.bytes;
}

// The result may be much shorter than the limit: a four-byte character with room for three bytes
// leaves an empty string.
TEST(Utf8, CutNeverSplitsACharacter)
{
    struct Case { const char* bytes; std::size_t max; const char* expected; };
    const Case cases[] = {
        {"abc", 5, "abc"},
        {"abc", 2, "ab"},
        {"a\xC3\xA9", 2, "a"},                  // e-acute would be split
        {"a\xC3\xA9", 3, "a\xC3\xA9"},
        {"\xF0\x9F\x98\x80x", 3, ""},         // a four-byte character
        {"\xF0\x9F\x98\x80x", 4, "\xF0\x9F\x98\x80"},
        {"a\x80\x80\x80\x80\x80", 4, "a\x80\x80\x80"}, // no character to keep whole
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::CutUtf8(c.bytes, c.max), c.expected) << c.bytes << " " << c.max;
}

TEST(Trim, BlanksAndControlCharacters)
{
    EXPECT_EQ(text::Trim(" \t\x03 abc \r\n"), "abc");
    EXPECT_EQ(text::TrimLeft("\x01 x "), "x ");
    EXPECT_EQ(text::TrimRight(" x\x04"), " x");
    // With nothing but control characters, the scans from both ends must meet without passing each
    // other.
    EXPECT_EQ(text::Trim("\x05\x06"), "");
    // The bytes of Cyrillic letters are above 0x7F and must not be taken for blanks when char is
    // signed.
    EXPECT_EQ(text::Trim(" Ёлка "), "Ёлка");
}

TEST(Case, CyrillicAndLatin)
{
    // The sharp s stays as it is, because the mapping is one character to one character and has no
    // capital for it.
    EXPECT_EQ(text::UpperCase("я ё abc ß"), "Я Ё ABC ß");
    EXPECT_EQ(text::LowerCase("ЯЁ ЖЇ ÀÉ Ω"), "яё жї àé ω");
    EXPECT_EQ(text::UpperCase("ґєі"), "ҐЄІ");
    EXPECT_TRUE(text::SameText("Ёлка", "ёЛКА"));
    EXPECT_TRUE(text::SameText("Subject", "SUBJECT"));
    // A text that is a proper prefix of the other is not the same text, even though every compared
    // character matches.
    EXPECT_FALSE(text::SameText("ab", "abc"));
    EXPECT_LT(text::CompareText("abc", "ABD"), 0);
    // Both sides are lowered first, so this compares U+0431 with U+0430.
    EXPECT_GT(text::CompareText("б", "А"), 0);
    EXPECT_EQ(text::UpperCase("a\xFF" "b"), "A\xFF" "B"); // undecodable bytes pass through
}

// Callers find positions in a case-mapped copy and use them in the original text.
TEST(Case, MappingKeepsEveryByteLength)
{
    // The maps return code points above U+04FF unchanged, so stopping at 0x10000 leaves out no
    // mapped letter.
    for (char32_t cp = 0; cp < 0x10000; ++cp) {
        // AppendUtf8 writes U+FFFD for a surrogate, so these values would not test the mapping.
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        std::string original, upper, lower;
        text::AppendUtf8(original, cp);
        text::AppendUtf8(upper, text::UpperChar(cp));
        text::AppendUtf8(lower, text::LowerChar(cp));
        // ASSERT stops at the first bad code point instead of reporting thousands of them.
        ASSERT_EQ(upper.size(), original.size()) << std::hex << static_cast<unsigned>(cp);
        ASSERT_EQ(lower.size(), original.size()) << std::hex << static_cast<unsigned>(cp);
    }
}

TEST(Case, ReplaceAllWithoutCase)
{
    EXPECT_EQ(text::ReplaceAllNoCase("%msg and %MSG, %Msg", "%MSG", "x"), "x and x, x");
    EXPECT_EQ(text::ReplaceAllNoCase("Ёж ёж", "ЁЖ", "hedgehog"), "hedgehog hedgehog");
    EXPECT_EQ(text::ReplaceAllNoCase("abc", "", "x"), "abc");
    // Matches do not overlap: the first takes bytes 0 and 1, and the single "a" left over is
    // copied.
    EXPECT_EQ(text::ReplaceAllNoCase("aaa", "aa", "b"), "ba");
}

TEST(ReadTextFile, Utf8Cp1251AndBom)
{
    // The process id in the name keeps test runs going on at the same time out of each other's
    // files.
    const auto dir = std::filesystem::temp_directory_path() / ("text_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto write = [&](const char* name, const std::string& bytes) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path is handed to the reader.
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return dir / name;
    };
    EXPECT_EQ(text::ReadTextFile(write("u.txt", "\xEF\xBB\xBFЯ=1")), "Я=1");
    // 0xDF followed by "=" is a two-byte lead without its continuation byte, so the file fails the
    // UTF-8 check and is decoded as Windows-1251.
    EXPECT_EQ(text::ReadTextFile(write("c.txt", "\xDF=1")), "Я=1");
    EXPECT_EQ(text::ReadTextFile(dir / "missing.txt"), std::nullopt);
    // A file that is not UTF-8 goes through the caller's decoder, one that is never does.
    const auto latin1 = [](std::string_view bytes) {
        std::string out;
        // Latin-1 byte values equal their code points, so each byte can be appended directly.
        for (const unsigned char c : bytes) text::AppendUtf8(out, c);
        return out;
    };
    // The same byte 0xDF now gives a different letter, which proves that the given decoder
    // replaced the default one.
    EXPECT_EQ(text::ReadTextFile(dir / "c.txt", latin1), "ß=1");
    EXPECT_EQ(text::ReadTextFile(dir / "u.txt", latin1), "Я=1");
    std::filesystem::remove_all(dir);
}

} // namespace
