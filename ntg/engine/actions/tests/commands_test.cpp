// Commands: the update-then-execute rule and the order of a set.
#include "ntg/engine/actions/commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace ntg {
namespace {

using ::testing::ElementsAre;

// One row of the truth table: the state before the run, the state the update sets, and whether
// execute follows.
struct RunCase {
    const char* name;
    bool enabledBefore;
    bool enabledByUpdate; // what the update function sets
    bool executes;
};

class CommandRun : public ::testing::TestWithParam<RunCase> {};

// The log of calls shows the order as well as the number, so an execute ahead of its update would
// fail the case.
TEST_P(CommandRun, UpdatesFirstAndExecutesOnlyWhenStillEnabled) {
    const RunCase& c = GetParam();
    Command command("Receive", "Receive Mail");
    command.SetEnabled(c.enabledBefore);
    std::vector<std::string> calls;
    // The update always sets the state, so what counts is its value after the update and not the
    // one before the run.
    command.update = [&] {
        calls.push_back("update");
        command.SetEnabled(c.enabledByUpdate);
    };
    command.execute = [&] { calls.push_back("execute"); };

    // Run returns whether execute was called, so a caller can tell a disabled command from one
    // that did its work.
    EXPECT_EQ(command.Run(), c.executes);
    if (c.executes)
        EXPECT_THAT(calls, ElementsAre("update", "execute"));
    else
        EXPECT_THAT(calls, ElementsAre("update"));
}

// "DisabledByUpdate" and "EnabledByUpdate" start in the opposite state from the one they end in;
// they would fail if Run looked at the state before updating.
INSTANTIATE_TEST_SUITE_P(Cases, CommandRun,
                         ::testing::Values(RunCase{"Disabled", false, false, false},
                                           RunCase{"DisabledByUpdate", true, false, false},
                                           RunCase{"EnabledByUpdate", false, true, true},
                                           RunCase{"Enabled", true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without an update function the state set by SetEnabled decides alone.
TEST(Command, DisabledWithoutUpdateDoesNotRun) {
    Command command("Complain", "Complain", "InBox");
    int runs = 0;
    command.execute = [&] { ++runs; };
    command.SetEnabled(false);
    EXPECT_FALSE(command.Run());
    EXPECT_EQ(runs, 0);
    command.SetEnabled(true);
    EXPECT_TRUE(command.Run());
    EXPECT_EQ(runs, 1);
}

// The command is enabled but has nothing to execute; Run answers false and does not call the empty
// function.
TEST(Command, WithoutExecuteReportsThatNothingRan) {
    Command command("SelectAll", "Select all");
    EXPECT_FALSE(command.Run());
}

TEST(Command, ListenersHearOnlyChangesUntilTheyUnsubscribe) {
    Command command("Test", "Test", "Accounts");
    std::vector<bool> heard;
    const int token = command.Subscribe([&] { heard.push_back(command.Enabled()); });
    // A command starts enabled, so this call changes nothing and the listener is not told.
    command.SetEnabled(true); // no change
    command.SetEnabled(false);
    command.SetEnabled(false);
    command.SetEnabled(true);
    command.Unsubscribe(token);
    command.SetEnabled(false);
    // Five calls of SetEnabled give two entries: two calls repeat the state, and the last one
    // comes after Unsubscribe.
    EXPECT_THAT(heard, ElementsAre(false, true));
}

TEST(Command, AListenerMayUnsubscribeItselfWhileItIsTold) {
    Command command("Test", "Test");
    int calls = 0;
    int token = 0;
    // The token is captured by reference because Subscribe returns it only after the listener has
    // been made.
    token = command.Subscribe([&] {
        ++calls;
        command.Unsubscribe(token);
    });
    // The listener removes itself during this notification, so the second change finds nobody to
    // tell.
    command.SetEnabled(false);
    command.SetEnabled(true);
    EXPECT_EQ(calls, 1);
}

// The order of Add is the order of All; a name identifies one command, so adding "Login" again is
// refused.
TEST(CommandSet, KeepsTheOrderOfDeclarationAndFindsByName) {
    CommandSet set("DM");
    set.Add("Login", "Login", "Identities");
    set.Add("AddAccount", "Add", "Accounts");
    set.Add("Brisklet", "Brisklet", "Misc", 3);
    std::vector<std::string> names;
    for (const Command* command : set.All()) names.push_back(command->Name());
    EXPECT_THAT(names, ElementsAre("Login", "AddAccount", "Brisklet"));
    EXPECT_EQ(set["Brisklet"].ImageIndex(), 3);
    EXPECT_EQ(set["AddAccount"].Category(), "Accounts");
    // Find answers a missing name with null, while the index operator throws; use Find where a
    // name may be absent.
    EXPECT_EQ(set.Find("Logout"), nullptr);
    EXPECT_THROW(set["Logout"], std::out_of_range);
    EXPECT_THROW(set.Add("Login", "Again"), std::invalid_argument);
}

TEST(CommandSet, UpdateAllRunsEveryUpdateInOrder) {
    CommandSet set("DM");
    std::vector<std::string> order;
    // Add returns the stored command, so its update can be set at once. The name is captured by
    // value because the loop variable changes with each round.
    for (const char* name : {"First", "Second", "Third"}) set.Add(name, name).update = [&order, name] { order.push_back(name); };
    // A command without an update function is passed over, and the ones after it still run.
    set["Second"].update = nullptr;
    set.UpdateAll();
    EXPECT_THAT(order, ElementsAre("First", "Third"));
}

} // namespace
} // namespace ntg
