// The program with edition 1.1's policy, offscreen, over a real engine in a temporary data folder
// and scripted mailboxes: its windows and their order, the features it lacks, its settings file,
// and "Receive Mail", "Process Mail" and the timer running edition 1.1's jobs. The same binary
// starts edition 2.4 too, as the policy is a value and not a build switch.
#include "ntg/edition11/edition11_jobs.h"
#include "ntg/edition11/ui/retrieval_status_form.h"
#include "ntg/edition11/ui/status_panel.h"
#include "ntg/engine/actions/engine_actions.h"
#include "ntg/engine/jobs/tests/job_test_support.h"
#include "ntg/engine/records/data_module.h"
#include "ntg/engine/settings/engine_settings.h"
#include "ntg/ui/main_window.h"
#include "ntg/ui/program.h"
#include "ntg/ui/settings_form.h"
#include "ntg/ui/tests/program_test_support.h"
#include "platform/ui/testing/qt_test.h"

#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace ntg {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Binary mode keeps the bytes as stored, line ends included. A file that cannot be opened reads as
// an empty string.
std::string ReadFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The items of a top menu, by the names of their actions ("-" for a separator).
std::vector<std::string> MenuItems(GorselWindow& window, const char* menuName)
{
    std::vector<std::string> names;
    // An item is named after its parent object, not after the QAction itself. A menu name that
    // matches nothing gives an empty list, so a mistyped name shows up as a failed match.
    for (QAction* top : window.menuBar()->actions())
        if (top->objectName() == QLatin1String(menuName) && top->menu())
            for (QAction* item : top->menu()->actions())
                names.push_back(item->isSeparator() ? "-" : item->parent()->objectName().toStdString());
    return names;
}

// The separator is written even when the status is empty, so a line without one ends in " | ".
std::vector<std::string> LogLines(const QTreeWidget& view)
{
    std::vector<std::string> lines;
    for (int i = 0; i < view.topLevelItemCount(); ++i)
        lines.push_back(view.topLevelItem(i)->text(0).toStdString() + " | " +
                        view.topLevelItem(i)->text(1).toStdString());
    return lines;
}

// Holds one data folder, one scripted server and at most one running Program. The folder is
// prepared once per test, so a second Start in the same test sees the files that the first program
// left there.
class Ntg11Test : public ::testing::Test {
protected:
    Ntg11Test() { programtest::PrepareDataFolder(folder.path(), {{}}, {"spamhaus"}); }

    // Replaces the fixture's program. The new Program is constructed before the assignment
    // destroys the old one, so a test that starts a second edition resets `program` first;
    // otherwise both would exist at once over the same folder. With `login` false the program is
    // only constructed.
    Program& Start(Edition edition, std::vector<std::string> arguments = {}, bool login = true)
    {
        ProgramOptions options;
        options.policy = EditionPolicy::Of(edition);
        options.dataFolder = folder.path();
        options.arguments = std::move(arguments);
        // No splash time and no tray wait, so that starting a program does not slow the tests.
        options.splashTime = std::chrono::milliseconds(0);
        options.trayWait = std::chrono::milliseconds(0);
        options.isOnline = [] { return true; };
        // Read through `this` at each call, so a test can change the flag before or after Start.
        options.mailClientRunning = [this] { return mailClientRuns; };
        options.createSession = [this](std::string_view protocol) -> std::unique_ptr<MailboxSession> {
            // Counts each request for a session, even one for a protocol that gets null below.
            // Tests use the count to tell whether a job went as far as asking for a mailbox.
            ++sessions;
            return protocol == "POP3" ? std::make_unique<jobtest::FakeSession>(server) : nullptr;
        };
        // Does nothing, so that a program asking to end does not take the test process with it.
        options.endProgram = [] {};
        program = std::make_unique<Program>(std::move(options));
        if (login) {
            EXPECT_TRUE(program->Login());
        }
        return *program;
    }

    // One message for each box: the second sender contains "spamhaus", the entry the constructor
    // passes to PrepareDataFolder, and so lands in the DelBox, while the first goes to the in-box.
    void AddMail()
    {
        server.Add("alice", "alice pw",
                   {jobtest::Message({"From: carol@example.org", "Subject: Notes"}),
                    jobtest::Message({"From: offers@spamhaus.example", "Subject: Offers"})});
    }

    jobtest::TempFolder folder;
    jobtest::FakeServer server;
    bool mailClientRuns = false;
    int sessions = 0;
    // Declared last and so destroyed first: the callbacks given to the program use the members
    // above, which must outlive it.
    std::unique_ptr<Program> program;
};

TEST_F(Ntg11Test, EachEditionCreatesItsWindowsInItsOrder)
{
    // The matcher compares the whole sequence, so an added, missing or moved window fails here. No
    // login is needed, as the order is complete after construction.
    EXPECT_THAT(Start(Edition::Edition11, {}, false).StartOrder(),
                ElementsAre("GorselWindow.Loaded", "GorselWindow.FormCreate", "InboxFrame", "DelboxFrame",
                            "FilterFrame", "FriendsFrame", "BlackListFrame", "SettingsForm", "DM", "FilterDM",
                            "ComplaintForm", "PasswordDlg", "RetrievalStatusForm", "AddressDM", "SplashScreen.Close"));
    EXPECT_NE(program->RetrievalStatusForm(), nullptr);
    EXPECT_EQ(program->Window().windowTitle(), "Quorvak Nettlegard");
    // Ends the first program before Start constructs the next one.
    program.reset();

    Program& full = Start(Edition::Edition24, {}, false);
    EXPECT_THAT(full.StartOrder(), Contains("frmStatusTask"));
    EXPECT_THAT(full.StartOrder(), Not(Contains("RetrievalStatusForm")));
    EXPECT_EQ(full.RetrievalStatusForm(), nullptr);
    EXPECT_EQ(full.CheckPanel(), nullptr);
}

TEST_F(Ntg11Test, HasNoUpdateItemWizardTrayStartOrTrayAnimation)
{
    // The argument is passed on purpose: edition 1.1 must ignore it, while edition 2.4 below obeys
    // the same one.
    Program& p = Start(Edition::Edition11, {"/tray"});
    EXPECT_THAT(MenuItems(p.Window(), "Help1"),
                ElementsAre("HelpContents", "-", "Brisklet", "Tallyvane", "-", "About"));
    EXPECT_FALSE(p.Window().StartInTray());
    // isVisibleTo tells whether the button would show if the form were shown. The form is not open
    // here, so isVisible would be false in both editions and prove nothing.
    EXPECT_FALSE(ui::ChildAs<QPushButton>(&p.SettingsForm(), "btnWizard")->isVisibleTo(&p.SettingsForm()));
    p.Window().SetTrayState(TrayState::Checking);
    EXPECT_FALSE(p.Window().Tray().Animating());
    program.reset();

    // Edition 2.4 in the same process keeps all of them.
    Program& full = Start(Edition::Edition24, {"/tray"});
    EXPECT_THAT(MenuItems(full.Window(), "Help1"), Contains("menUpdate"));
    EXPECT_TRUE(full.Window().StartInTray());
    EXPECT_TRUE(ui::ChildAs<QPushButton>(&full.SettingsForm(), "btnWizard")->isVisibleTo(&full.SettingsForm()));
    full.Window().SetTrayState(TrayState::Checking);
    EXPECT_TRUE(full.Window().Tray().Animating());
    full.Window().SetTrayState(TrayState::Idle);
}

// What of the settings window each edition offers.
TEST_F(Ntg11Test, SettingsWindowOffersOnlyWhatTheEditionHas)
{
    // These widgets exist in both editions, and edition 1.1 only hides them. The lookup by name
    // therefore has to succeed for both.
    const char* fullOnly[] = {"SigChb",           "cbStartup",   "cbCheckAttchments",  "cbShowRetrievForm",
                              "cbBuiltSMTP",      "cbSMTPAuthPOp3", "btnSMTPSettingsPOP3", "cbSMTPAuthQex"};
    for (const Edition edition : {Edition::Edition11, Edition::Edition24}) {
        SCOPED_TRACE(edition == Edition::Edition11 ? "edition 1.1" : "edition 2.4");
        const bool full = edition == Edition::Edition24;
        Program& p = Start(edition, {}, false);
        TSettingsForm& form = p.SettingsForm();
        for (const char* name : fullOnly)
            EXPECT_EQ(!ui::ChildAs<QWidget>(&form, name)->isHidden(), full) << name; // the page need not be on top
        auto* protocols = ui::ChildAs<QTabWidget>(&form, "PageControl");
        // Unavailable protocols are hidden tabs, not removed ones, so the tab indexes mean the
        // same in both editions.
        ASSERT_EQ(protocols->count(), 4);
        EXPECT_TRUE(protocols->isTabVisible(0));         // POP3
        EXPECT_EQ(protocols->isTabVisible(1), full);     // IMAP
        EXPECT_EQ(protocols->isTabVisible(2), full);     // Hotmail
        EXPECT_TRUE(protocols->isTabVisible(3));         // Qex
        auto* minutes = ui::ChildAs<QSpinBox>(&form, "MinUpDown");
        // Edition 1.1 offers 15, 20, 25 and so on up to 55 minutes; edition 2.4 offers each minute
        // from 1 to 55.
        EXPECT_EQ(minutes->minimum(), full ? 1 : 15);
        EXPECT_EQ(minutes->maximum(), 55);
        EXPECT_EQ(minutes->singleStep(), full ? 1 : 5);
        // The loop's next Start must not construct its program while this one is still alive.
        program.reset();
    }
}

TEST_F(Ntg11Test, ReadsAndWritesOnlyItsPartOfMiscIni)
{
    {
        // The inner scope closes the stream, so the text is on disk before the program reads it.
        std::ofstream misc(folder.path() / "misc.ini");
        misc << "[timer]\r\nenable=1\r\nhours=0\r\nminuts=5\r\n";
    }
    Program& p = Start(Edition::Edition11);
    // The stored 5 minutes lie below this edition's minimum of 15 and are raised to it on reading.
    EXPECT_EQ(p.Settings().TimerMinutes, 15);
    // Leaving the settings window stores the settings.
    p.SettingsForm().show();
    p.SettingsForm().hide();
    const std::string written = ReadFile(folder.path() / "misc.ini");
    // The raised value is written back in place of the 5, and the sections for features this
    // edition lacks are not created.
    EXPECT_THAT(written, HasSubstr("minuts=15"));
    EXPECT_THAT(written, Not(HasSubstr("[Dialup]")));
    EXPECT_THAT(written, Not(HasSubstr("[Attachments]")));
}

TEST_F(Ntg11Test, ReceiveMailRunsTheCheckWithItsStepLogAndTheTimerProcesses)
{
    AddMail();
    Program& p = Start(Edition::Edition11);
    p.Show();
    QTest::mouseClick(p.Window().ReceiveButton(), Qt::LeftButton);
    // The check sorts the two messages, one into each box. Nothing is deleted on the server until
    // the timer runs below.
    EXPECT_EQ(p.DM().cdsInBox.Count(), 1u);
    EXPECT_EQ(p.DM().cdsDelBox.Count(), 1u);
    const auto* log = ui::ChildAs<QTreeWidget>(p.RetrievalStatusForm(), "LogView");
    const std::vector<std::string> lines = LogLines(*log);
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines.back(), HasSubstr("Done"));
    // The panel serves the check only while it runs.
    EXPECT_FALSE(p.CheckPanel()->isVisible());
    ui::SaveScreenshot(&p.Window(), "ntg11-main-window");
    ui::SaveScreenshot(p.RetrievalStatusForm(), "ntg11-retrieval-status");

    // View shows and hides the step log.
    ui::ChildAs<QPushButton>(p.CheckPanel(), "ShowStatusButton")->click();
    // The same button does both: the first click opens the hidden window and the second closes it.
    // The panel itself is hidden by now, but click() works on a hidden button as long as it is
    // enabled.
    EXPECT_TRUE(p.RetrievalStatusForm()->isVisible());
    ui::ChildAs<QPushButton>(p.CheckPanel(), "ShowStatusButton")->click();
    EXPECT_FALSE(p.RetrievalStatusForm()->isVisible());

    // The timer: a new check, then the processing deletes the black-listed message on the server.
    const int before = sessions;
    // Fires the timer by hand, so the test does not wait for a real interval.
    p.Actions().TimerFired();
    // At least two more sessions: one for the new check and one for the processing that follows
    // it.
    EXPECT_GE(sessions, before + 2);
    EXPECT_EQ(p.DM().cdsDelBox.Count(), 0u);
    // Of the two messages, the one from carol stays on the server.
    EXPECT_EQ(server.boxes.at("alice").messages.size(), 1u);
}

TEST_F(Ntg11Test, RunningMailClientBlocksReceiveMail)
{
    AddMail();
    mailClientRuns = true;
    Program& p = Start(Edition::Edition11);
    // Runs the command by name, without the button, so the block is shown to hold for the command
    // itself.
    p.Actions()["ReceiveIdentityMail"].Run();
    // No session was even requested: the job is refused before it reaches a mailbox, not broken
    // off halfway.
    EXPECT_EQ(sessions, 0);
    EXPECT_EQ(p.DM().cdsInBox.Count(), 0u);
}

} // namespace
} // namespace ntg
