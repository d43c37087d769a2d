// The engine's records: files at start, the hooks on every post, the
// password conversions, and the list look-ups of the check.
#include "ntg/engine/records/data_module.h"
#include "ntg/engine/records/password_scrambling.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace ntg {
namespace {

using dataset::FieldDef;
using dataset::PostResult;
using dataset::Record;
using dataset::RowId;
using dataset::Table;
using dataset::Value;

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadHexFixture(const fs::path& file) {
    std::istringstream lines(ReadBytes(file));
    std::string line, bytes;
    while (std::getline(lines, line)) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string word;
        while (words >> word) bytes.push_back(static_cast<char>(std::stoi(word, nullptr, 16)));
    }
    return bytes;
}

std::vector<fs::path> Backups(const fs::path& folder, const std::string& name) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(name + ".bad-")) found.push_back(entry.path());
    return found;
}

class DataModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "records-test-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::unique_ptr<DataModule> Open() {
        DataModuleOptions options;
        options.folder = folder_;
        options.httpmail_endpoint = "http://httpmail.test/svcs/hotmail/httpmail.asp";
        options.webmail_host = "webmail.test";
        options.translate = [this](std::string_view key, std::string_view fallback) {
            translated_.emplace_back(key);
            return std::string(fallback);
        };
        options.ask_yes_no = [this](const std::string& question) {
            questions_.push_back(question);
            return answer_yes_;
        };
        return std::make_unique<DataModule>(options);
    }

    // Writes a record file with the given columns and rows, as an older
    // program or another edition would have left it.
    void WriteTable(const std::string& name, std::vector<FieldDef> fields, std::vector<std::vector<Value>> rows) {
        Table table(name, std::move(fields));
        for (auto& values : rows) {
            Record row = table.NewRecord();
            for (std::size_t i = 0; i < values.size(); ++i)
                if (table.fields()[i].type != dataset::FieldType::AutoInc) row.Set(table.fields()[i].name, values[i]);
            ASSERT_TRUE(table.Append(row));
        }
        ASSERT_TRUE(table.SaveToFile(folder_ / name));
    }

    static std::vector<FieldDef> IdentityFields() {
        return {FieldDef::AutoInc("id").ReadOnly(),  FieldDef::String("username", 100),
                FieldDef::String("password", 20),    FieldDef::Boolean("default"),
                FieldDef::String("mailclient", 200), FieldDef::Boolean("startmailclient"),
                FieldDef::Boolean("AutoLogin")};
    }

    // The accounts layout of edition 1.1: the first 13 fields.
    static std::vector<FieldDef> OldAccountFields() {
        return {FieldDef::AutoInc("id").ReadOnly(), FieldDef::Integer("identity"),
                FieldDef::String("description", 100), FieldDef::String("host", 50),
                FieldDef::Word("port"), FieldDef::String("proto", 4),
                FieldDef::String("login", 50), FieldDef::String("password", 50),
                FieldDef::String("authtype", 5), FieldDef::Boolean("storepasword"),
                FieldDef::String("smtp_host", 50), FieldDef::Word("smtp_host_port"),
                FieldDef::String("email", 100)};
    }

    static RowId AddIdentity(DataModule& dm, const std::string& name, Value password = {}) {
        Record row = dm.cdsIdentities.NewRecord();
        row.Set("username", name);
        row.Set("password", password);
        PostResult posted = dm.cdsIdentities.Append(row);
        EXPECT_TRUE(posted) << posted.message;
        return posted.row;
    }

    static Record CompleteAccount(DataModule& dm, const std::string& login, const std::string& clear_password) {
        Record row = dm.cdsAccounts.NewRecord();
        row.Set("description", "Mail of " + login);
        row.Set("host", "pop.example.org");
        row.Set("login", login);
        row.Set("password", "\x03" + clear_password);
        row.Set("smtp_host", "smtp.example.org");
        row.Set("email", login + "@example.org");
        return row;
    }

    fs::path folder_;
    std::vector<std::string> translated_;
    std::vector<std::string> questions_;
    bool answer_yes_ = false;
};

// The identity example of the file format: written by the engine byte for byte.
TEST_F(DataModuleTest, IdentitiesFileMatchesTheGoldenFile) {
    auto dm = Open();
    Record anna = dm->cdsIdentities.NewRecord();
    anna.Set("username", "Anna");
    anna.Set("password", "\x03secret");
    anna.Set("default", true);
    anna.Set("mailclient", "Thunderbird [thunderbird]");
    anna.Set("startmailclient", false);
    anna.Set("AutoLogin", true);
    ASSERT_TRUE(dm->cdsIdentities.Append(anna));
    Record boris = dm->cdsIdentities.NewRecord();
    boris.Set("username", "Борис");
    boris.Set("default", false);
    boris.Set("mailclient", "");
    boris.Set("AutoLogin", false);
    ASSERT_TRUE(dm->cdsIdentities.Append(boris));

    EXPECT_EQ(ReadBytes(folder_ / "identities.dat"),
              ReadHexFixture(SUITE_SOURCE_DIR "/platform/dataset/tests/fixtures/identities.hex"));
    struct stat st {};
    ASSERT_EQ(stat((folder_ / "identities.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // And read back at the next start, with the identity marked for automatic log-in.
    dm.reset();
    dm = Open();
    ASSERT_EQ(dm->cdsIdentities.Count(), 2u);
    EXPECT_TRUE(dm->AutoLoginFound);
    EXPECT_EQ(dm->cdsIdentities.Field(*dm->cdsIdentities.Current(), "username"), Value("Anna"));
    EXPECT_EQ(ScramblePassword(dm->cdsIdentities.Field(*dm->cdsIdentities.Current(), "password").AsText(), "Anna",
                               false),
              "secret");
}

TEST_F(DataModuleTest, FirstStartWritesNoFiles) {
    auto dm = Open();
    EXPECT_TRUE(dm->Stopped);
    EXPECT_TRUE(dm->LoginCancelled);
    EXPECT_FALSE(dm->AutoLoginFound);
    EXPECT_EQ(dm->IdentityId, -1);
    EXPECT_EQ(dm->cdsIdentities.TotalCount(), 0u);
    dm.reset();
    EXPECT_TRUE(fs::is_empty(folder_));
}

// A record file that cannot be used is kept under a backup name, and the
// program goes on with an empty file of its own layout.
TEST_F(DataModuleTest, UnusableRecordFilesAreSetAsideAndReplaced) {
    WriteTable("scratch.dat", IdentityFields(), {{{}, "Anna", {}, true, {}, {}, false}});
    const std::string identities = ReadBytes(folder_ / "scratch.dat");
    struct Case {
        const char* name;
        const char* file;
        std::string bytes;
    };
    std::string wrong_magic = identities;
    wrong_magic[0] = 0;
    std::string renamed = identities;
    renamed.replace(renamed.find("AutoLogin"), 9, "autologin");  // names compare with case
    std::vector<Case> cases = {
        {"wrong magic", "identities.dat", wrong_magic},
        {"truncated", "identities.dat", identities.substr(0, identities.size() - 3)},
        {"renamed column", "identities.dat", renamed},
        {"not a packet at all", "accounts.dat", "hello"},
    };
    WriteTable("old-accounts.dat", OldAccountFields(),
               {{{}, 1, "Work", "pop.example.org", 110, "POP3", "anna", "\x04pw", "Login", true, "smtp", 25, "a@b"}});
    cases.push_back({"edition 1.1 accounts (13 columns)", "accounts.dat", ReadBytes(folder_ / "old-accounts.dat")});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        fs::create_directory(folder_);
        WriteBytes(folder_ / c.file, c.bytes);

        auto dm = Open();
        EXPECT_EQ(dm->cdsIdentities.TotalCount(), 0u);
        EXPECT_EQ(dm->cdsAccounts.TotalCount(), 0u);
        auto backups = Backups(folder_, c.file);
        ASSERT_EQ(backups.size(), 1u);
        EXPECT_EQ(ReadBytes(backups[0]), c.bytes);  // the user's data is still there
        EXPECT_EQ(dm->SetAsideFiles(), backups);

        // The replacement is an empty file of the current layout, accepted at the next start.
        dm.reset();
        dm = Open();
        EXPECT_TRUE(dm->SetAsideFiles().empty());
        Table& table = c.file == std::string("identities.dat") ? dm->cdsIdentities : dm->cdsAccounts;
        Table replacement("replacement", table.fields());
        EXPECT_TRUE(replacement.LoadFromFile(folder_ / c.file));
        EXPECT_EQ(replacement.TotalCount(), 0u);
    }
}

TEST_F(DataModuleTest, BrokenFriendsFileIsReportedAndKept) {
    WriteBytes(folder_ / "friends.dat", "garbage");
    auto dm = Open();
    ASSERT_EQ(dm->LoadErrors().size(), 1u);
    EXPECT_NE(dm->LoadErrors()[0].find("friends.dat"), std::string::npos);
    EXPECT_EQ(dm->cdsFriends.TotalCount(), 0u);
    ASSERT_EQ(Backups(folder_, "friends.dat").size(), 1u);

    Record friend_row = dm->cdsFriends.NewRecord();
    friend_row.Set("name", "bob@example.org");
    ASSERT_TRUE(dm->cdsFriends.Append(friend_row));
    EXPECT_EQ(ReadBytes(Backups(folder_, "friends.dat")[0]), "garbage");
}

TEST_F(DataModuleTest, ListChangesReachTheFileAtOnceDeletionsToo) {
    auto dm = Open();
    Record row = dm->cdsBlackList.NewRecord();
    row.Set("name", "spam");
    RowId spam = dm->cdsBlackList.Append(row).row;
    row.Set("name", "junk");
    dm->cdsBlackList.Append(row);
    auto in_file = [&] {
        Table copy("copy", dm->cdsBlackList.fields());
        EXPECT_TRUE(copy.LoadFromFile(folder_ / "blacklist.dat"));
        return copy.TotalCount();
    };
    EXPECT_EQ(in_file(), 2u);
    ASSERT_TRUE(dm->cdsBlackList.Delete(spam));
    EXPECT_EQ(in_file(), 1u);
}

TEST_F(DataModuleTest, StartUpScramblesClearPasswordsOnce) {
    const std::string long_plain(20, 'p');  // its stored form would need 21 characters
    struct Case {
        Value stored;
        Value expected;  // null: the stored value itself
    };
    const std::string anna_secret = ScramblePassword("\x03secret", "Anna", true);
    const Case cases[] = {
        {Value(), Value()},
        {"", ""},
        {"   ", "   "},
        {"secret", anna_secret},
        {"\x03secret", anna_secret},  // marked already: not marked twice
        {anna_secret, anna_secret},
        {long_plain, long_plain},    // cannot be stored scrambled: kept as it was
    };
    std::vector<std::vector<Value>> rows;
    for (const Case& c : cases) rows.push_back({{}, "Anna", c.stored, {}, {}, {}, {}});
    WriteTable("identities.dat", IdentityFields(), rows);
    WriteTable("accounts.dat",
               [] {
                   auto fields = OldAccountFields();
                   fields.push_back(FieldDef::String("SMTPUsername", 100));
                   fields.push_back(FieldDef::String("SMTPPassword", 100));
                   fields.push_back(FieldDef::Boolean("SMTPAuth"));
                   return fields;
               }(),
               {{{}, 1, "Work", "pop", 110, "POP3", "Anna", "secret", "Login", {}, "smtp", 25, "a@b", "u", "smtp-pw",
                 true}});

    auto dm = Open();
    auto ids = dm->cdsIdentities.AllRows();
    ASSERT_EQ(ids.size(), std::size(cases));
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(dm->cdsIdentities.Field(ids[i], "password"), cases[i].expected) << i;
    RowId account = dm->cdsAccounts.AllRows().at(0);
    EXPECT_EQ(dm->cdsAccounts.Field(account, "password"), Value(anna_secret));
    EXPECT_EQ(dm->cdsAccounts.Field(account, "SMTPPassword"), Value("smtp-pw"));  // not converted at start
    EXPECT_EQ(dm->IncompleteCount, 0);
    EXPECT_TRUE(questions_.empty());

    // The converted values are in the files.
    Table copy("copy", IdentityFields());
    ASSERT_TRUE(copy.LoadFromFile(folder_ / "identities.dat"));
    EXPECT_EQ(copy.Field(copy.AllRows().at(3), "password"), Value(anna_secret));
}

// A stored password always opens with the key that stands in its row.
TEST_F(DataModuleTest, PasswordsFollowTheirKeys) {
    auto dm = Open();
    RowId anna = AddIdentity(*dm, "Anna", "\x03" "1dentity");
    Table& accounts = dm->cdsAccounts;
    Record row = CompleteAccount(*dm, "bob", "pop-secret");
    row.Set("SMTPAuth", true);
    row.Set("SMTPUsername", "smtp-bob");
    row.Set("SMTPPassword", "\x03smtp-secret");
    PostResult posted = accounts.Append(row);
    ASSERT_TRUE(posted) << posted.message;
    RowId bob = posted.row;
    auto clear = [&](Table& table, RowId id, const char* field, const char* key) {
        return ScramblePassword(table.Field(id, field).AsText(), table.Field(id, key).AsText(), false);
    };
    EXPECT_EQ(accounts.Field(bob, "password").TextView().front(), kScrambledPasswordMark);

    struct Step {
        const char* what;
        std::vector<std::pair<const char*, Value>> changes;
        const char* pop_password;
    };
    const Step steps[] = {
        {"login changed", {{"login", "robert"}}, "pop-secret"},
        {"login changed again", {{"login", "rob"}}, "pop-secret"},
        {"login and a freshly typed password", {{"login", "bobby"}, {"password", "\x03new-secret"}}, "new-secret"},
        {"login emptied", {{"login", ""}}, nullptr},  // refused: login is required
        {"password typed, login unchanged", {{"password", "\x03third"}}, "third"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        Record edit = *accounts.Get(bob);
        for (const auto& [field, value] : step.changes) edit.Set(field, value);
        PostResult result = accounts.Update(bob, edit);
        EXPECT_EQ(bool(result), step.pop_password != nullptr);
        if (step.pop_password) {
            EXPECT_EQ(clear(accounts, bob, "password", "login"), step.pop_password);
        }
    }
    ASSERT_TRUE(accounts.SetField(bob, "SMTPUsername", "smtp-robert"));
    EXPECT_EQ(clear(accounts, bob, "SMTPPassword", "SMTPUsername"), "smtp-secret");

    ASSERT_TRUE(dm->cdsIdentities.SetField(anna, "username", "Anna K."));
    EXPECT_EQ(clear(dm->cdsIdentities, anna, "password", "username"), "1dentity");
}

TEST_F(DataModuleTest, PasswordsTooLongForTheFileAreRefusedNotCut) {
    auto dm = Open();
    struct Case {
        const char* field;
        std::size_t longest;  // the stored form adds the marker
    };
    const Case cases[] = {{"password", 49}, {"SMTPPassword", 99}};
    RowId anna = AddIdentity(*dm, "Anna");
    EXPECT_TRUE(dm->cdsIdentities.SetField(anna, "password", "\x03" + std::string(19, 'x')));
    PostResult refused = dm->cdsIdentities.SetField(anna, "password", "\x03" + std::string(20, 'y'));
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.message, "The password is too long: at most 19 characters.");
    EXPECT_EQ(ScramblePassword(dm->cdsIdentities.Field(anna, "password").AsText(), "Anna", false), std::string(19, 'x'));

    RowId account = dm->cdsAccounts.Append(CompleteAccount(*dm, "bob", "pw")).row;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_TRUE(dm->cdsAccounts.SetField(account, c.field, "\x03" + std::string(c.longest, 'x')));
        PostResult result = dm->cdsAccounts.SetField(account, c.field, "\x03" + std::string(c.longest + 1, 'y'));
        EXPECT_FALSE(result);
        EXPECT_NE(result.message.find(std::to_string(c.longest)), std::string::npos);
        EXPECT_EQ(result.message.find("yyy"), std::string::npos);  // never shows the password
    }
    PostResult foreign = dm->cdsIdentities.SetField(anna, "password", "\x03pässword");
    EXPECT_FALSE(foreign);
    EXPECT_EQ(foreign.message, "The password contains characters that cannot be stored.");
}

TEST_F(DataModuleTest, BlankListEntriesAreRefused) {
    auto dm = Open();
    struct Case {
        Table* table;
        const char* key;
    };
    for (const Case& c : {Case{&dm->cdsFriends, "FriendsFrame.EmptyQuestion"},
                          Case{&dm->cdsBlackList, "BlackListFrame.EmptyQuestion"}}) {
        SCOPED_TRACE(c.key);
        for (Value blank : {Value(), Value(""), Value(" \t ")}) {
            Record row = c.table->NewRecord();
            row.Set("name", blank);
            translated_.clear();
            PostResult result = c.table->Append(row);
            EXPECT_EQ(result.outcome, PostResult::Outcome::Refused);
            EXPECT_EQ(result.message, "Please enter value!");
            EXPECT_EQ(translated_, std::vector<std::string>{c.key});
        }
        EXPECT_EQ(c.table->TotalCount(), 0u);
    }
}

TEST_F(DataModuleTest, BlackListAndFriendsMatching) {
    auto dm = Open();
    for (const char* entry : {"spam", "СПАМ"}) {
        Record row = dm->cdsBlackList.NewRecord();
        row.Set("name", entry);
        ASSERT_TRUE(dm->cdsBlackList.Append(row));
    }
    Record row = dm->cdsFriends.NewRecord();
    row.Set("name", "Bob@Example.org");
    ASSERT_TRUE(dm->cdsFriends.Append(row));

    const std::pair<const char*, bool> addresses[] = {
        {"SpAm@example.org", true}, {"x@nospamhere.net", true}, {"спам@почта.рф", true},
        {"s.pam@example.org", false}, {"", false},
    };
    for (const auto& [address, listed] : addresses) EXPECT_EQ(dm->IsBlacklisted(address), listed) << address;
    EXPECT_TRUE(dm->IsFriend("bob@example.ORG"));
    EXPECT_FALSE(dm->IsFriend("bob@example.org.evil"));
    EXPECT_FALSE(dm->IsFriend("<bob@example.org>"));
}

TEST_F(DataModuleTest, EmptyBlackListEntriesMarkNothing) {
    // Entries without a name can only come from a file; they mark nothing.
    WriteTable("blacklist.dat", {FieldDef::AutoInc("id").ReadOnly(), FieldDef::String("name", 50)},
               {{{}, Value()}, {{}, ""}, {{}, "  "}});
    auto dm = Open();
    EXPECT_EQ(dm->cdsBlackList.TotalCount(), 3u);
    EXPECT_FALSE(dm->IsBlacklisted("anyone@example.org"));
}

TEST_F(DataModuleTest, AccountsBelongToTheCurrentIdentity) {
    auto dm = Open();
    RowId anna = AddIdentity(*dm, "Anna");
    Record row = dm->cdsAccounts.NewRecord();
    EXPECT_EQ(row["proto"], Value("POP3"));
    EXPECT_EQ(row["authtype"], Value("Login"));
    EXPECT_EQ(row["port"], Value(110));
    EXPECT_EQ(row["smtp_host_port"], Value(25));
    EXPECT_EQ(row["identity"], dm->cdsIdentities.Field(anna, "id"));
    ASSERT_TRUE(dm->cdsAccounts.Append(CompleteAccount(*dm, "anna", "pw")));

    AddIdentity(*dm, "Boris");  // now current
    EXPECT_EQ(dm->cdsAccounts.Count(), 0u);
    ASSERT_TRUE(dm->cdsAccounts.Append(CompleteAccount(*dm, "boris", "pw")));
    ASSERT_TRUE(dm->cdsIdentities.SetCurrent(anna));
    ASSERT_EQ(dm->cdsAccounts.Count(), 1u);
    EXPECT_EQ(dm->cdsAccounts.Field(dm->cdsAccounts.Rows()[0], "login"), Value("anna"));
}

TEST_F(DataModuleTest, WebMailAccountsGetTheServiceHost) {
    auto dm = Open();
    AddIdentity(*dm, "Anna");
    const std::pair<const char*, const char*> cases[] = {
        {"HOTM", "http://httpmail.test/svcs/hotmail/httpmail.asp"},
        {"Qex", "webmail.test"},
        {"IMAP", "typed.example.org"},
    };
    for (const auto& [proto, host] : cases) {
        Record row = CompleteAccount(*dm, "anna", "pw");
        row.Set("proto", proto);
        row.Set("host", "typed.example.org");
        PostResult posted = dm->cdsAccounts.Append(row);
        ASSERT_TRUE(posted);
        EXPECT_EQ(dm->cdsAccounts.Field(posted.row, "host"), Value(host)) << proto;
    }
}

TEST_F(DataModuleTest, IncompleteAccountAsksWhetherToDropTheEdit) {
    auto dm = Open();
    AddIdentity(*dm, "Anna");
    Record row = CompleteAccount(*dm, "anna", "pw");
    row.Set("description", "");

    PostResult kept = dm->cdsAccounts.Append(row);  // No: the row stays in edit, without a message
    EXPECT_EQ(kept.outcome, PostResult::Outcome::Refused);
    EXPECT_EQ(kept.message, "");
    EXPECT_EQ(questions_, std::vector<std::string>{"Incomplete account details! Delete details?"});
    EXPECT_EQ(dm->IncompleteCount, 0);

    answer_yes_ = true;
    EXPECT_EQ(dm->cdsAccounts.Append(row).outcome, PostResult::Outcome::Discarded);
    EXPECT_EQ(dm->cdsAccounts.TotalCount(), 0u);

    // An incomplete row that posts (no password) counts too: the next failing
    // post then finds the count above 1 and does not ask.
    questions_.clear();
    Record no_password = CompleteAccount(*dm, "anna", "");
    no_password.Set("password", Value());
    ASSERT_TRUE(dm->cdsAccounts.Append(no_password));
    EXPECT_EQ(dm->IncompleteCount, 1);
    EXPECT_EQ(dm->cdsAccounts.Append(row).outcome, PostResult::Outcome::Refused);
    EXPECT_TRUE(questions_.empty());
    EXPECT_EQ(dm->IncompleteCount, 0);
}

TEST_F(DataModuleTest, MessageTablesLiveInMemory) {
    auto dm = Open();
    EXPECT_EQ(dm->cdsInBox.CurrentIndex(), "id_asc");
    EXPECT_EQ(dm->cdsDelBox.CurrentIndex(), "id_asc");
    Record message = dm->cdsDelBox.NewRecord();
    EXPECT_EQ(message["idaction"], Value(0));
    EXPECT_EQ(message["Selected"], Value(false));
    for (int account : {1, 2, 1}) {
        message.Set("idaccount", account);
        message.Set("subject", "Subject " + std::to_string(account));
        message.Set("header", "Received: from a\r\nSubject: x\r\n");
        ASSERT_TRUE(dm->cdsDelBox.Append(message));
    }
    dm->cdsDelBox.SetFilter("idaccount", "1");
    EXPECT_EQ(dm->cdsDelBox.Count(), 2u);
    EXPECT_TRUE(dm->cdsDelBox.SetIndex("subject_desc"));
    EXPECT_TRUE(dm->cdsInBox.SetIndex("Selected_asc"));
    EXPECT_FALSE(dm->cdsInBox.SetIndex("Prichina_asc"));
    dm.reset();
    EXPECT_TRUE(fs::is_empty(folder_));
}

} // namespace
} // namespace ntg
