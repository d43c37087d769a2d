// The program's start and its main window, offscreen, over a real engine in a temporary data
// folder: the "/tray" parameter, the mode list's hot spots, the start order, the caption after
// the log-in, the receive button offline, "NTG.ini", the engine's timer, the tray pictures, the
// status window and the closing of the window during a check.
#include "ntg/engine/actions/engine_actions.h"
#include "ntg/engine/jobs/mail_jobs.h"
#include "ntg/engine/jobs/tests/job_test_support.h"
#include "ntg/engine/records/data_module.h"
#include "ntg/ui/command_actions.h"
#include "ntg/ui/delbox_frame.h"
#include "ntg/ui/filter_frame.h"
#include "ntg/ui/inbox_frame.h"
#include "ntg/ui/list_frames.h"
#include "ntg/ui/main_settings.h"
#include "ntg/ui/main_window.h"
#include "ntg/ui/program.h"
#include "ntg/ui/splash_screen.h"
#include "ntg/ui/status_task_form.h"
#include "ntg/ui/tests/program_test_support.h"
#include "platform/ini/ini.h"
#include "platform/ui/ownership.h"
#include "platform/ui/testing/qt_test.h"

#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace ntg {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A missing file reads as an empty string, so a HasSubstr check on it fails but a Not(HasSubstr)
// check alone would pass.
std::string ReadFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(TrayParameter, WholeParameterInAnyCaseAnywhere)
{
    // Both near misses, "/trayx" and "-/tray", contain the parameter, so a search for a substring
    // would be wrong. An empty argument list means no tray start.
    const struct {
        std::vector<std::string> arguments;
        bool tray;
    } cases[] = {
        {{"/tray"}, true},
        {{"/TRAY"}, true},
        {{"--x", "/Tray"}, true},
        {{"a", "/tRaY", "b"}, true},
        {{"/trayx"}, false},
        {{"-/tray"}, false},
        {{"tray"}, false},
        {{}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        EXPECT_EQ(TrayStartRequested(c.arguments), c.tray);
    }
}

TEST(ModeIcons, HotSpots)
{
    // The points sit at or next to the edges: x = 30 and x = 65 count as over an icon, 29 and 66
    // do not; y = 350 counts, 351 does not. The heights 51 and 79 lie in a gap between two icons.
    const struct {
        int x, y;
        bool over;
    } cases[] = {
        {30, 5, true},  {65, 350, true}, {47, 100, true}, {30, 200, true},  {65, 230, true},
        {29, 5, false}, {30, 51, false}, {66, 300, false}, {40, 79, false}, {40, 351, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsOverModeIcon(c.x, c.y), c.over) << c.x << "," << c.y;
}

TEST(MainIni, RoundTripWithTheProxyPasswordProtected)
{
    jobtest::TempFolder folder;
    const fs::path file = folder.path() / kMainIniName;
    MainSettings settings;
    settings.ProxyEnabled = true;
    settings.ProxyServer = "proxy.example.org";
    settings.ProxyPort = "3128";
    settings.ProxyUser = "anna";
    // A space and a two-byte UTF-8 character show that the password is kept byte for byte.
    settings.ProxyPassword = "s3cret \xd0\x96"; // with a Cyrillic letter
    settings.SoundEnabled = true;
    ASSERT_TRUE(settings.Save(file));

    struct stat info{};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask leaves the permission bits: the owner may read and write, nobody else may do
    // either, since the file holds a password.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string text = ReadFile(file);
    // The "scr1:" prefix marks a protected value. Loading relies on it to tell such a value from
    // clear text.
    EXPECT_THAT(text, HasSubstr("Psw=scr1:"));
    EXPECT_THAT(text, Not(HasSubstr("s3cret")));
    EXPECT_THAT(text, HasSubstr("Use=1"));
    EXPECT_THAT(text, HasSubstr("Sound=1"));

    const MainSettings read = MainSettings::Load(file);
    EXPECT_TRUE(read.ProxyEnabled);
    EXPECT_EQ(read.ProxyServer, "proxy.example.org");
    EXPECT_EQ(read.ProxyPort, "3128");
    EXPECT_EQ(read.ProxyUser, "anna");
    EXPECT_EQ(read.ProxyPassword, settings.ProxyPassword);
    EXPECT_TRUE(read.SoundEnabled);
    // Never written, so still the defaults.
    EXPECT_EQ(read.UpdateDate, "20030111");
    EXPECT_EQ(read.HelpFileName, "Hilfe.chm");
    EXPECT_THAT(read.UpdateUrl, ::testing::EndsWith("/update_center.htm"));
}

TEST(MainIni, DefaultsBooleansAndAnOldClearPassword)
{
    jobtest::TempFolder folder;
    const fs::path file = folder.path() / kMainIniName;
    // A file that does not exist is no error; loading gives the defaults.
    const MainSettings missing = MainSettings::Load(file);
    EXPECT_FALSE(missing.ProxyEnabled);
    EXPECT_FALSE(missing.SoundEnabled);
    EXPECT_EQ(missing.ProxyPassword, "");

    // This password has no "scr1:" prefix, so it is read as it stands. The file is written before
    // the next Load(), which must no longer see the defaults.
    std::ofstream(file) << "[Prxy]\nUse=7\nUsr=anna\nPsw=plain old\n[Cfg]\nSound=0\nHelp=Other.chm\n"
                           "[Update]\nUrl=https://updates.example.net/update_center.htm\nDate=20040101\n";
    MainSettings old = MainSettings::Load(file);
    EXPECT_TRUE(old.ProxyEnabled); // any integer but 0
    EXPECT_FALSE(old.SoundEnabled);
    EXPECT_EQ(old.ProxyPassword, "plain old");
    EXPECT_EQ(old.HelpFileName, "Other.chm");
    EXPECT_EQ(old.UpdateDate, "20040101");
    // Saving replaces the clear password by its protected form, and the last line of the test
    // checks that loading still gives the same password.
    ASSERT_TRUE(old.Save(file));
    const std::string text = ReadFile(file);
    EXPECT_THAT(text, Not(HasSubstr("plain old")));
    EXPECT_THAT(text, HasSubstr("Url=https://updates.example.net/update_center.htm")); // kept
    EXPECT_EQ(MainSettings::Load(file).ProxyPassword, "plain old");
}

TEST(MainIni, StoredPasswordForms)
{
    // Made at run time and not written out, so the table does not depend on the exact digits.
    const std::string stored = ProtectProxyPassword("pw", "anna");
    const struct {
        std::string stored;
        std::string clear;
    } cases[] = {
        {stored, "pw"},
        {"", ""},
        {"clear text", "clear text"},
        {"scr1:", ""},
        {"scr1:abc", ""},   // odd number of digits
        {"scr1:zz11", ""},  // no hex
    };
    // A value without the prefix is returned unchanged. One with the prefix but with no digits, an
    // odd number of them or other characters gives an empty password, not the damaged text.
    for (const auto& c : cases)
        EXPECT_EQ(RevealProxyPassword(c.stored, "anna"), c.clear) << c.stored;
    // No password is stored as an empty string, without even the prefix.
    EXPECT_EQ(ProtectProxyPassword("", "anna"), "");
    // Keyed with the user name: another user reads something else.
    EXPECT_NE(RevealProxyPassword(stored, "bob"), "pw");
}

// The constructor fills the data folder before a program exists, and the program is made later by
// Start(). A test can thus add mail, settings or language files in between, and these must be in
// place before that call.
class ProgramTest : public ::testing::Test {
protected:
    ProgramTest() { programtest::PrepareDataFolder(folder.path(), {{}}, {"spamhaus"}); }

    // The program is kept in the fixture and a reference is returned, which is valid until the
    // member is reset or replaced. With login false the windows exist but nobody is logged in.
    Program& Start(std::vector<std::string> arguments = {}, bool login = true)
    {
        ProgramOptions options;
        options.dataFolder = folder.path();
        options.arguments = std::move(arguments);
        options.splashTime = std::chrono::milliseconds(0);
        options.trayWait = std::chrono::milliseconds(0);
        // The member is read at every call, not copied, so a test can go offline after the program
        // has started.
        options.isOnline = [this] { return online; };
        options.createSession = [this](std::string_view protocol) -> std::unique_ptr<MailboxSession> {
            // Counted before the protocol is looked at, so a count of 0 proves that no session was
            // even asked for. Protocols other than POP3 get null.
            ++sessions;
            return protocol == "POP3" ? std::make_unique<jobtest::FakeSession>(server) : nullptr;
        };
        // Counting takes the place of ending, so a test can close the main window and go on.
        options.endProgram = [this] { ++ends; };
        program = std::make_unique<Program>(std::move(options));
        if (login) {
            EXPECT_TRUE(program->Login());
        }
        return *program;
    }

    // The program is declared last and therefore destroyed first, while the folder, the server and
    // the counters its callbacks use still exist. New members that the program refers to belong
    // above it.
    jobtest::TempFolder folder;
    jobtest::FakeServer server;
    bool online = true;
    int sessions = 0;
    int ends = 0;
    std::unique_ptr<Program> program;
};

TEST_F(ProgramTest, CreatesTheWindowsInTheirOrder)
{
    Program& p = Start({}, false);
    EXPECT_THAT(p.StartOrder(),
                ElementsAre("GorselWindow.Loaded", "GorselWindow.FormCreate", "InboxFrame", "DelboxFrame",
                            "FilterFrame", "FriendsFrame", "BlackListFrame", "SettingsForm", "DM", "FilterDM",
                            "ComplaintForm", "PasswordDlg", "AddressDM", "frmStatusTask", "SplashScreen.Close"));
    // The translator walks the application's windows in the same order.
    std::vector<std::string> registered;
    // The application may own other objects too, so just names that also occur in the start order
    // are compared. The main window drops out, because its steps are recorded as
    // "GorselWindow.Loaded" and "GorselWindow.FormCreate", not under a bare object name; it is
    // checked separately below.
    for (QObject* object : ui::Ownership::Owned(nullptr)) {
        const std::string name = object->objectName().toStdString();
        if (std::find(p.StartOrder().begin(), p.StartOrder().end(), name) != p.StartOrder().end())
            registered.push_back(name);
    }
    EXPECT_THAT(registered, ElementsAre("InboxFrame", "DelboxFrame", "FilterFrame", "FriendsFrame",
                                        "BlackListFrame", "SettingsForm", "DM", "FilterDM", "ComplaintForm",
                                        "PasswordDlg", "AddressDM", "frmStatusTask"));
    EXPECT_TRUE(ui::Ownership::IsOwned(&p.Window()));
    EXPECT_EQ(ui::MainForm::Main(), &p.Window());
}

// The items of a top menu, by the names of their actions ("-" for a separator).
std::vector<std::string> MenuItems(GorselWindow& window, const char* menuName)
{
    // An item's name is that of its parent object, the action it was made for, so an item that is
    // no separator needs a parent. A menu name not found in the bar gives an empty list.
    std::vector<std::string> names;
    for (QAction* top : window.menuBar()->actions())
        if (top->objectName() == QLatin1String(menuName) && top->menu())
            for (QAction* item : top->menu()->actions())
                names.push_back(item->isSeparator() ? "-" : item->parent()->objectName().toStdString());
    return names;
}

TEST_F(ProgramTest, FileMenuOpensTheAddressBookAndHelpMenuTheUpdateCheck)
{
    Program& p = Start({}, false);
    // The menus are complete before anyone logs in, as Start() was called with login false.
    EXPECT_THAT(MenuItems(p.Window(), "File1"),
                ElementsAre("FilterExport", "FilterImport", "-", "ListContact", "-", "FileExit"));
    EXPECT_THAT(MenuItems(p.Window(), "Help1"), ElementsAre("HelpContents", "-", "Brisklet", "Tallyvane", "-",
                                                            "menUpdate", "-", "About"));
}

TEST_F(ProgramTest, CaptionAfterLogInWithoutALanguageFile)
{
    // The title is built from the window's caption, five spaces and the user label. Without a
    // language file the caption part is empty, which is why the expected text begins with the
    // spaces.
    Program& p = Start();
    EXPECT_EQ(p.DM().UserName, "anna");
    EXPECT_THAT(p.Window().windowTitle().toStdString(), StartsWith("     User: anna    Last check: "));
    // The tray's hint follows the caption.
    EXPECT_EQ(p.Window().Tray().ToolTip(), p.Window().windowTitle());
}

TEST_F(ProgramTest, ReceiveButtonOfflineWithoutDialUpWarnsAndStartsNothing)
{
    Program& p = Start();
    p.Show();
    // Changed after the log-in, so the click is the first thing here to meet the missing
    // connection.
    online = false;
    ui::ScriptedMessages messages;
    messages.Answer(ui::Button::Ok);
    QTest::mouseClick(p.Window().ReceiveButton(), Qt::LeftButton);
    ASSERT_EQ(messages.Boxes().size(), 1u);
    EXPECT_EQ(messages.Boxes()[0].kind, ui::MessageKind::Warning);
    EXPECT_EQ(messages.Boxes()[0].caption, "");
    EXPECT_EQ(messages.Boxes()[0].text, "Build the connection please");
    // The warning must come before any session is created, and the status window must not have
    // opened for a check that never began.
    EXPECT_EQ(sessions, 0);
    EXPECT_FALSE(p.StatusForm().isVisible());
}

TEST_F(ProgramTest, ReceiveButtonFillsTheInBox)
{
    // The second sender contains "spamhaus", the black-list word of the fixture, so of three
    // messages two go to the in-box and one to the deleted mail.
    server.Add("alice", "alice pw",
               {jobtest::Message({"From: carol@example.org", "Subject: Notes"}),
                jobtest::Message({"From: offers@spamhaus.example", "Subject: Offers"}),
                jobtest::Message({"From: dave@example.org", "Subject: Status"})});
    Program& p = Start();
    p.Show();
    QTest::mouseClick(p.Window().ReceiveButton(), Qt::LeftButton);
    EXPECT_EQ(p.DM().cdsInBox.Count(), 2u);
    EXPECT_EQ(p.DM().cdsDelBox.Count(), 1u);
    EXPECT_EQ(p.Window().ModeList()->item(0)->text(), "Incoming mail(2)");
    EXPECT_EQ(p.Window().ModeList()->item(1)->text(), "Deleted mail(1)");
    EXPECT_THAT(p.Window().windowTitle().toStdString(), HasSubstr("Last check: "));
    // The status window hides at the end of the check; its task line tells how the account went.
    const auto* tasks = ui::ChildAs<QTreeWidget>(&p.StatusForm(), "TaskListView");
    // One account in the data folder means one task line. The size is asserted because the next
    // line takes item 0, which is null in an empty tree.
    ASSERT_EQ(tasks->topLevelItemCount(), 1);
    EXPECT_FALSE(tasks->topLevelItem(0)->icon(0).isNull());
    ui::SaveScreenshot(&p.Window(), "ntg-main-window");
}

TEST_F(ProgramTest, StartInTrayThenSaveKeepsTheStoredProxyValues)
{
    MainSettings stored;
    stored.ProxyEnabled = true;
    stored.ProxyServer = "proxy.example.org";
    stored.ProxyPort = "8080";
    stored.ProxyUser = "anna";
    stored.ProxyPassword = "pw";
    // The file has to be there before Start(), so that the values checked at the end can come from
    // it alone.
    ASSERT_TRUE(stored.Save(folder.path() / kMainIniName));

    Program& p = Start({"--x", "/TRAY"});
    p.Show();
    EXPECT_TRUE(p.Window().StartInTray());
    // The sound check box of the settings window, opened from the tray menu.
    p.Window().SetSoundEnabled(true);
    // Changing the sound must not cost the user the proxy values: saving writes what was loaded,
    // not empty fields, even if the window began in the tray.
    p.Window().SaveMainIni();
    const MainSettings read = MainSettings::Load(folder.path() / kMainIniName);
    EXPECT_TRUE(read.ProxyEnabled);
    EXPECT_EQ(read.ProxyServer, "proxy.example.org");
    EXPECT_EQ(read.ProxyPort, "8080");
    EXPECT_EQ(read.ProxyUser, "anna");
    EXPECT_EQ(read.ProxyPassword, "pw");
    EXPECT_TRUE(read.SoundEnabled);
}

TEST_F(ProgramTest, WithoutANotificationAreaATrayStartShowsMinimised)
{
    ASSERT_FALSE(ui::TrayIcon::Available()); // offscreen has none
    Program& p = Start({"/tray"});
    // A window hidden in a tray that does not exist could not be brought back, so it is shown
    // minimised instead.
    p.Show();
    EXPECT_TRUE(p.Window().isVisible());
    EXPECT_TRUE(p.Window().isMinimized());
    // Nor does a minimised window hide where nobody could reach it.
    p.Window().HideToTray();
    EXPECT_TRUE(p.Window().isVisible());
}

TEST_F(ProgramTest, TimerOfNoIntervalNeverFires)
{
    Program& p = Start();
    int fired = 0;
    // The counter replaces the program's own timer handler, so no mail check can begin here.
    p.Window().EngineTimer().OnTimer = [&] { ++fired; };
    // Zero hours and zero minutes give an interval that must count as no timer at all. A plain Qt
    // timer with interval 0 would fire on every round of the event loop.
    p.Window().SetTimerInterval(EngineSettings::TimerInterval(0, 0));
    p.Window().SetTimerEnabled(true);
    EXPECT_FALSE(p.Window().EngineTimer().Running());
    // qWait() keeps handling events for 50 ms, so a timer that did run would have its chance to
    // fire.
    QTest::qWait(50);
    EXPECT_EQ(fired, 0);
    // The timer was enabled earlier, so a usable interval alone starts it. Five minutes are 5 * 60
    // * 1000 = 300000 ms.
    p.Window().SetTimerInterval(EngineSettings::TimerInterval(0, 5));
    EXPECT_TRUE(p.Window().EngineTimer().Running());
    EXPECT_EQ(p.Window().EngineTimer().Interval(), 300000);
}

TEST_F(ProgramTest, TrayPicturesPerState)
{
    Program& p = Start();
    GorselWindow& w = p.Window();
    EXPECT_EQ(w.ImageListR().size(), 6);
    EXPECT_EQ(w.ImageListP().size(), 7);
    ASSERT_EQ(w.ImageListTray().size(), 1);
    const struct {
        TrayState state;
        // Null stands for a state without animation; the loop then checks the single still
        // picture.
        const QList<QIcon>* frames;
        int interval;
    } cases[] = {
        {TrayState::Checking, &w.ImageListR(), 400},
        {TrayState::Processing, &w.ImageListP(), 400},
        {TrayState::Idle, nullptr, 0},
    };
    // Idle comes last on purpose: it follows two animated states, so the check also shows that a
    // running animation is stopped.
    for (const auto& c : cases) {
        w.SetTrayState(c.state);
        EXPECT_EQ(w.Tray().AnimationInterval(), c.interval);
        if (c.frames) {
            // The sizes must match before the loop indexes both lists; a fatal check prevents
            // reading past the end. Icons have no equality operator, so their cache keys are
            // compared, which copies of an icon share.
            ASSERT_EQ(w.Tray().AnimationFrames().size(), c.frames->size());
            for (int i = 0; i < c.frames->size(); ++i)
                EXPECT_EQ(w.Tray().AnimationFrames()[i].cacheKey(), (*c.frames)[i].cacheKey());
        } else {
            EXPECT_FALSE(w.Tray().Animating());
            EXPECT_EQ(w.Tray().CurrentIcon().cacheKey(), w.ImageListTray()[0].cacheKey());
        }
    }
}

TEST_F(ProgramTest, ModeListShowsOnePageAndEveryShowingStartsOnTheInBox)
{
    Program& p = Start();
    p.Show();
    GorselWindow& w = p.Window();
    EXPECT_EQ(w.ModeList()->currentRow(), 0);
    EXPECT_EQ(w.WorkArea()->currentWidget(), &p.Inbox());
    // The position in this vector is the row in the mode list: in-box, deleted mail, filter,
    // friends, black list. A new mode needs its page at the matching place.
    const std::vector<QWidget*> pages = {&p.Inbox(), &p.Delbox(), &p.FilterFrame(),
                                         static_cast<QWidget*>(ListFrame::Of(ListPage::Friends)),
                                         static_cast<QWidget*>(ListFrame::Of(ListPage::BlackList))};
    for (int i = 0; i < kModeCount; ++i) {
        w.ModeList()->setCurrentRow(i);
        EXPECT_EQ(w.WorkArea()->currentWidget(), pages[i]);
        // All pages are looked at for each row, so a page left visible behind the current one is
        // noticed too.
        for (int j = 0; j < kModeCount; ++j)
            EXPECT_EQ(pages[j]->isVisible(), i == j) << i << " " << j;
    }
    // A de-selection hides nothing.
    w.ModeList()->clearSelection();
    // The loop ended on row 4, the black list, and that page must stay.
    EXPECT_EQ(w.WorkArea()->currentWidget(), pages[4]);
    // To the tray and back: the in-box again, and the list says so.
    w.ModeList()->setCurrentRow(3);
    // Row 3 was chosen just before, so finding row 0 afterwards comes from the restoring and not
    // from an earlier state.
    w.hide();
    w.RestoreFromTray();
    EXPECT_EQ(w.ModeList()->currentRow(), 0);
    EXPECT_EQ(w.WorkArea()->currentWidget(), &p.Inbox());
    EXPECT_FALSE(pages[3]->isVisible());
}

TEST_F(ProgramTest, ModeIconsSitOnTheirHotSpots)
{
    Program& p = Start();
    p.Show();
    QListWidget* modes = p.Window().ModeList();
    for (int i = 0; i < kModeCount; ++i) {
        const QRect item = modes->visualItemRect(modes->item(i));
        // The icon: 32 x 32 at the top centre of the item, below the style's margin.
        const QRect icon(item.center().x() - 16, item.top() + 3, 32, 32);
        // Two opposite corners cover the whole square. With an item centred on x = 48 the icon
        // reaches from 32 to 63, inside the 30 to 65 of the hot spots. A change of font, margin or
        // item size can move the icons off their spots.
        for (const QPoint corner : {icon.topLeft(), icon.bottomRight()})
            EXPECT_TRUE(IsOverModeIcon(corner.x(), corner.y()))
                << "item " << i << " at " << corner.x() << "," << corner.y() << " in " << item.x() << ","
                << item.y() << " " << item.width() << "x" << item.height();
    }
}

TEST_F(ProgramTest, StatusWindowDetailsStopAndTheStatusBarClick)
{
    Program& p = Start();
    p.Show();
    StatusTaskForm& status = p.StatusForm();
    auto* details = ui::ChildAs<QPushButton>(&status, "btnDetails");
    EXPECT_EQ(details->text(), "Details >>");
    // The handler is called directly; the button's arrows must turn round together with the state.
    status.btnDetailsClick();
    EXPECT_TRUE(status.DetailsShown());
    EXPECT_EQ(details->text(), "<< Details");

    // The status bar shows and hides the window.
    QTest::mouseClick(p.Window().statusBar(), Qt::LeftButton);
    EXPECT_TRUE(status.isVisible());
    status.SetDescription("Checking Home");
    status.SetProgressMaximum(3);
    status.StepProgress();
    // AddTask() returns the handle of the new line, which SetTask() then uses to set its picture
    // and text.
    status.SetTask(status.AddTask("Home"), TaskImage::Done, "Done");
    status.SetTask(status.AddTask("Work"), TaskImage::Failed, "Login failed");
    // A disabled button ignores clicks, so this has to come before the click on "btnStop".
    status.SetStopEnabled(true);
    ui::SaveScreenshot(&status, "ntg-status-window");
    // Cleared first, so that the true value below can come from nothing but the button.
    p.DM().Stopped = false;
    ui::Click(&status, "btnStop");
    EXPECT_TRUE(p.DM().Stopped);
    QTest::mouseClick(p.Window().statusBar(), Qt::LeftButton);
    EXPECT_FALSE(status.isVisible());
}

TEST_F(ProgramTest, HelpWithoutTheHelpFileNamesIt)
{
    Program& p = Start();
    ui::ScriptedMessages messages;
    messages.Answer(ui::Button::Ok);
    // The help file named in the default settings is absent from the data folder, and the message
    // must tell the user which file that is.
    p.Window().WindowAction("HelpContents")->Execute();
    ASSERT_EQ(messages.Boxes().size(), 1u);
    EXPECT_THAT(messages.Boxes()[0].text.toStdString(), HasSubstr("Hilfe.chm"));
}

TEST_F(ProgramTest, HelpTopicGoesToTheHelpRoutine)
{
    // The file just has to exist, so that the action gets past the missing-file message and on to
    // the help routine. Its content is not read here.
    std::ofstream(folder.path() / "Hilfe.chm") << "stand-in";
    const fs::path before = fs::current_path();
    fs::current_path(folder.path()); // resources are looked up in the data folder first
    Program& p = Start();
    std::vector<std::string> topics;
    // This replaces the routine that would open a help viewer. Returning false with a text in
    // *error makes the window show that text in a message box.
    p.Window().openHelpTopic = [&](const fs::path& file, const std::string& topic, std::string* error) {
        topics.push_back(file.filename().string() + " " + topic);
        *error = "no such topic: " + topic;
        return false;
    };
    ui::ScriptedMessages messages;
    messages.Answer(ui::Button::Ok);
    p.Window().WindowAction("HelpContents")->Execute();
    // The working directory belongs to the whole process. It is put back before the ASSERT below,
    // which would leave the test early on a failure and hand the changed directory to later tests.
    fs::current_path(before);
    EXPECT_THAT(topics, ElementsAre("Hilfe.chm Bedienungsanleitung"));
    ASSERT_EQ(messages.Boxes().size(), 1u);
    EXPECT_EQ(messages.Boxes()[0].text, "no such topic: Bedienungsanleitung");
}

TEST_F(ProgramTest, ClosingDuringACheckStopsItAndEndsAfterIt)
{
    server.Add("alice", "alice pw",
               {jobtest::Message({"From: carol@example.org", "Subject: Notes"}),
                jobtest::Message({"From: dave@example.org", "Subject: Status"}),
                jobtest::Message({"From: erin@example.org", "Subject: Plans"})});
    Program& p = Start();
    p.Show();
    // The value -1 remains if the callback never ran for message 1, so the check for 1 below also
    // proves that the window was closed during the job.
    int endsDuringJob = -1;
    // The fake server calls this from inside the running check, so close() is entered while the
    // job is still on the stack.
    server.onTop = [&](int number) {
        if (number == 1) {
            p.Window().close();
            endsDuringJob = ends;
        }
    };
    QTest::mouseClick(p.Window().ReceiveButton(), Qt::LeftButton);
    // The end was already requested inside close(), without waiting for the job. The job must
    // nevertheless return normally, so the program may not be destroyed at that moment.
    EXPECT_EQ(endsDuringJob, 1);
    EXPECT_FALSE(p.Jobs().JobRunning());
    EXPECT_TRUE(p.DM().Stopped);
    EXPECT_LT(p.DM().cdsInBox.Count(), 3u); // stopped before the end
    // By now the click has returned and no job is running, so nothing on the stack still uses the
    // program. The reference p is invalid from here on.
    program.reset(); // everything is freed after the job has returned
}

} // namespace
} // namespace ntg

namespace ntg {
namespace {

TEST_F(ProgramTest, TextsOfTheLanguageFile)
{
    // The first file names the language, and that name leads to "English.lng" and to the section
    // inside it. Both are written before Start(), which reads them.
    std::ofstream(folder.path() / "language.ini") << "[Config]\nLanguage=English\n";
    std::ofstream(folder.path() / "English.lng") << "[English]\nGorselWindow.Caption=Nettlegard Client\nUser=Benutzer:\n"
                                                    "DM.ReceiveIdentityMail.Caption=Get mail\nLicense=Licensed to you\n"
                                                    "btnDetail=More\n";
    Program& p = Start();
    EXPECT_EQ(p.Window().ReceiveButton()->text(), "Get mail");
    EXPECT_THAT(p.Window().windowTitle().toStdString(), StartsWith("Nettlegard Client     Benutzer: anna    "));
    // The file gives just the word "More"; the form adds the arrows itself, so a translation must
    // not contain them.
    EXPECT_EQ(ui::ChildAs<QPushButton>(&p.StatusForm(), "btnDetails")->text(), "More >>");
    // Made after the program has started, since the licence text comes from the language file
    // loaded by then.
    SplashScreen about;
    EXPECT_EQ(about.License(), "Licensed to you");
    ui::SaveScreenshot(&about, "ntg-about");
}

} // namespace
} // namespace ntg

namespace ntg {
namespace {

// The timer's sound follows "NTG.ini" [Cfg] Sound: a stand-in aplay on PATH notes every call.
TEST_F(ProgramTest, TimerPlaysTheSoundOnlyWhenItIsOn)
{
    // An empty mailbox: the check that the timer starts can log in but finds no mail, so the sound
    // depends on the setting alone.
    server.Add("alice", "alice pw", {});
    const fs::path bin = folder.path() / "bin";
    fs::create_directories(bin);
    const fs::path played = folder.path() / "played";
    // The script appends its arguments to the file, so the file exists only after a call and its
    // text shows what was to be played.
    std::ofstream(bin / "aplay") << "#!/bin/sh\necho \"$@\" >> '" << played.string() << "'\n";
    fs::permissions(bin / "aplay", fs::perms::owner_all);
    std::ofstream(folder.path() / "notify.wav") << "RIFF";
    // getenv() gives null for an unset variable, and a std::string must not be built from null.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The folder goes in front of the old value, so this aplay is found before one installed on
    // the machine.
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    const fs::path before = fs::current_path();
    fs::current_path(folder.path()); // "notify.wav" is looked up in the data folder first

    Program& p = Start();
    ui::ScriptedMessages noBoxes;
    p.Window().SetSoundEnabled(false);
    // The handler is called directly, so the test does not have to wait for an interval to pass.
    p.Window().EngineTimer().OnTimer();
    EXPECT_FALSE(fs::exists(played));
    p.Window().SetSoundEnabled(true);
    p.Window().EngineTimer().OnTimer();
    // The file is read straight after the handler returns, so the player must have run to its end
    // by then. A player started in the background would make this line depend on luck.
    EXPECT_THAT(ReadFile(played), HasSubstr("notify.wav"));

    // The directory and PATH are shared by the whole process, so both get their old values back
    // for the tests that follow.
    fs::current_path(before);
    setenv("PATH", path.c_str(), 1);
}

} // namespace
} // namespace ntg
