/*
 * Drives the identity chooser, the name and password dialog and the change password dialog as a
 * user would, over a real data module in a temporary folder. Small step functions type, click or
 * choose in the open dialog, and RunModal plays them in order and returns the dialog's result. The
 * tests then compare that result, the message boxes shown and, where identities are involved, the
 * row that is current in the identities table. Tests that go through a table of cases call
 * TearDown and SetUp themselves, so that each case starts with an empty table.
 */
#include "ntg/engine/records/data_module.h"
#include "ntg/engine/records/password_scrambling.h"
#include "ntg/ui/change_password.h"
#include "ntg/ui/identities_form.h"
#include "ntg/ui/password_dialog.h"
#include "ntg/ui/translation.h"
#include "platform/ui/labeled_edit.h"
#include "platform/ui/ownership.h"
#include "platform/ui/testing/qt_test.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

ntg::DataModuleOptions RecordsIn(const fs::path& folder)
{
    ntg::DataModuleOptions options;
    options.folder = folder;
    return options;
}
using ui::ModalStep;

// Gives each test its own folder and data module. SetUp and TearDown can be called repeatedly
// within one test; passwordDlg_ is not rebuilt by them and so is shared by all the cases of that
// test.
class IdentityDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep tests that run at the same time in separate
        // folders.
        dir_ = fs::temp_directory_path() /
               ("ui_identities_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left behind by an aborted run with the same id would bring old identities into
        // the test.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::ofstream(dir_ / "language.ini") << "[Config]\nLanguage=English\n";
        ntg::SetLanguageFolders(dir_);
        dm_ = std::make_unique<ntg::DataModule>(RecordsIn(dir_));
    }
    void TearDown() override
    {
        // The module is destroyed first, so that it no longer uses the folder when the files are
        // removed.
        dm_.reset();
        fs::remove_all(dir_);
    }

    // An identity as a dialog stores it: its password handed in clear after code 3.
    std::int64_t AddIdentity(const std::string& name, const std::string& password, bool isDefault = false)
    {
        dataset::Record row = dm_->cdsIdentities.NewRecord();
        row.Set("username", name);
        // An empty password leaves the field unset instead of storing a mark with nothing after
        // it.
        if (!password.empty())
            row.Set("password", ntg::kClearPasswordMark + password);
        row.Set("default", isDefault);
        const dataset::PostResult posted = dm_->cdsIdentities.Append(std::move(row));
        EXPECT_TRUE(posted) << posted.message;
        return dm_->cdsIdentities.Field(posted.row, "id").AsInteger();
    }
    // Returns -1 when no identity is current.
    std::int64_t CurrentId() const
    {
        const auto row = dm_->cdsIdentities.Current();
        return row ? dm_->cdsIdentities.Field(*row, "id").AsInteger() : -1;
    }

    fs::path dir_;
    std::unique_ptr<ntg::DataModule> dm_;
    ntg::PasswordDlg passwordDlg_;
};

// The step keeps only the pointers, so both texts must live until the step has run. The callers
// pass literals.
ModalStep Type(const char* name, const char* text)
{
    return [name, text](QWidget* w) { ui::TypeInto(w, name, text); };
}
ModalStep Click(const char* name)
{
    return [name](QWidget* w) { ui::Click(w, name); };
}
ModalStep TypeAndContinue(const char* password)
{
    // One complete attempt at the chooser: a wrong password leaves it open for the next step, a
    // right one closes it.
    return [password](QWidget* w) {
        ui::TypeInto(w, "PasswordEdit", password);
        ui::SaveScreenshot(w, "identities_form");
        ui::Click(w, "OkButton");
    };
}
ModalStep Choose(int index)
{
    return [index](QWidget* w) {
        auto* combo = ui::ChildAs<QComboBox>(w, "IdentitiesComboBox");
        combo->setCurrentIndex(index);
        // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex,
        // so the step has to emit it for the dialog to take notice.
        emit combo->activated(index); // as a choice by the user
    };
}

// Any added, lost or reordered key line of the three dialogs shows up as a text difference. A
// golden file that cannot be opened reads as empty text, so the test then fails instead of passing
// unnoticed.
TEST_F(IdentityDialogsTest, TheGoldenKeyListOfTheDialogs)
{
    ntg::IdentitiesForm chooser(*dm_, passwordDlg_, ui::Ownership::Node("DM"));
    ntg::frmChangePassword change(ui::Ownership::Node("DM"));
    std::string actual;
    for (const std::string& line : ntg::KeyInventory({&chooser, &passwordDlg_, &change}))
        actual += line + "\n";
    std::ifstream golden(SUITE_TEST_DIR "/tests/golden/identity_dialogs.keys");
    std::stringstream expected;
    expected << golden.rdbuf();
    EXPECT_EQ(actual, expected.str());
}

// Covers which identity becomes current and how many wrong passwords are allowed. The first three
// wrong attempts each show a box and leave the chooser open; a fourth wrong one closes it with
// Cancel and no box. So "a", "b", "c", "s3cret" gives three boxes and Ok, while "a", "b", "c", "d"
// gives three boxes and Cancel.
TEST_F(IdentityDialogsTest, TheChoosersCases)
{
    struct Case {
        const char* name;
        std::vector<ModalStep> steps;
        int result;
        int boxes;        // "Invalid password" boxes
        // Read only when the result is Ok, so the cancelled cases carry -1 as a filler.
        int chosen;       // index of the identity that is current after OK (into ids)
    };
    const std::vector<Case> cases = {
        {"an identity without password", {Choose(2), TypeAndContinue("")}, ui::ModalResult::Ok, 0, 2},
        {"the default identity with its password", {TypeAndContinue("s3cret")}, ui::ModalResult::Ok, 0, 0},
        {"case counts", {TypeAndContinue("S3CRET"), TypeAndContinue("s3cret")}, ui::ModalResult::Ok, 1, 0},
        {"the right password at the fourth attempt",
         {TypeAndContinue("a"), TypeAndContinue("b"), TypeAndContinue("c"), TypeAndContinue("s3cret")},
         ui::ModalResult::Ok, 3, 0},
        {"three boxes, then a silent cancel",
         {TypeAndContinue("a"), TypeAndContinue("b"), TypeAndContinue("c"), TypeAndContinue("d")},
         ui::ModalResult::Cancel, 3, -1},
        {"two identities of one name: the first", {Choose(0), TypeAndContinue("s3cret")}, ui::ModalResult::Ok, 0, 0},
        {"two identities of one name: the second", {Choose(1), TypeAndContinue("other")}, ui::ModalResult::Ok, 0, 1},
        {"Exit", {Click("CancelButton")}, ui::ModalResult::Cancel, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the module for this case. The chooser of the previous round refers to the old
        // module, but it was local to the loop body and is already gone.
        TearDown();
        SetUp();
        // A braced list is evaluated from left to right, so the ids are in the order of insertion.
        // The combo box indexes given to Choose match it: 0 and 1 are the two alices, told apart
        // only by their passwords, and 2 is guest.
        const std::vector<std::int64_t> ids = {AddIdentity("alice", "s3cret", true), AddIdentity("alice", "other"),
                                               AddIdentity("guest", "")};
        ui::ScriptedMessages messages;
        messages.Answer(ui::Button::Ok, c.boxes);
        ntg::IdentitiesForm chooser(*dm_, passwordDlg_, ui::Ownership::Node("DM"));
        EXPECT_EQ(ui::RunModal(chooser, c.steps), c.result);
        // Checks the exact number, so a box too many fails as well as one too few, also in the
        // cases that expect none.
        ASSERT_EQ(messages.Boxes().size(), static_cast<std::size_t>(c.boxes));
        for (const auto& box : messages.Boxes()) {
            EXPECT_EQ(box.kind, ui::MessageKind::Error);
            EXPECT_EQ(box.caption, "Invalid password");
            EXPECT_EQ(box.text, "Please enter valid identity password");
            EXPECT_EQ(box.owner, &chooser);
        }
        if (c.result == ui::ModalResult::Ok) {
            EXPECT_EQ(CurrentId(), ids.at(c.chosen));
        }
    }
}

// With no default, nothing is preselected and OkButton stays disabled until the user picks a row.
// Choosing index 1 must log in bob, the second row, which shows that the choice counts and not the
// first row.
TEST_F(IdentityDialogsTest, WithoutADefaultIdentityContinueWaitsForAChoice)
{
    AddIdentity("alice", "");
    AddIdentity("bob", "", false);
    ntg::IdentitiesForm chooser(*dm_, passwordDlg_);
    const int result = ui::RunModal(chooser, {[&](QWidget* w) {
                                                  auto* combo = ui::ChildAs<QComboBox>(w, "IdentitiesComboBox");
                                                  EXPECT_EQ(combo->count(), 2);
                                                  EXPECT_EQ(combo->currentIndex(), -1);
                                                  EXPECT_FALSE(ui::Child(w, "OkButton")->isEnabled());
                                                  ui::SaveScreenshot(w, "identities_form_no_default");
                                                  ui::Click(w, "OkButton"); // disabled: nothing happens
                                              },
                                              Choose(1),
                                              [&](QWidget* w) {
                                                  EXPECT_TRUE(ui::Child(w, "OkButton")->isEnabled());
                                                  ui::Click(w, "OkButton");
                                              }});
    EXPECT_EQ(result, ui::ModalResult::Ok);
    EXPECT_EQ(dm_->cdsIdentities.Field(*dm_->cdsIdentities.Current(), "username").AsText(), "bob");
}

// The chooser is never run here; its button reacts to changes of the table alone. A row added
// after construction enables it without a choice, unlike rows that were already there, which leave
// it disabled when none is the default.
TEST_F(IdentityDialogsTest, ContinueFollowsTheTableWhileTheChooserExists)
{
    ntg::IdentitiesForm chooser(*dm_, passwordDlg_);
    auto* ok = chooser.findChild<QPushButton*>("OkButton");
    EXPECT_FALSE(ok->isEnabled());
    AddIdentity("carol", "");
    EXPECT_TRUE(ok->isEnabled()); // rows exist, though none is chosen
    dm_->cdsIdentities.Clear();
    EXPECT_FALSE(ok->isEnabled());
}

// Creates an identity through the chooser's NewButton and checks what reaches the table. Blanks
// matter differently by place: "pa ss " keeps its trailing blank, a password of blanks only is
// stored as none, and a name of two blanks is accepted as it is.
TEST_F(IdentityDialogsTest, ANewIdentityIsStoredScrambledAndLoggedIn)
{
    struct Case {
        const char* name;
        const char* user;
        const char* password;
        // Worked out with the same call the table is expected to make: clear mark plus password,
        // scrambled with the user name. The name is part of the input, so equal passwords of
        // different users need not be stored alike.
        std::string stored; // empty: no password
    };
    const std::vector<Case> cases = {
        {"a password", "dave", "pa ss ", ntg::ScramblePassword(std::string(1, ntg::kClearPasswordMark) + "pa ss ", "dave", true)},
        {"blanks only", "erin", "   ", ""},
        {"a name of blanks", "  ", "x", ntg::ScramblePassword(std::string(1, ntg::kClearPasswordMark) + "x", "  ", true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        {
            // The inner block ends the chooser's life before the module it refers to is reset
            // further down.
            ntg::IdentitiesForm chooser(*dm_, passwordDlg_, ui::Ownership::Node("DM"));
            const int result = ui::RunModal(chooser, {Click("NewButton"),
                                                      [&](QWidget* dialog) {
                                                          // NewButton opens the very dialog object that was
                                                          // handed to the chooser, so this step already runs
                                                          // on passwordDlg_. Its OKBtn ends both dialogs: no
                                                          // further step presses Continue, yet the chooser
                                                          // returns Ok.
                                                          EXPECT_EQ(dialog, &passwordDlg_);
                                                          ui::TypeInto(dialog, "Name", c.user);
                                                          ui::TypeInto(dialog, "Password", c.password);
                                                          ui::TypeInto(dialog, "RePassword", c.password);
                                                          ui::SaveScreenshot(dialog, "password_dialog");
                                                          ui::Click(dialog, "OKBtn");
                                                      }});
            EXPECT_EQ(result, ui::ModalResult::Ok);
            const auto row = dm_->cdsIdentities.Current();
            // Stops the test when nobody is logged in, since the row is dereferenced right below.
            ASSERT_TRUE(row);
            EXPECT_EQ(dm_->cdsIdentities.Field(*row, "username").AsText(), c.user);
            const std::string stored = dm_->cdsIdentities.Field(*row, "password").AsText();
            EXPECT_EQ(stored, c.stored);
            if (!c.stored.empty()) {
                EXPECT_EQ(stored.front(), ntg::kScrambledPasswordMark);
                // Undoing the scrambling needs the same user name and must give back the password
                // exactly as typed.
                EXPECT_EQ(ntg::ClearPassword(stored, c.user), c.password);
            }
        }
        // Saved at once: a new start finds it.
        dm_.reset();
        // The old module was reset separately because a plain assignment would build the new one
        // first, and two modules would then have the same folder open at once.
        dm_ = std::make_unique<ntg::DataModule>(RecordsIn(dir_));
        EXPECT_EQ(dm_->cdsIdentities.Count(), 1u);
    }
}

// Walks one open dialog through three refusals and then a success: an empty name, a repeat with an
// extra trailing blank, a repeat in different case, and finally the exact "kept". Each refusal
// shows one box and leaves the dialog open for the next step.
TEST_F(IdentityDialogsTest, ThePasswordDialogRefusesAnEmptyNameAndDifferentPasswords)
{
    ui::ScriptedMessages messages;
    messages.Answer(ui::Button::Ok, 3);
    passwordDlg_.SetValues("old", "kept");
    const int result = ui::RunModal(passwordDlg_,
                                    {[](QWidget* w) {
                                         ui::TypeInto(w, "Name", "");
                                         ui::Click(w, "OKBtn");
                                     },
                                     [](QWidget* w) {
                                         ui::TypeInto(w, "Name", "frank");
                                         ui::TypeInto(w, "RePassword", "kept ");
                                         ui::Click(w, "OKBtn");
                                     },
                                     [](QWidget* w) {
                                         ui::TypeInto(w, "RePassword", "Kept");
                                         // The last two steps use Return instead of the button, so
                                         // the key must run the same checks as OKBtn.
                                         ui::PressKey(w, Qt::Key_Return);
                                     },
                                     [](QWidget* w) {
                                         ui::TypeInto(w, "RePassword", "kept");
                                         ui::PressKey(w, Qt::Key_Return);
                                     }});
    EXPECT_EQ(result, ui::ModalResult::Ok);
    ASSERT_EQ(messages.Boxes().size(), 3u);
    EXPECT_EQ(messages.Boxes()[0].text, "Please type in username");
    EXPECT_EQ(messages.Boxes()[1].text, "Passwords differ!");
    EXPECT_EQ(messages.Boxes()[2].text, "Passwords differ!");
    // The name was typed only in the second step, so it has to survive the refusals that follow.
    EXPECT_EQ(passwordDlg_.Name(), "frank");
    EXPECT_EQ(passwordDlg_.Password(), "kept");
    // Cancel leaves with Cancel, whatever was typed.
    EXPECT_EQ(ui::RunModal(passwordDlg_, {[](QWidget* w) { ui::PressKey(w, Qt::Key_Escape); }}),
              ui::ModalResult::Cancel);
}

// Runs the same dialog object twice. The second run must find both fields empty again, so the
// password of the first run may not linger in them.
TEST_F(IdentityDialogsTest, TheChangePasswordDialogStartsEmptyAndComparesExactly)
{
    ui::ScriptedMessages messages;
    ntg::frmChangePassword change;
    for (const char* typed : {"first", "second"}) {
        // One answer per round: each round first repeats the password as "other", which is refused
        // with one box, then corrects the second field and succeeds. That makes two boxes after
        // both rounds.
        messages.Answer(ui::Button::Ok);
        const int result = ui::RunModal(change, {[](QWidget* w) {
                                                     EXPECT_TRUE(ui::ChildAs<ui::LabeledEdit>(w, "Password1")->Text().isEmpty());
                                                     EXPECT_TRUE(ui::ChildAs<ui::LabeledEdit>(w, "Password2")->Text().isEmpty());
                                                 },
                                                 Type("Password1", typed), Type("Password2", "other"),
                                                 Click("btnOK"),
                                                 [typed](QWidget* w) {
                                                     ui::TypeInto(w, "Password2", typed);
                                                     ui::SaveScreenshot(w, "change_password");
                                                     ui::Click(w, "btnOK");
                                                 }});
        EXPECT_EQ(result, ui::ModalResult::Ok);
        // Read after the dialog has closed and before the next run empties its fields.
        EXPECT_EQ(change.Password(), typed);
    }
    ASSERT_EQ(messages.Boxes().size(), 2u);
    EXPECT_EQ(messages.Boxes()[1].text, "Passwords differ!");
    EXPECT_EQ(messages.Boxes()[1].owner, &change);
}

} // namespace
