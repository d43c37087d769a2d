/*
 * Tests where the program looks for its data, its resources and its shared folders. The
 * environment and the current directory belong to the whole process, so ScopedEnv and an explicit
 * change back restore them for the tests that follow. Folder names carry the process id, and each
 * test removes what it created.
 */
#include "platform/sys/files.h"
#include "platform/sys/paths.h"

#include <gtest/gtest.h>

#include <fstream>

#include <cstdlib>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Sets an environment variable for the scope of one test.
class ScopedEnv {
public:
    // A null value unsets the variable. Only the pointer to the name is kept, so the name must
    // outlive the object; the string literals used here do.
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        // Copied before the change, because setenv may invalidate the text getenv returned. An
        // empty optional means "was not set", which differs from "was set to nothing".
        if (const char* old = std::getenv(name))
            old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DataFolder, CommandLineThenVariableThenXdg)
{
    // All three variables are pinned, so the settings of the machine cannot change the result. The
    // checks then climb in precedence: HOME, XDG_DATA_HOME, NTG_HOME, command line.
    ScopedEnv home("HOME", "/home/u");
    ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    ScopedEnv own("NTG_HOME", nullptr);
    const char* none[] = {"ntg"};
    EXPECT_EQ(sys::DataFolder("Nettlegard", "NTG_HOME", 1, none), fs::path("/home/u/.local/share/Nettlegard"));
    {
        ScopedEnv x("XDG_DATA_HOME", "/data");
        EXPECT_EQ(sys::DataFolder("Nettlegard", "NTG_HOME", 1, none), fs::path("/data/Nettlegard"));
        ScopedEnv n("NTG_HOME", "/tmp/n");
        // The program's own variable names the folder itself; "Nettlegard" is appended only to the
        // general data folders.
        EXPECT_EQ(sys::DataFolder("Nettlegard", "NTG_HOME", 1, none), fs::path("/tmp/n"));
        // NTG_HOME is still set here, so /a shows that the command line wins, and that the
        // unrelated /tray before the option is passed over.
        const char* split[] = {"ntg", "/tray", "--home", "/a"};
        EXPECT_EQ(sys::DataFolder("Nettlegard", "NTG_HOME", 4, split), fs::path("/a"));
        const char* joined[] = {"ntg", "--home=/b"};
        EXPECT_EQ(sys::DataFolder("Nettlegard", "NTG_HOME", 2, joined), fs::path("/b"));
    }
}

TEST(DataFolder, EnterCreatesAndChangesDirectory)
{
    const fs::path before = fs::current_path();
    // Neither the outer folder nor "a" exists yet, so more than one level has to be created.
    const fs::path target = fs::temp_directory_path() / ("paths_test_" + std::to_string(::getpid())) / "a" / "b";
    ASSERT_TRUE(sys::EnterDataFolder(target));
    EXPECT_EQ(fs::current_path(), target);
    // The relative name lands in the target only because EnterDataFolder changed the current
    // directory.
    ASSERT_TRUE(sys::AtomicWriteFile("Language.INI", "[x]"));
    const auto found = sys::FindResource("Nettlegard", "language.ini");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->filename(), "Language.INI");
    EXPECT_EQ(sys::FindResource("Nettlegard", "no-such-resource.txt"), std::nullopt);
    // Leave the folder before it is deleted, or the process would be left without a valid current
    // directory.
    fs::current_path(before);
    fs::remove_all(target.parent_path().parent_path());

    std::string error;
    // The proc file system does not let anyone create folders, so this fails even for root.
    EXPECT_FALSE(sys::EnterDataFolder("/proc/forbidden/x", &error));
    EXPECT_FALSE(error.empty());
}

TEST(FindSharedFolder, FindsAFolderBesideTheExecutableOnly)
{
    // The folder's unique name doubles as the program name. The test writes beside its own
    // executable, so that place must be writable.
    const fs::path share = sys::ExecutableFolder() / "share" / ("PathsTest" + std::to_string(::getpid()));
    fs::create_directories(share / "Musterdateien");
    std::ofstream(share / "Datei");
    const std::string program = share.filename().string();
    const auto found = sys::FindSharedFolder(program, "musterDATEIEN");
    // The result has the spelling found on disk, not the one asked for.
    EXPECT_EQ(found, share / "Musterdateien");
    EXPECT_EQ(sys::FindSharedFolder(program, "Datei"), std::nullopt) << "a file is no folder";
    EXPECT_EQ(sys::FindSharedFolder(program, "Fehlt"), std::nullopt);
    fs::remove_all(share);
}

TEST(ExecutableFolder, IsWhereTheTestRuns)
{
    // Tied to the name of the test program: renaming that build target breaks this check.
    EXPECT_TRUE(fs::exists(sys::ExecutableFolder() / "sys_files_tests"));
}

} // namespace
