// Translatable strings: their keys, their translations, and the launcher's own.
#include "corvista/launcher/launcher_texts.h"
#include "corvista/launcher/translatable_string.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(TranslatableString, KeysAreTheByteCountAndTheWeightedByteSum)
{
    struct Case {
        std::string text;
        const char* key;
    };
    // Each byte is multiplied by its position, counted from 1. "Error" gives 69 + 2 x 114 + 3 x
    // 114 + 4 x 111 + 5 x 114 = 1653, or 0x0675, after the count 05. Bytes count as unsigned, or
    // the last case would differ.
    const Case cases[] = {
        {"Error", "STR_050675"},
        {"Warning", "STR_070B99"},
        {"", "STR_000000"},
        {"\xC3\xA9", "STR_020215"},                // UTF-8 bytes: 0xC3 + 2 x 0xA9
        {std::string(256, 'a'), "STR_00B080"},     // the count is taken modulo 256
        {std::string(300, '\xFF'), "STR_2CADA2"},  // the sum wraps at 65536
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vq::StringKey(c.text), c.key) << c.text.size();
        vq::TranslatableString string(c.text.c_str());
        char key[VQ_STRING_KEY_SIZE];
        string.Abi()->ops->GetKey(string.Abi(), key);
        EXPECT_STREQ(key, c.key);
    }
}

TEST(TranslatableString, BackslashNBecomesALineFeedAndEveryOtherBackslashStays)
{
    struct Case {
        const char* translation;
        const char* shown;
    };
    // Each backslash is judged by the character after it alone. In the last case the first is
    // followed by another backslash and stays, while the second is followed by n and becomes the
    // line feed.
    const Case cases[] = {
        {"Fehler", "Fehler"},
        {"one\\ntwo", "one\ntwo"},
        {"\\n\\n", "\n\n"},
        {"a\\xb", "a\\xb"},
        {"a\\N", "a\\N"},
        {"end\\", "end\\"},
        {"a\\\\nb", "a\\\nb"},
    };
    vq::TranslatableString string("Error");
    VQ_TranslatableString* abi = string.Abi();
    EXPECT_STREQ(string.Text(), "Error");
    for (const auto& c : cases) {
        abi->ops->SetTranslation(abi, c.translation);
        EXPECT_STREQ(string.Text(), c.shown) << c.translation;
    }
    // A null translation brings the default text back.
    abi->ops->SetTranslation(abi, nullptr);
    EXPECT_STREQ(string.Text(), "Error");
}

TEST(LauncherTexts, TheElevenTextsAreChainedInOrderAsTheirDefaultsAreWritten)
{
    int count = 0;
    for (VQ_TranslatableString* s = vq::LauncherStrings(); s; s = s->next)
        ++count;
    EXPECT_EQ(count, 11);
    EXPECT_STREQ(vq::Text(vq::LauncherText::ErrorCaption), "Error");
    EXPECT_STREQ(vq::Text(vq::LauncherText::WarningCaption), "Warning");
    // The backslash and n stay two characters here: a default is shown as written, and only a
    // translation has them turned into a line feed.
    EXPECT_STREQ(vq::Text(vq::LauncherText::DvdError1),
                 "An unexpected error (possibly incorrectly authored content) \\nwas encountered. \\nCan't playback "
                 "this DVD-Video disc. ");
    EXPECT_STREQ(vq::Text(vq::LauncherText::DvdWarning6),
                 "Could not read part of a file on the DVD disc. Playback may not continue.");
    // The key can be read straight from the struct, without a call to GetKey.
    EXPECT_STREQ(vq::LauncherStrings()->key, "STR_050675");
    EXPECT_STREQ(vq::LauncherStrings()->next->key, "STR_070B99");
}

} // namespace
