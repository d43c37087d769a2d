#include "ntg/engine/records/password_scrambling.h"

#include "platform/text/text.h"

#include <gtest/gtest.h>

namespace ntg {
namespace {

TEST(PasswordScrambling, KnownStoredForms) {
    struct Case {
        const char* clear;
        const char* key;
        std::string stored;
    };
    const Case cases[] = {
        // Key sum of "Anna" is 0x7E.
        {"secret", "Anna", "\x04\x0D\x1B\x1D\x0C\x1B\x0A"},
        // A byte equal to the key sum stays as it is ("~" is 0x7E).
        {"~a~", "Anna", "\x04~\x1F~"},
        // Keys that sum to 0 modulo 256, and the empty key, leave the text as it is.
        {"secret", "", "\x04secret"},
        {"secret", "А@", "\x04secret"},  // 0xC0 + 0x40
        // The key is summed over its Windows-1251 bytes: "Б" is 0xC1, and
        // "a" ^ 0xC1 = 0xA0, a no-break space.
        {"a", "Б", "\x04\xC2\xA0"},
        // Cyrillic clear text: "пароль" in Windows-1251 XOR 0x7E, back in UTF-8.
        {"пароль", "Anna", "\x04" + text::FromCp1251("\x91\x9E\x8E\x90\x95\x82")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clear);
        std::string stored = ScramblePassword(std::string("\x03") + c.clear, c.key, true);
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(ScramblePassword(stored, c.key, false), c.clear);
    }
}

TEST(PasswordScrambling, EveryByteRoundTrips) {
    // Every byte the record files can hold, as the engine sees it: in UTF-8.
    std::string bytes;
    for (int b = 1; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    const std::string clear = text::FromCp1251(bytes);
    for (const char* key : {"", "a", "Anna", "ключ", "zzzzzzzz", "А@"}) {
        SCOPED_TRACE(key);
        std::string stored = ScramblePassword("\x03" + clear, key, true);
        EXPECT_EQ(ScramblePassword(stored, key, false), clear);
        EXPECT_EQ(text::ToCp1251(stored).size(), 256u);  // marker + one byte per character
        EXPECT_EQ(text::ToCp1251(stored).find('\0'), std::string::npos);
    }
}

TEST(PasswordScrambling, MarkersAndEmptyValues) {
    struct Case {
        std::string value;
        bool scramble;
        std::string result;
    };
    const Case cases[] = {
        {"plain", true, "plain"},                 // no marker: unchanged both ways
        {"plain", false, "plain"},
        {"\x04\x0D\x1B", true, "\x04\x0D\x1B"},   // already scrambled: never twice
        {"\x03secret", false, "\x03secret"},      // clear mark kept when reading
        {"\x03", true, ""},                       // an empty password handed in
        {"", true, ""},
        {"", false, ""},
        {"   ", false, ""},
        {"\x03  \t", true, ""},
        // "a" with the key sum 0x41 is stored as a blank: it is still "a".
        {"\x04 ", false, "a"},
        {"\x04 ", true, "\x04 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.value));
        EXPECT_EQ(ScramblePassword(c.value, "A", c.scramble), c.result);
    }
    EXPECT_EQ(ScramblePassword("\x03" "a", "A", true), "\x04 ");
}

TEST(PasswordScrambling, OnlyTheRecordFilesCodePageCanBeStored) {
    EXPECT_TRUE(IsStorablePassword("secret"));
    EXPECT_TRUE(IsStorablePassword("пароль№1"));
    EXPECT_FALSE(IsStorablePassword("pässword"));  // no "ä" in Windows-1251
    EXPECT_FALSE(IsStorablePassword("密码"));
}

} // namespace
} // namespace ntg
