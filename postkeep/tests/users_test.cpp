#include "postkeep/users.h"

#include "platform/ini/ini.h"
#include "platform/text/text.h"
#include "platform/sys/phonebook.h"
#include "postkeep/connections.h"
#include "postkeep/logger.h"
#include "postkeep/roots.h"
#include "postkeep/tests/test_support.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <atomic>
#include <thread>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;
using namespace std::string_literals;
using namespace postkeep;
using postkeep::testing::ReadFile;
using postkeep::testing::TempDir;
using postkeep::testing::WriteFile;

namespace {

std::string U32(std::uint32_t v)
{
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF), static_cast<char>((v >> 16) & 0xFF),
            static_cast<char>(v >> 24)};
}

// A stored string as the file holds it.
std::string Stored(const std::string& bytes, bool scramble)
{
    const std::string body = scramble ? ScrambleStoredText(bytes) : bytes;
    return U32(static_cast<std::uint32_t>(body.size())) + body;
}

// The scrambler as it was first written: the counter is 8 bits wide, so only the
// length modulo 256 is converted. Longer texts are the only difference.
std::string EightBitCounterScramble(const std::string& text, std::uint16_t key, std::uint16_t mul, std::uint16_t add)
{
    std::string out;
    for (std::size_t i = 0; i < text.size() % 256; ++i) {
        out += static_cast<char>(static_cast<std::uint8_t>(text[i]) ^ (key >> 8));
        key = static_cast<std::uint16_t>((key + static_cast<std::uint8_t>(out.back())) * std::uint32_t{mul} + add);
    }
    return out;
}

TLocalUser MakeUser(const std::string& login, const std::string& password, const std::string& folder,
                    std::vector<TAccount> accounts = {}, const std::string& fullName = "Full Name")
{
    TLocalUser user;
    user.SetLogin(login);
    user.SetPassword(password);
    user.Box.SetFolder(folder);
    user.Accounts = std::move(accounts);
    user.FullName = fullName;
    return user;
}

TAccount MakeAccount(const std::string& server, const std::string& login)
{
    TAccount account;
    account.ConnectionName = "LAN";
    account.Login = login;
    account.Password = "remote-secret";
    account.Server = server;
    account.Port = 995;
    account.MaxSizeKB = 2048;
    return account;
}

LocalUsers ThreeUsers()
{
    return {MakeUser("joe", "pw1", "/m/joe", {MakeAccount("pop.example", "joe1"), MakeAccount("mx.example", "j")}),
            MakeUser("ann", "pw2", "/m/ann", {MakeAccount("pop.example", "ann")}, "Ann Example"),
            MakeUser("bob", "pw3", "/m/bob", {}, "Bob")};
}

std::vector<std::string> Logins(const LocalUsers& users)
{
    std::vector<std::string> logins;
    for (const auto& user : users)
        logins.push_back(user.Login());
    return logins;
}

// ---------------------------------------------------------------- scrambler

TEST(Scramble, MatchesTheEightBitScramblerUpTo255CharactersAndConvertsLongerTextsWhole)
{
    const StoreKey key;
    for (const std::size_t length : {0u, 1u, 17u, 255u, 256u, 300u}) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i)
            text += static_cast<char>('A' + i * 7 % 58);
        const std::string scrambled = ScrambleStoredText(text);
        EXPECT_EQ(scrambled.size(), length);
        EXPECT_EQ(UnscrambleStoredText(scrambled), text) << length;
        if (length <= 255) {
            EXPECT_EQ(scrambled, EightBitCounterScramble(text, key.Start, key.Multiplier, key.Addend)) << length;
        }
        if (length > 0) {
            EXPECT_NE(scrambled, text);
        }
    }
    // What the eight-bit counter did to a text of 300 characters.
    EXPECT_EQ(EightBitCounterScramble(std::string(300, 'x'), key.Start, key.Multiplier, key.Addend).size(), 44u);
}

TEST(Scramble, RunsWithOtherConstantsAreTheirOwnInverse)
{
    const std::string text = "P\xe0ssw\x00rd"s;
    for (const auto& [start, mul, add] : {std::tuple{0, 0, 0}, std::tuple{0xFFFF, 0xFFFF, 0xFFFF}, std::tuple{1, 2, 3}}) {
        const auto s = static_cast<std::uint16_t>(start), m = static_cast<std::uint16_t>(mul),
                   a = static_cast<std::uint16_t>(add);
        EXPECT_EQ(UnscrambleRun(ScrambleRun(text, s, m, a), s, m, a), text);
        EXPECT_EQ(ScrambleRun(text, s, m, a), EightBitCounterScramble(text, s, m, a));
    }
}

TEST(Scramble, TheConstantsAreSettingsWithTheBuiltInDefaults)
{
    TempDir dir;
    ini::IniFile settings(dir / "quillmere.ini");
    const StoreKey defaults;
    StoreKey read = ReadStoreKey(settings);
    EXPECT_EQ(std::tie(read.Start, read.Multiplier, read.Addend),
              std::tie(defaults.Start, defaults.Multiplier, defaults.Addend));
    settings.WriteString("Store", "ScrambleStart", "$1234");
    settings.WriteString("Store", "ScrambleMultiplier", "70000"); // not 16 bits: the default
    settings.WriteString("Store", "ScrambleAddend", "77");
    read = ReadStoreKey(settings);
    EXPECT_EQ(read.Start, 0x1234);
    EXPECT_EQ(read.Multiplier, defaults.Multiplier);
    EXPECT_EQ(read.Addend, 77);
}

TEST(StoredString, KeepsEveryByteAndStopsAtLengthsOutOfBounds)
{
    // A text whose scrambled form holds a byte 0.
    std::string text = "abc";
    for (int c = 1; c < 256; ++c) {
        if (ScrambleStoredText("abc" + std::string(1, static_cast<char>(c)))[3] == '\0') {
            text += static_cast<char>(c);
            break;
        }
    }
    ASSERT_EQ(text.size(), 4u);
    ntg::CollectionWriter writer;
    WriteStoredString(writer, text::FromCp1251(text), true);
    WriteStoredString(writer, "plain", false);
    EXPECT_EQ(writer.Bytes().substr(0, 8), U32(4) + ScrambleStoredText(text));
    EXPECT_EQ(writer.Bytes()[7], '\0');
    ntg::CollectionReader reader(writer.Bytes());
    std::string read;
    ASSERT_TRUE(ReadStoredString(reader, read, true));
    EXPECT_EQ(text::ToCp1251(read), text);
    ASSERT_TRUE(ReadStoredString(reader, read, false));
    EXPECT_EQ(read, "plain");

    for (const std::uint32_t length : {4047u, 5000u, 0xFFFFFFFFu}) {
        const std::string bytes = U32(length) + std::string(5000, 'x');
        ntg::CollectionReader bad(bytes);
        EXPECT_FALSE(ReadStoredString(bad, read, true)) << length;
        EXPECT_EQ(bad.Remaining(), bytes.size()) << "nothing is taken";
    }
}

// ---------------------------------------------------------------- records and files

TEST(UsersFile, WritesTheFieldsInTheirOrder)
{
    TAccount account = MakeAccount("pop.example", "remote");
    account.Reserved = 7;
    account.Enabled = false;
    const TLocalUser user = MakeUser("joe", "pw", "/home/u/MailDB/joe", {account}, "Пётр Joe");
    const std::string expected = "VER " + U32(0x00020000) + U32(1) + Stored("joe", true) + Stored("pw", true) +
                                 Stored("/home/u/MailDB/joe/", false) + "\x00"s + "VER " + U32(0x00020000) + U32(1) +
                                 Stored("LAN", true) + "\x07" + Stored("remote", true) +
                                 Stored("remote-secret", true) + Stored("pop.example", true) + U32(995) + U32(2048) +
                                 "\x00"s + Stored("\xcf\xb8\xf2\xf0 Joe", true);
    EXPECT_EQ(WriteUsers({user}), expected);
    const UsersLoad load = ReadUsers(expected);
    EXPECT_EQ(load.Result, ntg::CollectionLoad::Complete);
    EXPECT_EQ(load.LoadedVersion, 0x00020000u);
    ASSERT_EQ(load.Users.size(), 1u);
    EXPECT_EQ(load.Users[0], user);
    EXPECT_EQ(load.Users[0].Accounts[0].Reserved, 7) << "kept as read";
    EXPECT_EQ(load.Users[0].DisplayName(), "Пётр Joe ( joe )");
}

TEST(UsersFile, ReadsEveryVersionScrambledAndTrimsLoginAndPassword)
{
    LocalUsers users = ThreeUsers();
    std::string bytes = WriteUsers(users);
    bytes.replace(4, 4, U32(0x00010000));
    const UsersLoad load = ReadUsers(bytes);
    EXPECT_EQ(load.Result, ntg::CollectionLoad::Complete);
    EXPECT_EQ(load.LoadedVersion, 0x00010000u);
    EXPECT_EQ(load.Users, users);

    // Texts stored with blanks around them by another writer.
    const std::string padded = "VER " + U32(0x00020000) + U32(1) + Stored(" joe\t", true) + Stored(" pw ", true) +
                               Stored("/m", false) + "\x01" + "VER " + U32(0x00020000) + U32(0) +
                               Stored(" Joe ", true);
    const UsersLoad trimmed = ReadUsers(padded);
    ASSERT_EQ(trimmed.Users.size(), 1u);
    EXPECT_EQ(trimmed.Users[0].Login(), "joe");
    EXPECT_EQ(trimmed.Users[0].Password(), "pw");
    EXPECT_EQ(trimmed.Users[0].FullName, " Joe ");
    EXPECT_EQ(trimmed.Users[0].Box.Folder(), "/m/");
    EXPECT_TRUE(trimmed.Users[0].Box.SaveSpam);
}

TEST(UsersFile, KeepsLongTextsWholeAndRefusesWhatTheCodePageCannotHold)
{
    TempDir dir;
    const std::string longName(300, 'n');
    const LocalUsers users = {MakeUser("joe", std::string(255, 'p'), "/m/joe", {}, longName)};
    ASSERT_TRUE(SaveUsersFile(dir / "users.qmd", users));
    const UsersLoad load = LoadUsersFile(dir / "users.qmd");
    ASSERT_EQ(load.Users.size(), 1u);
    EXPECT_EQ(load.Users[0].FullName, longName);
    EXPECT_EQ(load.Users[0].Password(), std::string(255, 'p'));
    EXPECT_TRUE(IsStorableText("Пётр «Joe» №1"));
    EXPECT_FALSE(IsStorableText("Müller"));
    EXPECT_FALSE(IsStorableText("日本"));
}

TEST(UsersFile, IsPrivateAndAnEmptyListDeletesIt)
{
    TempDir dir;
    const fs::path file = dir / "users.qmd";
    ASSERT_TRUE(SaveUsersFile(file, ThreeUsers()));
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(LoadUsersFile(file).Users, ThreeUsers());
    ASSERT_TRUE(SaveUsersFile(file, {}));
    EXPECT_FALSE(fs::exists(file));
    const UsersLoad missing = LoadUsersFile(file);
    EXPECT_EQ(missing.Result, ntg::CollectionLoad::Complete);
    EXPECT_TRUE(missing.Users.empty());
}

TEST(UsersFile, FindsLoginsTrimmedAndWithoutCaseButPasswordsExactly)
{
    const LocalUsers users = ThreeUsers();
    ASSERT_NE(FindByLogin(users, "  ANN\t"), nullptr);
    EXPECT_EQ(FindByLogin(users, "  ANN\t")->Login(), "ann");
    EXPECT_EQ(FindByLogin(users, "an"), nullptr);
    EXPECT_EQ(CheckLogin(users, " Ann ", "pw2"), &users[1]);
    EXPECT_EQ(CheckLogin(users, "ann", "PW2"), nullptr);
    EXPECT_EQ(CheckLogin(users, "ann", "pw2 "), nullptr);
    EXPECT_EQ(CheckLogin(users, "nobody", "pw2"), nullptr);
}

// ---------------------------------------------------------------- damaged files

TEST(UserStore, ADamagedFileKeepsTheWholeUsersIsLoggedAndMovedAside)
{
    const std::string good = WriteUsers(ThreeUsers());
    // Where the second user begins, and its nested magic.
    const std::string firstUser = WriteUsers({ThreeUsers()[0]}).substr(12);
    const std::size_t second = 12 + firstUser.size();
    const std::size_t secondNested = second + Stored("ann", true).size() + Stored("pw2", true).size() +
                                     Stored("/m/ann/", false).size() + 1;
    const std::size_t secondFullName = second + WriteUsers({ThreeUsers()[1]}).size() - 12 -
                                       Stored("Ann Example", true).size();
    const auto patched = [&good](std::size_t at, const std::string& bytes) {
        std::string copy = good;
        copy.replace(at, bytes.size(), bytes);
        return copy;
    };
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {"bad magic", patched(0, "XER "), {}},
        {"cut inside the third user", good.substr(0, good.size() - 3), {"joe", "ann"}},
        {"cut inside the header", good.substr(0, 10), {}},
        {"bad nested magic", patched(secondNested, "VEX "), {"joe"}},
        {"a length of 5000", patched(secondFullName, U32(5000)), {"joe"}},
        {"a negative length", patched(secondFullName, U32(0xFFFFFFFF)), {"joe"}},
        {"more users announced than written", patched(8, U32(4)), {"joe", "ann", "bob"}},
    };
    ASSERT_EQ(good.substr(secondNested, 4), "VER ");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path file = dir / "users.qmd";
        WriteFile(file, c.bytes);
        TLogger log(dir / "Logs");
        UserStore store(file, {}, &log);
        std::string error;
        EXPECT_FALSE(store.Load(&error));
        EXPECT_EQ(Logins(*store.Snapshot()), c.kept);
        EXPECT_THAT(error, ::testing::HasSubstr("users.qmd"));

        // The damaged file is kept aside, byte for byte, before anything is written.
        EXPECT_FALSE(fs::exists(file));
        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            if (entry.path().filename().string().starts_with("users.qmd.damaged-"))
                aside.push_back(entry.path());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(ReadFile(aside[0]), c.bytes);
        EXPECT_THAT(ReadFile(dir / "Logs" / "log.txt"), ::testing::HasSubstr("[Error]  "));

        // Saving now writes the kept users and leaves the copy alone.
        ASSERT_TRUE(store.Edit([](LocalUsers&) {}));
        EXPECT_EQ(Logins(LoadUsersFile(file).Users), c.kept);
        EXPECT_EQ(ReadFile(aside[0]), c.bytes);
    }
}

TEST(UsersFile, ReadsFilesOfAnotherWriter)
{
    // Written by a separate implementation of the format and the scrambler.
    const UsersLoad load = LoadUsersFile(SUITE_TEST_DIR "/tests/corpus/users/two_users");
    ASSERT_EQ(load.Result, ntg::CollectionLoad::Complete);
    ASSERT_EQ(Logins(load.Users), (std::vector<std::string>{"joe", "ann"}));
    EXPECT_EQ(load.Users[0].Accounts.size(), 2u);
    EXPECT_EQ(load.Users[0].Accounts[1].Server, "mx.example");
    EXPECT_EQ(load.Users[0].Accounts[1].Password, "secret");
    EXPECT_EQ(load.Users[1].FullName, "Анна");
    EXPECT_EQ(load.Users[1].Box.Folder(), "/m/ann/");
    EXPECT_EQ(WriteUsers(load.Users), ReadFile(SUITE_TEST_DIR "/tests/corpus/users/two_users"));
}

TEST(UsersFileFuzzSmoke, HostileFilesNeverBreakTheReader)
{
    const std::string seed = WriteUsers(ThreeUsers());
    const auto run = [](const std::string& bytes) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    };
    for (std::size_t length = 0; length <= seed.size(); ++length)
        run(seed.substr(0, length));
    std::uint64_t state = 0x2545F4914F6CDD1Du;
    const auto next = [&state](std::size_t n) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::size_t>(state % n);
    };
    for (int i = 0; i < 3000; ++i) {
        std::string mutated = seed;
        for (int k = 0; k < 3; ++k)
            mutated[next(mutated.size())] = static_cast<char>(next(256));
        run(mutated);
    }
}

// ---------------------------------------------------------------- the store

TEST(UserStore, EditsAreSavedAndPublishedWhileSnapshotsStayAsTheyWere)
{
    TempDir dir;
    UserStore store(dir / "users.qmd");
    ASSERT_TRUE(store.Load());
    EXPECT_TRUE(store.Snapshot()->empty());
    ASSERT_TRUE(store.Edit([](LocalUsers& users) { users = ThreeUsers(); }));
    const auto before = store.Snapshot();
    const auto session = store.CheckLogin("JOE", "pw1");
    ASSERT_TRUE(session);

    ASSERT_TRUE(store.Edit([](LocalUsers& users) {
        users.erase(users.begin());
        users[0].Accounts.clear();
        users[0].FullName = "changed";
    }));
    EXPECT_EQ(Logins(*before), (std::vector<std::string>{"joe", "ann", "bob"}));
    EXPECT_EQ((*before)[1].Accounts.size(), 1u);
    EXPECT_EQ(session->Box.Folder(), "/m/joe/");
    EXPECT_FALSE(store.FindByLogin("joe"));
    EXPECT_EQ(store.FindByLogin("ann")->FullName, "changed");
    EXPECT_EQ(Logins(LoadUsersFile(dir / "users.qmd").Users), (std::vector<std::string>{"ann", "bob"}));

    // A later load sees what was saved.
    UserStore reopened(dir / "users.qmd");
    ASSERT_TRUE(reopened.Load());
    EXPECT_EQ(*reopened.Snapshot(), *store.Snapshot());
}

TEST(UserStore, AFailedSaveIsReportedAndTheEditStillPublished)
{
    TempDir dir;
    UserStore store(dir / "missing" / "users.qmd");
    std::string error;
    EXPECT_FALSE(store.Edit([](LocalUsers& users) { users = ThreeUsers(); }, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(store.Snapshot()->size(), 3u);
    fs::create_directory(dir / "missing");
    EXPECT_TRUE(store.Save());
    EXPECT_EQ(LoadUsersFile(dir / "missing" / "users.qmd").Users, ThreeUsers());
}

TEST(UserStore, ReadersKeepTheirSnapshotWhileAnotherThreadEditsAndDeletes)
{
    TempDir dir;
    UserStore store(dir / "users.qmd");
    // Every account's server is its login and ".host": a torn edit would show.
    ASSERT_TRUE(store.Edit([](LocalUsers& users) {
        users = {MakeUser("user1", "pw", "/m/u", {MakeAccount("first.host", "first")})};
    }));
    std::atomic<bool> done = false;
    std::atomic<int> checks = 0;
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r)
        readers.emplace_back([&] {
            while (!done) {
                const auto snapshot = store.Snapshot();
                const LocalUsers copy = *snapshot;
                // A session's user, as PASS finds it.
                const auto user = store.CheckLogin("user1", "pw");
                for (int i = 0; i < 20; ++i) {
                    ASSERT_EQ(*snapshot, copy);
                    for (const auto& u : *snapshot)
                        for (const auto& account : u.Accounts)
                            ASSERT_EQ(account.Server.size(), account.Login.size() + 5);
                }
                if (user) {
                    ASSERT_EQ(user->Login(), "user1");
                }
                ++checks;
            }
        });
    for (int round = 0; round < 150; ++round) {
        store.Edit([round](LocalUsers& users) {
            if (round % 3 == 0 && !users.empty())
                users.erase(users.begin());
            TLocalUser user = MakeUser("user" + std::to_string(round % 5), "pw", "/m/u" + std::to_string(round));
            const std::string login(static_cast<std::size_t>(round % 40), 'l');
            user.Accounts.push_back(MakeAccount(login + ".host", login));
            users.push_back(user);
            for (auto& u : users)
                for (auto& account : u.Accounts) {
                    account.Login += 'x';
                    account.Server = account.Login + ".host";
                }
        });
    }
    done = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_GT(checks, 0);
}

// ---------------------------------------------------------------- roots and connections

TEST(Roots, TheCollectorsFolderFollowsItsOptionAndTheSharedFolderTheClients)
{
    ::setenv("NTG_HOME", "/data/client", 1);
    ::setenv("POSTKEEP_HOME", "/data/collector", 1);
    const char* const withOption[] = {"postkeep", "--home", "/opt/pk", nullptr};
    const Roots roots = Roots::FromCommandLine(3, withOption);
    EXPECT_EQ(roots.Home, fs::path("/opt/pk"));
    EXPECT_EQ(roots.Current, fs::path("/data/client"));
    EXPECT_EQ(roots.SettingsFile(), fs::path("/opt/pk/quillmere.ini"));
    EXPECT_EQ(roots.ConnectionsFile(), fs::path("/opt/pk/netconn.qmd"));
    EXPECT_EQ(roots.MailRoot(), fs::path("/opt/pk/MailDB"));
    EXPECT_EQ(roots.UsersFile(), fs::path("/data/client/users.qmd"));
    EXPECT_EQ(roots.LogFolder(), fs::path("/data/client/Logs"));
    const char* const plain[] = {"postkeep", nullptr};
    EXPECT_EQ(Roots::FromCommandLine(1, plain).Home, fs::path("/data/collector"));
    ::unsetenv("NTG_HOME");
    ::unsetenv("POSTKEEP_HOME");
}

TEST(Connections, LanHasItsKindWhetherOrNotTheFileHadIt)
{
    TempDir dir;
    ntg::ConnectionList saved;
    saved.Add("Modem");
    saved.Add("LAN");
    ASSERT_TRUE(saved.SaveToFile(dir / "with-lan.qmd"));
    saved.Items.pop_back();
    ASSERT_TRUE(saved.SaveToFile(dir / "without-lan.qmd"));
    sys::MemoryPhonebook phonebook({"Home"});
    for (const char* file : {"with-lan.qmd", "without-lan.qmd", "absent.qmd"}) {
        SCOPED_TRACE(file);
        const ntg::ConnectionList list = LoadConnections(dir / file, &phonebook);
        ASSERT_NE(list.FindByName("LAN"), nullptr);
        EXPECT_EQ(list.FindByName("LAN")->Kind, ntg::ConnectionKind::Lan);
        EXPECT_EQ(list.FindByName("Home")->Kind, ntg::ConnectionKind::InPhonebook);
        if (const ntg::Connection* modem = list.FindByName("Modem")) {
            EXPECT_EQ(modem->Kind, ntg::ConnectionKind::NotInPhonebook);
        }
    }
}

} // namespace
