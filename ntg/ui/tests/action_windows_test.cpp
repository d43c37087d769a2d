/*
 * Runs the engine's commands through the real Qt dialogs and checks what they leave in the
 * identities table and the log-in state. A test starts a command inside ui::RunModal and gives it
 * steps, which act in order on the modal window then open. The fixture builds the dialogs and the
 * actions on top of one JobRig, and takes them down in reverse. ui::ScriptedMessages answers
 * message boxes, while the engine's own are recorded by the rig's prompter. The CommandActionTest
 * tests need no engine: they check how a ui::Action follows an ntg::Command.
 */
#include "ntg/engine/actions/engine_actions.h"
#include "ntg/engine/jobs/tests/job_test_support.h"
#include "ntg/engine/records/password_scrambling.h"
#include "ntg/ui/action_windows_qt.h"
#include "ntg/ui/command_actions.h"
#include "ntg/ui/password_dialog.h"
#include "ntg/ui/tests/url_catcher.h"
#include "ntg/ui/translation.h"
#include "platform/ui/form.h"
#include "platform/ui/labeled_edit.h"
#include "platform/ui/ownership.h"
#include "platform/ui/testing/qt_test.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using ntg::jobtest::JobRig;
using ntg::RecordingPrompter;
using testing::ElementsAre;
using ui::ModalStep;

// The engine with its actions over the real dialogs; anna ("ann4", the
// default identity) and bob ("b0b"), nobody logged in.
class ActionWindowsTest : public ::testing::Test {
protected:
    ActionWindowsTest()
    {
        // The language file comes first, then the folder setting, and only then the dialog, so
        // that the language is settled when the dialog is built. The windows object is given the
        // dialog and the actions are given the windows object, which fixes the rest of the order.
        std::ofstream(rig.folder.path() / "language.ini") << "[Config]\nLanguage=English\n";
        ntg::SetLanguageFolders(rig.folder.path());
        passwordDlg = std::make_unique<ntg::PasswordDlg>();
        windows = std::make_unique<ntg::ActionWindowsQt>(*rig.dm, *rig.filters, *passwordDlg);
        ntg::ActionEnvironment env{*rig.dm,      *rig.filters,   *rig.jobs, rig.settings, *rig.translator,
                                   rig.dialer,   rig.host,       rig.views, rig.prompter, rig.clock,
                                   *windows};
        actions = std::make_unique<ntg::EngineActions>(std::move(env));
        // The hook goes through `actions`, so it may be called only while that pointer is filled.
        rig.onEnableEditing = [this](bool enabled) { actions->EnableEditing(enabled); };
        anna = AddIdentity("anna", "ann4", true);
        bob = AddIdentity("bob", "b0b", false);
        // An id of -1 and an empty name stand for nobody being logged in.
        rig.dm->IdentityId = -1;
        rig.dm->UserName.clear();
    }
    ~ActionWindowsTest() override
    {
        // The rig outlives the actions, and a call of the hook after the reset below would go
        // through an empty pointer.
        rig.onEnableEditing = nullptr;
        actions.reset();
    }

    std::int64_t AddIdentity(const std::string& name, const std::string& password, bool isDefault)
    {
        dataset::Record row = rig.dm->cdsIdentities.NewRecord();
        row.Set("username", name);
        // The mark in front says that the password is stored in the clear. ClearPassword reads
        // such a value as well as a scrambled one.
        row.Set("password", ntg::kClearPasswordMark + password);
        row.Set("default", isDefault);
        const dataset::PostResult posted = rig.dm->cdsIdentities.Append(std::move(row));
        EXPECT_TRUE(posted) << posted.message;
        // No id is set above, so the one the row has after Append is read back from the table.
        return rig.dm->cdsIdentities.Field(posted.row, "id").AsInteger();
    }
    std::string Field(std::int64_t id, const char* field) const
    {
        const auto row = rig.dm->cdsIdentities.Find("id", dataset::Value(id));
        // "(gone)" sets a deleted identity apart from one whose field is empty.
        return row ? rig.dm->cdsIdentities.Field(*row, field).AsText() : "(gone)";
    }
    std::string ClearPasswordOf(std::int64_t id) const
    {
        return ntg::ClearPassword(Field(id, "password"), Field(id, "username"));
    }
    std::vector<std::string> Defaults() const
    {
        // All default rows are collected, not just the first, so a test also notices when a log-in
        // leaves two of them.
        std::vector<std::string> names;
        for (const dataset::RowId row : rig.dm->cdsIdentities.AllRows())
            if (rig.dm->cdsIdentities.Field(row, "default").AsBoolean())
                names.push_back(rig.dm->cdsIdentities.Field(row, "username").AsText());
        return names;
    }
    void LogIn(std::int64_t id)
    {
        // Sets the state of a log-in directly, without any dialog. The id must belong to a row in
        // the table, because the result of Find is dereferenced.
        rig.dm->cdsIdentities.SetCurrent(*rig.dm->cdsIdentities.Find("id", dataset::Value(id)));
        rig.dm->IdentityId = static_cast<int>(id);
        rig.dm->UserName = Field(id, "username");
    }

    JobRig rig;
    std::unique_ptr<ntg::PasswordDlg> passwordDlg;
    std::unique_ptr<ntg::ActionWindowsQt> windows;
    std::unique_ptr<ntg::EngineActions> actions;
    std::int64_t anna = 0;
    std::int64_t bob = 0;
};

ModalStep Click(const char* name)
{
    return [name](QWidget* w) { ui::Click(w, name); };
}
ModalStep Choose(int index)
{
    // Qt emits activated() only for choices made by the user, not for setCurrentIndex, so it is
    // emitted by hand. In the tests below index 1 is bob.
    return [index](QWidget* w) {
        auto* combo = ui::ChildAs<QComboBox>(w, "IdentitiesComboBox");
        combo->setCurrentIndex(index);
        emit combo->activated(index); // as a choice by the user
    };
}
ModalStep Continue(const char* password)
{
    // After a wrong password the chooser stays open, so several of these steps can follow one
    // another on the same window.
    return [password](QWidget* w) {
        ui::TypeInto(w, "PasswordEdit", password);
        ui::Click(w, "OkButton");
    };
}

TEST_F(ActionWindowsTest, LogInThroughTheChooser)
{
    // The steps act on the chooser alone. The "Invalid password" boxes are answered by
    // ScriptedMessages and only counted here.
    struct Case {
        const char* name;
        std::vector<ModalStep> steps;
        int boxes;          // "Invalid password" boxes
        const char* userName; // nullptr: cancelled
    };
    // The first case chooses nobody, since the default identity is already selected. In the last
    // one four tries give three boxes: the fourth wrong password ends the log-in as cancelled,
    // without a box.
    const std::vector<Case> cases = {
        {"the default identity", {Continue("ann4")}, 0, "anna"},
        {"another identity", {Choose(1), Continue("b0b")}, 0, "bob"},
        {"Exit at start", {Click("CancelButton")}, 0, nullptr},
        {"bob picked, then Exit", {Choose(1), Click("CancelButton")}, 0, nullptr},
        {"a fourth wrong password", {Choose(1), Continue("1"), Continue("2"), Continue("3"), Continue("4")}, 3,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The state is put back by hand because a log-in changes it: after the second case bob is
        // the default, while the third expects anna.
        rig.dm->IdentityId = -1;
        rig.dm->UserName.clear();
        rig.dm->LoginCancelled = false;
        rig.dm->AutoLoginFound = false;
        rig.dm->cdsIdentities.SetField(*rig.dm->cdsIdentities.Find("id", dataset::Value(anna)), "default", true);
        rig.dm->cdsIdentities.SetField(*rig.dm->cdsIdentities.Find("id", dataset::Value(bob)), "default", false);
        ui::ScriptedMessages messages;
        messages.Answer(ui::Button::Ok, c.boxes);

        // The cases are const, so a copy is changed. The capture `first` takes the old first step
        // before the wrapper is put in its place.
        std::vector<ModalStep> steps = c.steps;
        // The chooser is a counted modal window, so the timer starts no job meanwhile.
        steps.front() = [this, first = steps.front()](QWidget* chooser) {
            EXPECT_EQ(chooser->objectName(), "IdentitiesForm");
            EXPECT_EQ(ui::Ownership::OwnerPath(chooser), "DM");
            EXPECT_EQ(actions->Modals().Depth(), 1);
            first(chooser);
        };
        bool ran = false;
        // Run() gives true even when the user leaves the chooser. Whether somebody logged in is
        // read from LoginCancelled.
        ui::RunModal([&] { return (ran = (*actions)["Login"].Run()) ? 1 : 0; }, steps);
        EXPECT_TRUE(ran);
        EXPECT_EQ(actions->Modals().Depth(), 0);
        EXPECT_EQ(messages.Boxes().size(), static_cast<std::size_t>(c.boxes));

        if (c.userName) {
            EXPECT_FALSE(rig.dm->LoginCancelled);
            EXPECT_EQ(rig.dm->UserName, c.userName);
            EXPECT_EQ(Field(rig.dm->IdentityId, "username"), c.userName);
            // A log-in makes the chosen identity the default and takes that from the other one, so
            // exactly one name is expected.
            EXPECT_THAT(Defaults(), ElementsAre(c.userName));
        } else {
            EXPECT_TRUE(rig.dm->LoginCancelled);
            EXPECT_EQ(rig.dm->IdentityId, -1);
            EXPECT_EQ(rig.dm->UserName, "");
            EXPECT_THAT(Defaults(), ElementsAre("anna")) << "unchanged";
        }
    }
}

TEST_F(ActionWindowsTest, ChangePasswordAsksTheCurrentOneFirst)
{
    // The question form of the password dialog: anna's name, not editable; no repetition.
    const auto question = [](const char* typed, const char* button) -> ModalStep {
        // All the cases begin with this step, so its checks also show that the form comes up fresh
        // after the case before: the name is anna's again and the password edit is empty.
        return [typed, button](QWidget* w) {
            EXPECT_EQ(w->objectName(), "PasswordDlg");
            auto* name = ui::ChildAs<ui::LabeledEdit>(w, "Name");
            EXPECT_EQ(name->Text(), "anna");
            QTest::keyClicks(name->Edit(), "x");
            EXPECT_EQ(name->Text(), "anna");
            EXPECT_FALSE(ui::Child(w, "RePassword")->isVisible());
            EXPECT_TRUE(ui::Child(w, "Password")->isVisible());
            auto* password = ui::ChildAs<ui::LabeledEdit>(w, "Password");
            EXPECT_TRUE(password->Text().isEmpty());
            // The user types straight away: the focus is in the password edit.
            ASSERT_EQ(w->focusWidget(), password->Edit());
            QTest::keyClicks(password->Edit(), typed);
            ui::SaveScreenshot(w, "password_dialog_question");
            ui::Click(w, button);
        };
    };
    const auto change = [](const char* first, const char* second, const char* button) -> ModalStep {
        return [first, second, button](QWidget* w) {
            EXPECT_EQ(w->objectName(), "frmChangePassword");
            ui::TypeInto(w, "Password1", first);
            ui::TypeInto(w, "Password2", second);
            ui::Click(w, button);
        };
    };
    struct Case {
        const char* name;
        std::vector<ModalStep> steps;
        const char* stored;   // anna's password afterwards
        bool invalidBox;      // the engine's "Invalid password" box
    };
    // "ANN4" shows that upper and lower case count. Only the wrong password brings the engine's
    // box; a cancelled question, a cancelled change and a blank new password leave "ann4" in place
    // without one.
    const std::vector<Case> cases = {
        {"the right one, then a new one", {question("ann4", "OKBtn"), change("n3w pass", "n3w pass", "btnOK")},
         "n3w pass", false},
        {"a wrong one", {question("ANN4", "OKBtn")}, "ann4", true},
        {"none: the question cancelled", {question("ann4", "CancelBtn")}, "ann4", false},
        {"the change cancelled", {question("ann4", "OKBtn"), change("n3w", "n3w", "btnCancel")}, "ann4", false},
        {"a blank new one", {question("ann4", "OKBtn"), change("   ", "   ", "btnOK")}, "ann4", false},
    };
    LogIn(anna);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case stores "n3w pass", so the old password is set again before the next one.
        // The log-in above is done once for all the cases.
        rig.dm->cdsIdentities.SetField(*rig.dm->cdsIdentities.Find("id", dataset::Value(anna)), "password",
                                       std::string(1, ntg::kClearPasswordMark) + "ann4");
        // The prompter keeps its boxes from case to case, so only the difference counts.
        const std::size_t boxesBefore = rig.prompter.Boxes().size();

        ui::RunModal([&] { return (*actions)["ChangePassword"].Run() ? 1 : 0; }, c.steps);

        EXPECT_EQ(ClearPasswordOf(anna), c.stored);
        EXPECT_EQ(ClearPasswordOf(bob), "b0b");
        ASSERT_EQ(rig.prompter.Boxes().size(), boxesBefore + (c.invalidBox ? 1 : 0));
        if (c.invalidBox) {
            const RecordingPrompter::Box& box = rig.prompter.Boxes().back();
            EXPECT_EQ(box.kind, RecordingPrompter::Kind::Error);
            EXPECT_EQ(box.caption, "Invalid password");
            EXPECT_EQ(box.text, "Please enter valid identity password");
        }
        // The shared dialog is its usual self again, with no password left in it.
        auto* name = passwordDlg->findChild<ui::LabeledEdit*>("Name");
        EXPECT_FALSE(name->Edit()->isReadOnly());
        EXPECT_EQ(name->Edit()->palette().color(QPalette::Base), passwordDlg->palette().color(QPalette::Base));
        // isHidden() is asked because the dialog itself is closed by now. isVisible() would be
        // false for its children in either form.
        EXPECT_FALSE(passwordDlg->findChild<ui::LabeledEdit*>("RePassword")->isHidden());
        EXPECT_EQ(passwordDlg->Password(), "");
    }
}

TEST_F(ActionWindowsTest, TheSharedPasswordDialogStillChecksItsRepetitionAfterAQuestion)
{
    // The question is accepted with the password typed once, without a repetition. The same dialog
    // object is then used in its usual form, where the two passwords must be compared again.
    ui::RunModal([&] { return passwordDlg->AskPassword("anna") ? 1 : 0; },
                 {[](QWidget* w) {
                     ui::TypeInto(w, "Password", "ann4");
                     ui::Click(w, "OKBtn");
                 }});
    ui::ScriptedMessages messages;
    messages.Answer(ui::Button::Ok);
    passwordDlg->SetValues("smtp-user", "");
    // Differing passwords bring the box and leave the dialog open, so a second step is needed to
    // cancel it.
    const int result = ui::RunModal(*passwordDlg, {[](QWidget* w) {
                                                       ui::TypeInto(w, "Password", "one");
                                                       ui::TypeInto(w, "RePassword", "two");
                                                       ui::Click(w, "OKBtn");
                                                   },
                                                   [](QWidget* w) {
                                                       ui::SaveScreenshot(w, "password_dialog_after_question");
                                                       ui::Click(w, "CancelBtn");
                                                   }});
    EXPECT_EQ(result, ui::ModalResult::Cancel);
    ASSERT_EQ(messages.Boxes().size(), 1u);
    EXPECT_EQ(messages.Boxes()[0].text, "Passwords differ!");
}

TEST(CommandActionTest, TheActionFollowsItsCommandAndUpdatesBeforeExecuting)
{
    QWidget window;
    ntg::Command command("Go", "&Go", "Misc", 3);
    bool allowed = true;
    std::vector<std::string> order;
    // The update decides from `allowed`, so the test controls what the command finds out about
    // itself just before it would run.
    command.update = [&] {
        order.push_back("update");
        command.SetEnabled(allowed);
    };
    ui::Action* action = ntg::CommandAction(&window, command);
    auto* button = new QPushButton(&window);
    button->setObjectName("GoButton");
    ui::Bind(button, action);

    EXPECT_EQ(action->objectName(), "Go");
    EXPECT_EQ(action->Caption(), "&Go");
    EXPECT_EQ(action->Category(), "Misc");
    EXPECT_EQ(action->ImageIndex(), 3);

    // A change goes from the command to the action and from there to the button bound to it.
    command.SetEnabled(false);
    EXPECT_FALSE(action->Enabled());
    EXPECT_FALSE(button->isEnabled());
    command.SetEnabled(true);
    EXPECT_TRUE(button->isEnabled());

    // The page gives the command its work after the action exists.
    command.execute = [&] { order.push_back("execute"); };
    allowed = false;
    // The update switches the command off, so the work is left out and Execute() gives false. That
    // `order` holds only "update" proves both halves.
    EXPECT_FALSE(action->Execute());
    EXPECT_THAT(order, ElementsAre("update"));
    EXPECT_FALSE(button->isEnabled());

    // Disabled, but its update enables it again: it runs.
    allowed = true;
    order.clear();
    EXPECT_TRUE(action->Execute());
    EXPECT_THAT(order, ElementsAre("update", "execute"));

    order.clear();
    // A click on the bound button takes the same path as Execute(), with the update first.
    ui::Click(&window, "GoButton");
    EXPECT_THAT(order, ElementsAre("update", "execute"));

    // Gone before its command: the command's changes reach nobody.
    delete action;
    command.SetEnabled(false);
    command.SetEnabled(true);
}

TEST(CommandActionTest, ASetGivesOneActionPerCommandInItsOrder)
{
    QObject owner;
    ntg::CommandSet set("InboxFrame");
    set.Add("Move2DelBox", "Move to DelBox");
    // This command is disabled before its action exists, so the action has to take over the state
    // it finds and not just later changes.
    set.Add("SelectAll", "Select all").SetEnabled(false);
    const std::vector<ui::Action*> actions = ntg::CommandActions(&owner, set);
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0]->objectName(), "Move2DelBox");
    EXPECT_EQ(actions[0]->Caption(), "Move to DelBox");
    EXPECT_TRUE(actions[0]->Enabled());
    EXPECT_EQ(actions[1]->objectName(), "SelectAll");
    EXPECT_FALSE(actions[1]->Enabled());
}

TEST_F(ActionWindowsTest, WindowsStillToComeSayTheyAreNotAvailable)
{
    // `window` is the beginning of the expected message, and `call` is the request that should
    // bring it up.
    struct Case {
        const char* window;
        std::function<void()> call;
    };
    const std::vector<Case> cases = {
        {"The settings window", [&] { windows->ShowSettings(); }},
        {"The complaint window", [&] { windows->Complain({}); }},
        {"The friends page", [&] { windows->EditNewRow(ntg::ListPage::Friends); }},
        {"The black-list page", [&] { windows->EditNewRow(ntg::ListPage::BlackList); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        // A new object for each case, so its list starts empty and the box at index 0 belongs to
        // this case.
        ui::ScriptedMessages messages;
        messages.Answer(ui::Button::Ok);
        c.call();
        ASSERT_EQ(messages.Boxes().size(), 1u);
        EXPECT_EQ(messages.Boxes()[0].kind, ui::MessageKind::Information);
        EXPECT_EQ(messages.Boxes()[0].text, QString(c.window) + " is not available in this version.");
    }
}

TEST_F(ActionWindowsTest, AddToFilterOpensItsDialogForTheHeader)
{
    ui::RunModal([&] { windows->AddToFilter("From: Ann <ann@example.org>\r\nSubject: Hello\r\n"); return 0; },
                 {[](QWidget* dialog) {
                     EXPECT_EQ(dialog->objectName(), "AddToFilterForm");
                     EXPECT_EQ(ui::ChildAs<QLineEdit>(dialog, "FromValue")->text(), "ann@example.org");
                     EXPECT_EQ(ui::ChildAs<QLineEdit>(dialog, "SubjectValue")->text(), "Hello");
                     ui::Click(dialog, "btnCancel");
                 }});
}

TEST_F(ActionWindowsTest, AProductPageGoesToTheDesktopsBrowser)
{
    UrlCatcher browser;
    // https addresses now go to the slot "Open" of `browser` instead of a real browser. Qt finds
    // the slot by this name at run time, so the string must follow if the slot is renamed.
    QDesktopServices::setUrlHandler("https", &browser, "Open");
    actions->Commands()["Brisklet"].Run();
    // The handler is set for the whole process. It is taken off before the ASSERT below, which
    // could leave the test early.
    QDesktopServices::unsetUrlHandler("https");
    ASSERT_EQ(browser.opened.size(), 1u);
    EXPECT_EQ(browser.opened[0].toString().toStdString(), std::string(ntg::kBriskletPage));
}

// A main window that goes to the tray instead of closing.
class TrayMainWindow : public ui::MainForm {
protected:
    // With closing refused, the program does not end through its main window being closed. The
    // test below needs it to end all the same.
    void OnClose(bool& allow) override { allow = false; }
};

TEST_F(ActionWindowsTest, DeletingTheLoggedInIdentityAndLeavingTheChooserEndsTheProgram)
{
    LogIn(anna);
    TrayMainWindow main;
    main.show();
    rig.prompter.answer = true; // "Are you sure?"
    // Keeps the test from hanging: if the program has not ended after 10000 ms, the event loop
    // returns 99 and the check for 0 fails.
    QTimer guard;
    guard.setSingleShot(true);
    guard.callOnTimeout([] { QCoreApplication::exit(99); });
    guard.start(10000);
    // The command is started from within the running event loop, because a request to quit made
    // before exec() has no effect.
    QTimer::singleShot(0, [&] {
        ui::RunModal([&] { return actions->Commands()["DeleteIdentity"].Run() ? 1 : 0; },
                     {[](QWidget* chooser) {
                         // Here a main window exists and the chooser must have it as its parent.
                         // In the log-in test above there is none, and the chooser belongs to
                         // "DM".
                         EXPECT_EQ(chooser->parentWidget(), ui::MainForm::Main());
                         ui::Click(chooser, "CancelButton");
                     }});
    });
    EXPECT_EQ(QApplication::exec(), 0);
    // Leaving the chooser does not undo the deletion, and nobody is logged in afterwards.
    EXPECT_EQ(Field(anna, "username"), "(gone)");
    EXPECT_EQ(rig.dm->IdentityId, -1);
}

} // namespace
