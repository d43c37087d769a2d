#include "platform/sys/autostart.h"

#include "platform/sys/files.h"
#include "platform/sys/spawn.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

namespace fs = std::filesystem;

namespace {

using Words = std::vector<std::string>;

class AutostartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("autostart-test-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

TEST(DesktopExecValue, QuotesEscapesAndDoublesPercent)
{
    const struct {
        Words command;
        const char* exec;
    } cases[] = {
        {{"/usr/bin/farbeacon", "/AUTOSTART"}, R"("/usr/bin/farbeacon" /AUTOSTART)"},
        {{"/opt/My Apps/fb", "a b", ""}, R"("/opt/My Apps/fb" "a b" "")"},
        {{"/x/a$b\"c`d\\e"}, R"("/x/a\\$b\\"c\\`d\\\\e")"},
        {{"/x", "50%", "it's"}, R"("/x" 50%% "it's")"},
        {{"/x", "a=b", "-v"}, R"("/x" a=b -v)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sys::DesktopExecValue(c.command), c.exec) << c.command[0];
    for (const Words& refused : {Words{"/x", "line\nbreak"}, Words{"/x\ty"}, Words{"/x", "cr\r"}, Words{"/x", "\x7f"}})
        EXPECT_EQ(sys::DesktopExecValue(refused), std::nullopt) << refused.back();
}

TEST_F(AutostartTest, EnableWritesTheEntryAndDisableRemovesIt)
{
    const sys::Autostart entry("Farbeacon", dir_ / "autostart");
    EXPECT_EQ(entry.File(), dir_ / "autostart" / "Farbeacon.desktop");
    EXPECT_FALSE(entry.Exists());
    EXPECT_TRUE(entry.Disable()) << "an entry that is not there counts as removed";

    std::string error;
    ASSERT_TRUE(entry.Enable({"/usr/bin/farbeacon", "/AUTOSTART"}, &error)) << error;
    EXPECT_TRUE(entry.Exists());
    EXPECT_EQ(sys::ReadFileBytes(entry.File()), "[Desktop Entry]\n"
                                                "Type=Application\n"
                                                "Name=Farbeacon\n"
                                                "Exec=\"/usr/bin/farbeacon\" /AUTOSTART\n"
                                                "Terminal=false\n");
    ASSERT_TRUE(entry.Disable(&error)) << error;
    EXPECT_FALSE(entry.Exists());
    EXPECT_EQ(fs::directory_iterator(dir_ / "autostart"), fs::directory_iterator()) << "no temporary file left";
}

TEST_F(AutostartTest, ControlCharacterIsRefusedAndNothingWritten)
{
    const sys::Autostart entry("Nettlegard", dir_ / "autostart");
    std::string error;
    EXPECT_FALSE(entry.Enable({"/home/u/line\nbreak/ntg", "/tray"}, &error));
    EXPECT_NE(error.find("control character"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(dir_ / "autostart")) << "not even the folder";

    ASSERT_TRUE(entry.Enable({"/opt/ntg", "/tray"}));
    const auto before = sys::ReadFileBytes(entry.File());
    EXPECT_FALSE(entry.Enable({"/opt/ntg", "--home", "/data\r"}));
    EXPECT_EQ(sys::ReadFileBytes(entry.File()), before) << "the entry there stays as it was";
}

TEST_F(AutostartTest, AnyFileUnderTheNameCountsAsPresent)
{
    const sys::Autostart entry("Postkeep", dir_);
    fs::create_symlink(dir_ / "elsewhere.desktop", entry.File());
    EXPECT_TRUE(entry.Exists()) << "even a dangling link is the user's entry";
}

TEST_F(AutostartTest, FailureIsReported)
{
    ASSERT_TRUE(sys::AtomicWriteFile(dir_ / "file", "x"));
    const sys::Autostart entry("Nettlegard", dir_ / "file" / "autostart");
    std::string error;
    EXPECT_FALSE(entry.Enable({"/bin/true"}, &error));
    EXPECT_NE(error.find("autostart"), std::string::npos) << error;
}

TEST_F(AutostartTest, DefaultFolderFollowsXdgConfigHome)
{
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    const std::optional<std::string> savedXdg = oldXdg ? std::optional<std::string>(oldXdg) : std::nullopt;
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";

    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    EXPECT_EQ(sys::Autostart("Corvista").File(), dir_ / "config" / "autostart" / "Corvista.desktop");
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
    ::setenv("HOME", dir_.c_str(), 1);
    EXPECT_EQ(sys::Autostart("Corvista").File(), dir_ / ".config" / "autostart" / "Corvista.desktop")
        << "a relative XDG_CONFIG_HOME is ignored";

    savedXdg ? ::setenv("XDG_CONFIG_HOME", savedXdg->c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", savedHome.c_str(), 1);
}

// GLib's launcher, as desktop sessions use it, starts the entry's program with exactly the
// words it was given.
TEST_F(AutostartTest, DesktopLauncherStartsTheExactCommand)
{
    const auto gio = sys::FindProgram("gio");
    ASSERT_TRUE(gio) << "gio (libglib2.0-bin) is needed";

    const fs::path folder = dir_ / "odd $folder \"with\" \\ 'quotes' & (more)";
    fs::create_directories(folder);
    const fs::path program = folder / "print args";
    const fs::path output = dir_ / "args";
    ASSERT_TRUE(sys::AtomicWriteFile(program,
                                     "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" +
                                         output.string() + ".part' && mv '" + output.string() + ".part' '" +
                                         output.string() + "'\n",
                                     0755));
    const Words arguments = {"/AUTOSTART", "", "a b", "100%", "%f", "x\"y", "$HOME", "back\\slash", "`id`"};
    Words command = {program.string()};
    command.insert(command.end(), arguments.begin(), arguments.end());

    const sys::Autostart entry("PrintArgs", dir_);
    ASSERT_TRUE(entry.Enable(command));
    std::string error;
    const auto run = sys::RunProgram({gio->string(), "launch", entry.File().string()}, std::chrono::seconds(20),
                                     &error);
    ASSERT_TRUE(run) << error;
    ASSERT_EQ(run->exitCode, 0) << run->errors << "\n" << *sys::ReadFileBytes(entry.File());

    std::optional<std::string> printed;
    for (int i = 0; i < 1000 && !printed; ++i) {
        printed = sys::ReadFileBytes(output);
        if (!printed)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(printed) << "the program was not started";
    Words received;
    for (std::size_t start = 0, end; (end = printed->find('\0', start)) != std::string::npos; start = end + 1)
        received.push_back(printed->substr(start, end - start));
    EXPECT_EQ(received, arguments);
}

} // namespace
