// The collector's windows offscreen, over real folders, users, logs and a
// real POP3 server: the main window's menus and tray, the options, the log
// window, and the user and account dialogs.
#include "platform/ui/testing/qt_test.h"
#include "postkeep/app.h"
#include "postkeep/logger.h"
#include "postkeep/tests/test_support.h"
#include "postkeep/ui/account_form.h"
#include "postkeep/ui/accounts_list.h"
#include "postkeep/ui/log_form.h"
#include "postkeep/ui/main_form.h"
#include "postkeep/ui/options_form.h"
#include "postkeep/ui/tests/client_records.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace postkeep {
namespace {

using postkeep::testing::ReadFile;
using postkeep::testing::TempDir;

// Binding to port zero on the loopback address lets the kernel pick an unused port, which
// getsockname then reports. The socket is closed again so that the server under test can bind the
// port itself.
int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // The address holds the port in network byte order. Port 8080 is stored as the bytes 1F 90,
    // which a little-endian machine would read as 36895 without the conversion.
    return ntohs(address.sin_port);
}

// Gives each test its own folder tree, scripted message boxes and an application built on first
// use. A test prepares its files first and calls App() afterwards, because the application is set
// up over what is on disk by then.
class Windows : public ::testing::Test {
protected:
    Windows()
    {
        std::filesystem::create_directories(dir_ / "home");
        std::filesystem::create_directories(dir_ / "client");
        // Each test gets a port of its own, so a server started here does not meet one already
        // running on the machine. A test that needs another port overwrites this file before its
        // first App() call.
        testing::WriteFile(dir_ / "home" / "quillmere.ini", "[POP3]\nPort=" + std::to_string(FreePort()) + "\n");
    }

    PostkeepApp& App()
    {
        // Only the first call builds the application, and later calls return the same object.
        // Building it in the constructor would be too early for tests that write users or settings
        // first.
        if (!app_) {
            AppParts parts;
            parts.NoPhonebook = true;
            // Keeps the start-up entry inside the test folder, so that switching on the start-up
            // option does not touch the autostart folder of whoever runs the tests.
            parts.AutostartFolder = dir_ / "autostart";
            parts.Executable = "/usr/bin/postkeep";
            app_ = std::make_unique<PostkeepApp>(Roots{dir_ / "home", dir_ / "client"}, parts);
        }
        return *app_;
    }
    // Users straight into "users.qmd" (before the app loads it).
    void WriteUsers(const LocalUsers& users) { ASSERT_TRUE(SaveUsersFile(dir_ / "client" / "users.qmd", users)); }
    // Builds a user together with its mail folder on disk, but does not save the record. The
    // caller passes the result to WriteUsers or SaveUsersFile. The folder is the login below
    // "MailDB", the same place the account editor picks for a new user.
    TLocalUser User(const std::string& login, bool saveSpam)
    {
        TLocalUser user;
        user.SetLogin(login);
        user.FullName = "User " + login;
        const std::filesystem::path folder = dir_ / "home" / "MailDB" / login;
        std::filesystem::create_directories(folder);
        user.Box.SetFolder(folder.string());
        user.Box.SaveSpam = saveSpam;
        return user;
    }

    // The order of these members matters. They are destroyed from last to first, so the
    // application goes while the scripted messages and the folder still exist.
    TempDir dir_;
    // Answers are queued before the action that opens a box, and the boxes shown are collected in
    // order. The list grows over the whole test, so a count of one also proves that nothing else
    // was asked.
    ui::ScriptedMessages messages_;
    std::unique_ptr<PostkeepApp> app_;
};

// ---------------------------------------------------------------- account editor

TEST_F(Windows, NewUserGetsLoginAndFolderFromAThreeWordName)
{
    TAccountForm editor(App());
    // EditNew blocks until its form closes, so the work on the form is handed over as a step that
    // runs while the form is open. The step has to close the form itself, here with OK, or the
    // call would not return.
    const int result = ui::RunModal([&] { return editor.EditNew(); },
                                    {[](QWidget* form) {
                                         ui::TypeInto(form, "FullName", "Anna Maria Schmidt");
                                         // The login is proposed while the name is typed: the
                                         // first letter of the first word plus the last word.
                                         // "Anna Maria Schmidt" gives "A" and "Schmidt", and the
                                         // middle word is left out.
                                         EXPECT_EQ(ui::ChildAs<QLineEdit>(form, "MailBox")->text(), "ASchmidt");
                                         ui::TypeInto(form, "MultiPOPServer", "pop.example.org");
                                         ui::TypeInto(form, "MultiPOPLogin", "anna");
                                         ui::TypeInto(form, "MultiPOPPassword", "remote-pw");
                                         // The typed server fields become a row of the account
                                         // list only with this click. OK then saves the rows
                                         // together with the user.
                                         ui::Click(form, "AddButton");
                                         ui::SaveScreenshot(form, "postkeep-account-editor");
                                         ui::ChildAs<QTabWidget>(form, "PageControl1")->setCurrentIndex(2);
                                         ui::SaveScreenshot(form, "postkeep-account-multipop");
                                         ui::Click(form, "OKButton");
                                     }});
    EXPECT_EQ(result, ui::ModalResult::Ok);
    const std::filesystem::path folder = dir_ / "home" / "MailDB" / "ASchmidt";
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    const UsersLoad saved = LoadUsersFile(dir_ / "client" / "users.qmd");
    ASSERT_EQ(saved.Users.size(), 1u);
    EXPECT_EQ(saved.Users[0].Login(), "ASchmidt");
    EXPECT_EQ(saved.Users[0].FullName, "Anna Maria Schmidt");
    // The box reports its folder with a slash at the end, so the expected path needs one added.
    EXPECT_EQ(saved.Users[0].Box.Folder(), folder.string() + "/");
    ASSERT_EQ(saved.Users[0].Accounts.size(), 1u);
    EXPECT_EQ(saved.Users[0].Accounts[0].Server, "pop.example.org");
    EXPECT_EQ(saved.Users[0].Accounts[0].Password, "remote-pw");
    // Neither the port nor the connection name was typed. 110, the standard POP3 port, and "LAN"
    // are what the form fills in for a new account.
    EXPECT_EQ(saved.Users[0].Accounts[0].Port, 110);
    EXPECT_EQ(saved.Users[0].Accounts[0].ConnectionName, "LAN");
}

// Runs one fresh editor for each bad input. A refusal means three things: a message with the right
// text, a form that stays open after OK, and no users file at the end.
TEST_F(Windows, InvalidLoginsAndBadRowsAreRefusedAndNothingIsSaved)
{
    struct Case {
        QString login;
        QString port;
        QString text;
    };
    // The login names a folder, so path parts, a leading dot, control characters and an empty
    // value are refused. In "a\x01z" the letter after the escape must not be a hex digit: with "b"
    // the compiler would read the single character 0x1B. The last case has a good login, and only
    // its port is out of range, 70000 being above 65535.
    for (const Case& c : {Case{"../x", "110", "Mailbox value is missing or contains invalid characters."},
                          Case{"a/b", "110", "Mailbox value is missing or contains invalid characters."},
                          Case{".hidden", "110", "Mailbox value is missing or contains invalid characters."},
                          Case{"a\x01z", "110", "Mailbox value is missing or contains invalid characters."},
                          Case{"", "110", "Mailbox value is missing or contains invalid characters."},
                          Case{"good", "70000", "The port of the account of h must be a number from 1 to 65535."}}) {
        messages_.Answer(ui::Button::Ok);
        TAccountForm editor(App());
        ui::RunModal([&] { return editor.EditNew(); },
                     {[&](QWidget* form) {
                          ui::ChildAs<QLineEdit>(form, "MailBox")->setText(c.login);
                          // A folder is given in every case, so that the login or the port is what
                          // the refusal turns on.
                          ui::ChildAs<QLineEdit>(form, "MessageDir")->setText(QString::fromStdString((dir_ / "box").string()));
                          ui::TypeInto(form, "MultiPOPServer", "h");
                          ui::TypeInto(form, "MultiPOPServerPort", c.port);
                          ui::Click(form, "AddButton");
                          ui::Click(form, "OKButton");
                          EXPECT_TRUE(form->isVisible()) << c.login.toStdString();
                          // The refused form is still open here, and cancelling it is what lets
                          // RunModal return so that the loop can go on.
                          ui::Click(form, "CancelButton");
                      }});
        ASSERT_FALSE(messages_.Boxes().empty());
        // The boxes of earlier cases are still in the list, so the last one belongs to this case.
        EXPECT_EQ(messages_.Boxes().back().text, c.text);
        EXPECT_EQ(messages_.Boxes().back().caption, "Program Information");
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ / "client" / "users.qmd"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "x"));
}

TEST_F(Windows, PasswordsDifferingByATrailingBlankAreRefused)
{
    TSetPasswordForm dialog;
    messages_.Answer(ui::Button::Ok);
    // The first OK compares "secret " with "secret" and must leave the dialog open. Only after the
    // second field has its blank too does OK close it. Trimming either field before comparing
    // would let the first try through, and then no box would be recorded.
    const int result = ui::RunModal(dialog, {[](QWidget* form) {
                                        ui::TypeInto(form, "Password", "secret ");
                                        ui::TypeInto(form, "Confirm", "secret");
                                        ui::Click(form, "OKBtn");
                                        EXPECT_TRUE(form->isVisible());
                                        ui::TypeInto(form, "Confirm", "secret ");
                                        ui::Click(form, "OKBtn");
                                    }});
    EXPECT_EQ(result, ui::ModalResult::Ok);
    // The dialog hands back the password as typed, blank included.
    EXPECT_EQ(dialog.Password(), "secret ");
    ASSERT_EQ(messages_.Boxes().size(), 1u);
    EXPECT_EQ(messages_.Boxes()[0].text, "The password do not match !");
    EXPECT_EQ(messages_.Boxes()[0].caption, "Error");
}

TEST_F(Windows, EditingKeepsTheLoginAndReplacesTheAccounts)
{
    TLocalUser alice = User("alice", false);
    alice.SetPassword("local-pw");
    TAccount account;
    account.Server = "old.example";
    alice.Accounts.push_back(account);
    // Must come before the first App() call, since the application takes its users from this file.
    WriteUsers({alice});
    TAccountForm editor(App());
    // The user was saved as "alice" and is asked for as "ALICE", so the lookup has to ignore case.
    // The saved login checked below must still be the lower-case one.
    ui::RunModal([&] { return editor.EditUser("ALICE"); },
                 {[](QWidget* form) {
                     EXPECT_TRUE(ui::ChildAs<QLineEdit>(form, "MailBox")->isReadOnly());
                     auto* list = ui::ChildAs<QTreeWidget>(form, "MultiPOPAccounts");
                     ASSERT_EQ(list->topLevelItemCount(), 1);
                     // Selecting a row copies it into the edit fields. ApplyButton then writes the
                     // fields back into that row instead of adding a second one, which is why one
                     // account is expected after saving.
                     list->setCurrentItem(list->topLevelItem(0));
                     EXPECT_EQ(ui::ChildAs<QLineEdit>(form, "MultiPOPServer")->text(), "old.example");
                     ui::TypeInto(form, "MultiPOPServer", "new.example");
                     ui::Click(form, "ApplyButton");
                     ui::Click(form, "OKButton");
                 }});
    const UsersLoad saved = LoadUsersFile(dir_ / "client" / "users.qmd");
    ASSERT_EQ(saved.Users.size(), 1u);
    EXPECT_EQ(saved.Users[0].Login(), "alice");
    // The form never touched the password, so saving must carry over the old one.
    EXPECT_EQ(saved.Users[0].Password(), "local-pw");
    ASSERT_EQ(saved.Users[0].Accounts.size(), 1u);
    EXPECT_EQ(saved.Users[0].Accounts[0].Server, "new.example");
}

// ---------------------------------------------------------------- lists

TEST_F(Windows, DeletedMailPickerOpensTheChosenUsersMail)
{
    TLocalUser second = User("second", true);
    TLocalUser third = User("third", true);
    // The flag files the message with the user's deleted mail instead of the mailbox. Both
    // messages therefore turn up in the deleted list below, and the mailbox itself starts empty.
    ASSERT_TRUE(third.Box.StoreMessage("From: x@example.org\r\nSubject: for third\r\n\r\nbody\r\n", true));
    ASSERT_TRUE(third.Box.StoreMessage("From: y@example.org\r\nSubject: also third\r\n\r\nbody\r\n", true));
    WriteUsers({User("first", false), second, third});
    TAccountsListDeletedForm picker(App());
    messages_.Answer(ui::Button::Yes);
    // Each step serves the modal window that is open at that moment: the picker, then the deleted
    // mail window it opens, then the picker again once that window has closed.
    ui::RunModal(picker, {[](QWidget* form) {
                              auto* list = ui::ChildAs<QListWidget>(form, "AccountsList");
                              // Three users exist, but "first" does not keep spam and is left out.
                              // Row 1 is therefore "third", not "second", and opening the mail by
                              // an index into the full user list would show the wrong user.
                              ASSERT_EQ(list->count(), 2);
                              EXPECT_EQ(list->item(1)->text(), "User third ( third )");
                              list->setCurrentRow(1);
                              ui::Click(form, "OKButton");
                          },
                          [&](QWidget* window) {
                              EXPECT_EQ(window->objectName(), "DeletedMailForm");
                              auto* list = ui::ChildAs<QTreeWidget>(window, "DeletedList");
                              ASSERT_EQ(list->topLevelItemCount(), 2);
                              EXPECT_EQ(list->topLevelItem(0)->text(3), "for third");
                              ui::SaveScreenshot(window, "postkeep-deleted-mail");
                              ui::Click(window, "MoveButton"); // no question
                              // Of the two messages one has just been moved, so this deletes the
                              // remaining one. It asks first, and the queued Yes answers it. The
                              // counts at the end follow: one file in the mailbox, none in the
                              // deleted folder.
                              ui::Click(window, "DeleteAllButton");
                              EXPECT_EQ(list->topLevelItemCount(), 0);
                              EXPECT_FALSE(ui::Child(window, "DeleteButton")->isEnabled());
                              ui::Click(window, "CancelButton");
                          },
                          [](QWidget* form) { ui::Click(form, "CancelButton"); }});
    // A single box shows that moving a message asked nothing.
    ASSERT_EQ(messages_.Boxes().size(), 1u);
    EXPECT_EQ(messages_.Boxes()[0].caption, "Delete ALL message ?");
    EXPECT_EQ(messages_.Boxes()[0].text, "Are you sure?");
    EXPECT_EQ(ListMessageFiles(third.Box.Folder()).Count(), 1u);
    EXPECT_EQ(ListMessageFiles(third.Box.DeletedFolder()).Count(), 0u);
}

TEST_F(Windows, EmptyExportDeletesTheFileAndImportsLandWhereTheListLives)
{
    ui::ScriptedFileDialogs files;
    const std::filesystem::path exported = dir_ / "export.qme";
    testing::WriteFile(exported, "old");
    {
        // There are no users yet, so exporting removes the old file instead of leaving stale
        // content or writing an empty list. The block ends this form before the import below opens
        // its own.
        TAccountsListForm list(App());
        files.Answer(QString::fromStdString(exported.string()));
        list.Export();
        EXPECT_FALSE(std::filesystem::exists(exported));
    }
    // The same path now holds a real export with one user, ready to be imported.
    ASSERT_TRUE(SaveUsersFile(exported, {User("imported", false)}));
    TAccountsListForm list(App());
    files.Answer(QString::fromStdString(exported.string()));
    list.ImportFromPostkeep();
    // Requests are kept in order: the first belongs to the export, the second to the import.
    ASSERT_EQ(files.Requests().size(), 2u);
    EXPECT_EQ(files.Requests()[0].options.fileName, "export");
    EXPECT_EQ(files.Requests()[0].options.filters.at(0), "Quillmere Export Files (*.qme)");
    const UsersLoad saved = LoadUsersFile(dir_ / "client" / "users.qmd");
    ASSERT_EQ(saved.Users.size(), 1u);
    EXPECT_EQ(saved.Users[0].Login(), "imported");
    EXPECT_EQ(ui::ChildAs<QListWidget>(&list, "AccountsList")->count(), 1);

    // Delete at once, no question, and saved.
    ui::ChildAs<QListWidget>(&list, "AccountsList")->setCurrentRow(0);
    // No answer is queued for a message box, because deleting is expected to ask nothing.
    list.DeleteSelected();
    EXPECT_EQ(App().Users().Snapshot()->size(), 0u);
    // Deleting the last user removes the file as well: an empty list is stored as no file at all.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "client" / "users.qmd"));
}

TEST_F(Windows, ClientImportLandsWhereTheListLivesAndNamesTheSkippedIdentities)
{
    testing::WriteClientFiles(dir_ / "ntg", "Host");
    TAccountsListForm list(App());
    // Stands in for the folder dialog, which would otherwise wait for a person. It checks the
    // caption and returns the folder with the prepared client files.
    list.ChooseFolder = [this](const QString& caption) {
        EXPECT_EQ(caption, "Please select NTG location");
        return std::optional<std::string>((dir_ / "ntg").string());
    };
    messages_.Answer(ui::Button::Ok);
    list.ImportFromNTG();
    const UsersLoad saved = LoadUsersFile(dir_ / "client" / "users.qmd");
    ASSERT_EQ(saved.Users.size(), 3u);
    EXPECT_EQ(saved.Users[0].Password(), "alice-pw");
    // Using at() makes a missing second account throw, where the index operator would read past
    // the end.
    EXPECT_EQ(saved.Users[0].Accounts.at(1).Password, "a2-pw");
    EXPECT_EQ(ui::ChildAs<QListWidget>(&list, "AccountsList")->count(), 3);
    ASSERT_EQ(messages_.Boxes().size(), 1u);
    // The message ends with the skipped names on lines of their own. "../evil" is refused as a
    // login, so it is reported here and is not among the three users saved.
    EXPECT_TRUE(messages_.Boxes()[0].text.endsWith("\n../evil")) << messages_.Boxes()[0].text.toStdString();
    // Joined to "home/MailDB", the name "../evil" would resolve to "home/evil". That folder must
    // not have been created.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "home" / "evil"));
}

// ---------------------------------------------------------------- log window

TEST_F(Windows, LogWindowKeepsTheNewest501LinesAndDropsWhileNotUpdating)
{
    // Writes 600 lines before any log window exists, so the window has to pick them up from the
    // log's own store.
    TLogger& log = App().Log();
    for (int i = 1; i <= 600; ++i)
        log.LogFmt(LogLevel::Info, LogSource::MPOP, "line %d", i);
    TfrmMain main(App());
    main.show(); // before the log window: showing the main window closes it
    main.ShowLogs();
    TfrmLog* first = main.LogWindow();
    ASSERT_NE(first, nullptr);
    // Tick is called by hand so that the test need not wait for the window to refresh itself.
    first->Tick();
    QListWidget* lines = first->List();
    ASSERT_EQ(lines->count(), 501);
    EXPECT_TRUE(lines->item(0)->text().endsWith("line 100"));
    EXPECT_TRUE(lines->item(500)->text().endsWith("line 600"));
    EXPECT_EQ(lines->currentRow(), 500);
    ui::SaveScreenshot(&main, "postkeep-log-window");

    first->AutoUpdateAction()->trigger(); // off
    log.LogText(LogLevel::Info, LogSource::MPOP, "dropped");
    // This tick falls while updating is off. It passes over the new line for good instead of
    // saving it up, so "dropped" must not appear once updating is on again.
    first->Tick();
    first->AutoUpdateAction()->trigger(); // on again
    log.LogText(LogLevel::Info, LogSource::MPOP, "shown");
    first->Tick();
    EXPECT_TRUE(lines->item(lines->count() - 1)->text().endsWith("shown"));
    EXPECT_FALSE(lines->item(lines->count() - 2)->text().endsWith("dropped"));
    first->ClearWindowAction()->trigger();
    EXPECT_EQ(lines->count(), 0);

    // A second window, after the first closed, starts at the end.
    main.ShowLogs(); // one is open: nothing new
    EXPECT_EQ(main.LogWindow(), first);
    main.MdiArea()->closeAllSubWindows();
    // Closed windows are deleted through a posted event, and no event loop is running here to
    // deliver it. Sending it by hand completes the deletion, after which LogWindow() returns null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(main.LogWindow(), nullptr);
    main.ShowLogs();
    TfrmLog* second = main.LogWindow();
    ASSERT_NE(second, nullptr);
    second->Tick();
    // The log still holds the earlier lines, yet a later window shows none of them and starts with
    // what is logged after it opened.
    EXPECT_EQ(second->List()->count(), 0);
    log.LogText(LogLevel::Info, LogSource::MPOP, "new");
    second->Tick();
    ASSERT_EQ(second->List()->count(), 1);
    EXPECT_TRUE(second->List()->item(0)->text().endsWith("[MPOP]   new"));
}

// ---------------------------------------------------------------- main window and options

TEST_F(Windows, MainWindowMenusTrayTipAndHelpFileMessage)
{
    TfrmMain main(App());
    EXPECT_EQ(main.windowTitle(), "Postkeep");
    EXPECT_EQ(main.minimumSize(), QSize(260, 200));
    QStringList menus;
    for (QAction* action : main.menuBar()->actions())
        menus << action->text();
    EXPECT_EQ(menus, (QStringList{"File", "Edit", "View", "Accounts", "?"}));
    // Actions are found by object name, so renaming one breaks this test even if its menu text
    // stays the same.
    auto* newAccount = main.findChild<QAction*>("Newaccount1");
    ASSERT_NE(newAccount, nullptr);
    EXPECT_EQ(newAccount->shortcut(), QKeySequence(Qt::ALT | Qt::Key_N));
    EXPECT_EQ(main.findChild<QAction*>("Editaccount1")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_E));
    // A tip is cut to 63 characters: 80 go in and 63 come out.
    EXPECT_EQ(TfrmMain::TrayTip(QString(80, 'x')).size(), 63);

    // There is no help file in the test setup, so asking for a topic leads to the message box that
    // this answer closes.
    messages_.Answer(ui::Button::Ok);
    main.ShowHelpTopic("Bedienungsanleitung");
    ASSERT_EQ(messages_.Boxes().size(), 1u);
    EXPECT_TRUE(messages_.Boxes()[0].text.startsWith("Hilfedatei nicht gefunden / Helpfile not found\r\n"));
    EXPECT_TRUE(messages_.Boxes()[0].text.endsWith("PK_Hilfe.chm"));

    main.show();
    main.ShowLogs();
    ASSERT_NE(main.LogWindow(), nullptr);
    ui::SaveScreenshot(&main, "postkeep-main-window");
    main.hide();
    main.show(); // showing closes every MDI child
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(main.LogWindow(), nullptr);
    main.hide();
}

TEST_F(Windows, StartWithAPortInUseSaysWhyAndCollects)
{
    // Occupies a port for the whole start. The kernel picks the number, and the socket stays open
    // until Start returns, so the server cannot bind the same port.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::listen(fd, 1);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    // Replaces the settings written by the fixture. It has to happen before App() is called, or
    // the application would be set up with the free port.
    testing::WriteFile(dir_ / "home" / "quillmere.ini", "[POP3]\nPort=" + std::to_string(ntohs(address.sin_port)) + "\n");
    TfrmMain main(App());
    messages_.Answer(ui::Button::Ok);
    main.Start({});
    ::close(fd);
    ASSERT_EQ(messages_.Boxes().size(), 1u);
    EXPECT_TRUE(messages_.Boxes()[0].text.contains("Choose another port in Edit > Options"));
    // The two halves are independent: the server fails to open its port, but collecting mail from
    // the remote accounts still starts.
    EXPECT_TRUE(App().Collector().Running());
    EXPECT_FALSE(App().Server().Active());
    EXPECT_TRUE(main.isVisible()); // no "/tray"
    main.hide();
}

TEST_F(Windows, OptionsRefuseBadNumbersAndApplyTheRest)
{
    TfrmMain main(App());
    // The server is already running on the old port, so the check at the end shows that new
    // options move a running server.
    ASSERT_TRUE(App().StartServer());
    const int newPort = FreePort();
    // Two answers for the two refusals below, one for the port and one for the interval.
    messages_.Answer(ui::Button::Ok, 2);
    // ShowOptions returns nothing while RunModal expects a result, hence the added zero.
    ui::RunModal([&] { main.ShowOptions(); return 0; },
                 {[&](QWidget* form) {
                     EXPECT_EQ(form->windowTitle(), "Options setup");
                     auto* startup = ui::ChildAs<QPushButton>(form, "TimersStartup");
                     EXPECT_EQ(startup->text(), "Load Postkeep at Windows Startup");
                     ui::Click(form, "TimersStartup");
                     // The button names what the next click will do. After one click it offers not
                     // to load the program, which means that loading at start-up is now switched
                     // on.
                     EXPECT_EQ(startup->text(), "Do not Load Postkeep at Windows Startup");
                     ui::TypeInto(form, "Port", "0");
                     ui::Click(form, "OkButton");
                     ui::TypeInto(form, "Port", QString::number(newPort));
                     // The port is valid by now, so this second refusal can only come from the
                     // interval. Zero minutes would be allowed, -3 is not.
                     ui::TypeInto(form, "Interval", "-3");
                     ui::Click(form, "OkButton");
                     EXPECT_TRUE(form->isVisible());
                     ui::TypeInto(form, "Interval", "5");
                     ui::SaveScreenshot(form, "postkeep-options");
                     ui::Click(form, "OkButton");
                 }});
    ASSERT_EQ(messages_.Boxes().size(), 2u);
    EXPECT_EQ(messages_.Boxes()[0].text, "The port must be a number from 1 to 65535.");
    EXPECT_EQ(messages_.Boxes()[1].text, "The interval must be a number of minutes from 0.");
    // The settings must hold the values of the last OK only. The refused tries must have left the
    // form open and changed nothing.
    const AppSettings settings = App().Settings();
    EXPECT_EQ(settings.Port, newPort);
    EXPECT_EQ(settings.Interval, 5);
    EXPECT_TRUE(settings.RunAtStartup);
    EXPECT_EQ(App().Server().Port(), newPort);
    EXPECT_EQ(App().Collector().Interval, 5);
    // The start-up option takes the form of a desktop entry in the autostart folder that the
    // fixture redirected.
    EXPECT_TRUE(std::filesystem::exists(dir_ / "autostart" / "Postkeep.desktop"));

    // The window is reused: its start-up flag kept its state, Cancel changes nothing.
    ui::RunModal([&] { main.ShowOptions(); return 0; },
                 {[](QWidget* form) {
                     EXPECT_EQ(ui::ChildAs<QPushButton>(form, "TimersStartup")->text(),
                               "Do not Load Postkeep at Windows Startup");
                     ui::Click(form, "CancelButton");
                 }});
    // Compares the whole settings record with the copy taken before the second opening, so a
    // change to any compared field would show.
    EXPECT_EQ(App().Settings(), settings);
}

} // namespace
} // namespace postkeep
