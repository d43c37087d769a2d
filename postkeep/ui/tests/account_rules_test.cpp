// The rules behind the user dialogs: logins, account rows, the client import
// over real record files, and the deleted-mail folder.
#include "postkeep/ui/account_rules.h"

#include "postkeep/tests/test_support.h"
#include "postkeep/ui/tests/client_records.h"

#include <gtest/gtest.h>

namespace postkeep {
namespace {

using postkeep::testing::ReadFile;
using postkeep::testing::TempDir;
using postkeep::testing::WriteClientFiles;

TEST(AccountRules, LoginIsTheFirstCharacterAndTheLastWord)
{
    struct Case {
        const char* fullName;
        const char* login;
    };
    for (const Case& c : {Case{"Anna Maria Schmidt", "ASchmidt"}, Case{"Bob", "B"}, Case{"", ""},
                          Case{"\xC3\x84rni \xC3\x96lm", "\xC3\x84\xC3\x96lm"}, Case{"Ann ", "A"}})
        EXPECT_EQ(LoginFromFullName(c.fullName), c.login) << c.fullName;
    const Roots roots{"/data/pk", "/data/client"};
    EXPECT_EQ(MailFolderFor(roots, "ASchmidt"), "/data/pk/MailDB/ASchmidt/");
}

TEST(AccountRules, LoginsThatWouldLeaveTheMailFolderAreRefused)
{
    struct Case {
        std::string login;
        bool valid;
    };
    for (const Case& c : {Case{"alice", true}, Case{"j.doe_1-x", true}, Case{std::string(64, 'a'), true},
                          Case{"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", true}, // Cyrillic, which the files store
                          Case{"../x", false}, Case{"a/b", false}, Case{"/", false}, Case{".hidden", false},
                          Case{"..", false}, Case{"a\x01" "b", false}, Case{"tab\t", false}, Case{"", false},
                          Case{"a b", false}, Case{std::string(65, 'a'), false}, Case{"a\\b", false},
                          Case{"\xE2\x82\xAC\xF0\x9F\x98\x80", false}}) // an emoji the files cannot store
        EXPECT_EQ(IsValidLogin(c.login), c.valid) << c.login;
}

TEST(AccountRules, RowsAreCheckedBeforeTheyBecomeAccounts)
{
    TAccount account;
    account.Server = "pop.example.org";
    account.Login = "alice";
    account.Password = "secret";
    account.ConnectionName = "LAN";
    account.Port = 995;
    account.MaxSizeKB = 2048;
    account.Enabled = false;
    const AccountRow row = RowOf(account);
    EXPECT_EQ(row, (AccountRow{"pop.example.org", "alice", "secret", "False", "LAN", "995", "2048"}));
    EXPECT_EQ(AccountOf(row), account);

    struct Case {
        AccountRow row;
        const char* problem;
    };
    const std::string tooLong(256, 'x');
    for (const Case& c : {Case{{"h", "l", "p", "True", "LAN", "0", "0"}, "port"},
                          Case{{"h", "l", "p", "True", "LAN", "65536", "0"}, "port"},
                          Case{{"h", "l", "p", "True", "LAN", "", "0"}, "port"},
                          Case{{"h", "l", "p", "True", "LAN", "11O", "0"}, "port"},
                          Case{{"h", "l", "p", "True", "LAN", "110", "-1"}, "size"},
                          Case{{"h", "l", "p", "True", "LAN", "110", "x"}, "size"},
                          Case{{tooLong, "l", "p", "True", "LAN", "110", "0"}, "too long"},
                          Case{{"h", "l", tooLong, "True", "LAN", "110", "0"}, "too long"}}) {
        std::string error;
        EXPECT_FALSE(AccountOf(c.row, &error)) << c.row.Port << c.row.Size;
        EXPECT_NE(error.find(c.problem), std::string::npos) << error;
    }
}

TEST(AccountRules, ClientImportTakesBothEditionsFilesWithClearPasswords)
{
    for (const std::string hostField : {"host", "Host"}) {
        TempDir dir;
        WriteClientFiles(dir.path(), hostField);
        const Roots roots{dir / "home", dir / "client"};
        const ClientImport import = ImportFromClient(dir.path(), roots, "LAN");
        ASSERT_TRUE(import.FilesFound);
        ASSERT_EQ(import.Error, "");
        ASSERT_EQ(import.Users.size(), 3u) << hostField;
        EXPECT_EQ(import.Skipped, std::vector<std::string>{"../evil"});
        const TLocalUser& alice = import.Users[0];
        EXPECT_EQ(alice.Login(), "alice");
        EXPECT_EQ(alice.FullName, "alice");
        EXPECT_EQ(alice.Password(), "alice-pw");
        EXPECT_EQ(alice.Box.Folder(), (dir / "home" / "MailDB" / "alice").string() + "/");
        EXPECT_TRUE(std::filesystem::is_directory(dir / "home" / "MailDB" / "alice"));
        ASSERT_EQ(alice.Accounts.size(), 2u);
        EXPECT_EQ(alice.Accounts[0].Server, "pop.a.example");
        EXPECT_EQ(alice.Accounts[0].Password, "a1-pw");
        EXPECT_EQ(alice.Accounts[0].ConnectionName, "LAN");
        EXPECT_EQ(alice.Accounts[1].Port, 143);
        EXPECT_EQ(alice.Accounts[1].Password, "a2-pw");
        EXPECT_EQ(import.Users[1].Password(), "plain-pw"); // not in the stored form: unchanged
        EXPECT_EQ(import.Users[1].Accounts.at(0).Password, "b1-clear");
        EXPECT_EQ(import.Users[2].Password(), "");
        EXPECT_FALSE(std::filesystem::exists(dir / "home" / "MailDB" / ".." / "evil"));
    }
    TempDir empty;
    EXPECT_FALSE(ImportFromClient(empty.path(), Roots{empty / "h", empty / "c"}, "LAN").FilesFound);
}

TEST(AccountRules, DeletedMailIsListedAndMovedToTheInbox)
{
    TempDir dir;
    TMailBox box;
    box.SetFolder((dir / "alice").string());
    std::filesystem::create_directories(dir / "alice");
    ASSERT_TRUE(box.StoreMessage("From: =?utf-8?q?J=C3=BCrgen?= <j@example.org>\r\nSubject: Angebot\r\n"
                                 "Date: Tue, 1 Jul 2003 10:52:37 +0200\r\n\r\nbody\r\n",
                                 true));
    ASSERT_TRUE(box.StoreMessage("From: spam@example.net\r\n\r\nno subject, no date\r\n", true));
    const std::vector<DeletedMessage> listed = ListDeletedMail(box.DeletedFolder());
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].From, "J\xC3\xBCrgen <j@example.org>");
    EXPECT_EQ(listed[0].Subject, "Angebot");
    EXPECT_EQ(listed[0].Date, std::time_t{1057049557});
    EXPECT_EQ(listed[1].Subject, "");
    EXPECT_FALSE(listed[1].Date);

    const std::string moved = ReadFile(listed[0].File);
    std::string error;
    ASSERT_TRUE(MoveToInbox(box, listed[0].File, &error)) << error;
    EXPECT_FALSE(std::filesystem::exists(listed[0].File));
    const MailboxListing inbox = box.Rescan();
    ASSERT_EQ(inbox.Count(), 1u);
    EXPECT_EQ(ReadFile(dir / "alice" / inbox.Items[0].FileName), moved);
    EXPECT_EQ(ListDeletedMail(box.DeletedFolder()).size(), 1u);
    // A file that is gone is an error, and nothing is stored.
    EXPECT_FALSE(MoveToInbox(box, listed[0].File, &error));
    EXPECT_EQ(box.Rescan().Count(), 1u);
}

} // namespace
} // namespace postkeep
