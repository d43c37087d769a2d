#include "ntg/engine/settings/system_helpers.h"

#include "ntg/engine/seams/seams.h"
#include "ntg/engine/settings/translator.h"
#include "platform/dataset/table.h"
#include "platform/sys/processes.h"
#include "platform/sys/spawn.h"
#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

struct RecordingPrompter : ntg::Prompter {
    void Warning(const std::string& t, const std::string& c) override { shown.push_back("warning|" + t + "|" + c); }
    void Error(const std::string& t, const std::string& c) override { shown.push_back("error|" + t + "|" + c); }
    void Information(const std::string& t, const std::string& c) override { shown.push_back("info|" + t + "|" + c); }
    bool YesNo(const std::string& t, const std::string& c) override
    {
        shown.push_back("yesno|" + t + "|" + c);
        return false;
    }
    std::vector<std::string> shown;
};

class SystemHelpersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("system-helpers-test-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ::setenv("LANG", "C", 1);
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_MESSAGES");
    }
    void TearDown() override { fs::remove_all(dir_); }
    static bool Eventually(const std::function<bool()>& condition)
    {
        for (int i = 0; i < 2000; ++i) {
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    fs::path dir_;
};

TEST_F(SystemHelpersTest, ARunningOutlookMakesJobsRefuseWithTheExactMessage)
{
    ntg::Translator translator({dir_, {dir_}, nullptr});
    RecordingPrompter prompter;
    EXPECT_FALSE(ntg::MailClientRunning(translator, prompter));
    EXPECT_TRUE(prompter.shown.empty());

    // A copy of /bin/sleep by that name, written in lower case: names are compared without regard to case.
    const fs::path exe = dir_ / "outlook.exe";
    fs::copy_file("/bin/sleep", exe);
    std::string error;
    const auto pid = sys::StartProgram({exe.string(), "60"}, &error);
    ASSERT_TRUE(pid) << error;
    ASSERT_TRUE(Eventually([] { return ntg::IsExeRunning("OUTLOOK.EXE"); }));

    EXPECT_EQ(ntg::FindRunningMailClient(), "Microsoft Outlook");
    EXPECT_TRUE(ntg::MailClientRunning(translator, prompter));
    EXPECT_EQ(prompter.shown, std::vector<std::string>{"error|Nettlegard. Please close Microsoft Outlook email client "
                                                       "before using this program|Error receiving mail"});

    ::kill(*pid, SIGKILL);
    EXPECT_TRUE(Eventually([] { return !ntg::IsExeRunning("OUTLOOK.EXE"); }));
    EXPECT_EQ(ntg::FindRunningMailClient(), "");
}

TEST_F(SystemHelpersTest, TheRefusalIsTranslatedAndOnlyTheFirstPlaceholderFilled)
{
    std::ofstream(dir_ / "language.ini") << "[Config]\nLanguage=German\n";
    std::ofstream(dir_ / "German.lng") << "[German]\nCloseEmailClientMessage=Bitte <%client> schliessen (<%client>)\n";
    ntg::Translator translator({dir_, {dir_}, nullptr});
    EXPECT_EQ(ntg::MailClientRefusal(translator, "Microsoft Outlook"),
              "Bitte Microsoft Outlook schliessen (<%client>)");
}

TEST_F(SystemHelpersTest, InstalledMailClientsAreListedWithTheirCommands)
{
    fs::create_directories(dir_ / "apps" / "applications");
    std::ofstream(dir_ / "apps" / "applications" / "mutt.desktop")
        << "[Desktop Entry]\nType=Application\nName=Mutt\nExec=mutt %u\nCategories=Network;Email;\n";
    ::setenv("XDG_DATA_HOME", (dir_ / "apps").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (dir_ / "none").c_str(), 1);
    EXPECT_EQ(ntg::GetMailClients(), std::vector<std::string>{"Mutt [mutt]"});
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_DATA_DIRS");
}

TEST(MailClientCommand, TheTextInTheFirstBrackets)
{
    EXPECT_EQ(ntg::MailClientCommand("Mutt [mutt -y]"), "mutt -y");
    EXPECT_EQ(ntg::MailClientCommand("A [x] [y]"), "x");
    EXPECT_EQ(ntg::MailClientCommand("Empty []"), "");
    EXPECT_EQ(ntg::MailClientCommand("Mutt"), std::nullopt);
    EXPECT_EQ(ntg::MailClientCommand("Mutt [mutt"), std::nullopt);
}

TEST_F(SystemHelpersTest, StartsTheMailClientWithoutAShell)
{
    ::setenv("MAILTEST_DIR", dir_.c_str(), 1);
    std::string error;
    EXPECT_EQ(ntg::StartMailClient("Touch [touch $MAILTEST_DIR/started]", &error), ntg::MailClientStart::Started)
        << error;
    EXPECT_TRUE(Eventually([&] { return fs::exists(dir_ / "started"); }));
    EXPECT_EQ(ntg::StartMailClient("Evil [touch $MAILTEST_DIR/a; touch $MAILTEST_DIR/b]", &error),
              ntg::MailClientStart::Failed);
    EXPECT_EQ(ntg::StartMailClient("Evil [touch $(echo $MAILTEST_DIR/c)]", &error), ntg::MailClientStart::Failed);
    EXPECT_EQ(ntg::StartMailClient("Gone [" + (dir_ / "no-such-client").string() + "]", &error),
              ntg::MailClientStart::Failed);
    EXPECT_EQ(ntg::StartMailClient("No command", &error), ntg::MailClientStart::NothingToStart);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(fs::exists(dir_ / "a"));
    EXPECT_FALSE(fs::exists(dir_ / "c"));
}

TEST(RowLines, RowsToTextAndBack)
{
    // Three selected friends: their addresses only, without the id.
    const std::vector<std::vector<std::string>> rows = {{"1", "anna@example.org"}, {"2", "bob@example.org"},
                                                        {"7", "carl@example.org"}};
    std::vector<std::string> lines;
    for (const auto& row : rows)
        lines.push_back(ntg::RowLine(row));
    EXPECT_EQ(lines, (std::vector<std::string>{"anna@example.org", "bob@example.org", "carl@example.org"}));
    EXPECT_EQ(ntg::RowLine({"3", "a", "b", ""}), "a, b, ");
    EXPECT_EQ(ntg::ClipboardTextOf(lines), "anna@example.org\nbob@example.org\ncarl@example.org");

    EXPECT_EQ(ntg::RowLineParts("  dora@example.org , spammer "),
              (std::vector<std::string>{"dora@example.org", "spammer"}));
    EXPECT_EQ(ntg::RowLineParts("x"), (std::vector<std::string>{"x"}));
    EXPECT_EQ(ntg::RowLinesOf("a\r\n\r\nb\nc\r  \rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_TRUE(ntg::RowLinesOf("").empty());
}

TEST(RowLines, ImportStopsAtTheFirstRefusedRow)
{
    std::vector<std::string> names;
    const auto friendsTable = [&](const std::vector<std::string>& parts) {
        // The friends table has one field after the id: only the first part counts.
        if (parts[0].empty())
            return false;
        names.push_back(parts[0]);
        return true;
    };
    EXPECT_EQ(ntg::ImportRowLines(ntg::RowLinesOf("  eve@example.org , Eve\n , empty\nfay@example.org"), friendsTable),
              1u);
    EXPECT_EQ(names, std::vector<std::string>{"eve@example.org"});
    EXPECT_EQ(ntg::ImportRowLines(ntg::RowLinesOf(""), friendsTable), 0u);
}

TEST_F(SystemHelpersTest, ExportToANewFileAndReadItBack)
{
    const fs::path file = dir_ / "friends-export.txt";
    ASSERT_FALSE(fs::exists(file));
    std::string error;
    ASSERT_TRUE(ntg::ExportRowLines(file, {"anna@example.org", "Борис@example.org"}, &error)) << error;
    EXPECT_EQ(ntg::ReadRowLines(file), (std::vector<std::string>{"anna@example.org", "Борис@example.org"}));
    // A file written elsewhere in Windows-1251 reads as well.
    std::ofstream(dir_ / "cp1251.txt") << "\xc1\xee\xf0\xe8\xf1@example.org\r\n";
    EXPECT_EQ(ntg::ReadRowLines(dir_ / "cp1251.txt"), std::vector<std::string>{"Борис@example.org"});
    EXPECT_FALSE(ntg::ReadRowLines(dir_ / "missing.txt", &error));
    EXPECT_FALSE(ntg::ExportRowLines(dir_ / "no-such-folder" / "x.txt", {"a"}, &error));
}

TEST(TableRows, ExportAndImportThroughTheFriendsTable)
{
    dataset::Table friends("friends", {dataset::FieldDef::AutoInc("id"), dataset::FieldDef::String("name", 100)});
    dataset::Hooks hooks;
    hooks.before_post = [](const dataset::Record*, dataset::Record& row) -> std::optional<std::string> {
        if (text::Trim(row["name"].AsText()).empty())
            return std::string(); // refused silently, as the engine's table does
        return std::nullopt;
    };
    friends.SetHooks(std::move(hooks));
    // Two comma-separated parts: the friend is the first, trimmed.
    auto imported = ntg::ImportTableRows(friends, ntg::RowLinesOf(" anna@example.org , Anna\r\nbob@example.org\r\n"));
    EXPECT_EQ(imported.taken, 2u);
    EXPECT_EQ(imported.error, "");
    const auto rows = friends.Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(friends.Field(rows[0], "name").AsText(), "anna@example.org");
    // The export writes the selected rows in the order of the selection, without the id.
    EXPECT_EQ(ntg::TableRowLines(friends, {rows[1], rows[0]}),
              (std::vector<std::string>{"bob@example.org", "anna@example.org"}));

    imported = ntg::ImportTableRows(friends, {"carl@example.org", ", nobody", "dora@example.org"});
    EXPECT_EQ(imported.taken, 1u);
    EXPECT_EQ(friends.Count(), 3u);

    dataset::Table numbers("numbers", {dataset::FieldDef::AutoInc("id"), dataset::FieldDef::Integer("n")});
    imported = ntg::ImportTableRows(numbers, {"12", "twelve"});
    EXPECT_EQ(imported.taken, 1u);
    EXPECT_NE(imported.error.find("twelve"), std::string::npos);
}

} // namespace
