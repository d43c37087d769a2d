/*
 * Checks that publisher settings survive being scrambled, written to an INI file and loaded again,
 * and what loading makes of missing, odd or damaged values. The first tests call the scrambling
 * functions directly: the stored text is hexadecimal in groups of four digits, one group for each
 * byte and a last one for the key. The later tests share a fixture with a folder of its own, where
 * they save and load, write raw entries through the INI class, or look at the bytes and mode on
 * disk.
 */
#include "farbeacon/settings.h"

#include "platform/ini/ini.h"
#include "platform/sys/files.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <regex>

// Declared by hand so that a test can call the fuzz entry point with fixed inputs. The C linkage
// has to match the definition, or the program does not link.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

namespace {

using farbeacon::ScrambleSettingsText;

// The key is divided by 2 to the power of position modulo 8, rounded, and cut to its low byte. For
// 0x1234 at position 1 that is 2330, or 0x91A, which leaves 0x1A.
TEST(ScrambleKeyByte, ShiftsByPositionAndRoundsHalvesToEven)
{
    const struct {
        std::uint16_t key;
        std::size_t position;
        std::uint8_t expected;
    } cases[] = {
        {0x1234, 1, 0x1A},  // 4660 / 2 = 2330
        {0x1234, 3, 0x46},  // 582.5 -> 582
        {0x123C, 3, 0x48},  // 583.5 -> 584
        {0x1234, 8, 0x34},  // the cycle starts again: the key itself
        {0x1234, 9, 0x1A},
        {3, 1, 2},          // 1.5 -> 2
        {5, 1, 2},          // 2.5 -> 2
        {7, 2, 2},          // 1.75 -> 2
        {0xFFFF, 7, 0x00},  // 511.99 -> 512
    };
    for (const auto& c : cases)
        EXPECT_EQ(farbeacon::ScrambleKeyByte(c.key, c.position), c.expected) << c.key << " at " << c.position;
}

// A group carries its byte in the two middle digits and the outer two are ignored, so F5BF yields
// 5B. Positions count from 1, and 0x5B ^ 0x1A gives back 0x41, 'A'.
TEST(ScrambleSettingsText, StoredLayoutReadsBack)
{
    // Key 0, no noise: each byte sits unchanged in bits 4..11.
    EXPECT_EQ(ScrambleSettingsText("041004200430" "0000", false), "ABC");
    // Key 0x1234 and noise in every other bit: 'A' ^ 0x1A = 0x5B; lower-case digits read too.
    EXPECT_EQ(ScrambleSettingsText("F5BF" "1234", false), "A");
    EXPECT_EQ(ScrambleSettingsText("f5bf" "1234", false), "A");
    // A whole stored value, written by an independent implementation of the layout.
    EXPECT_EQ(ScrambleSettingsText(*sys::ReadFileBytes(SUITE_TEST_DIR "/fuzz/corpus/settings_text/stored"), false),
              "ftp.example.org\t\tjörg\tGeh€im\t/home/jörg/ip(muster).htm\tip.htm\t");
}

TEST(ScrambleSettingsText, EveryScrambleDiffersAndReadsBack)
{
    const std::string plain = "ftp.example.org\t\tjörg\tGeh€im\t/home/jörg/Wrapper Dateien/ip(muster).htm\tip.htm\t";
    const std::string first = ScrambleSettingsText(plain, true);
    const std::string second = ScrambleSettingsText(plain, true);
    EXPECT_NE(first, second);
    for (const std::string& scrambled : {first, second}) {
        // The size counts bytes, not characters: ö takes two groups and € three. The one extra
        // group is the key.
        EXPECT_EQ(scrambled.size(), 4 * (plain.size() + 1));
        EXPECT_TRUE(std::regex_match(scrambled, std::regex("[0-9A-F]+")));
        EXPECT_EQ(ScrambleSettingsText(scrambled, false), plain);
        EXPECT_EQ(scrambled.find("ftp"), std::string::npos);
    }
}

TEST(ScrambleSettingsText, ShortEmptyAndDamagedTexts)
{
    const std::string empty = ScrambleSettingsText("", true);
    EXPECT_TRUE(std::regex_match(empty, std::regex("[0-9A-F]{4}"))) << empty;
    EXPECT_EQ(ScrambleSettingsText(empty, false), "");
    EXPECT_EQ(ScrambleSettingsText("", false), "");
    // Three digits cannot hold the key group, so the result is an empty text.
    EXPECT_EQ(ScrambleSettingsText("AB1", false), "");

    // A group that is not hex counts as 0, leaving only the key byte of its position.
    std::string damaged = ScrambleSettingsText("secret", true);
    const auto key = static_cast<std::uint16_t>(std::stoul(damaged.substr(damaged.size() - 4), nullptr, 16));
    // Offset 4 is the second group, so this hits the 'e' at position 2 and leaves the key at the
    // end intact. The other five letters must not suffer from it.
    damaged.replace(4, 4, "GG!?");
    const std::string read = ScrambleSettingsText(damaged, false);
    ASSERT_EQ(read.size(), 6u);
    // Without the cast a key byte such as 0xF0 would compare as 240 with a text character that
    // reads as -16 where char is signed.
    EXPECT_EQ(read[1], static_cast<char>(farbeacon::ScrambleKeyByte(key, 2)));
    EXPECT_EQ(read.substr(0, 1) + read.substr(2), "scret");

    // Every stored seed of the fuzz target, and a few more, read back without complaint.
    for (const std::string_view input : {"", "zzzz", "0000", "00001", "GGGGGGGGGGGGG", "12345678\n"})
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()), 0);
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running side by side apart. Clearing the folder first
        // removes what an earlier run with the same id may have left.
        dir_ = fs::temp_directory_path() / ("farbeacon-settings-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        file_ = farbeacon::SettingsFile(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static mode_t ModeOf(const fs::path& path)
    {
        // Zeroed first, so a failed stat gives mode 0, which does not pass for 0600.
        struct stat st{};
        ::stat(path.c_str(), &st);
        return st.st_mode & 07777;
    }

    fs::path dir_;
    fs::path file_;
};

TEST_F(SettingsTest, SaveAndLoadRoundTrip)
{
    EXPECT_EQ(file_.filename(), "Farbeacon.ini");
    EXPECT_EQ(farbeacon::PublisherSettings::Load(file_), farbeacon::PublisherSettings{}) << "no file: defaults";

    farbeacon::PublisherSettings settings{"  ftp.example.org ", "www", "jörg", "Geh€im pass", "/home/jörg/ip(muster).htm",
                                          "ip.htm", true, true, true};
    std::string error;
    ASSERT_TRUE(settings.Save(file_, &error)) << error;
    EXPECT_EQ(ModeOf(file_), 0600u);

    const farbeacon::PublisherSettings loaded = farbeacon::PublisherSettings::Load(file_);
    settings.server = "ftp.example.org";  // fields are stored trimmed
    EXPECT_EQ(loaded, settings);
    const std::string stored = *sys::ReadFileBytes(file_);
    // The search minds case, so the entry name Passiv is no match for the end of the password.
    EXPECT_EQ(stored.find("pass"), std::string::npos) << stored;
    EXPECT_NE(stored.find("[Common]"), std::string::npos) << stored;

    // Saved over the first file, this turns the three flags off and leaves empty fields between
    // filled ones, which must keep their places when the text is split at its tabs.
    const farbeacon::PublisherSettings off{"a", "", "b", "", "c", "d", false, false, false,
                                           "http://127.0.0.1:8080/echo?c=Ab3dE5f", "Loopback"};
    ASSERT_TRUE(off.Save(file_));
    EXPECT_EQ(farbeacon::PublisherSettings::Load(file_), off);
}

TEST_F(SettingsTest, EchoServiceDefaultsWhenMissingOrEmpty)
{
    const farbeacon::PublisherSettings defaults;
    EXPECT_EQ(defaults.echoUrl, farbeacon::kDefaultEchoUrl);
    EXPECT_EQ(defaults.echoName, farbeacon::kDefaultEchoName);
    ini::IniFile ini(file_);
    ASSERT_TRUE(ini.WriteString("Common", "EchoUrl", " "));
    ASSERT_TRUE(ini.WriteString("Common", "EchoName", ""));
    const farbeacon::PublisherSettings loaded = farbeacon::PublisherSettings::Load(file_);
    EXPECT_EQ(loaded.echoUrl, farbeacon::kDefaultEchoUrl);
    EXPECT_EQ(loaded.echoName, farbeacon::kDefaultEchoName);
}

TEST_F(SettingsTest, StoredValuesAreReadLikeTheirNumbers)
{
    ini::IniFile ini(file_);
    // Four tabs make only five pieces. Load then fills none of the six fields instead of guessing
    // which one is absent.
    ASSERT_TRUE(ini.WriteString("Common", "FTP", ScrambleSettingsText("a\tb\tc\td\te", true)));
    ASSERT_TRUE(ini.WriteString("Common", "AccessType", "3"));
    ASSERT_TRUE(ini.WriteString("Common", "UpdateType", "2"));
    ASSERT_TRUE(ini.WriteString("Common", "Passiv", " 1 (ja)"));
    farbeacon::PublisherSettings loaded = farbeacon::PublisherSettings::Load(file_);
    EXPECT_EQ(loaded.server + loaded.remoteFolder + loaded.user + loaded.password + loaded.wrapperFile +
                  loaded.remoteName,
              "")
        << "five pieces empty all six fields";
    EXPECT_TRUE(loaded.networkAccess);
    EXPECT_FALSE(loaded.timerMode);
    EXPECT_TRUE(loaded.passive);

    // Six pieces without the last tab still fill the fields; garbage gives the defaults.
    ASSERT_TRUE(ini.WriteString("Common", "FTP", ScrambleSettingsText("s\tf\tu\tp\tw\tr", true)));
    ASSERT_TRUE(ini.WriteString("Common", "AccessType", "x1"));
    ASSERT_TRUE(ini.WriteString("Common", "UpdateType", "-1"));
    ASSERT_TRUE(ini.WriteString("Common", "Passiv", "nein"));
    loaded = farbeacon::PublisherSettings::Load(file_);
    // The outer parentheses keep the macro from taking the commas inside the braces as separators
    // between its own arguments.
    EXPECT_EQ(loaded, (farbeacon::PublisherSettings{"s", "f", "u", "p", "w", "r", false, true, false}));
}

TEST_F(SettingsTest, ExistingFileGetsPrivateMode)
{
    ASSERT_TRUE(sys::AtomicWriteFile(file_, "[Common]\nAccessType=1\n", 0644));
    ASSERT_TRUE(farbeacon::PublisherSettings{}.Save(file_));
    EXPECT_EQ(ModeOf(file_), 0600u);
}

// A full disk while saving leaves the old settings whole.
TEST_F(SettingsTest, CutWriteLeavesTheOldFile)
{
    const farbeacon::PublisherSettings old{"old.example.org", "", "u", "p", "/w.htm", "ip.htm", false, false, false};
    ASSERT_TRUE(old.Save(file_));
    const auto before = sys::ReadFileBytes(file_);

    // The file size limit holds for a whole process, and lowering its hard part cannot be undone
    // without privilege, so a child takes it on and the parent stays unrestricted.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, it
        // lets the write fail with an error that Save can report.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        farbeacon::PublisherSettings big = old;
        // These 4001 bytes become more than 16000 hexadecimal digits, far beyond the 1024 bytes
        // allowed.
        big.wrapperFile = "/" + std::string(4000, 'w');
        // The child leaves through _exit, so it never reaches TearDown, which would delete the
        // folder the parent still has to check. Code 0 means that Save failed and gave a reason.
        std::string error;
        ::_exit(!big.Save(file_, &error) && !error.empty() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed save must be reported";
    EXPECT_EQ(sys::ReadFileBytes(file_), before);
    EXPECT_EQ(farbeacon::PublisherSettings::Load(file_), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "no temporary file left";
}

TEST_F(SettingsTest, UnreadableFileIsMovedAsideBeforeSaving)
{
    // A folder with something in it now stands where the file belongs. It cannot be read as a
    // file, nor can a file simply be renamed over it.
    fs::create_directories(file_ / "inside");
    const farbeacon::PublisherSettings settings{"s", "", "u", "p", "/w.htm", "ip.htm", true, false, false};
    std::string error;
    ASSERT_TRUE(settings.Save(file_, &error)) << error;
    EXPECT_EQ(farbeacon::PublisherSettings::Load(file_), settings);
    int kept = 0;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        if (entry.path().filename().string().starts_with("Farbeacon.ini.unreadable-")) {
            EXPECT_TRUE(fs::exists(entry.path() / "inside"));
            ++kept;
        }
    }
    EXPECT_EQ(kept, 1);
}

} // namespace
