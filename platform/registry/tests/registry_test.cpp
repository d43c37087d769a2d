// Keys and values in the file-backed hives: types, case, trees, several writers, damage.
#include "platform/registry/registry.h"

#include "platform/sys/files.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace fs = std::filesystem;

namespace {

using registry::Hive;
using registry::Key;
using Bytes = std::vector<std::uint8_t>;
using Strings = std::vector<std::string>;

// Gives each test a store folder of its own by pointing NETTLEGARD_REGISTRY at it, and removes
// both afterwards.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name together keep tests that run at the same time out of each
        // other's store.
        store_ = fs::temp_directory_path() / ("registry_test_" + std::to_string(::getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id may have left. The folder is not
        // made again here, so a test can check that reads alone do not create it.
        fs::remove_all(store_);
        ::setenv("NETTLEGARD_REGISTRY", store_.c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("NETTLEGARD_REGISTRY");
        fs::remove_all(store_);
    }

    Key Create(std::string_view path, Hive hive = Hive::CurrentUser) const
    {
        std::string error;
        auto key = Key::Open(hive, path, true, &error);
        EXPECT_TRUE(key) << error;
        return *key;
    }
    fs::path HiveFile(Hive hive = Hive::CurrentUser) const
    {
        return store_ / (std::string(registry::HiveName(hive)) + ".ini");
    }
    // Lists the files that were renamed aside as damaged. The store folder must exist, since
    // directory_iterator throws for a missing one.
    Strings SetAside() const
    {
        Strings names;
        for (const auto& entry : fs::directory_iterator(store_)) {
            if (entry.path().filename().string().find(".damaged-") != std::string::npos)
                names.push_back(entry.path().string());
        }
        return names;
    }

    fs::path store_;
};

TEST_F(RegistryTest, ValuesOfEachTypeRoundTrip)
{
    Key key = Create("Software\\Corvista\\Player");
    const Bytes bytes{0x00, 0x01, 0xFE, 0xFF};
    // Holds what the text format must escape or carry through: a backslash, quotes, a line break,
    // a tab, an equals sign and a byte that is not UTF-8.
    const std::string text = "C:\\Corvista \"player\"\nsecond line\t=\xFF";
    ASSERT_TRUE(key.SetString("", "default"));
    ASSERT_TRUE(key.SetString("Path", text));
    ASSERT_TRUE(key.SetString("@", "a value named @"));
    ASSERT_TRUE(key.SetDword("Volume", 0xFFFFFFFF));
    ASSERT_TRUE(key.SetBinary("IDEDMADRIVE0", bytes));
    ASSERT_TRUE(key.SetBinary("Empty", Bytes{}));

    // Opened through a second Key, with a backslash at both ends, so the values come from the file
    // and the path must be trimmed.
    const auto reopened = Key::Open(Hive::CurrentUser, "\\Software\\Corvista\\Player\\");
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->Path(), "Software\\Corvista\\Player");
    EXPECT_EQ(reopened->GetString(""), "default");
    EXPECT_EQ(reopened->GetString("Path"), text);
    EXPECT_EQ(reopened->GetString("@"), "a value named @");
    EXPECT_EQ(reopened->GetDword("Volume"), 0xFFFFFFFFu);
    EXPECT_EQ(reopened->GetBinary("IDEDMADRIVE0"), bytes);
    EXPECT_EQ(reopened->GetBinary("Empty"), Bytes{});
    EXPECT_EQ(reopened->ValueNames(), (Strings{"", "Path", "@", "Volume", "IDEDMADRIVE0", "Empty"}));

    // A read of another type finds nothing and says why.
    EXPECT_EQ(reopened->GetDword("Path"), std::nullopt);
    EXPECT_NE(reopened->LastError().find("another type"), std::string::npos);
    EXPECT_EQ(reopened->GetString("Volume"), std::nullopt);
    EXPECT_EQ(reopened->GetString("Missing"), std::nullopt);

    // Replacing changes the type too.
    ASSERT_TRUE(key.SetDword("Path", 7));
    EXPECT_EQ(key.GetDword("Path"), 7u);
    EXPECT_EQ(key.GetString("Path"), std::nullopt);

    ASSERT_TRUE(key.DeleteValue("Path"));
    // The second call finds nothing to delete and still succeeds, because only the absence
    // afterwards counts.
    ASSERT_TRUE(key.DeleteValue("Path"));
    EXPECT_EQ(key.GetDword("Path"), std::nullopt);
    EXPECT_EQ(key.ValueNames(), (Strings{"", "@", "Volume", "IDEDMADRIVE0", "Empty"}));

    struct stat st{};
    ASSERT_EQ(::stat(HiveFile().c_str(), &st), 0);
    // The mask drops the file type bits from st_mode; what remains must let the owner alone read
    // and write.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(RegistryTest, MissingKeysAreNotCreatedByReads)
{
    std::string error;
    EXPECT_FALSE(Key::Open(Hive::CurrentUser, "Software\\Nothing", false, &error));
    EXPECT_NE(error.find("no key"), std::string::npos);
    // Even the store folder must be missing still, as a failed open without create writes nothing.
    EXPECT_FALSE(fs::exists(store_));

    // The root opens although no hive file exists, and reads as a key with no subkeys and no
    // values.
    const auto root = Key::Open(Hive::LocalMachine, "");
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->Subkeys().empty());
    EXPECT_EQ(root->GetDword("x"), std::nullopt);

    // These opens ask for creation, yet the path is refused before a hive file is made.
    for (const char* bad : {"a\\\\b", " lead", "a\nb"}) {
        error.clear();
        EXPECT_FALSE(Key::Open(Hive::CurrentUser, bad, true, &error)) << bad;
        EXPECT_NE(error.find("bad key path"), std::string::npos) << error;
    }
    EXPECT_FALSE(fs::exists(HiveFile()));
}

TEST_F(RegistryTest, NamesDifferingOnlyInCaseAreOneKey)
{
    Key key = Create("Software\\Corvista\\\xD0\x9A\xD0\xBB\xD1\x8E\xD1\x87"); // "Ключ"
    ASSERT_TRUE(key.SetString("Volume", "1"));

    // Upper and lower case are swapped in the Cyrillic name too, so the comparison must reach
    // beyond ASCII. Although create is set, this has to find the existing key and not add a second
    // one.
    auto other = Key::Open(Hive::CurrentUser, "SOFTWARE\\corvista\\\xD0\xBA\xD0\x9B\xD0\xAE\xD0\xA7", true);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->GetString("VOLUME"), "1");
    ASSERT_TRUE(other->SetString("vOLUME", "2"));
    EXPECT_EQ(key.GetString("Volume"), "2");
    EXPECT_EQ(key.ValueNames(), Strings{"Volume"}); // the first spelling stays

    const auto software = Key::Open(Hive::CurrentUser, "software");
    ASSERT_TRUE(software);
    // The subkey keeps the spelling it was created with, not the one used by the later open.
    EXPECT_EQ(software->Subkeys(), Strings{"Corvista"});
}

TEST_F(RegistryTest, SubkeysAndDeleteTree)
{
    // "A\B" comes last, when "A\B\C" has already made it exist, so creating it again must do no
    // harm. "b2" and "Bx" start with the same letter as "B" without being below it.
    for (const char* path : {"A\\B\\C", "A\\b2", "A\\D", "A\\Bx", "A\\B"})
        Create(path);
    Key b = Create("A\\B");
    ASSERT_TRUE(b.SetDword("n", 1));

    const auto a = Key::Open(Hive::CurrentUser, "A");
    ASSERT_TRUE(a);
    // Sorting by bytes would give B, Bx, D, b2; without regard to case, b2 moves ahead of Bx.
    EXPECT_EQ(a->Subkeys(), (Strings{"B", "b2", "Bx", "D"}));
    EXPECT_EQ(b.Subkeys(), Strings{"C"});

    std::string error;
    ASSERT_TRUE(Key::DeleteTree(Hive::CurrentUser, "a\\b", &error)) << error;
    // Deleting must match whole names: "A\B" and its child go, while "b2" and "Bx" stay although
    // they begin alike.
    EXPECT_EQ(a->Subkeys(), (Strings{"b2", "Bx", "D"}));
    EXPECT_FALSE(Key::Open(Hive::CurrentUser, "A\\B\\C"));
    // The Key still holds its path, but the write looks the key up in the hive again and fails, so
    // a stale Key cannot bring a deleted key back.
    EXPECT_FALSE(b.SetDword("n", 2));
    EXPECT_NE(b.LastError().find("was deleted"), std::string::npos);
    EXPECT_FALSE(Key::Open(Hive::CurrentUser, "A\\B")); // the failed write made nothing

    EXPECT_TRUE(Key::DeleteTree(Hive::CurrentUser, "A\\B"));
    EXPECT_FALSE(Key::DeleteTree(Hive::CurrentUser, "", &error));
    EXPECT_NE(error.find("root"), std::string::npos);
}

TEST_F(RegistryTest, AKeyBelowMakesItsParentsExist)
{
    fs::create_directories(store_);
    // The file has a section for the deepest key only, so its parents exist through it alone and
    // have no section of their own.
    sys::AtomicWriteFile(HiveFile(Hive::LocalMachine),
                         "[HKEY_LOCAL_MACHINE\\SYSTEM\\Class\\0001]\n\"MasterDeviceTimingMode\"=dword:0000001f\n");
    const auto classKey = Key::Open(Hive::LocalMachine, "System\\Class");
    ASSERT_TRUE(classKey);
    EXPECT_EQ(classKey->Subkeys(), Strings{"0001"});
    EXPECT_TRUE(classKey->ValueNames().empty());
    const auto device = Key::Open(Hive::LocalMachine, "System\\Class\\0001");
    ASSERT_TRUE(device);
    EXPECT_EQ(device->GetDword("MasterDeviceTimingMode"), 0x1Fu);
    EXPECT_FALSE(Key::Open(Hive::LocalMachine, "System\\Class\\0002"));
    // The hives are separate.
    EXPECT_FALSE(Key::Open(Hive::CurrentUser, "System"));
    EXPECT_FALSE(Key::Open(Hive::ClassesRoot, "System"));
}

// Each SetDword reads the whole hive, edits it and replaces it. If two writers overlapped, one
// would put back a hive without the other's value, and fewer than 4 * 40 = 160 values would
// remain.
TEST_F(RegistryTest, WritersInSeveralProcessesAllSurvive)
{
    Create("Software\\Shared");
    constexpr int kWriters = 4;
    constexpr int kValues = 40;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child reports through its exit status and leaves by _exit. If it returned from the
        // test instead, it would run TearDown and delete the store while the others still write.
        if (child == 0) {
            auto key = Key::Open(Hive::CurrentUser, "Software\\Shared");
            bool ok = key.has_value();
            for (int i = 0; ok && i < kValues; ++i)
                ok = key->SetDword("w" + std::to_string(w) + "_" + std::to_string(i), static_cast<std::uint32_t>(i));
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    // Waits for all the writers before the hive is read, so the count below is final.
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const auto key = Key::Open(Hive::CurrentUser, "Software\\Shared");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->ValueNames().size(), static_cast<std::size_t>(kWriters * kValues));
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kValues; ++i)
            EXPECT_EQ(key->GetDword("w" + std::to_string(w) + "_" + std::to_string(i)), static_cast<std::uint32_t>(i));
    }
}

TEST_F(RegistryTest, DamagedHiveIsSetAsideAndReported)
{
    const struct {
        const char* name;
        // The first case needs an explicit length, 10, because its bytes include NULs. Its literal
        // is split after \x7F since the E that follows would be read as another hex digit.
        std::string bytes;
        // With create the hive starts afresh and a new file appears; without it the damaged file
        // is only moved away and the open finds no key.
        bool create;
    } cases[] = {
        {"binary", std::string("\x7F" "ELF\x02\x01\x01\0\0\0", 10), true},
        {"broken line", "[HKEY_CURRENT_USER\\Software]\n\"Volume\"=dword:12\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each case, so that exactly one set-aside file can be expected.
        fs::remove_all(store_);
        fs::create_directories(store_);
        ASSERT_TRUE(sys::AtomicWriteFile(HiveFile(), c.bytes));

        ::testing::internal::CaptureStderr();
        const auto key = Key::Open(Hive::CurrentUser, "Software", c.create);
        const std::string report = ::testing::internal::GetCapturedStderr();

        EXPECT_EQ(key.has_value(), c.create);
        EXPECT_NE(report.find("HKEY_CURRENT_USER.ini is damaged"), std::string::npos) << report;
        const Strings kept = SetAside();
        ASSERT_EQ(kept.size(), 1u);
        // The set-aside file must keep the damaged bytes unchanged, and the report must give its
        // path so that a user can find it.
        EXPECT_EQ(sys::ReadFileBytes(kept[0]), c.bytes);
        EXPECT_NE(report.find(kept[0]), std::string::npos) << report;
        EXPECT_EQ(fs::exists(HiveFile()), c.create);
    }
}

TEST_F(RegistryTest, FailedWriteLeavesThePreviousFile)
{
    Key key = Create("Software\\Corvista");
    ASSERT_TRUE(key.SetString("Keep", "old, whole"));
    const auto before = sys::ReadFileBytes(HiveFile());

    // The size limit is set in a child because it would otherwise hold for the rest of the test
    // process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Files may grow to 16 KiB, far less than the 1 MiB value. With SIGXFSZ ignored, the write
        // past the limit fails with an error instead of killing the child, so SetString can return
        // false and set LastError.
        const rlimit small{16 * 1024, 16 * 1024};
        ::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &small);
        ::_exit(key.SetString("Big", std::string(1 << 20, 'x')) || key.LastError().empty() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(sys::ReadFileBytes(HiveFile()), before);
    EXPECT_EQ(key.GetString("Keep"), "old, whole");
    // A failed write is not damage, so nothing may be renamed aside.
    EXPECT_TRUE(SetAside().empty());
}

TEST_F(RegistryTest, StoreFolderFollowsTheEnvironment)
{
    EXPECT_EQ(registry::StoreFolder(), store_);
    ::unsetenv("NETTLEGARD_REGISTRY");
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // Copied, because the pointer from getenv may no longer hold the old value after setenv. An
    // unset variable is unset again below, not left as an empty string.
    const std::string saved = xdg ? xdg : "";
    ::setenv("XDG_CONFIG_HOME", "/config/home", 1);
    EXPECT_EQ(registry::StoreFolder(), fs::path("/config/home/nettlegard-suite/registry"));
    if (xdg)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

} // namespace
