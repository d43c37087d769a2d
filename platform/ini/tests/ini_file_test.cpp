// Ini files on disk: reading, atomic writing, encodings, other writers.
#include "platform/ini/ini.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

using Strings = std::vector<std::string>;

// Gives each test its own empty directory. path_ is named but not created, so a test begins with a
// missing file unless it calls Put().
class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name together keep test processes that run at the same time out of
        // each other's files.
        dir_ = fs::temp_directory_path() / ("ini_test_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = dir_ / "misc.ini";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before the next line of a test runs. Binary mode keeps CR LF and Windows-1251 bytes as
    // given.
    void Put(const std::string& bytes) const { std::ofstream(path_, std::ios::binary) << bytes; }
    std::string Get() const
    {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    Strings Names() const
    {
        Strings names;
        for (const auto& entry : fs::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        // Directory order is unspecified, so the names are sorted before they are compared. Tests
        // use the list to show that no extra file was left beside misc.ini.
        std::sort(names.begin(), names.end());
        return names;
    }
    mode_t Mode() const
    {
        // Zeroed first, so a failed stat reads as mode 0 and matches none of the expected modes.
        // The mask then drops the file type bits.
        struct stat st{};
        ::stat(path_.c_str(), &st);
        return st.st_mode & 07777;
    }

    fs::path dir_;
    fs::path path_;
};

TEST_F(IniFileTest, MissingFileReadsAsEmptyAndIsNotCreatedByReads)
{
    const ini::IniFile file(path_);
    EXPECT_EQ(file.ReadString("Dialup", "Connection", "none"), "none");
    EXPECT_EQ(file.ReadInteger("MultiPOP", "Interval", 1), 1);
    EXPECT_TRUE(file.ReadBool("Misc", "ShowRetrForm", true));
    EXPECT_FALSE(file.ReadBool("Misc", "HangUp", false));
    EXPECT_TRUE(file.ReadSection("White domains").empty());
    EXPECT_FALSE(file.SectionExists("Misc"));
    EXPECT_FALSE(file.ValueExists("Misc", "HangUp"));

    // Removing something from a file that does not exist counts as success, and it must not create
    // the file either.
    ini::IniFile writable(path_);
    EXPECT_TRUE(writable.DeleteKey("Misc", "HangUp"));
    EXPECT_TRUE(writable.EraseSection("Misc"));
    EXPECT_TRUE(Names().empty());
}

TEST_F(IniFileTest, EveryWriteIsOnDiskAtOnce)
{
    ini::IniFile file(path_);
    ASSERT_TRUE(file.WriteBool("timer", "enable", true));
    EXPECT_EQ(Get(), "[timer]\nenable=1\n");
    ASSERT_TRUE(file.WriteString("timer", "hours", "00"));
    ASSERT_TRUE(file.WriteInteger("MultiPOP", "Interval", -15));
    // Other letter case must hit the line already there: the file keeps its own spelling and shows
    // "enable=0", with no second entry.
    ASSERT_TRUE(file.WriteBool("TIMER", "ENABLE", false));
    ASSERT_TRUE(file.WriteString("Dialup", "Connection", "Home, \"office\" = work"));
    EXPECT_EQ(Get(),
              "[timer]\nenable=0\nhours=00\n\n[MultiPOP]\nInterval=-15\n\n[Dialup]\nConnection=Home, \"office\" = work\n");

    // A fresh object has nothing in memory from the writes above, so these values can come only
    // from the disk.
    const ini::IniFile other(path_);
    EXPECT_EQ(other.ReadString("dialup", "connection", ""), "Home, \"office\" = work");
    EXPECT_EQ(other.ReadInteger("multipop", "interval", 1), -15);
    EXPECT_FALSE(other.ReadBool("timer", "enable", true));
    EXPECT_EQ(Names(), Strings{"misc.ini"});
    EXPECT_EQ(file.LastError(), "");
}

TEST_F(IniFileTest, SeesOtherWritersAndNeverWritesBackAStaleCopy)
{
    ini::IniFile first(path_);
    ini::IniFile second(path_);
    // This read comes before the file exists, so the object has already answered with a default.
    // The read after the first write shows that it does not cling to that answer.
    EXPECT_EQ(second.ReadString("Config", "Language", "Other"), "Other");
    ASSERT_TRUE(first.WriteString("Config", "Language", "German"));
    EXPECT_EQ(second.ReadString("Config", "Language", "Other"), "German");
    ASSERT_TRUE(second.WriteString("Config", "Extra", "1"));
    // The first object last wrote before "Extra" was added. The line survives only if a write
    // starts from the file's present content and not from what the object saw earlier.
    ASSERT_TRUE(first.WriteString("Config", "Language", "Russian"));
    EXPECT_EQ(Get(), "[Config]\nLanguage=Russian\nExtra=1\n");

    Put("; edited by hand\n[Config]\nLanguage=English\n");
    EXPECT_EQ(first.ReadString("Config", "Language", ""), "English");
    // Once the file is gone the default comes back, although the same object has just read
    // "English".
    fs::remove(path_);
    EXPECT_EQ(first.ReadString("Config", "Language", "Other"), "Other");
}

TEST_F(IniFileTest, ReadsDropOnePairOfQuotesAroundTheValue)
{
    // Quotes go only when the same mark stands at both ends of a value of at least two characters:
    // "x' and a lone mark stay as they are, while "" becomes an empty string that is present, so
    // the default is not used.
    Put("[Strings]\n"
        "STR_070B99=\"Warning\"\n"
        "padded=\" kept blanks \"\n"
        "single='x'\n"
        "inner=say \"hi\", then go\n"
        "mixed=\"x'\n"
        "lone=\"\n"
        "empty=\"\"\n"
        "ends=\"a\" and \"b\"\n"
        "number=\"$10\"\n");
    const ini::IniFile file(path_);
    EXPECT_EQ(file.ReadString("Strings", "STR_070B99", ""), "Warning");
    EXPECT_EQ(file.ReadString("Strings", "padded", ""), " kept blanks ");
    EXPECT_EQ(file.ReadString("Strings", "single", ""), "x");
    EXPECT_EQ(file.ReadString("Strings", "inner", ""), "say \"hi\", then go");
    EXPECT_EQ(file.ReadString("Strings", "mixed", ""), "\"x'");
    EXPECT_EQ(file.ReadString("Strings", "lone", ""), "\"");
    EXPECT_EQ(file.ReadString("Strings", "empty", "default"), "");
    EXPECT_EQ(file.ReadString("Strings", "ends", ""), "a\" and \"b"); // as Windows reads it
    // The quotes are dropped before the number is parsed, so "$10" in quotes is hexadecimal 16 and
    // not the default 0.
    EXPECT_EQ(file.ReadInteger("Strings", "number", 0), 16);
    EXPECT_EQ(file.ReadSectionValues("Strings").front(), (std::pair<std::string, std::string>{"STR_070B99", "Warning"}));
}

TEST_F(IniFileTest, ReadIntegerAcceptsDecimalAndHexOnly)
{
    // No valid text here means -99, so that result proves the default was returned. Hexadecimal
    // may fill 32 bits and wrap, so $FFFFFFFF is -1, while decimal 2147483648 is one past the
    // largest int and is refused. The smallest int is written as a difference because 2147483648
    // itself does not fit an int.
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"42", 42},           {"-7", -7},           {"+5", 5},           {"007", 7},
        {"$1F", 31},          {"0x1f", 31},         {"0XFF", 255},       {"-$10", -16},
        {"$FFFFFFFF", -1},    {"2147483647", 2147483647},                {"-2147483648", -2147483647 - 1},
        {"2147483648", -99},  {"$100000000", -99},  {"", -99},           {"12abc", -99},
        {"abc", -99},         {"0x", -99},          {"$", -99},          {"-", -99},
        {"1.5", -99},         {"1e3", -99},         {"1 2", -99},        {"true", -99},
        {"99999999999999999999", -99},
    };
    std::string text = "[N]\n";
    // Keys are k0, k1 and so on, which ties each line of the file to its place in the table.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        text += "k" + std::to_string(i) + "=" + cases[i].text + "\n";
    Put(text);
    const ini::IniFile file(path_);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(file.ReadInteger("N", "k" + std::to_string(i), -99), cases[i].expected) << cases[i].text;
    EXPECT_EQ(file.ReadInteger("N", "missing", -99), -99);
}

TEST_F(IniFileTest, ReadBoolIsAnyIntegerButZero)
{
    Put("[B]\none=1\nzero=0\ntwo=2\nminus=-1\nhex=$0\nword=true\nempty=\nbare\n");
    const ini::IniFile file(path_);
    EXPECT_TRUE(file.ReadBool("B", "one", false));
    EXPECT_FALSE(file.ReadBool("B", "zero", true));
    EXPECT_TRUE(file.ReadBool("B", "two", false));
    EXPECT_TRUE(file.ReadBool("B", "minus", false));
    EXPECT_FALSE(file.ReadBool("B", "hex", true));
    // Asking with both defaults shows that the default is what comes back; a fixed answer would
    // fail one of the two.
    for (const char* key : {"word", "empty", "bare", "missing"}) {
        EXPECT_TRUE(file.ReadBool("B", key, true)) << key;
        EXPECT_FALSE(file.ReadBool("B", key, false)) << key;
    }
}

TEST_F(IniFileTest, SectionListingsKeepFileOrder)
{
    // "D1" repeats "d1" in another case and is shadowed, and "example.net" has no "=", so the
    // listing has three keys from four lines.
    Put("[White domains]\nd1=example.com\nD1=shadowed.org\nexample.net\nd2 = Mail.Example.ORG \n[Other]\nx=1\n");
    const ini::IniFile file(path_);
    EXPECT_EQ(file.ReadSection("WHITE DOMAINS"), (Strings{"d1", "example.net", "d2"}));
    const std::vector<std::pair<std::string, std::string>> expected{
        {"d1", "example.com"}, {"example.net", ""}, {"d2", "Mail.Example.ORG"}};
    EXPECT_EQ(file.ReadSectionValues("white domains"), expected);
    // The listing pairs a key without "=" with an empty string, but a single read gives the
    // default. The odd marker makes the two easy to tell apart.
    EXPECT_EQ(file.ReadString("White domains", "example.net", "@!@"), "@!@");
    EXPECT_TRUE(file.ValueExists("White domains", "EXAMPLE.NET"));
    EXPECT_TRUE(file.SectionExists("other"));
    EXPECT_FALSE(file.SectionExists("White"));
}

TEST_F(IniFileTest, Windows1251FileIsReadAndRewrittenAsUtf8)
{
    // "[Настройки]\r\n; комментарий\r\nЯзык=Русский\r\n" in Windows-1251.
    Put("[\xcd\xe0\xf1\xf2\xf0\xee\xe9\xea\xe8]\r\n; \xea\xee\xec\xec\xe5\xed\xf2\xe0\xf0\xe8\xe9\r\n"
        "\xdf\xe7\xfb\xea=\xd0\xf3\xf1\xf1\xea\xe8\xe9\r\n");
    ini::IniFile file(path_);
    EXPECT_EQ(file.ReadString("НАСТРОЙКИ", "язык", ""), "Русский");
    // One added entry rewrites the whole file: old lines, comment included, come out in UTF-8, and
    // the new line takes the CR LF of the others.
    ASSERT_TRUE(file.WriteString("настройки", "ЁЖ", "ёж"));
    EXPECT_EQ(Get(), "[Настройки]\r\n; комментарий\r\nЯзык=Русский\r\nЁЖ=ёж\r\n");
}

TEST_F(IniFileTest, Utf8ByteOrderMarkIsSkipped)
{
    Put("\xEF\xBB\xBF[Config]\nLanguage=German\n");
    ini::IniFile file(path_);
    // If the mark stayed in the text, the first line would begin with its bytes instead of "[", no
    // header would be seen and the default would come back.
    EXPECT_EQ(file.ReadString("config", "language", ""), "German");
    EXPECT_EQ(file.ReadSection("Config"), Strings{"Language"});
}

TEST_F(IniFileTest, RefusedEntryLeavesTheFileAlone)
{
    Put("[S]\nk=v\n");
    ini::IniFile file(path_);
    EXPECT_FALSE(file.WriteString("S", "a=b", "x"));
    // The reason found by CheckEntry() reaches the caller through LastError(); the successful
    // write further down clears it again.
    EXPECT_NE(file.LastError().find("\"=\" in key"), std::string::npos) << file.LastError();
    EXPECT_FALSE(file.WriteString("S", "k", "two\nlines"));
    EXPECT_EQ(Get(), "[S]\nk=v\n");
    EXPECT_TRUE(file.WriteString("S", "k", "w"));
    EXPECT_EQ(file.LastError(), "");
}

TEST_F(IniFileTest, FileThatCannotBeReadIsNeverOverwritten)
{
    // A directory in place of the file makes reading fail even for root, which a file without read
    // permission would not. This must not be taken for a missing file, which a write may create.
    fs::create_directory(path_);
    ini::IniFile file(path_);
    EXPECT_EQ(file.ReadString("S", "k", "default"), "default");
    EXPECT_FALSE(file.WriteString("S", "k", "v"));
    EXPECT_NE(file.LastError().find(path_.string()), std::string::npos) << file.LastError();
    EXPECT_TRUE(fs::is_directory(path_));
}

TEST_F(IniFileTest, ModeIsKeptOrSet)
{
    Put("[S]\nk=v\n");
    ::chmod(path_.c_str(), 0640);
    // No mode is given here, so the 0640 set above must survive the rewrite.
    ASSERT_TRUE(ini::IniFile(path_).WriteString("S", "k", "w"));
    EXPECT_EQ(Mode(), 0640u);

    // A file meant for secrets gets its mode even when the value is unchanged.
    ini::IniFile secret(path_, 0600);
    ASSERT_TRUE(secret.WriteString("S", "k", "w"));
    EXPECT_EQ(Mode(), 0600u);

    // With the old file gone there is no mode to keep, so 0600 can come only from the constructor
    // argument.
    fs::remove(path_);
    ASSERT_TRUE(secret.WriteString("Prxy", "Psw", "protected"));
    EXPECT_EQ(Mode(), 0600u);
}

// A writer killed in the middle of writing (here by exceeding the file size
// limit, which kills at that very write) leaves the old file whole.
TEST_F(IniFileTest, WriterKilledMidWriteLeavesTheOldFile)
{
    ini::IniFile file(path_);
    ASSERT_TRUE(file.WriteString("Keep", "Value", "old, whole"));
    const std::string before = Get();

    // The limits and the signal act on the whole process, so a child takes them and the test
    // process lives on to look at the result.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Being killed by SIGXFSZ normally dumps core; a zero limit prevents the core file.
        const rlimit noCore{0, 0};
        const rlimit small{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::signal(SIGXFSZ, SIG_DFL);
        ::setrlimit(RLIMIT_FSIZE, &small);
        // The value is 1048576 bytes against a limit of 65536, so the signal arrives partway
        // through. If it did not, the child would exit normally and the WIFSIGNALED check below
        // would fail.
        ini::IniFile(path_).WriteString("Big", "Value", std::string(1 << 20, 'x'));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was not stopped mid-write";
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);

    EXPECT_EQ(Get(), before);
    EXPECT_EQ(file.ReadString("Keep", "Value", ""), "old, whole");
    EXPECT_FALSE(file.ValueExists("Big", "Value"));
    // Whatever the killed writer left behind must not block the next write. Names() is not
    // compared here, since a process killed by a signal cannot tidy up.
    ASSERT_TRUE(file.WriteString("Next", "Value", "1"));
    EXPECT_EQ(ini::IniFile(path_).ReadString("next", "value", ""), "1");
}

// A write that fails (file size limit with the signal ignored: the write call
// answers EFBIG) reports it, keeps the old file and leaves no temporary file.
TEST_F(IniFileTest, FailedWriteKeepsTheOldFileAndNoTemporary)
{
    ini::IniFile file(path_);
    ASSERT_TRUE(file.WriteString("Keep", "Value", "old, whole"));
    const std::string before = Get();

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The same limit as in the test before, but with SIGXFSZ ignored the process survives and
        // has to handle the error itself.
        const rlimit small{64 * 1024, 64 * 1024};
        ::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &small);
        ini::IniFile writer(path_);
        // Failed expectations in the child would not reach the parent's results, so each check has
        // its own exit code: 1 for a write that claimed success, 2 for a missing error text, 3 for
        // wrong content in memory.
        if (writer.WriteString("Big", "Value", std::string(1 << 20, 'x')))
            ::_exit(1);
        if (writer.LastError().empty())
            ::_exit(2);
        // What the writer holds in memory is still what is on disk.
        if (writer.ValueExists("Big", "Value") || writer.ReadString("Keep", "Value", "") != "old, whole")
            ::_exit(3);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    EXPECT_EQ(Get(), before);
    // Unlike a killed writer, one that sees the failure can remove its temporary file, so only
    // misc.ini may remain.
    EXPECT_EQ(Names(), Strings{"misc.ini"});
}

} // namespace
