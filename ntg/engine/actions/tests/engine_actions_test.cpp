// The engine's commands against scripted windows and scripted mailboxes.
#include "ntg/engine/actions/tests/action_test_support.h"
#include "ntg/engine/records/password_scrambling.h"
#include "platform/inet/web_address.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace ntg::actiontest {
namespace {

using jobtest::AccountSpec;
using jobtest::FakeServer;
using jobtest::Message;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Box = RecordingPrompter::Box;
using Kind = RecordingPrompter::Kind;

// Joins caption and text as "caption: text", so a box with an empty caption reads ": Build the
// connection please".
std::vector<std::string> BoxTexts(const RecordingPrompter& prompter) {
    std::vector<std::string> texts;
    for (const Box& box : prompter.Boxes()) texts.push_back(box.caption + ": " + box.text);
    return texts;
}

// Gives the user names of the identities whose yes/no field is set, in row order. A test that
// compares the whole list also proves that nobody else is marked.
std::vector<std::string> Marked(const dataset::Table& identities, const char* field) {
    std::vector<std::string> names;
    for (const auto row : identities.AllRows())
        if (identities.Field(row, field).AsBoolean()) names.push_back(identities.Field(row, "username").AsText());
    return names;
}

// The list is compared in full and in order, so adding, renaming or moving a command of this set
// means changing it here too.
TEST(EngineActions, HoldsTheModulesCommandsInOrder) {
    ActionRig rig;
    std::vector<std::string> names;
    for (const Command* command : rig.actions->Commands().All()) names.push_back(command->Name());
    EXPECT_THAT(names,
                ElementsAre("AddIdentity", "DeleteIdentity", "DefaultIdentity", "AutoLogin", "Login",
                            "ChangeIdentities", "ChangePassword", "UpdateStatus", "ReceiveIdentityMail", "ProcessMail",
                            "RunMailClient", "AddAccount", "DeleteAccount", "ApplyAcc", "Test", "AddFriends",
                            "FriendsRemove", "AddBlackList", "BlackListRemove", "AddToFilter", "RetrieveBody",
                            "Complain", "DelRetrieveBody", "DelBoxComplain", "CustomizeActionBars", "Brisklet",
                            "Tallyvane"));
    // A doubled ampersand in a caption stands for one visible ampersand; a single one, as in
    // "&Settings", marks the access key.
    EXPECT_EQ(rig["RunMailClient"].Caption(), "Process&&Run");
    EXPECT_EQ(rig["RunMailClient"].ImageIndex(), 5);
    EXPECT_EQ(rig["DelRetrieveBody"].Category(), "Friends");
    EXPECT_EQ(rig["CustomizeActionBars"].Caption(), "&Settings");
    EXPECT_EQ(rig.actions->InboxFrame()["SendErrorMsgAndDel"].Caption(), "Send error message && delete");
    // Disabled at start: the boxes are empty.
    for (const char* name : {"AddToFilter", "RetrieveBody", "Complain", "DelRetrieveBody"})
        EXPECT_FALSE(rig[name].Enabled()) << name;
    EXPECT_FALSE(rig.actions->DelboxFrame()["MoveToInBox"].Enabled());
}

// --- Data-change handlers -----------------------------------------------------------

struct HandlerCase {
    // Becomes part of the test's name, so it has to consist of letters and digits.
    const char* name;
    MessageBox box;
    int rows;
    // Given to the view as a plain number, so it need not fit the rows: "InBoxMarkedDuringJob" has
    // one row and two selected.
    int selected;
    bool jobRuns;  // a job is running: editing is off and the engine not stopped
    // Only the commands named here are compared; a case says nothing about the others.
    std::map<std::string, bool> enabled;
    std::string caption;
};

class Handlers : public ::testing::TestWithParam<HandlerCase> {};

TEST_P(Handlers, GiveTheEnabledStatesAndTheCount) {
    const HandlerCase& c = GetParam();
    ActionRig rig;
    // Both captions start with an outdated count, so a case passes only if the handler replaces
    // it.
    rig.views.SetModeCaption(0, "Incoming mail (3)");
    rig.views.SetModeCaption(1, "DelBox (7)");
    dataset::Table& table = c.box == MessageBox::InBox ? rig.dm->cdsInBox : rig.dm->cdsDelBox;
    for (int i = 0; i < c.rows; ++i) rig.AddMessage(table, "Message " + std::to_string(i));
    // Set after the rows were added, so the handlers run by the appends saw no selection. The call
    // below works the states out again with the right number.
    rig.views.SetSelectedCount(c.box, c.selected);
    if (c.jobRuns) {
        // Both halves of a running job are imitated: the engine is not stopped and editing is off.
        // EnableEditing brings the states and the caption up to date by itself, so no handler is
        // called here.
        rig.dm->Stopped = false;
        rig.actions->EnableEditing(false);
    } else {
        c.box == MessageBox::InBox ? rig.actions->InBoxDataChange() : rig.actions->DelBoxDataChange();
    }

    for (const auto& [name, expected] : c.enabled) {
        // The expected names are spread over three command sets, the module's own and those of the
        // two frames, so they are tried in turn until one knows the name.
        const Command* command = rig.actions->Commands().Find(name);
        if (!command) command = rig.actions->InboxFrame().Find(name);
        if (!command) command = rig.actions->DelboxFrame().Find(name);
        ASSERT_NE(command, nullptr) << name;
        EXPECT_EQ(command->Enabled(), expected) << name;
    }
    // Mode 0 is the in-box page and mode 1 the DelBox page.
    EXPECT_EQ(rig.views.ModeCaption(c.box == MessageBox::InBox ? 0 : 1), c.caption);
}

// With no rows, every command listed here is off, the selection commands included.
const std::map<std::string, bool> kInBoxOff = {
    {"AddToFilter", false}, {"RetrieveBody", false}, {"Complain", false},    {"Move2DelBox", false},
    {"Add2Friends", false}, {"Add2Blacklist", false}, {"SelectAll", false},  {"UnSelectAll", false},
    {"SendErrorMsg", false}, {"SendErrorMsgAndDel", false}};

// Marked rows switch off the commands for a single message, such as RetrieveBody, and leave the
// moves on; in the in-box they also switch on the error messages. With no rows the count goes and
// the space before it stays, hence "Incoming mail " at the end. During a job DelBoxComplain stays
// on while DelRetrieveBody and MoveToInBox go off.
INSTANTIATE_TEST_SUITE_P(
    Table, Handlers,
    ::testing::Values(
        HandlerCase{"EmptyInBox", MessageBox::InBox, 0, 0, false, kInBoxOff, "Incoming mail "},
        HandlerCase{"InBoxRows",
                    MessageBox::InBox, 2, 0, false,
                    {{"AddToFilter", true}, {"RetrieveBody", true}, {"Complain", true}, {"Move2DelBox", true},
                     {"Add2Friends", true}, {"SelectAll", true}, {"UnSelectAll", true}, {"SendErrorMsg", false},
                     {"SendErrorMsgAndDel", false}},
                    "Incoming mail (2)"},
        HandlerCase{"InBoxMarkedRows",
                    MessageBox::InBox, 2, 1, false,
                    {{"AddToFilter", false}, {"RetrieveBody", false}, {"Complain", false}, {"Move2DelBox", true},
                     {"SendErrorMsg", true}, {"SendErrorMsgAndDel", true}},
                    "Incoming mail (2)"},
        HandlerCase{"InBoxDuringJob",
                    MessageBox::InBox, 1, 0, true,
                    {{"AddToFilter", false}, {"RetrieveBody", false}, {"Move2DelBox", false}, {"SelectAll", false},
                     {"SendErrorMsg", false}, {"ReceiveIdentityMail", false}},
                    "Incoming mail (1)"},
        // Marked rows switch the bulk error messages on even while a job runs.
        HandlerCase{"InBoxMarkedDuringJob",
                    MessageBox::InBox, 1, 2, true,
                    {{"Complain", false}, {"Move2DelBox", false}, {"SendErrorMsg", true}},
                    "Incoming mail (1)"},
        HandlerCase{"EmptyDelBox",
                    MessageBox::DelBox, 0, 0, false,
                    {{"DelRetrieveBody", false}, {"DelBoxComplain", false}, {"MoveToInBox", false}},
                    "DelBox "},
        HandlerCase{"DelBoxRows",
                    MessageBox::DelBox, 3, 0, false,
                    {{"DelRetrieveBody", true}, {"DelBoxComplain", true}, {"MoveToInBox", true}},
                    "DelBox (3)"},
        HandlerCase{"DelBoxMarkedRows",
                    MessageBox::DelBox, 3, 1, false,
                    {{"DelRetrieveBody", false}, {"DelBoxComplain", false}, {"MoveToInBox", true}},
                    "DelBox (3)"},
        HandlerCase{"DelBoxDuringJob",
                    MessageBox::DelBox, 1, 0, true,
                    {{"DelRetrieveBody", false}, {"DelBoxComplain", true}, {"MoveToInBox", false}},
                    "DelBox (1)"}),
    [](const auto& info) { return std::string(info.param.name); });

// The caption is cut at its first parenthesis and the count, if there is one, is put behind the
// rest. "Incoming mail (3)" with 12 is cut to "Incoming mail " and becomes "Incoming mail (12)".
TEST(CountCaption, KeepsTheTextBeforeTheFirstParenthesis) {
    EXPECT_EQ(CountCaption("Incoming mail (3)", std::nullopt), "Incoming mail ");
    EXPECT_EQ(CountCaption("Incoming mail (3)", 12), "Incoming mail (12)");
    // No space is added: a caption without one before the count gets "(0)" directly behind the
    // word. Zero is a count like any other; only an empty optional leaves the parentheses out.
    EXPECT_EQ(CountCaption("Incoming mail", 0), "Incoming mail(0)");
    // Cutting at the last parenthesis would give "DelBox (a) (1)" here.
    EXPECT_EQ(CountCaption("DelBox (a) (b)", 1), "DelBox (1)");
    EXPECT_EQ(CountCaption("", std::nullopt), "");
}

TEST(Handlers, RunOnceAtTheEndOfABatch) {
    ActionRig rig;
    rig.views.SetModeCaption(0, "Incoming mail");
    {
        // The batch holds the change handlers back until its scope ends, so three appends lead to
        // one update of caption and commands.
        dataset::Batch batch(rig.dm->cdsInBox);
        for (int i = 0; i < 3; ++i) rig.AddMessage(rig.dm->cdsInBox, "Message");
        EXPECT_EQ(rig.views.ModeCaption(0), "Incoming mail") << "not inside the batch";
        EXPECT_FALSE(rig["Complain"].Enabled());
    }
    // The caption began without a trailing space, so the count follows the word directly.
    EXPECT_EQ(rig.views.ModeCaption(0), "Incoming mail(3)");
    EXPECT_TRUE(rig["Complain"].Enabled());
    // Outside a batch the change is reported at once, and the empty table takes the count out of
    // the caption again.
    rig.dm->cdsInBox.Clear();
    EXPECT_EQ(rig.views.ModeCaption(0), "Incoming mail");
    EXPECT_FALSE(rig["Complain"].Enabled());
}

// The remove commands follow the number of rows without UpdateAll: appending the first row
// switches them on, and removing the last one switches them off.
TEST(Handlers, FriendsAndBlackListRemoveFollowTheirRows) {
    ActionRig rig;
    EXPECT_FALSE(rig["FriendsRemove"].Enabled());
    rig.AddFriend("pal@example.org");
    EXPECT_TRUE(rig["FriendsRemove"].Enabled());
    EXPECT_FALSE(rig["BlackListRemove"].Enabled());
    rig.AddBlackListed("spam");
    EXPECT_TRUE(rig["BlackListRemove"].Enabled());

    ASSERT_TRUE(rig["FriendsRemove"].Run());
    EXPECT_EQ(rig.dm->cdsFriends.Count(), 0u);
    EXPECT_FALSE(rig["FriendsRemove"].Enabled());
    ASSERT_TRUE(rig["BlackListRemove"].Run());
    EXPECT_EQ(rig.dm->cdsBlackList.Count(), 0u);

    ASSERT_TRUE(rig["AddFriends"].Run());
    ASSERT_TRUE(rig["AddBlackList"].Run());
    // The add commands leave the new row to an editing window; the name handed over tells which
    // list it is for.
    EXPECT_THAT(rig.windows.calls, ElementsAre("EditNewRow Friends", "EditNewRow BlackList"));
}

// Looks at the commands from inside a running check, since they are back on by the time Run
// returns.
TEST(EnableEditing, SwitchesTheFilterModuleAndThePagesDuringACheck) {
    ActionRig rig;
    FakeServer server;
    server.Add("alice", "secret", {Message({"From: a@example.org", "Subject: One"})});
    rig.UseFakeServer(server);
    rig.AddIdentity("anna");
    rig.AddAccount({});
    std::map<std::string, bool> during;
    // Called while the check asks the server for a message, which is when the job is surely
    // running.
    server.onTop = [&](int) {
        during["ReceiveIdentityMail"] = rig["ReceiveIdentityMail"].Enabled();
        during["CustomizeActionBars"] = rig["CustomizeActionBars"].Enabled();
        during["FilterGrid"] = rig.actions->FilterFrame()["FilterGrid"].Enabled();
        // The filter module keeps its own states outside the command sets, so it is asked
        // separately.
        during["AddCategory"] = rig.filters->Enabled(FilterAction::AddCategory);
    };
    ASSERT_TRUE(rig["ReceiveIdentityMail"].Run());
    // A map runs through its keys in alphabetical order, so the pairs are listed that way and not
    // in the order they were stored.
    EXPECT_THAT(during, ElementsAre(std::pair{std::string("AddCategory"), false},
                                    std::pair{std::string("CustomizeActionBars"), false},
                                    std::pair{std::string("FilterGrid"), false},
                                    std::pair{std::string("ReceiveIdentityMail"), false}));
    // Editing went off once and came back on once; an extra entry would mean that a part of the
    // job switched it on too early.
    EXPECT_THAT(rig.editing, ElementsAre(false, true));
    EXPECT_TRUE(rig["ReceiveIdentityMail"].Enabled());
    EXPECT_TRUE(rig.filters->Enabled(FilterAction::AddCategory));
    EXPECT_TRUE(rig["Complain"].Enabled()) << "the in-box has the message";
}

// ProcessMail needs two things at once: rows in the DelBox and no running job. The test passes
// through the states in which one of them is missing.
TEST(ProcessMail, IsEnabledWhileTheDelBoxHasRowsAndNoJobRuns) {
    ActionRig rig;
    FakeServer server;
    server.Add("alice", "secret",
               {Message({"From: x@spam.example", "Subject: One"}), Message({"From: y@spam.example", "Subject: Two"})});
    rig.UseFakeServer(server);
    rig.AddIdentity("anna");
    rig.AddAccount({});
    rig.AddBlackListed("spam.example");
    rig.settings.TimerEnabled = true;  // no information box after processing

    rig.actions->UpdateAll();
    EXPECT_FALSE(rig["ProcessMail"].Enabled());
    std::vector<bool> duringCheck;
    server.onTop = [&](int number) {
        // At the second message the first one already has its row, so the running check is the one
        // remaining reason for the commands to be off.
        if (number != 2) return;
        // The state is worked out by the update function, so it is run here by hand, as UpdateAll
        // would do.
        rig["ProcessMail"].Update();
        duringCheck = {rig["ProcessMail"].Enabled(), rig["RunMailClient"].Enabled()};
    };
    ASSERT_TRUE(rig["ReceiveIdentityMail"].Run());
    EXPECT_THAT(duringCheck, ElementsAre(false, false)) << "a row is there, but the check runs";
    rig.actions->UpdateAll();
    EXPECT_TRUE(rig["ProcessMail"].Enabled());
    EXPECT_TRUE(rig["RunMailClient"].Enabled());
    ASSERT_TRUE(rig["ProcessMail"].Run());
    EXPECT_EQ(rig.dm->cdsDelBox.Count(), 0u);
    // Run calls the update first, which finds the DelBox emptied by the run before; no UpdateAll
    // is needed in between.
    EXPECT_FALSE(rig["ProcessMail"].Run()) << "disabled by its update: the DelBox is empty";
}

// --- Log-in and identities -------------------------------------------------------------

class Identities : public ::testing::Test {
protected:
    // Sets up two identities with one account each and nobody logged in, as at the start of the
    // program. Anna comes first and is therefore the default one.
    Identities() {
        rig.views.SetWindowCaption("");
        anna = rig.AddIdentity("anna");
        bob = rig.AddIdentity("bob");
        // Each account is added while its owner is the current identity, since the tests of the
        // visible accounts need one account on either side.
        rig.dm->cdsIdentities.SetCurrent(rig.IdentityRow(anna));
        annaAccount = rig.AddAccount({.description = "Anna's", .login = "anna"});
        rig.dm->cdsIdentities.SetCurrent(rig.IdentityRow(bob));
        bobAccount = rig.AddAccount({.description = "Bob's", .login = "bob"});
        // Adding an identity also logs it in; this takes it back, so a test can tell a log-in made
        // by its command from one left by the setup.
        rig.dm->IdentityId = -1;
        rig.dm->UserName.clear();
    }

    // The chooser: the user picks `id` and continues, or picks it and leaves.
    std::function<bool()> Pick(int id, bool continues = true) {
        // The id is captured by value because the chooser calls the function later, when the
        // arguments of Pick are gone.
        return [this, id, continues] {
            // The row moves even if the user leaves afterwards, so the cancel tests can check that
            // the command moves it back or ignores it.
            rig.dm->cdsIdentities.SetCurrent(rig.IdentityRow(id));
            return continues;
        };
    }
    int CurrentId() const {
        // Needs a current identity; without one the optional has nothing to give.
        return static_cast<int>(rig.dm->cdsIdentities.Field(*rig.dm->cdsIdentities.Current(), "id").AsInteger());
    }
    std::vector<std::string> VisibleAccounts() const {
        std::vector<std::string> names;
        // Runs over the rows the table shows at the moment, which after a log-in are the accounts
        // of that identity.
        for (const auto row : rig.dm->cdsAccounts.Rows())
            names.push_back(rig.dm->cdsAccounts.Field(row, "description").AsText());
        return names;
    }

    ActionRig rig;
    int anna = 0, bob = 0, annaAccount = 0, bobAccount = 0;
};

TEST_F(Identities, TheFirstIdentityBecomesTheDefaultOne) {
    EXPECT_THAT(Marked(rig.dm->cdsIdentities, "default"), ElementsAre("anna"));
}

TEST_F(Identities, AutoLoginTakesTheMarkedIdentityWithoutAsking) {
    rig.dm->cdsIdentities.SetField(rig.IdentityRow(bob), "AutoLogin", true);
    // The marked identity is also made current, and it is the current one that the automatic
    // log-in takes.
    rig.dm->cdsIdentities.SetCurrent(rig.IdentityRow(bob));
    rig.dm->AutoLoginFound = true;
    ASSERT_TRUE(rig["Login"].Run());
    // An empty list of calls proves that the chooser did not appear.
    EXPECT_THAT(rig.windows.calls, IsEmpty());
    EXPECT_EQ(rig.dm->IdentityId, bob);
    EXPECT_EQ(rig.dm->UserName, "bob");
    EXPECT_FALSE(rig.dm->LoginCancelled);
    // The log-in moves the default from anna to bob, with or without a chooser.
    EXPECT_THAT(Marked(rig.dm->cdsIdentities, "default"), ElementsAre("bob"));
    EXPECT_THAT(rig.views.Caption(), HasSubstr("bob"));
}

// Logging in touches four things together: the identity id, the default mark, the accounts shown
// and the window caption. A change to the log-in has to keep them in step.
TEST_F(Identities, TheChosenIdentityIsLoggedInAndBecomesTheOnlyDefault) {
    rig.windows.chooser.push_back(Pick(bob));
    ASSERT_TRUE(rig["Login"].Run());
    EXPECT_THAT(rig.windows.calls, ElementsAre("ChooseIdentity"));
    EXPECT_EQ(rig.dm->IdentityId, bob);
    EXPECT_FALSE(rig.dm->LoginCancelled);
    EXPECT_THAT(Marked(rig.dm->cdsIdentities, "default"), ElementsAre("bob"));
    EXPECT_THAT(VisibleAccounts(), ElementsAre("Bob's"));
    EXPECT_THAT(rig.views.Caption(), HasSubstr("User: bob"));
}

TEST_F(Identities, CancelAtStartLogsNobodyIn) {
    rig.windows.chooser.push_back(Pick(bob, false));
    // Run answers true although the user left the chooser: it says that the command was executed,
    // not that anybody was logged in.
    ASSERT_TRUE(rig["Login"].Run());
    EXPECT_TRUE(rig.dm->LoginCancelled);
    // The chooser left the current row on bob, but the log-in follows the user's answer and not
    // the row.
    EXPECT_EQ(rig.dm->IdentityId, -1);
    EXPECT_EQ(rig.dm->UserName, "");
    EXPECT_THAT(Marked(rig.dm->cdsIdentities, "default"), ElementsAre("anna")) << "unchanged";
}

TEST_F(Identities, CancelDuringTheRunKeepsTheLoggedInIdentity) {
    rig.windows.chooser.push_back(Pick(anna));
    ASSERT_TRUE(rig["Login"].Run());
    // The user looks at bob in the chooser, then leaves it.
    rig.windows.chooser.push_back(Pick(bob, false));
    // Cancelling means something else once somebody is logged in: the program goes on as before,
    // so LoginCancelled has to stay false.
    ASSERT_TRUE(rig["ChangeIdentities"].Run());
    EXPECT_EQ(rig.dm->IdentityId, anna);
    EXPECT_EQ(rig.dm->UserName, "anna");
    EXPECT_FALSE(rig.dm->LoginCancelled);
    // The chooser moved the row to bob, so the command has to set it back to anna; otherwise later
    // commands would work on the wrong identity.
    EXPECT_EQ(CurrentId(), anna);
    EXPECT_THAT(VisibleAccounts(), ElementsAre("Anna's"));
    EXPECT_THAT(rig.windows.calls, ElementsAre("ChooseIdentity", "ChooseIdentity"));
}

TEST_F(Identities, ChangeIdentitiesAsksEvenWhenAnIdentityLogsInAutomatically) {
    rig.dm->AutoLoginFound = true;
    rig.windows.chooser.push_back(Pick(bob));
    ASSERT_TRUE(rig["ChangeIdentities"].Run());
    // The flag is cleared before the log-in, since the marked identity would otherwise be taken
    // without a question and could not be changed.
    EXPECT_FALSE(rig.dm->AutoLoginFound);
    EXPECT_EQ(rig.dm->IdentityId, bob);
}

// Deleting the logged-in identity leaves nobody in, so the chooser follows at once, and leaving it
// closes the main window.
TEST_F(Identities, DeleteThenCancelClosesTheMainWindowAndKeepsTheAccounts) {
    rig.windows.chooser.push_back(Pick(anna));
    rig["Login"].Run();
    rig.prompter.answer = true;
    // Leaves without picking anyone; the chooser for the first log-in has already been used up.
    rig.windows.chooser.push_back([] { return false; });
    ASSERT_TRUE(rig["DeleteIdentity"].Run());
    EXPECT_THAT(BoxTexts(rig.prompter), ElementsAre("Delete Identities: Are you sure?"));
    EXPECT_THAT(rig.windows.calls, ElementsAre("ChooseIdentity", "ChooseIdentity", "CloseMainWindow"));
    // Anna was the default and is gone, and a cancelled chooser names no new one.
    EXPECT_THAT(Marked(rig.dm->cdsIdentities, "default"), IsEmpty());
    // The total counts are used because the rows shown depend on who is logged in, and here nobody
    // is.
    EXPECT_EQ(rig.dm->cdsIdentities.TotalCount(), 1u);
    EXPECT_EQ(rig.dm->cdsAccounts.TotalCount(), 2u) << "the accounts stay";
    EXPECT_EQ(rig.dm->IdentityId, -1);
}

TEST_F(Identities, DeleteThenOkLogsTheChosenIdentityIn) {
    rig.windows.chooser.push_back(Pick(anna));
    rig["Login"].Run();
    rig.prompter.answer = true;
    // Chosen after anna is deleted, so bob is the one identity left to pick.
    rig.windows.chooser.push_back(Pick(bob));
    ASSERT_TRUE(rig["DeleteIdentity"].Run());
    EXPECT_EQ(rig.dm->IdentityId, bob);
    EXPECT_EQ(rig.dm->UserName, "bob");
    EXPECT_THAT(Marked(rig.dm->cdsIdentities, "default"), ElementsAre("bob"));
    EXPECT_THAT(rig.views.Caption(), HasSubstr("User: bob"));
    // The second chooser belongs to the deletion, and the main window stays open because somebody
    // was picked.
    EXPECT_THAT(rig.windows.calls, ElementsAre("ChooseIdentity", "ChooseIdentity"));
}

TEST_F(Identities, DeleteAnsweredNoChangesNothing) {
    rig.prompter.answer = false;
    // The command counts as executed although the answer was no.
    ASSERT_TRUE(rig["DeleteIdentity"].Run());
    EXPECT_EQ(rig.dm->cdsIdentities.TotalCount(), 2u);
    EXPECT_THAT(rig.windows.calls, IsEmpty());
}

TEST_F(Identities, AutoLoginLeavesAtMostOneIdentityMarked) {
    // An older file may mark both.
    rig.dm->cdsIdentities.SetField(rig.IdentityRow(anna), "AutoLogin", true);
    rig.dm->cdsIdentities.SetField(rig.IdentityRow(bob), "AutoLogin", true);
    rig.dm->cdsIdentities.SetCurrent(rig.IdentityRow(anna));
    // The command is a switch for the current identity. Anna was marked, so she is switched off,
    // and bob's mark goes as well because the command clears the others each time.
    ASSERT_TRUE(rig["AutoLogin"].Run());
    EXPECT_THAT(Marked(rig.dm->cdsIdentities, "AutoLogin"), IsEmpty()) << "switched off for anna";
    ASSERT_TRUE(rig["AutoLogin"].Run());
    EXPECT_THAT(Marked(rig.dm->cdsIdentities, "AutoLogin"), ElementsAre("anna"));
    rig.dm->cdsIdentities.SetCurrent(rig.IdentityRow(bob));
    // Switching bob on has to take the mark from anna, or two identities would claim the automatic
    // log-in.
    ASSERT_TRUE(rig["AutoLogin"].Run());
    EXPECT_THAT(Marked(rig.dm->cdsIdentities, "AutoLogin"), ElementsAre("bob"));
}

TEST_F(Identities, SetAsDefaultClearsEveryOtherDefault) {
    // Together with anna, who got the mark as the first identity, this makes two defaults before
    // the command runs.
    rig.dm->cdsIdentities.SetField(rig.IdentityRow(bob), "default", true);
    const int carol = rig.AddIdentity("carol");
    // A new identity becomes the current row, and the command works on that one.
    ASSERT_EQ(CurrentId(), carol);
    ASSERT_TRUE(rig["DefaultIdentity"].Run());
    EXPECT_THAT(Marked(rig.dm->cdsIdentities, "default"), ElementsAre("carol"));
    EXPECT_FALSE(rig["DefaultIdentity"].Run()) << "disabled on the default identity";
    EXPECT_TRUE(rig["AutoLogin"].Enabled()) << "enabled while identities exist";
}

// Without identities these commands have no row to work on. The states come from update functions,
// hence the UpdateAll before the checks.
TEST(IdentityUpdates, WithoutIdentitiesDisableDefaultAndAutoLoginAndDeletion) {
    ActionRig rig;
    rig.actions->UpdateAll();
    EXPECT_FALSE(rig["DefaultIdentity"].Enabled());
    EXPECT_FALSE(rig["AutoLogin"].Enabled());
    EXPECT_FALSE(rig["DeleteIdentity"].Enabled());
    ASSERT_TRUE(rig["AddIdentity"].Run());
    rig.actions->UpdateAll();
    EXPECT_TRUE(rig["AutoLogin"].Enabled());
    EXPECT_TRUE(rig["DeleteIdentity"].Enabled());
    // The first identity is the default from the start, so there is nothing left to set.
    EXPECT_FALSE(rig["DefaultIdentity"].Enabled()) << "the only identity is the default one";
    EXPECT_EQ(Marked(rig.dm->cdsIdentities, "default").size(), 1u);
}

// --- Change password --------------------------------------------------------------------

struct PasswordCase {
    const char* name;
    // The setup stores it with the clear mark in front; an empty text leaves the field as the new
    // identity has it.
    std::string stored;                   // clear text; empty: none
    // No value means that the user cancels the question, which differs from an empty answer.
    std::optional<std::string> asked;     // the current password the user types
    std::optional<std::string> chosen;    // the new one
    std::vector<std::string> boxes;
    std::string after;                    // the clear password afterwards
    // False where the current password was wrong or the question was cancelled; the second window
    // must not open then.
    bool changeDialogShown;
};

class ChangePassword : public ::testing::TestWithParam<PasswordCase> {};

TEST_P(ChangePassword, AsksTheCurrentPasswordFirst) {
    const PasswordCase& c = GetParam();
    ActionRig rig;
    rig.AddIdentity("anna");
    const auto row = *rig.dm->cdsIdentities.Current();
    if (!c.stored.empty()) {
        // A password written with the clear mark is how the other code hands one over; the table
        // itself stores it scrambled.
        ASSERT_TRUE(rig.dm->cdsIdentities.SetField(row, "password", kClearPasswordMark + c.stored));
    }
    // Both answers are queued in every case, even where the second must stay unused; the list of
    // calls below shows which windows really opened.
    rig.windows.currentPasswords.push_back(c.asked);
    rig.windows.newPasswords.push_back(c.chosen);

    ASSERT_TRUE(rig["ChangePassword"].Run());
    EXPECT_THAT(BoxTexts(rig.prompter), ::testing::ElementsAreArray(c.boxes));
    const std::string stored = rig.dm->cdsIdentities.Field(row, "password").AsText();
    // The user name is part of the scrambling, so the same name is needed to read the password
    // back.
    EXPECT_EQ(ClearPassword(stored, "anna"), c.after);
    if (!stored.empty()) {
        // Holds for the cancelled cases too, where the command writes nothing: the clear text from
        // the setup was already scrambled when the field was set.
        EXPECT_EQ(stored.front(), kScrambledPasswordMark);
    }
    std::vector<std::string> expectedCalls = {"AskCurrentPassword anna"};
    if (c.changeDialogShown) expectedCalls.push_back("ChangePassword");
    EXPECT_EQ(rig.windows.calls, expectedCalls);
}

// "WrongOldPassword" differs from the stored one in a capital letter alone, so the comparison has
// to respect case. A new password of blanks changes nothing and shows no box, while 25 characters
// exceed the limit of 19 and do show one. With no password stored, the question is still asked and
// an empty answer passes.
INSTANTIATE_TEST_SUITE_P(
    Table, ChangePassword,
    ::testing::Values(
        PasswordCase{"WrongOldPassword", "old pw", "Old pw", "new pw",
                     {"Invalid password: Please enter valid identity password"}, "old pw", false},
        PasswordCase{"Right", "old pw", "old pw", "new pw", {}, "new pw", true},
        PasswordCase{"BlankNewPassword", "old pw", "old pw", "   ", {}, "old pw", true},
        PasswordCase{"NoPasswordYet", "", "", "first", {}, "first", true},
        PasswordCase{"TooLong", "old pw", "old pw", std::string(25, 'x'),
                     {"Error: The password is too long: at most 19 characters."}, "old pw", true},
        PasswordCase{"CancelledQuestion", "old pw", std::nullopt, "new pw", {}, "old pw", false},
        PasswordCase{"CancelledChange", "old pw", "old pw", std::nullopt, {}, "old pw", true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Accounts -----------------------------------------------------------------------------

class Accounts : public ::testing::Test {
protected:
    Accounts() { rig.AddIdentity("anna"); }

    void FillNewAccount() {
        AccountEdit& edit = rig.actions->Account();
        edit.SetField("host", "pop.example.org");
        edit.SetField("login", "anna");
        // The mark is a single character, so it is made a string first; adding it to the literal
        // "pw" would move a pointer instead of joining texts.
        edit.SetField("password", std::string(1, kClearPasswordMark) + "pw");
        edit.SetField("smtp_host", "smtp.example.org");
        edit.SetField("email", "anna@example.org");
    }

    ActionRig rig;
};

// Follows a new account from its defaults through a refused apply to the stored row. Until the
// table accepts it, the row lives in the AccountEdit alone.
TEST_F(Accounts, AddStartsAPendingRowThatApplyStores) {
    ASSERT_TRUE(rig["AddAccount"].Run());
    AccountEdit& edit = rig.actions->Account();
    EXPECT_EQ(edit.GetState(), AccountEdit::State::Insert);
    EXPECT_EQ(edit.Row()["proto"].AsText(), "POP3");
    EXPECT_EQ(edit.Row()["authtype"].AsText(), "Login");
    EXPECT_EQ(edit.Row()["port"].AsInteger(), 110);
    EXPECT_EQ(edit.Row()["description"].AsText(), "<New account>");
    EXPECT_TRUE(rig["ApplyAcc"].Enabled());
    // The test is off while the row is pending and comes back once it is stored.
    EXPECT_FALSE(rig["Test"].Enabled());
    EXPECT_EQ(rig.dm->cdsAccounts.Count(), 0u) << "nothing stored yet";

    // Without a login and an address the table refuses it; the row stays pending.
    ASSERT_TRUE(rig["ApplyAcc"].Run());
    // A refused apply keeps the state at Insert, so what the user typed is not lost and a second
    // apply can succeed.
    EXPECT_EQ(edit.GetState(), AccountEdit::State::Insert);
    EXPECT_EQ(rig.dm->cdsAccounts.Count(), 0u);

    FillNewAccount();
    ASSERT_TRUE(rig["ApplyAcc"].Run());
    EXPECT_EQ(edit.GetState(), AccountEdit::State::Browse);
    ASSERT_EQ(rig.dm->cdsAccounts.Count(), 1u);
    const auto stored = *rig.dm->cdsAccounts.Current();
    // The owner is filled in by the program from the logged-in identity; the setup never sets it.
    EXPECT_EQ(rig.dm->cdsAccounts.Field(stored, "identity").AsInteger(), rig.dm->IdentityId);
    EXPECT_EQ(ClearPassword(rig.dm->cdsAccounts.Field(stored, "password").TextView(), "anna"), "pw");
    EXPECT_FALSE(rig["ApplyAcc"].Enabled());
    EXPECT_TRUE(rig["Test"].Enabled());
    // The incomplete row was refused without a box, unlike the forbidden characters tested below.
    EXPECT_THAT(rig.prompter.Boxes(), IsEmpty());
}

struct UnsafeCase {
    const char* name;
    const char* field;
    // A string and not a plain character pointer, because one of the values contains a NUL.
    std::string value;
};

class UnsafeAccountFields : public ::testing::TestWithParam<UnsafeCase> {};

// The edit takes any text and the table judges it on apply. That gives one box, leaves the row
// pending for correction and the stored value untouched.
TEST_P(UnsafeAccountFields, AreRefusedAndTheRowStaysPending) {
    const UnsafeCase& c = GetParam();
    ActionRig rig;
    rig.AddIdentity("anna");
    const int id = rig.AddAccount({});
    AccountEdit& edit = rig.actions->Account();
    // Changing a field of a stored account starts the edit by itself, hence the state Edit below
    // and not Insert.
    ASSERT_TRUE(edit.SetField(c.field, c.value));
    ASSERT_TRUE(rig["ApplyAcc"].Run());
    EXPECT_EQ(edit.GetState(), AccountEdit::State::Edit);
    ASSERT_EQ(rig.prompter.Boxes().size(), 1u);
    EXPECT_THAT(rig.prompter.Boxes()[0].text, HasSubstr(std::string("The field ") + c.field + " must not contain"));
    const auto row = *rig.dm->cdsAccounts.Find("id", id);
    EXPECT_NE(rig.dm->cdsAccounts.Field(row, c.field).AsText(), c.value);
    // Every other writer meets the same refusal.
    EXPECT_FALSE(rig.dm->cdsAccounts.SetField(row, c.field, c.value));
}

// These values end up in lines of the mail protocols. The CR LF in the first would end the address
// and begin a second command, and a bracket would close the address early. The NUL needs the
// explicit length: "alice" has 5 characters, the NUL and the "x" make 7, and without the number
// the text would stop at 5.
INSTANTIATE_TEST_SUITE_P(Table, UnsafeAccountFields,
                         ::testing::Values(UnsafeCase{"EmailWithSecondRecipient", "email",
                                                      "alice@example.org\r\nRCPT TO:<eve@example.net>"},
                                           UnsafeCase{"HostWithBracket", "host", "pop.example.org>"},
                                           UnsafeCase{"LoginWithNul", "login", std::string("alice\0x", 7)},
                                           UnsafeCase{"SmtpHostWithLineFeed", "smtp_host", "smtp\nexample.org"},
                                           UnsafeCase{"EmailInBrackets", "email", "<alice@example.org>"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Accounts, DeleteRemovesTheCurrentAccountOrDropsAPendingNewOne) {
    rig.AddAccount({.description = "First"});
    rig.AddAccount({.description = "Second"});
    rig.actions->UpdateAll();
    EXPECT_TRUE(rig["DeleteAccount"].Enabled());

    // The pending row is not in the table yet, so deleting now cancels the insert and leaves both
    // stored accounts alone.
    ASSERT_TRUE(rig["AddAccount"].Run());
    ASSERT_TRUE(rig["DeleteAccount"].Run());
    EXPECT_EQ(rig.actions->Account().GetState(), AccountEdit::State::Browse);
    EXPECT_EQ(rig.dm->cdsAccounts.Count(), 2u) << "only the new row was dropped";

    // This time the edit belongs to a stored row, so the delete has to give up the change and
    // remove the account as well.
    ASSERT_TRUE(rig.actions->Account().SetField("description", "Renamed"));
    ASSERT_TRUE(rig["DeleteAccount"].Run());
    EXPECT_EQ(rig.actions->Account().GetState(), AccountEdit::State::Browse);
    ASSERT_EQ(rig.dm->cdsAccounts.Count(), 1u);
    // "Second" was current as the last one added, so it is the one deleted, and "First" takes its
    // place.
    EXPECT_EQ(rig.dm->cdsAccounts.Field(*rig.dm->cdsAccounts.Current(), "description").AsText(), "First");
    ASSERT_TRUE(rig["DeleteAccount"].Run());
    EXPECT_FALSE(rig["DeleteAccount"].Run()) << "no accounts left";
}

TEST_F(Accounts, TheTestWarnsWhenOffline) {
    rig.AddAccount({});
    rig.online = false;
    ASSERT_TRUE(rig["Test"].Run());
    // The box has no caption, so the joined text starts with the colon.
    EXPECT_THAT(BoxTexts(rig.prompter), ElementsAre(": Build the connection please"));
}

// Run answers true, yet there is neither a box nor a line in the server's log: the command stops
// before it opens a session.
TEST_F(Accounts, TheTestStopsWhileTheMailClientRuns) {
    rig.AddAccount({});
    rig.mailClientRuns = true;
    FakeServer server;
    rig.UseFakeServer(server);
    ASSERT_TRUE(rig["Test"].Run());
    EXPECT_THAT(rig.prompter.Boxes(), IsEmpty());
    EXPECT_THAT(server.log, IsEmpty());
}

// --- The timer ------------------------------------------------------------------------------

class Timer : public ::testing::Test {
protected:
    // One account with one message is ready to be checked, and the timer is enabled, so a tick
    // that does nothing must have been held back by the state under test.
    Timer() {
        server.Add("alice", "secret", {Message({"From: a@example.org", "Subject: One"})});
        rig.UseFakeServer(server);
        anna = rig.AddIdentity("anna");
        rig.AddAccount({});
        rig.settings.TimerEnabled = true;
    }
    // Every check logs in once for the one account, so the number of log-ins in the server's log
    // is the number of checks started.
    int Logins() const { return static_cast<int>(std::count(server.log.begin(), server.log.end(), "alice LOGIN")); }

    FakeServer server;
    ActionRig rig;
    int anna = 0;
};

TEST_F(Timer, StartsACheckWhileIdle) {
    rig.actions->TimerFired();
    EXPECT_EQ(Logins(), 1);
    EXPECT_EQ(rig.dm->cdsInBox.Count(), 1u);
}

TEST_F(Timer, DoesNothingDuringTheChooser) {
    // Fires the timer whenever a scripted window is open, and the chooser below fires it once more
    // from inside.
    rig.windows.whileModal = [&] { rig.actions->TimerFired(); };
    rig.windows.chooser.push_back([&] {
        rig.actions->TimerFired();
        // Leaving the chooser keeps anna logged in, so the tick after it still has an account to
        // check.
        return false;
    });
    rig["ChangeIdentities"].Run();
    EXPECT_EQ(Logins(), 0);
    // Removed first, so that the one log-in counted below comes from the tick made outside any
    // window.
    rig.windows.whileModal = nullptr;
    rig.actions->TimerFired();
    EXPECT_EQ(Logins(), 1) << "the scope closed with the chooser";
}

TEST_F(Timer, DoesNothingDuringEveryModalWindowOfTheCommands) {
    rig.windows.whileModal = [&] { rig.actions->TimerFired(); };
    // AddToFilter and Complain are off while the in-box is empty, so a row is needed for their
    // windows to open.
    rig.AddMessage(rig.dm->cdsInBox, "Message", 1, 1);
    for (const char* name : {"ChangePassword", "CustomizeActionBars", "AddToFilter", "Complain"})
        rig[name].Run();
    // Shows that all four windows opened and therefore that the timer fired in each; without this
    // the zero log-ins would prove nothing.
    EXPECT_THAT(rig.windows.calls, ElementsAre("AskCurrentPassword anna", "ShowSettings", "AddToFilter", "Complain"));
    EXPECT_EQ(Logins(), 0);
}

TEST_F(Timer, DoesNothingWhileAnAccountIsEdited) {
    // A check during an edit could disturb the pending row, so the timer waits until the edit is
    // applied or cancelled.
    ASSERT_TRUE(rig.actions->Account().Edit());
    rig.actions->TimerFired();
    EXPECT_EQ(Logins(), 0);
    rig.actions->Account().Cancel();
    rig.actions->TimerFired();
    EXPECT_EQ(Logins(), 1);
}

TEST_F(Timer, DoesNothingDuringAJob) {
    // The tick comes in the middle of the check. The one log-in is that of the outer check, so no
    // second one was started inside it.
    server.onTop = [&](int) { rig.actions->TimerFired(); };
    ASSERT_TRUE(rig["ReceiveIdentityMail"].Run());
    EXPECT_EQ(Logins(), 1);
}

// --- In-box and DelBox commands ----------------------------------------------------------------

class Messages : public ::testing::Test {
protected:
    // Receives two messages for real through the fake server: "Hello" ends up in the in-box as
    // number 1 and the offer, by its sender's domain, in the DelBox as number 2.
    Messages() {
        server.Add("alice", "secret",
                   {Message({"From: Ann <ann@example.org>", "To: alice@example.org", "Subject: Hello",
                             "Date: Tue, 1 Jul 2003 10:52:37 +0200"},
                            "First line.\r\nSecond line."),
                    Message({"From: x@spam.example", "Subject: Offer"}, "Buy.")});
        rig.UseFakeServer(server);
        anna = rig.AddIdentity("anna");
        account = rig.AddAccount({.email = "alice@example.org"});
        rig.AddBlackListed("spam.example");
        // A fatal assertion cannot be used in a constructor, so a failure is noted and the setup
        // goes on.
        EXPECT_TRUE(rig["ReceiveIdentityMail"].Run());
        inboxRow = *rig.dm->cdsInBox.Current();
        // Kept so that the failure tests can show that the row's text was not touched.
        storedHeader = rig.dm->cdsInBox.Field(inboxRow, "header").AsText();
    }

    FakeServer server;
    ActionRig rig;
    int anna = 0, account = 0;
    dataset::RowId inboxRow{};
    std::string storedHeader;
};

TEST_F(Messages, RetrieveBodyStoresTheHeaderAndTheText) {
    // Dialling needs the entry in the phone book and among the connections as well as the three
    // settings; they are made after the check, so the calls seen below belong to RetrieveBody.
    rig.phonebook.entries = {"Modem"};
    rig.connections.Add("Modem");
    rig.settings.DialUpEnabled = true;
    rig.settings.HangUpAfterJob = true;
    rig.settings.DialUpConnection = "Modem";
    ASSERT_TRUE(rig["RetrieveBody"].Run());
    // The stored text is the header lines, each with CR LF, then LF CR as the border, then the
    // body. The border differs from the usual blank line, so code that splits the text again has
    // to look for that order.
    EXPECT_EQ(rig.dm->cdsInBox.Field(inboxRow, "header").AsText(),
              "From: Ann <ann@example.org>\r\nTo: alice@example.org\r\nSubject: Hello\r\n"
              "Date: Tue, 1 Jul 2003 10:52:37 +0200\r\n\n\rFirst line.\r\nSecond line.");
    EXPECT_THAT(rig.phonebook.calls, ElementsAre("up Modem", "down Modem"));
    EXPECT_THAT(rig.prompter.Boxes(), IsEmpty());

    ASSERT_TRUE(rig["DelRetrieveBody"].Run());
    EXPECT_THAT(rig.dm->cdsDelBox.Field(*rig.dm->cdsDelBox.Current(), "header").AsText(), HasSubstr("\n\rBuy."));
    EXPECT_EQ(rig.phonebook.calls.size(), 2u) << "only the in-box variant dials";
}

TEST_F(Messages, RetrieveBodyKeepsTheHeaderWhenTheMessageIsGone) {
    // The row still says number 1, which is now the offer. A fetch by the number would succeed and
    // return the wrong mail.
    server.RemoveMessage("alice", 1);  // another client took it; message 2 is now number 1
    ASSERT_TRUE(rig["RetrieveBody"].Run());
    EXPECT_THAT(BoxTexts(rig.prompter), ElementsAre("Error: Retrive message error"));
    EXPECT_EQ(rig.dm->cdsInBox.Field(inboxRow, "header").AsText(), storedHeader);
    // The mismatch has to be found before the fetch, not after it, so the log must show no RETR
    // for that number.
    EXPECT_THAT(server.log, ::testing::Not(::testing::Contains("alice RETR 1")));
}

TEST_F(Messages, RetrieveBodyKeepsTheHeaderWhenTheLogInFails) {
    // Changed after the check, so the account's stored password was right once and now fails.
    server.boxes["alice"].password = "changed";
    ASSERT_TRUE(rig["RetrieveBody"].Run());
    EXPECT_THAT(BoxTexts(rig.prompter), ElementsAre("Error: Retrive message error"));
    EXPECT_EQ(rig.dm->cdsInBox.Field(inboxRow, "header").AsText(), storedHeader);
}

TEST_F(Messages, RetrieveBodyKeepsTheHeaderWhenTheFetchFails) {
    // Here the log-in and the message's identity are right and the fetch itself fails; the header
    // must not be replaced by half a result.
    server.failRetr = {1};
    ASSERT_TRUE(rig["RetrieveBody"].Run());
    EXPECT_THAT(BoxTexts(rig.prompter), ElementsAre("Error: Retrive message error"));
    EXPECT_EQ(rig.dm->cdsInBox.Field(inboxRow, "header").AsText(), storedHeader);
}

TEST_F(Messages, RetrieveBodyWithoutASessionKindReportsInsteadOfCrashing) {
    const auto stored = *rig.dm->cdsAccounts.Find("id", account);
    // No session is made for this code, so the command has to cope with a null session and report
    // it like other failures.
    ASSERT_TRUE(rig.dm->cdsAccounts.SetField(stored, "proto", "XXXX"));
    ASSERT_TRUE(rig["RetrieveBody"].Run());
    EXPECT_THAT(BoxTexts(rig.prompter), ElementsAre("Error: Retrive message error"));
    EXPECT_EQ(rig.dm->cdsInBox.Field(inboxRow, "header").AsText(), storedHeader);
}

TEST_F(Messages, RetrieveBodyOnlyReachesTheLoggedInIdentitysAccounts) {
    const int bob = rig.AddIdentity("bob");  // logs bob in
    ASSERT_EQ(rig.dm->IdentityId, bob);
    // Drops the lines written by the check in the setup, so an empty log below means that no
    // connection was tried.
    server.log.clear();
    ASSERT_TRUE(rig["RetrieveBody"].Run());
    // The row belongs to anna's account, which is out of reach while bob is logged in; the account
    // is refused before any server is asked.
    EXPECT_THAT(BoxTexts(rig.prompter), ElementsAre("Error: Retrive message error"));
    EXPECT_THAT(server.log, IsEmpty());
    EXPECT_EQ(rig.dm->cdsInBox.Field(inboxRow, "header").AsText(), storedHeader);
}

TEST_F(Messages, ComplainHandsTheRowToTheComplaintWindow) {
    ASSERT_TRUE(rig["Complain"].Run());
    ASSERT_EQ(rig.windows.complaints.size(), 1u);
    const ComplaintFields& fields = rig.windows.complaints[0];
    // The complaint gets the header as stored, with no fetch of the body first.
    EXPECT_EQ(fields.MessageText, storedHeader);
    EXPECT_EQ(fields.SenderText, "Ann <ann@example.org>");
    EXPECT_EQ(fields.DateText, DateText(rig.dm->cdsInBox.Field(inboxRow, "date")));
    // Needed beside the comparison above, which would also pass if both texts were empty.
    EXPECT_FALSE(fields.DateText.empty());
    EXPECT_EQ(fields.AccountId, account);
    EXPECT_EQ(fields.MessageNumber, 1);
    EXPECT_EQ(fields.OwnEmail, "alice@example.org");
    EXPECT_EQ(fields.OriginalSubject, "Hello");

    ASSERT_TRUE(rig["DelBoxComplain"].Run());
    ASSERT_EQ(rig.windows.complaints.size(), 2u);
    EXPECT_EQ(rig.windows.complaints[1].OriginalSubject, "Offer");
    // The number is the message's place on the server, not the row's place in the DelBox, where it
    // is the only one.
    EXPECT_EQ(rig.windows.complaints[1].MessageNumber, 2);
}

TEST_F(Messages, ComplainTakesNoAddressOfAnotherAccount) {
    rig.AddIdentity("bob");
    rig.AddAccount({.description = "Bob's", .login = "bob", .email = "bob@example.org"});
    ASSERT_TRUE(rig["Complain"].Run());
    ASSERT_EQ(rig.windows.complaints.size(), 1u);
    // The message came through anna's account while bob is logged in. An empty address is right
    // here; bob's would make the complaint come from someone who never got the mail.
    EXPECT_EQ(rig.windows.complaints[0].OwnEmail, "");
}

TEST_F(Messages, AddToFilterShowsTheRuleDialogForTheHeader) {
    ASSERT_TRUE(rig["AddToFilter"].Run());
    // The dialog gets the whole stored header of the current row, from which a rule can be made.
    EXPECT_THAT(rig.windows.filterHeaders, ElementsAre(storedHeader));
}

TEST(ProductPages, OpenOnlyWebAddresses) {
    ActionRig rig;
    ASSERT_TRUE(rig["Brisklet"].Run());
    EXPECT_THAT(rig.windows.calls, ElementsAre("OpenUrl " + std::string(kBriskletPage)));
    // The scheme is compared without regard to case.
    EXPECT_TRUE(inet::IsWebAddress("HTTP://example.com/a"));
    // Beside the other schemes these fail on their form: a space in the host, one slash instead of
    // two, no host after the slashes, and no text.
    for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "https://exa mple.com", "http:/x", "https://", ""})
        EXPECT_FALSE(inet::IsWebAddress(address)) << address;
}

TEST(ProductPages, ShowAnErrorForAnotherKindOfAddress) {
    // The page has to be in the environment before the actions are built, so the test wires them
    // itself and does not use the ActionRig, whose constructor does it all.
    jobtest::JobRig base;
    jobtest::ScriptedActionWindows windows;
    ActionEnvironment env{*base.dm,     *base.filters, *base.jobs, base.settings, *base.translator, base.dialer,
                          base.host,    base.views,    base.prompter, base.clock, windows};
    env.tallyvanePage = "file:///etc/passwd";
    EngineActions actions(std::move(env));
    ASSERT_TRUE(actions["Tallyvane"].Run());
    // The address is checked before the window layer is asked to open it, so no call is recorded
    // and the user gets a box with the address.
    EXPECT_THAT(windows.calls, IsEmpty());
    EXPECT_THAT(BoxTexts(base.prompter), ElementsAre("Error: This is no web address: file:///etc/passwd"));
}

TEST(RetrievedBodyText, DecodesTheHeaderAndTheLastTextPart) {
    // The empty line ends the header; what follows is the quoted-printable text, in which "=3D"
    // stands for an equals sign.
    const std::vector<std::string> lines = {
        "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=",
        "Content-Type: text/plain; charset=utf-8",
        "Content-Transfer-Encoding: quoted-printable",
        "",
        "Gr=C3=B6=C3=9Fe =3D 5",
    };
    // Both decodings show up: the encoded word in the subject and the text by its transfer
    // encoding. The empty line is replaced by LF CR, and the last line gets no line end.
    EXPECT_EQ(RetrievedBodyText(lines),
              "Subject: Grüße\r\nContent-Type: text/plain; charset=utf-8\r\n"
              "Content-Transfer-Encoding: quoted-printable\r\n\n\rGröße = 5");
}

} // namespace
} // namespace ntg::actiontest
