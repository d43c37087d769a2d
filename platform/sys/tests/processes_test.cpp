#include "platform/sys/processes.h"
#include "platform/sys/spawn.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A copy of /bin/sleep under the given name, started for a minute; killed at the end.
class RunningCopy {
public:
    RunningCopy(const fs::path& dir, const std::string& name)
    {
        const fs::path exe = dir / name;
        if (!fs::exists(exe))
            fs::copy_file("/bin/sleep", exe);
        std::string error;
        pid_ = sys::StartProgram({exe.string(), "60"}, &error).value_or(0);
        EXPECT_NE(pid_, 0) << error;
        // The child shows its own executable only once it has run exec.
        for (int i = 0; i < 500 && !Started(name); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ~RunningCopy() { Stop(); }

    void Stop()
    {
        if (pid_ == 0)
            return;
        ::kill(pid_, SIGKILL);
        // The background reaper collects it; wait until it is gone from the list.
        for (int i = 0; i < 1000 && Listed(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        pid_ = 0;
    }
    pid_t pid() const { return pid_; }

private:
    bool Listed() const
    {
        for (const auto& p : sys::ListProcesses())
            if (p.pid == pid_)
                return true;
        return false;
    }
    bool Started(const std::string& name) const
    {
        for (const auto& p : sys::ListProcesses())
            if (p.pid == pid_ && p.exeName == name)
                return true;
        return false;
    }
    pid_t pid_ = 0;
};

class ProcessesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("processes-test-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// Names of their own, so that tests running beside these see nothing of them.
TEST_F(ProcessesTest, FindsARunningProgramByItsFileNameWithoutRegardToCase)
{
    const std::string name = "MAILER" + std::to_string(::getpid()) + ".EXE";
    std::string lower = name;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(sys::FindProcess(name), 0);
    RunningCopy mailer(dir_, name);
    EXPECT_EQ(sys::FindProcess(name), mailer.pid());
    EXPECT_EQ(sys::FindProcess(lower), mailer.pid());
    EXPECT_EQ(sys::FindProcess(name.substr(0, name.size() - 4)), 0);
    EXPECT_EQ(sys::FindProcess(name.substr(1)), 0);
    mailer.Stop();
    EXPECT_EQ(sys::FindProcess(name), 0);
}

TEST_F(ProcessesTest, OfTwoMatchesTheOneListedLastWins)
{
    const std::string name = "TWICE" + std::to_string(::getpid()) + ".EXE";
    fs::create_directories(dir_ / "b");
    RunningCopy first(dir_, name);
    RunningCopy second(dir_ / "b", "twice" + std::to_string(::getpid()) + ".exe");
    EXPECT_EQ(sys::FindProcess(name), std::max(first.pid(), second.pid()));
}

TEST_F(ProcessesTest, ListSeesItselfInOrder)
{
    const auto list = sys::ListProcesses();
    ASSERT_FALSE(list.empty());
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [](auto& a, auto& b) { return a.pid < b.pid; }));
    const auto self = std::find_if(list.begin(), list.end(), [](auto& p) { return p.pid == ::getpid(); });
    ASSERT_NE(self, list.end());
    EXPECT_EQ(self->exeName, fs::read_symlink("/proc/self/exe").filename().string());
}

TEST(ProcessHasName, NamesAProcessIsKnownBy)
{
    struct Case {
        sys::ProcessInfo process;
        const char* name;
        bool matches;
    } cases[] = {
        {{1, "OUTLOOK.EXE", "", ""}, "outlook.exe", true},
        // Under Wine the executable is the loader; the first argument and the short name carry the .exe.
        {{1, "wine64-preloader", "OUTLOOK.EXE", ""}, "OUTLOOK.EXE", true},
        {{1, "", "C:\\Program Files\\Microsoft Office\\OUTLOOK.EXE", ""}, "OUTLOOK.EXE", true},
        {{1, "", "", "OUTLOOK.EXE"}, "OUTLOOK.EXE", true},
        // The short name is cut at 15 bytes: a longer name must not match its cut-off form.
        {{1, "", "", "averyveryverylo"}, "averyveryverylong.exe", false},
        {{1, "OUTLOOK.EXE.bak", "", ""}, "OUTLOOK.EXE", false},
        {{1, "", "", ""}, "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sys::ProcessHasName(c.process, c.name), c.matches) << c.name << " / " << c.process.argv0;
}

} // namespace
