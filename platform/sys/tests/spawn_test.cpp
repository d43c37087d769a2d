/*
 * Tests the way from a configured command line to a running program: splitting it into words
 * without a shell, starting it in the background, and running it to its end with or without a time
 * limit. The tests start real programs such as touch, sleep and sh. Background starts return
 * before the program has done its work, so those tests watch the file system for its effect.
 */
#include "platform/sys/spawn.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

using Words = std::vector<std::string>;

TEST(SplitCommandLine, SplitsQuotesAndExpandsVariables)
{
    ::setenv("SPAWN_TEST_DIR", "/opt/mail client", 1);
    // An unquoted variable is split at its blanks after expansion, so /opt/mail client becomes two
    // words. Double quotes keep it as one word, and single quotes prevent the expansion.
    const struct {
        const char* line;
        Words words;
    } cases[] = {
        {"thunderbird", {"thunderbird"}},
        {"  mutt   -f  inbox ", {"mutt", "-f", "inbox"}},
        {"\"/opt/My Mail/mail\" 'a b' c\\ d", {"/opt/My Mail/mail", "a b", "c d"}},
        {"$SPAWN_TEST_DIR/bin/mail", {"/opt/mail", "client/bin/mail"}},
        {"\"${SPAWN_TEST_DIR}/bin/mail\" --x", {"/opt/mail client/bin/mail", "--x"}},
        {"'$SPAWN_TEST_DIR'", {"$SPAWN_TEST_DIR"}},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto words = sys::SplitCommandLine(c.line, &error);
        // Must stop the test on failure, as the next check dereferences the result.
        ASSERT_TRUE(words) << c.line << ": " << error;
        EXPECT_EQ(*words, c.words) << c.line;
    }
}

TEST(SplitCommandLine, RefusesWhatOnlyAShellWouldRun)
{
    // Substitution is refused even inside double quotes. A newline counts as a command separator,
    // an open quote is an error, and a blank line names no program.
    for (const char* line : {"mail $(touch /tmp/x)", "mail \"$(id)\"", "mail `id`", "mail; rm -rf ~", "mail | tee x",
                             "mail && reboot", "mail > /etc/passwd", "mail\nid", "mail 'open", "", "   "}) {
        std::string error;
        EXPECT_FALSE(sys::SplitCommandLine(line, &error)) << line;
        EXPECT_FALSE(error.empty()) << line;
    }
}

class SpawnTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("spawn-test-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Polls for about two seconds or a little more, and returns as soon as the path exists.
    static bool AppearsSoon(const fs::path& path)
    {
        for (int i = 0; i < 1000; ++i) {
            if (fs::exists(path))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    fs::path dir_;
};

TEST_F(SpawnTest, StartsTheProgramWithItsArgumentsIntact)
{
    std::string error;
    // The blank and the semicolon belong to the file names; with the quoting lost, touch would
    // create other files.
    const auto pid = sys::StartCommandLine("touch '" + (dir_ / "a b").string() + "' \"" + (dir_ / "c;d").string() + "\"",
                                           &error);
    ASSERT_TRUE(pid) << error;
    EXPECT_TRUE(AppearsSoon(dir_ / "c;d"));
    // Needs no wait of its own: touch handles its arguments in order, so "a b" exists once "c;d"
    // does.
    EXPECT_TRUE(fs::exists(dir_ / "a b"));
}

TEST_F(SpawnTest, AShellCommandLineStartsNothing)
{
    std::string error;
    EXPECT_FALSE(sys::StartCommandLine("touch " + (dir_ / "x").string() + "; touch " + (dir_ / "y").string(), &error));
    // Gives a touch started by mistake the time to leave its file; checking at once could pass too
    // early.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(SpawnTest, AMissingProgramIsReported)
{
    std::string error;
    // A full path that does not exist; the bare name further down has to be searched for instead.
    // Both must fail in the call itself, not later in the child.
    EXPECT_FALSE(sys::StartProgram({(dir_ / "no-such-mailer").string()}, &error));
    EXPECT_NE(error.find("no-such-mailer"), std::string::npos) << error;
    EXPECT_FALSE(sys::StartProgram({"no-such-mailer-anywhere"}, &error));
    EXPECT_FALSE(sys::FindProgram("no-such-mailer-anywhere"));
    EXPECT_TRUE(sys::FindProgram("sh"));
}

TEST(RunProgram, CollectsOutputAndExitCode)
{
    std::string error;
    // The ten seconds are only an upper bound. Output and errors are collected apart, each with
    // its line end.
    const auto result = sys::RunProgram({"sh", "-c", "echo out; echo err >&2; exit 3"}, std::chrono::seconds(10), &error);
    ASSERT_TRUE(result) << error;
    EXPECT_EQ(result->exitCode, 3);
    EXPECT_EQ(result->output, "out\n");
    EXPECT_EQ(result->errors, "err\n");
}

TEST(RunProgram, AProgramThatOverrunsIsKilled)
{
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(sys::RunProgram({"sleep", "30"}, std::chrono::milliseconds(200), &error));
    // Far above the limit of 200 ms, to allow for a slow machine, yet well below the 30 seconds of
    // the sleep, so it still proves that the program was not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_FALSE(error.empty());
    // One that closes its output but keeps running is not waited for either.
    EXPECT_FALSE(sys::RunProgram({"sh", "-c", "exec >&- 2>&-; sleep 30"}, std::chrono::milliseconds(200), &error));
}

TEST(RunProgramToEnd, GivesTheExitCodeOrNothingForASignalOrAMissingProgram)
{
    std::string error;
    // The short sleep shows that the call really waits for the end before it gives the code.
    EXPECT_EQ(sys::RunProgramToEnd({"sh", "-c", "sleep 0.2; exit 7"}, &error), 7) << error;
    // In sh, $$ is the shell's own process id, so it ends itself by a signal and has no exit code
    // to return.
    EXPECT_EQ(sys::RunProgramToEnd({"sh", "-c", "kill -TERM $$"}, &error), std::nullopt);
    EXPECT_NE(error.find("signal"), std::string::npos) << error;
    EXPECT_EQ(sys::RunProgramToEnd({"no-such-tool-anywhere"}, &error), std::nullopt);
}

} // namespace
