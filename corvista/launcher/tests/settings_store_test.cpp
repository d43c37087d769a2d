// SettingsStore in ini mode and in registry mode.
#include "corvista/launcher/settings_store.h"
#include "platform/registry/registry.h"
#include "platform/sys/files.h"
#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running at the same time apart; a folder left over
        // under the same id is removed first.
        dir_ = fs::temp_directory_path() / ("settings_store_test_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ::setenv("NETTLEGARD_REGISTRY", (dir_ / "registry").c_str(), 1);
        // Create returns a plain object pointer. The tests reach the store through its table of
        // functions, as a caller outside C++ would.
        store_ = reinterpret_cast<VQ_SettingsStore*>(vq::SettingsStore::Create());
        ASSERT_NE(store_, nullptr);
    }
    void TearDown() override
    {
        VQ_Release(VQ_AS_OBJECT(store_));
        ::unsetenv("NETTLEGARD_REGISTRY");
        fs::remove_all(dir_);
    }

    // Writes the ini file and points the store at it; the false passed to Open selects ini mode,
    // true selects the registry.
    void OpenIni(const std::string& content)
    {
        std::ofstream(dir_ / "settings.ini") << content;
        store_->ops->Open(store_, false, (dir_ / "settings.ini").c_str());
    }
    // A file that cannot be read gives an empty text, so this cannot tell a missing file from an
    // empty one.
    std::string File() const { return sys::ReadFileBytes(dir_ / "settings.ini").value_or(""); }

    bool ReadString(const char* name, std::string& value)
    {
        char buffer[VQ_SETTINGS_TEXT_SIZE];
        // The filler makes a missing terminator visible: without one, the value would carry '#'
        // characters instead of ending where the store stopped.
        std::memset(buffer, '#', sizeof buffer);
        const bool found = store_->ops->ReadString(store_, name, buffer);
        value = buffer;
        return found;
    }

    fs::path dir_;
    VQ_SettingsStore* store_ = nullptr;
};

TEST_F(SettingsStoreTest, EveryCreationGivesANewStore)
{
    VQ_Object* other = vq::SettingsStore::Create();
    EXPECT_NE(other, VQ_AS_OBJECT(store_));
    // The first AddRef answers 1 and the release after it answers 0, so a new store does not count
    // its creator as a reference.
    EXPECT_EQ(other->ops->AddRef(other), 1u);
    EXPECT_EQ(VQ_Release(other), 0u);
}

TEST_F(SettingsStoreTest, IniReadIntTakesTheEntryOrKeepsTheValuePassedIn)
{
    OpenIni("[Default]\nWidth=640\nNegative=-12\nHex=0x10\n[Other]\nWidth=1\n");
    struct Case {
        const char* name;
        std::int32_t before;
        std::int32_t after;
    };
    // Width is 640 and not 1 because reading starts in "Default", not "Other". Hex shows that 0x10
    // is read as 16. A missing entry still counts as success and leaves 77 in place, so callers
    // pass their default in.
    const Case cases[] = {{"Width", 0, 640}, {"Negative", 5, -12}, {"Hex", 0, 16}, {"Missing", 77, 77}};
    for (const auto& c : cases) {
        std::int32_t value = c.before;
        EXPECT_TRUE(store_->ops->ReadInt(store_, c.name, &value)) << c.name;
        EXPECT_EQ(value, c.after) << c.name;
    }
}

TEST_F(SettingsStoreTest, IniReadStringDropsQuotesCutsAt259BytesAndTreatsTheSentinelAsMissing)
{
    const std::string long300(300, 'a');
    std::string accents;
    // Each character takes two bytes, 400 in all. The cut at 259 would fall inside the 130th, so
    // 129 whole characters, or 258 bytes, remain.
    for (int i = 0; i < 200; ++i)
        accents += "\xC3\xA9";
    OpenIni("[Default]\nQuoted=\"  padded  \"\nPlain=text\nSentinel=!%$DefaultError$%!\nLong=" + long300 +
            "\nAccents=" + accents + "\nEmpty=\n");
    struct Case {
        const char* name;
        bool found;
        std::string value;
    };
    // An entry that is present but empty is found, while the sentinel and a missing name are not.
    // All three leave an empty text in the buffer.
    const Case cases[] = {
        {"Quoted", true, "  padded  "},
        {"Plain", true, "text"},
        {"Sentinel", false, ""},
        {"Missing", false, ""},
        {"Long", true, std::string(259, 'a')},
        {"Accents", true, accents.substr(0, 258)}, // 259 bytes would end inside a character
        {"Empty", true, ""},
    };
    for (const auto& c : cases) {
        std::string value;
        EXPECT_EQ(ReadString(c.name, value), c.found) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
}

TEST_F(SettingsStoreTest, IniWritesGoToTheCurrentSectionNumbersPlainTextsQuoted)
{
    OpenIni("");
    store_->ops->WriteInt(store_, "Volume", -7);
    store_->ops->WriteString(store_, "Title", "Main \"menu\"");
    store_->ops->SetSection(store_, "Strings");
    store_->ops->WriteString(store_, "STR_070B99", "Warning");
    // Inner quotes are written without escapes. Reading takes off just the outer pair, which is
    // why the title comes back unchanged below.
    EXPECT_EQ(File(), "[Default]\nVolume=-7\nTitle=\"Main \"menu\"\"\n\n[Strings]\nSTR_070B99=\"Warning\"\n");

    // Open always starts in "Default" again.
    store_->ops->Open(store_, false, (dir_ / "settings.ini").c_str());
    std::string value;
    EXPECT_TRUE(ReadString("Title", value));
    EXPECT_EQ(value, "Main \"menu\"");
    // The entry exists, but in "Strings", and the reopened store looks in "Default".
    EXPECT_FALSE(ReadString("STR_070B99", value));
}

TEST_F(SettingsStoreTest, IniWriteStringCutsTheQuotedTextAtTheBufferWithoutSplittingACharacter)
{
    OpenIni("");
    // The quote and 4,093 x's fill 4,094 bytes; the two-byte character after them
    // would end past the 4,095 that fit.
    const std::string text = std::string(4093, 'x') + "\xC3\xA9" + "tail";
    EXPECT_TRUE(store_->ops->WriteString(store_, "Long", text.c_str()));
    const std::string file = File();
    // The cut also loses the closing quote, so the line ends right after the last x.
    const std::string expected = "[Default]\nLong=\"" + std::string(4093, 'x') + "\n";
    EXPECT_EQ(file, expected);
    EXPECT_TRUE(text::IsValidUtf8(file));

    // The longest text that keeps both quotes: 1 + 4,093 + 1 = 4,095 bytes.
    EXPECT_TRUE(store_->ops->WriteString(store_, "Fits", std::string(4093, 'y').c_str()));
    EXPECT_NE(File().find("Fits=\"" + std::string(4093, 'y') + "\"\n"), std::string::npos);
}

TEST_F(SettingsStoreTest, IniWritesIntoAMissingFolderFailAndCreateNothing)
{
    const fs::path missing = dir_ / "Languages" / "English.ini";
    store_->ops->Open(store_, false, missing.c_str());
    EXPECT_FALSE(store_->ops->WriteInt(store_, "A", 1));
    EXPECT_FALSE(store_->ops->WriteString(store_, "B", "b"));
    EXPECT_FALSE(fs::exists(missing.parent_path()));
    std::int32_t value = 3;
    // In ini mode a read succeeds even without a file and keeps the 3 passed in.
    EXPECT_TRUE(store_->ops->ReadInt(store_, "A", &value));
    EXPECT_EQ(value, 3);
}

TEST_F(SettingsStoreTest, RegistryReadsTakeOnlyValuesOfTheirKindAndAlwaysTerminate)
{
    store_->ops->Open(store_, true, "Software\\Corvista\\Player");
    std::int32_t value = 9;
    std::string text;
    // Registry mode differs from ini mode here: a missing value is reported as false, though the
    // number passed in is still kept.
    EXPECT_FALSE(store_->ops->ReadInt(store_, "Volume", &value)) << "no key yet";
    EXPECT_EQ(value, 9);
    EXPECT_FALSE(ReadString("Name", text));

    EXPECT_TRUE(store_->ops->WriteInt(store_, "Volume", -3));
    EXPECT_TRUE(store_->ops->WriteString(store_, "Name", "Corvista"));
    // Opening the key directly shows what was really stored, and lets the test add a text longer
    // than a read returns.
    auto key = registry::Key::Open(registry::Hive::CurrentUser, "Software\\Corvista\\Player");
    ASSERT_TRUE(key);
    // The registry holds unsigned 32-bit numbers, so -3 is stored as 2^32 - 3, or 0xFFFFFFFD, and
    // must come back as -3.
    EXPECT_EQ(key->GetDword("Volume"), std::optional<std::uint32_t>(0xFFFFFFFDu));
    // One byte more than the 259 a read returns, so the last z has to be dropped for the
    // terminator.
    ASSERT_TRUE(key->SetString("Long", std::string(260, 'z')));

    EXPECT_TRUE(store_->ops->ReadInt(store_, "Volume", &value));
    EXPECT_EQ(value, -3);
    value = 9;
    EXPECT_FALSE(store_->ops->ReadInt(store_, "Name", &value)) << "a text read as a number";
    EXPECT_EQ(value, 9);
    EXPECT_TRUE(ReadString("Name", text));
    EXPECT_EQ(text, "Corvista");
    EXPECT_TRUE(ReadString("Long", text));
    EXPECT_EQ(text, std::string(259, 'z'));
    EXPECT_FALSE(ReadString("Volume", text)) << "a number read as a text";
    // A failed read still terminates the buffer, so the text is empty and not the filler.
    EXPECT_EQ(text, "");
}

} // namespace
