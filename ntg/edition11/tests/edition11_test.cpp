// Edition 1.1's pieces without a server: the header notice's lines, the
// running-mail-client test, the dial-up at start, and what the edition
// policy changes in the engine's records, settings and filter.
#include "ntg/edition11/dialup_api.h"
#include "ntg/edition11/edition11_jobs.h"
#include "ntg/edition11/mail_client_check.h"
#include "ntg/engine/complaints/account_sessions.h"
#include "ntg/engine/filter/filter_data.h"
#include "ntg/engine/filter/filter_engine.h"
#include "ntg/engine/jobs/tests/job_test_support.h"
#include "ntg/engine/records/data_module.h"
#include "ntg/engine/settings/engine_settings.h"
#include "platform/dataset/table.h"
#include "platform/sys/phonebook.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace ntg::edition11 {
namespace {

namespace fs = std::filesystem;
using jobtest::TempFolder;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Lines = std::vector<std::string>;

// Tests the edition's text functions with tables of cases, the mail-client test with a real child
// process, and the dial-up with a phonebook in memory that records its calls. The records,
// settings and filter tests write files to a temporary folder, load them under this policy and
// look at what is kept, changed or set aside. Several load the same file again with a default
// EditionPolicy, to show that a difference comes from the policy and not from the file. Where a
// file is read back, the object that wrote it is usually closed by a scope first.
constexpr EditionPolicy kEdition11 = EditionPolicy::Of(Edition::Edition11);

// --- Header notice ---------------------------------------------------------------

struct NoticeCase {
    // The lines are joined by line ends, with none after the last.
    std::string header;
    Lines lines;
};

class NoticeLines : public ::testing::TestWithParam<NoticeCase> {};

// The marker's index is the number of notice lines minus three, or 0 for fewer than three lines.
// Three header lines give four notice lines and index 1. A subject line is rebuilt as "Subject:
// Filtered:" plus everything from its ninth character, so "subject: Hello" keeps the blank before
// "Hello".
TEST_P(NoticeLines, MarkTheHeaderBeforeItsLastTwoLinesAndFilterTheSubject) {
    EXPECT_EQ(OwnHeaderNoticeLines(GetParam().header), GetParam().lines);
}

// The first three cases are the short headers of zero, one and two lines, where the marker comes
// first. In the "X-Old-Subject: Hi" case the eight characters "X-Old-Su" are dropped, which leaves
// "bject: Hi".
INSTANTIATE_TEST_SUITE_P(
    Cases, NoticeLines,
    ::testing::Values(
        NoticeCase{"", {"X-Nettlegard: Filtered"}},
        NoticeCase{"From: a@b", {"X-Nettlegard: Filtered", "From: a@b"}},
        NoticeCase{"From: a@b\r\nTo: c@d", {"X-Nettlegard: Filtered", "From: a@b", "To: c@d"}},
        NoticeCase{"From: a@b\r\nsubject: Hello\r\nTo: c@d",
                   {"From: a@b", "X-Nettlegard: Filtered", "Subject: Filtered: Hello", "To: c@d"}},
        // Every line that holds "SUBJECT:" in any case, wherever: the rest from its ninth character.
        NoticeCase{"X-Old-Subject: Hi\r\nA: 1\r\nB: 2", {"Subject: Filtered:bject: Hi", "X-Nettlegard: Filtered",
                                                          "A: 1", "B: 2"}},
        // A lone CR or LF inside the stored header is a line end like CR LF, for the marker too.
        NoticeCase{"A: 1\rB: 2\nC: 3", {"A: 1", "X-Nettlegard: Filtered", "B: 2", "C: 3"}}));

TEST(NoticeLines, ATenLineHeaderGivesElevenLinesWithTheMarkerNinth) {
    std::string header;
    for (int i = 1; i <= 10; ++i) header += (i == 4 ? std::string("Subject: Offer") : "X-Line: " + std::to_string(i)) +
                                            (i < 10 ? "\r\n" : "");
    const Lines lines = OwnHeaderNoticeLines(header);
    // Checked first because the indexes below need the lines to exist. The marker is at 11 - 3 =
    // 8, which pushes "X-Line: 9" from index 8 to 9; the subject before it stays at 3.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[8], "X-Nettlegard: Filtered");
    EXPECT_EQ(lines[3], "Subject: Filtered: Offer");
    EXPECT_EQ(lines[9], "X-Line: 9");
}

// --- Mail-client test ------------------------------------------------------------------

struct CommandCase {
    std::string command, exe;
};

class ExeNames : public ::testing::TestWithParam<CommandCase> {};

// The result keeps the letter case of the command, so a comparison with running programs has to
// ignore case itself.
TEST_P(ExeNames, AreTheProgramFileOfTheCommand) { EXPECT_EQ(ExeNameOfCommand(GetParam().command), GetParam().exe); }

// Quotes hold a path with blanks together. A drive letter with a backslash wins over the first
// word: for a wine command the Windows program is named, even when its unquoted path has a blank
// as in "Program Files". An empty command gives an empty name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExeNames,
    ::testing::Values(CommandCase{"thunderbird", "thunderbird"}, CommandCase{"/usr/bin/evolution -c mail", "evolution"},
                      CommandCase{"\"/opt/My Mail/mailer\" --compose", "mailer"},
                      CommandCase{"wine C:\\Program Files\\Mail\\client.exe /mailto", "client.exe"},
                      CommandCase{"wine \"c:\\mail\\CLIENT.EXE\"", "CLIENT.EXE"},
                      // A drive letter without a backslash: the first word as usual.
                      CommandCase{"mailer c:", "mailer"}, CommandCase{"", ""}));

// A copy of a program under another name, running until the test ends.
class RunningProgram {
public:
    // Copies the program because the process list goes by the name of the executable. The wait
    // ends after at most 200 rounds of 10 ms, about two seconds, and reports nothing if the name
    // has not appeared, so a test has to assert Runs() itself.
    RunningProgram(const fs::path& folder, const std::string& name) {
        const fs::path program = folder / name;
        fs::copy_file("/bin/sleep", program);
        pid_ = ::fork();
        // The child must not return into the test code: it either becomes the copied program,
        // which sleeps for 60 seconds, or leaves at once through _exit, without running the test's
        // exit handlers.
        if (pid_ == 0) {
            ::execl(program.c_str(), name.c_str(), "60", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Until the exec is done the process still has the test's executable.
        for (int i = 0; i < 200 && !Runs(name); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Waiting after the kill reaps the child, so no zombie with this process number is left and a
    // check after the scope finds the client gone.
    ~RunningProgram() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    // Compares the name exactly, letter case included, unlike the function under test.
    static bool Runs(const std::string& name) {
        for (const auto& process : sys::ListProcesses())
            if (process.exeName == name) return true;
        return false;
    }

private:
    pid_t pid_ = -1;
};

TEST(MailClientRunning, ARunningClientOfADesktopEntryBlocksAndIsNamed) {
    TempFolder folder;
    const fs::path applications = folder.path() / "applications";
    fs::create_directories(applications);
    // The temporary stream is closed at the end of this statement, so the entry is complete on
    // disk before it is read. The program name taken from its Exec line is "client.exe".
    std::ofstream(applications / "client.desktop")
        << "[Desktop Entry]\nType=Application\nName=Lettera Mail\nCategories=Network;Email;\n"
           "Exec=wine C:\\Programs\\Lettera\\client.exe %u\n";
    jobtest::JobRig rig(kEdition11);

    // An installed client that is not running neither blocks nor shows a box.
    EXPECT_FALSE(MailClientRunning(*rig.translator, rig.prompter, {applications}));
    EXPECT_THAT(rig.prompter.Boxes(), IsEmpty());
    {
        // Another letter case than the entry's.
        RunningProgram client(folder.path(), "Client.EXE");
        ASSERT_TRUE(RunningProgram::Runs("Client.EXE"));
        EXPECT_TRUE(MailClientRunning(*rig.translator, rig.prompter, {applications}));
    }
    // One box in all: the earlier call added none. Its text names the client by the entry's Name,
    // not by its program file.
    ASSERT_EQ(rig.prompter.Boxes().size(), 1u);
    EXPECT_EQ(rig.prompter.Boxes()[0].text, "Please close Lettera Mail email client before using this program");
    EXPECT_EQ(rig.prompter.Boxes()[0].caption, "Error receiving mail");
    EXPECT_FALSE(MailClientRunning(*rig.translator, rig.prompter, {applications}));
}

// --- Dial-up at start ------------------------------------------------------------------

TEST(DialupApi, AFailedTestBringsUpTheFirstEntryAndTheEndTakesItDown) {
    // Shared with the object under test, so the test can read the recorded calls afterwards.
    auto phonebook = std::make_shared<sys::MemoryPhonebook>();
    // Two entries, to show that the first is dialled and "Backup" is left out.
    phonebook->entries = {"Provider", "Backup"};
    DialupApi dialup(phonebook);
    // Nothing listens on port 1 of the loopback address.
    dialup.EnsureOnline("127.0.0.1:1");
    EXPECT_THAT(phonebook->calls, ElementsAre("up Provider"));
    dialup.AutodialHangup();
    EXPECT_THAT(phonebook->calls, ElementsAre("up Provider", "down Provider"));
}

// With an empty host there is no test and no dialling, so the hang-up has nothing to undo. With a
// host that fails, the entry is asked for although it is up already, but the hang-up leaves it:
// the calls end at "up Provider" with no "down".
TEST(DialupApi, AnEmptyHostOrAnEntryThatWasUpIsLeftAlone) {
    auto phonebook = std::make_shared<sys::MemoryPhonebook>();
    phonebook->entries = {"Provider"};
    phonebook->up = {"Provider"};
    DialupApi skipped(phonebook);
    skipped.EnsureOnline("");
    skipped.AutodialHangup();
    EXPECT_THAT(phonebook->calls, IsEmpty());

    DialupApi dialup(phonebook);
    dialup.EnsureOnline("127.0.0.1:1");
    dialup.AutodialHangup();
    EXPECT_THAT(phonebook->calls, ElementsAre("up Provider"));
}

TEST(DialupApi, TheTestHostIsASettingOfMiscIniAndEmptyByDefault) {
    TempFolder folder;
    const fs::path ini = folder.path() / "misc.ini";
    // The file does not exist yet; that reads as an empty host, not as an error.
    EXPECT_EQ(ConnectionTestHost(ini), "");
    std::ofstream(ini) << "[timer]\nenable=0\n[Connection]\nTestHost=www.example.org\n";
    EXPECT_EQ(ConnectionTestHost(ini), "www.example.org");
    // Edition 1.1 writes its timer section and leaves the rest of the file alone.
    ASSERT_TRUE(EngineSettings::Load(ini, kEdition11).Save(ini, nullptr, kEdition11));
    EXPECT_EQ(ConnectionTestHost(ini), "www.example.org");
}

// --- Records, settings and filter of the edition ---------------------------------------------

DataModuleOptions RecordsIn(const fs::path& folder, EditionPolicy policy) {
    DataModuleOptions options;
    options.folder = folder;
    options.policy = policy;
    return options;
}

// An "accounts.dat" with the given columns and one row.
void WriteAccounts(const fs::path& file, bool withSmtpLogin, bool withLogin) {
    // The layout is taken from a DataModule in a folder of its own, so that making it does not
    // touch the files in the folder under test.
    TempFolder scratch;
    const DataModule layout(RecordsIn(scratch.path(), EditionPolicy{}));
    std::vector<dataset::FieldDef> fields;
    // Starts from the full layout of 16 fields and leaves columns out: 13 without the three SMTP
    // log-in fields, 12 without "login" as well. The order of the rest is kept.
    for (const auto& field : layout.cdsAccounts.fields()) {
        if (!withLogin && field.name == "login") continue;
        if (!withSmtpLogin && (field.name == "SMTPUsername" || field.name == "SMTPPassword" || field.name == "SMTPAuth"))
            continue;
        fields.push_back(field);
    }
    dataset::Table table("accounts", fields);
    dataset::Record row = table.NewRecord();
    row.Set("identity", 1);
    row.Set("description", "Home");
    row.Set("host", "pop.example.org");
    row.Set("proto", "POP3");
    if (withLogin) row.Set("login", "alice");
    row.Set("authtype", "Login");
    row.Set("email", "alice@example.org");
    if (withSmtpLogin) {
        row.Set("SMTPUsername", "alice-smtp");
        row.Set("SMTPAuth", true);
    }
    // A failed ASSERT in a helper returns from the helper alone; the calling test goes on and
    // fails at its own checks.
    ASSERT_TRUE(table.Append(std::move(row)));
    ASSERT_TRUE(table.SaveToFile(file));
}

TEST(Edition11Records, AnEdition24AccountsFileLoadsAndKeepsItsSmtpLoginAfterAnEdit) {
    TempFolder folder;
    WriteAccounts(folder.path() / "accounts.dat", true, true);
    {
        DataModule dm(RecordsIn(folder.path(), kEdition11));
        ASSERT_THAT(dm.SetAsideFiles(), IsEmpty());
        const auto rows = dm.cdsAccounts.AllRows();
        ASSERT_EQ(rows.size(), 1u);
        // The edit makes the module write the table again, which is where columns this edition
        // does not use could get lost.
        ASSERT_TRUE(dm.cdsAccounts.SetField(rows[0], "description", "Home mail"));
    }
    const auto stored = dataset::Table::FromFile(folder.path() / "accounts.dat");
    ASSERT_TRUE(stored);
    // All 16 columns are still there, the three for the SMTP log-in included.
    EXPECT_EQ(stored->fields().size(), 16u);
    const auto row = stored->AllRows().at(0);
    EXPECT_EQ(stored->Field(row, "description").AsText(), "Home mail");
    EXPECT_EQ(stored->Field(row, "SMTPUsername").AsText(), "alice-smtp");
    EXPECT_TRUE(stored->Field(row, "SMTPAuth").AsBoolean());
    // Edition 2.4 still takes the file.
    DataModule full(RecordsIn(folder.path(), EditionPolicy{}));
    EXPECT_THAT(full.SetAsideFiles(), IsEmpty());
    EXPECT_EQ(full.cdsAccounts.TotalCount(), 1u);
}

// The SMTP log-in columns may be missing, but "login" may not: such a file is moved aside as a
// whole, its row is not loaded, and the table starts empty.
TEST(Edition11Records, AThirteenFieldFileLoadsButOneWithoutLoginIsSetAside) {
    TempFolder folder;
    WriteAccounts(folder.path() / "accounts.dat", false, true);
    {
        DataModule dm(RecordsIn(folder.path(), kEdition11));
        EXPECT_THAT(dm.SetAsideFiles(), IsEmpty());
        EXPECT_EQ(dm.cdsAccounts.TotalCount(), 1u);
    }
    WriteAccounts(folder.path() / "accounts.dat", false, false);
    DataModule dm(RecordsIn(folder.path(), kEdition11));
    EXPECT_EQ(dm.SetAsideFiles().size(), 1u);
    EXPECT_EQ(dm.cdsAccounts.TotalCount(), 0u);
    // The path listed is that of the file set aside, so its data is still on disk.
    EXPECT_TRUE(fs::exists(dm.SetAsideFiles().at(0)));
}

TEST(Edition11Records, SmtpLoginFieldsAreNotAskedFor) {
    jobtest::JobRig rig(kEdition11);
    dataset::Record account = rig.dm->cdsAccounts.NewRecord();
    // The first entry spells out the pair type, which the braced entries after it take over.
    for (const auto& [field, value] : {std::pair{"description", "Home"}, {"host", "h"}, {"login", "l"},
                                       {"password", "p"}, {"smtp_host", "s"}, {"email", "e@x"}})
        account.Set(field, value);
    // SMTP authentication is on while its user name and password stay empty. That makes the
    // account incomplete under the default policy, but not here.
    account.Set("SMTPAuth", true);
    EXPECT_TRUE(AccountComplete(account, kEdition11));
    EXPECT_FALSE(AccountComplete(account, EditionPolicy{}));
}

TEST(Edition11Settings, MiscIniHoldsTheTimerAloneWithItsMinutesFrom15To55) {
    TempFolder folder;
    const fs::path ini = folder.path() / "misc.ini";
    std::ofstream(ini) << "[timer]\nenable=1\nhours=02\nminuts=5\n[Misc]\nBuiltSMTPServer=1\nCheckAttchment=1\n";
    // The 5 minutes are raised to 15, and the two [Misc] switches stay off although the file sets
    // them to 1. The default policy reads the same file as 5.
    EngineSettings settings = EngineSettings::Load(ini, kEdition11);
    EXPECT_TRUE(settings.TimerEnabled);
    EXPECT_EQ(settings.TimerHours, 2);
    EXPECT_EQ(settings.TimerMinutes, 15);
    EXPECT_FALSE(settings.BuiltInSmtp);
    EXPECT_FALSE(settings.CheckAttachments);
    EXPECT_EQ(EngineSettings::Load(ini).TimerMinutes, 5);

    std::ofstream(ini) << "[timer]\nminuts=58\n";
    EXPECT_EQ(EngineSettings::Load(ini, kEdition11).TimerMinutes, 55);

    // Switched on in memory to show that saving leaves it out of the file too.
    settings.BuiltInSmtp = true;
    ASSERT_TRUE(settings.Save(ini, nullptr, kEdition11));
    std::ifstream in(ini);
    const std::string written((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(written.find("BuiltSMTPServer"), std::string::npos) << written;
    // The settings object still holds the 15 from its first load, so saving replaces the 58 that
    // is now in the file.
    EXPECT_NE(written.find("minuts=15"), std::string::npos) << written;
}

TEST(Edition11Filter, FieldSixIsCommentsAndAHitOfAnAcceptCategoryStillCounts) {
    jobtest::JobRig rig(kEdition11);
    EXPECT_EQ(rig.filters->cdsFields.TotalCount(), 13u);
    // Action 2 accepts, yet the verdict must still report a hit with that number. "casino" stands
    // in the Comment line alone, so neither sender nor subject can cause the hit.
    rig.AddRule(rig.AddCategory("Commented", 2), "6", 1, "casino");
    const FilterVerdict verdict = rig.filters->Engine().CheckHeader("From: a@b\r\nComment: best casino\r\nSubject: x");
    EXPECT_TRUE(verdict.hit);
    EXPECT_EQ(verdict.actionId, 2);
    EXPECT_FALSE(rig.filters->Engine().HasAttachmentRules());
}

TEST(Edition11Filter, AThirteenRowFieldsFileIsKept) {
    TempFolder folder;
    {
        FilterDataOptions options;
        options.folder = folder.path();
        options.vocabulary = VocabularySet::Edition11;
        TFilterDM filters(options);
        ASSERT_EQ(filters.cdsFields.TotalCount(), 13u);
        // Index 12 is the last of the 13 rows. The changed name tells rows read from the file from
        // a freshly filled default list.
        ASSERT_TRUE(filters.cdsFields.SetField(filters.cdsFields.AllRows().at(12), "Name", "X-Sieve-Mine"));
        filters.SaveAll();
    }
    FilterDataOptions options;
    options.folder = folder.path();
    options.vocabulary = VocabularySet::Edition11;
    TFilterDM filters(options);
    EXPECT_THAT(filters.SetAsideFiles(), IsEmpty());
    EXPECT_EQ(filters.cdsFields.Field(filters.cdsFields.AllRows().at(12), "Name").AsText(), "X-Sieve-Mine");
}

} // namespace
} // namespace ntg::edition11
