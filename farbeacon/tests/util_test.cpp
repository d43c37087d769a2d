/*
 * Checks the utility functions against fixed results, from text forming, versions and paths to
 * files, temporary files, the clock and the help page. FileTest gives each file test an empty
 * folder, and Recorder stands in for both the desktop and the message boxes, so the help test can
 * compare whole lists of calls. Tests that change TMPDIR, LC_ALL or the current folder alter the
 * whole process, so they note the old value first and set it again in their last lines. The
 * full-disk test forks instead, because an ordinary process cannot raise a lowered hard limit
 * again.
 */
#include "farbeacon/util.h"

#include "platform/sys/files.h"
#include "platform/sys/paths.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <regex>

namespace fs = std::filesystem;

namespace {

using farbeacon::FormatTemplate;

TEST(FormatTemplate, FillsPlaceholdersThenDecodesEscapes)
{
    // A placeholder takes at most two digits: %10 is the tenth argument, and %100 is the tenth
    // followed by 0. A number past the arguments gives nothing, while %0 and a % without a digit
    // stay as written. Inserted text is not searched for placeholders again (a%2b survives), but
    // escapes are decoded after filling, so the \n within C:\new becomes a carriage return. An
    // unknown escape or a final backslash loses just the backslash.
    const struct {
        const char* pattern;
        std::initializer_list<std::string_view> arguments;
        const char* expected;
    } cases[] = {
        {"%1 (%2)", {"Farbeacon", "aktiviert"}, "Farbeacon (aktiviert)"},
        {"x%10y", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"}, "xteny"},
        {"%1%10%100", {"one", "", "", "", "", "", "", "", "", "ten"}, "onetenten0"},
        {"a\\nb", {}, "a\rb"},
        {"\\T\\t|\\L\\l|\\H\\h|\\N", {}, "\t\t|\n\n|\"\"|\r"},
        {"\\\\", {}, "\\"},
        {"\\x", {}, "x"},
        {"end\\", {}, "end"},
        {"\\\\n", {}, "\\n"},
        {"(%1)", {"C:\\new"}, "(C:\rew)"},
        {"%1|%2|%3", {"only"}, "only||"},
        {"%0 % %a 100%", {"x"}, "%0 % %a 100%"},
        {"%1", {"a%2b"}, "a%2b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatTemplate(c.pattern, c.arguments), c.expected) << c.pattern;
}

TEST(FormatTemplate, RemoteNameQuestion)
{
    EXPECT_EQ(FormatTemplate("Soll der Name der lokalen Wrapper-Datei (%1)\\nfür die hochzuladende Datei "
                             "übernommen werden?\\n\\n(Achten Sie bitte auf Gross-/Kleinschreibung)",
                             {"ip.htm"}),
              "Soll der Name der lokalen Wrapper-Datei (ip.htm)\rfür die hochzuladende Datei übernommen "
              "werden?\r\r(Achten Sie bitte auf Gross-/Kleinschreibung)");
}

TEST(TextRoutines, PickIIfCutAndHex)
{
    const auto words = {std::string_view("deaktiviert"), std::string_view("aktiviert"),
                        std::string_view("IP im Update")};
    EXPECT_EQ(farbeacon::PickText(0, words), "deaktiviert");
    EXPECT_EQ(farbeacon::PickText(2, words), "IP im Update");
    // Indexes count from 0, so 3 is the first past the three words; too large and negative ones
    // both give empty text.
    EXPECT_EQ(farbeacon::PickText(3, words), "");
    EXPECT_EQ(farbeacon::PickText(10, words), "");
    EXPECT_EQ(farbeacon::PickText(-1, words), "");
    EXPECT_EQ(farbeacon::IIfText("a", "b", true), "a");
    EXPECT_EQ(farbeacon::IIfText("a", "b", false), "b");
    // The explicit length 5 carries the NUL into the string; from the literal alone it would
    // already end at "ab".
    EXPECT_EQ(farbeacon::CutAtNul(std::string("ab\0cd", 5)), "ab");
    EXPECT_EQ(farbeacon::CutAtNul("abc"), "abc");

    // The width is a minimum: 74565 is 12345 in hexadecimal and keeps all five digits at width 4.
    EXPECT_EQ(farbeacon::HexPadded(255, 4), "00FF");
    EXPECT_EQ(farbeacon::HexPadded(65535, 4), "FFFF");
    EXPECT_EQ(farbeacon::HexPadded(74565, 4), "12345");
    EXPECT_EQ(farbeacon::HexPadded(0, 4), "0000");
    EXPECT_EQ(farbeacon::HexPadded(0xDEADBEEF, 0), "DEADBEEF");
}

TEST(VersionText, FormsAndRevisionLetter)
{
    // The number selects the form: 1 drops the blank, the V and the parentheses, 256 drops the
    // third number, and 257 does both. The unknown form 2 gives empty text.
    EXPECT_EQ(farbeacon::VersionText(256), " (V1.0)");
    EXPECT_EQ(farbeacon::VersionText(1), "1.0.50");
    EXPECT_EQ(farbeacon::VersionText(0), " (V1.0.50)");
    EXPECT_EQ(farbeacon::VersionText(257), "1.0");
    EXPECT_EQ(farbeacon::VersionText(2), "");
    // No letter appears below revision 100. From there the letter follows revision / 100 rounded,
    // with halves going to the even number: 149 gives 1 (a), 150 and 250 both give 2 (b), 251
    // gives 3 (c) and 350 gives 4 (d).
    const struct {
        int revision;
        const char* expected;
    } letters[] = {{99, "2.1"}, {100, "2.1a"}, {149, "2.1a"}, {150, "2.1b"}, {250, "2.1b"}, {251, "2.1c"}, {350, "2.1d"}};
    for (const auto& c : letters)
        EXPECT_EQ(farbeacon::VersionText(257, {2, 1, c.revision}), c.expected) << c.revision;
}

TEST(Paths, FolderAndProgram)
{
    EXPECT_EQ(farbeacon::AddBackslash("/opt/farbeacon"), "/opt/farbeacon/");
    EXPECT_EQ(farbeacon::AddBackslash("/"), "/");
    EXPECT_EQ(farbeacon::AddBackslash(""), "/");
    const fs::path exe = farbeacon::ExePath();
    // This is the file name of the test program itself, so renaming the test target means changing
    // it here.
    EXPECT_EQ(exe.filename(), "farbeacon_util_tests");
    EXPECT_TRUE(exe.is_absolute());
    EXPECT_EQ(farbeacon::AppFolder(), exe.parent_path().string() + "/");
}

class FileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("farbeacon-util-" + std::to_string(::getpid()));
        // A run that died before TearDown may have left a folder under the same process id.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path dir_;
};

TEST_F(FileTest, FileExistsOnlyForFiles)
{
    const fs::path file = dir_ / "ip(muster).htm";
    ASSERT_TRUE(sys::AtomicWriteFile(file, "x"));
    fs::create_symlink(file, dir_ / "link.htm");
    EXPECT_TRUE(farbeacon::FileExists(file.string()));
    EXPECT_TRUE(farbeacon::FileExists((dir_ / "link.htm").string()));
    EXPECT_FALSE(farbeacon::FileExists(dir_.string()));
    EXPECT_FALSE(farbeacon::FileExists(""));
    EXPECT_FALSE(farbeacon::FileExists((dir_ / "missing.htm").string()));
    // A path below a regular file fails with ENOTDIR rather than ENOENT, and must still just
    // answer false.
    EXPECT_FALSE(farbeacon::FileExists((file / "below").string()));
}

TEST_F(FileTest, ReadWholeFileGivesBytesOrTheError)
{
    // The length is given because of the NUL inside; CR LF, NUL and a byte that is not UTF-8 must
    // all come back unchanged.
    const std::string bytes("a\r\nb\0\xFF", 6);
    ASSERT_TRUE(sys::AtomicWriteFile(dir_ / "w.htm", bytes));
    int error = -1;
    EXPECT_EQ(farbeacon::ReadWholeFile((dir_ / "w.htm").string(), error), bytes);
    EXPECT_EQ(error, 0);
    // Empty text alone could also mean an empty file, so the error code has to tell the two apart.
    EXPECT_EQ(farbeacon::ReadWholeFile((dir_ / "none").string(), error), "");
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(farbeacon::ReadWholeFile(dir_.string(), error), "");
    EXPECT_EQ(error, EISDIR);
}

TEST_F(FileTest, TempFileIsPrivateUniqueAndGoesAway)
{
    int error = -1;
    std::string firstPath;
    {
        // Both files live until the end of this block, where their destructors remove them;
        // firstPath is declared outside and outlasts them.
        auto first = farbeacon::MakeTempFile(dir_.string(), "", error);
        ASSERT_TRUE(first) << std::strerror(error);
        auto second = farbeacon::MakeTempFile(dir_.string(), "QQ", error);
        ASSERT_TRUE(second);
        firstPath = first->Path();
        EXPECT_TRUE(std::regex_match(fs::path(firstPath).filename().string(), std::regex("ZR[A-Za-z0-9]{6}\\.tmp")))
            << firstPath;
        EXPECT_TRUE(fs::path(second->Path()).filename().string().starts_with("QQ"));
        struct stat st{};
        ASSERT_EQ(::stat(firstPath.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_size, 0);
        EXPECT_EQ(first->WriteWholeFile("text\n"), 0);
        EXPECT_EQ(sys::ReadFileBytes(firstPath), "text\n");
        EXPECT_EQ(first->WriteWholeFile("again"), EBADF) << "the file is written once";
    }
    EXPECT_TRUE(Names().empty()) << "both files are removed";

    EXPECT_FALSE(farbeacon::MakeTempFile((dir_ / "missing").string(), "", error));
    EXPECT_EQ(error, ENOENT);
}

TEST_F(FileTest, TempFolderFollowsTmpdir)
{
    // The value is copied into a string because setenv may invalidate the pointer that getenv
    // returned.
    const std::string saved = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    ::setenv("TMPDIR", dir_.c_str(), 1);
    EXPECT_EQ(farbeacon::GetTempFolder(), dir_.string() + "/");
    int error = 0;
    const auto file = farbeacon::MakeTempFile("", "", error);
    ASSERT_TRUE(file);
    EXPECT_EQ(fs::path(file->Path()).parent_path(), dir_);
    saved.empty() ? ::unsetenv("TMPDIR") : ::setenv("TMPDIR", saved.c_str(), 1);
}

// A disk that fills up while the copy is written must be noticed, never uploaded as a cut page.
TEST_F(FileTest, ShortWriteIsReported)
{
    // The size limit and the ignored signal apply to the child alone, so the other tests can go on
    // writing files.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // By default SIGXFSZ ends the process; ignored, it lets the write fail with EFBIG instead.
        std::signal(SIGXFSZ, SIG_IGN);
        // Of the 5000 bytes the first 1000 still fit, so one write may merely come back short; the
        // error shows when the rest is attempted.
        const rlimit limit{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        bool reported = false;
        {
            // _exit runs no destructors, so the file needs this inner block to be removed before
            // the child ends.
            int error = 0;
            auto file = farbeacon::MakeTempFile(dir_.string(), "", error);
            reported = file && file->WriteWholeFile(std::string(5000, 'x')) == EFBIG;
        }
        ::_exit(reported ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal has no exit code, so this comes before WEXITSTATUS.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(Names().empty());
}

TEST(SystemVersion, PacksMajorMinorPatch)
{
    EXPECT_EQ(farbeacon::PackSystemRelease("6.1.0-18-amd64"), (6u << 24) | (1u << 16) | 0u);
    // Major goes into bits 24 and up, minor into bits 16 to 23 and patch into the low bits; a
    // fourth number and any suffix are ignored.
    EXPECT_EQ(farbeacon::PackSystemRelease("5.15.133.1-microsoft"), (5u << 24) | (15u << 16) | 133u);
    EXPECT_EQ(farbeacon::PackSystemRelease("4.19"), (4u << 24) | (19u << 16));
    EXPECT_EQ(farbeacon::PackSystemRelease("x"), 0u);
    utsname name{};
    ASSERT_EQ(::uname(&name), 0);
    const std::string text = farbeacon::WindowsVersionText();
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d+\.\d+\.\d+)"))) << text;
    // The comparison stops before the last dot, because a release such as 4.19 has no patch number
    // while the text has three numbers.
    EXPECT_TRUE(std::string(name.release).starts_with(text.substr(0, text.rfind('.')))) << name.release;
}

TEST(SystemClock, TimeOfDayInTheLocalesFormat)
{
    // LC_ALL outranks LC_TIME and LANG, so "C" fixes the form as HH:MM:SS whatever locale the
    // tests run in.
    const std::string saved = std::getenv("LC_ALL") ? std::getenv("LC_ALL") : "";
    ::setenv("LC_ALL", "C", 1);
    EXPECT_TRUE(std::regex_match(farbeacon::SystemClock().TimeOfDay(), std::regex(R"(\d\d:\d\d:\d\d)")));
    saved.empty() ? ::unsetenv("LC_ALL") : ::setenv("LC_ALL", saved.c_str(), 1);
}

// Records what the program asks the desktop and the user.
struct Recorder : farbeacon::Shell, farbeacon::Prompter {
    void ShellOpen(const std::string& target, farbeacon::ShowMode mode) override { opened.push_back({target, mode}); }
    void Warning(const std::string& text) override { boxes.push_back(text); }
    void Error(const std::string& text) override { boxes.push_back(text); }
    void Information(const std::string& text) override { boxes.push_back(text); }
    // Ignores the default button and answers No each time.
    bool YesNo(const std::string& text, bool) override
    {
        boxes.push_back(text);
        return false;
    }
    std::vector<std::pair<std::string, farbeacon::ShowMode>> opened;
    std::vector<std::string> boxes;
};

// A program name of the test's own: the pages installed beside the test program belong to it
// alone, whatever the build put there for the real program.
TEST_F(FileTest, HelpIsFoundInTheDataFolderOrBesideTheProgramOrReportedMissing)
{
    const std::string program = "HelpTest" + std::to_string(::getpid());
    const fs::path shipped = sys::ExecutableFolder() / "share" / program;
    const fs::path before = fs::current_path();
    // Help pages are looked for in the current folder, which stands for the data folder here.
    fs::current_path(dir_);
    Recorder recorder;

    farbeacon::ShowHelpFile("", recorder, recorder, program);
    EXPECT_TRUE(recorder.opened.empty());
    EXPECT_EQ(recorder.boxes, std::vector<std::string>{"Die Online-Hilfe konnte leider nicht gefunden werden ..."});

    ASSERT_TRUE(sys::AtomicWriteFile(dir_ / "index.htm", "<html>"));
    farbeacon::ShowHelpFile("", recorder, recorder, program);
    ASSERT_TRUE(sys::AtomicWriteFile(dir_ / "Hilfe.htm", "<html>"));
    // The named page does not exist, so the search falls back to the folder, where Hilfe.htm now
    // wins over index.htm.
    farbeacon::ShowHelpFile((dir_ / "gone.htm").string(), recorder, recorder, program);
    farbeacon::ShowHelpFile("index.htm", recorder, recorder, program);
    // The installed page once the data folder has none.
    fs::create_directories(shipped);
    ASSERT_TRUE(sys::AtomicWriteFile(shipped / "hilfe.htm", "<html>"));
    // Both pages must go first, since the data folder comes before the installed page.
    fs::remove(dir_ / "Hilfe.htm");
    fs::remove(dir_ / "index.htm");
    farbeacon::ShowHelpFile("", recorder, recorder, program);
    fs::remove_all(shipped);
    farbeacon::OpenMakerWebPage(recorder);

    using farbeacon::ShowMode;
    // One entry per opened target, in call order; the first call found nothing and shows up only
    // as the single message box.
    const std::vector<std::pair<std::string, ShowMode>> expected = {
        {(dir_ / "index.htm").string(), ShowMode::Normal},
        {(dir_ / "Hilfe.htm").string(), ShowMode::Normal},
        {(dir_ / "index.htm").string(), ShowMode::Normal},
        {(shipped / "hilfe.htm").lexically_normal().string(), ShowMode::Normal},
        {std::string(farbeacon::kMakerWebAddress), ShowMode::Maximized},
    };
    EXPECT_EQ(recorder.opened, expected);
    EXPECT_EQ(recorder.boxes.size(), 1u);
    // Leaves dir_ before TearDown deletes it, so later tests do not run in a removed folder.
    fs::current_path(before);
}

} // namespace
