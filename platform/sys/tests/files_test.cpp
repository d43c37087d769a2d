/*
 * Exercises the sys file helpers against real files: atomic replacement, moving a rejected file
 * aside, change stamps and lookup without regard to case. The fixture gives each test an empty
 * folder of its own. The tests put files there with AtomicWriteFile and judge the result through
 * ReadFileBytes, ModeOf and Names, which also shows leftover temporary files. One test forks
 * children that write to the same folder, and the parent looks at the disk only after it has
 * waited for them.
 */
#include "platform/sys/files.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

namespace fs = std::filesystem;

namespace {

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id separates test programs that run at the same time, and the test name
        // separates the tests within one, e.g. files_test_4711_FindFileNoCase.
        dir_ = fs::temp_directory_path() / ("files_test_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids come round again, so a folder left by an aborted run could still be here and
        // would add names to Names().
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        // directory_iterator gives no particular order; sorting lets the result be compared with a
        // literal list.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

mode_t ModeOf(const fs::path& p)
{
    // Zeroed first, so that a failed stat gives mode 0 and not a random value.
    struct stat st{};
    ::stat(p.c_str(), &st);
    // The mask drops the file type bits: a regular file's 0100600 becomes 0600.
    return st.st_mode & 07777;
}

TEST_F(FilesTest, AtomicWriteReplacesAndSetsMode)
{
    const fs::path file = dir_ / "accounts.dat";
    ASSERT_TRUE(sys::AtomicWriteFile(file, "first", 0600));
    EXPECT_EQ(sys::ReadFileBytes(file), "first");
    EXPECT_EQ(ModeOf(file), 0600u);

    // The length counts 3 + 1 + 3 bytes. Without it the string would end at the NUL, after "sec",
    // and the test would not show that binary content survives.
    ASSERT_TRUE(sys::AtomicWriteFile(file, std::string("sec\0ond", 7)));
    EXPECT_EQ(sys::ReadFileBytes(file), std::string("sec\0ond", 7));
    EXPECT_EQ(ModeOf(file), 0600u) << "an existing file keeps its mode";
    EXPECT_EQ(Names(), std::vector<std::string>{"accounts.dat"}) << "no temporary file is left";
}

TEST_F(FilesTest, FailedWriteReportsAndLeavesNoTrace)
{
    std::string error;
    EXPECT_FALSE(sys::AtomicWriteFile(dir_ / "missing" / "x.ini", "data", std::nullopt, &error));
    EXPECT_NE(error.find("x.ini"), std::string::npos);
}

// A writer that dies or hits a write error half-way must leave the old file whole.
TEST_F(FilesTest, InterruptedWriteNeverLeavesAHalfFile)
{
    const fs::path file = dir_ / "misc.ini";
    const std::string old = "[timer]\nenable=1\n";
    ASSERT_TRUE(sys::AtomicWriteFile(file, old));
    // 8 << 20 is 8388608 bytes: far over the 4096-byte limit set below, and enough work for a kill
    // to land inside a write.
    const std::string big(8 << 20, 'x');

    // 1. The write fails part-way (file size limit): reported, old file intact.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child ignores SIGXFSZ so that a write over the limit fails with an error instead of
    // killing the process. It leaves through _exit, which skips the exit handlers and stream
    // buffers inherited from the parent. Exit code 0 means that the write was refused.
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // Set in the child only, since the parent still has to write files of its own.
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(sys::AtomicWriteFile(file, big) ? 1 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // WEXITSTATUS means something only after a normal exit, so a child that died by a signal stops
    // the test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write must be reported";
    EXPECT_EQ(sys::ReadFileBytes(file), old);
    EXPECT_EQ(Names(), std::vector<std::string>{"misc.ini"});

    // 2. The writer is killed while writing: the old file is intact (a stray
    //    temporary file may remain, but never under the real name).
    pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Never returns; the parent's SIGKILL ends it. Several whole replacements may have
        // finished by then, which is why both the old and the big content are accepted below.
        for (;;)
            sys::AtomicWriteFile(file, big);
    }
    ::usleep(20000);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    const auto now = sys::ReadFileBytes(file);
    ASSERT_TRUE(now.has_value());
    EXPECT_TRUE(*now == old || *now == big) << "size " << now->size();
}

TEST_F(FilesTest, MoveAsideKeepsEveryRejectedFile)
{
    const fs::path file = dir_ / "accounts.dat";
    ASSERT_TRUE(sys::AtomicWriteFile(file, "one"));
    const auto first = sys::MoveAside(file);
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(std::regex_match(first->filename().string(), std::regex(R"(accounts\.dat\.bad-\d{8}-\d{6})")))
        << first->filename();

    ASSERT_TRUE(sys::AtomicWriteFile(file, "two"));
    // Same source name, immediately after the first move: if both got the same target, "two" would
    // replace "one".
    const auto second = sys::MoveAside(file);
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(*first, *second);
    EXPECT_EQ(sys::ReadFileBytes(*first), "one");
    EXPECT_EQ(sys::ReadFileBytes(*second), "two");
    EXPECT_EQ(sys::MoveAside(dir_ / "none.dat"), std::nullopt);
}

TEST_F(FilesTest, StampTellsEveryNewVersion)
{
    const fs::path file = dir_ / "expr.dat";
    // Starts non-empty, so the check for "" proves that StampOf clears it.
    std::string problem = "stale";
    EXPECT_FALSE(sys::StampOf(file, &problem).exists);
    EXPECT_EQ(problem, "") << "a missing file is no problem";

    ASSERT_TRUE(sys::AtomicWriteFile(file, "one"));
    const sys::FileStamp first = sys::StampOf(file);
    ASSERT_TRUE(first.exists);
    EXPECT_EQ(sys::StampOf(file), first) << "unchanged file, same stamp";
    // Same size, same second: the replacement still differs (new inode).
    ASSERT_TRUE(sys::AtomicWriteFile(file, "two"));
    EXPECT_NE(sys::StampOf(file), first);

    sys::StampOf(dir_, &problem);
    EXPECT_NE(problem, "") << "a folder is not a file";
}

TEST_F(FilesTest, FindFileNoCase)
{
    ASSERT_TRUE(sys::AtomicWriteFile(dir_ / "ENGLISH.lng", "x"));
    EXPECT_EQ(sys::FindFileNoCase(dir_, "English.lng"), dir_ / "ENGLISH.lng");
    // Without a match the name comes back as it was asked for, inside the folder.
    EXPECT_EQ(sys::FindFileNoCase(dir_, "german.lng"), dir_ / "german.lng");
}

} // namespace
