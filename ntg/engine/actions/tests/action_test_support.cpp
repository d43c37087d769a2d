/*
 * Puts an EngineActions on top of the job rig's parts, for tests that run commands without real
 * windows. The environment's callbacks read the rig's flags and session maker when they are
 * called, so a test can change them after construction. The job rig's editing hook is tied to the
 * actions, and the destructor has to untie it first.
 */
#include "ntg/engine/actions/tests/action_test_support.h"

#include "ntg/engine/mailbox/session_factory.h"

#include <stdexcept>

namespace ntg::actiontest {

ActionRig::ActionRig() {
    ActionEnvironment env{*dm, *filters, *jobs, settings, *translator, dialer, host, views, prompter, clock, windows};
    env.isOnline = [this] { return online; };
    env.mailClientRunning = [this] { return mailClientRuns; };
    env.createSession = [this](std::string_view protocol) {
        return sessions ? sessions(protocol) : CreateMailboxAdapter(protocol);
    };
    actions = std::make_unique<EngineActions>(std::move(env));
    onEnableEditing = [this](bool enabled) { actions->EnableEditing(enabled); };
}

ActionRig::~ActionRig() {
    // The hook belongs to the base class and outlives the actions it calls, so it goes before
    // them.
    onEnableEditing = nullptr;
    actions.reset();
}

dataset::RowId ActionRig::AddMessage(dataset::Table& box, const std::string& subject, int accountId, int number) {
    dataset::Record row = box.NewRecord();
    row.Set("subject", subject);
    row.Set("from", "Sender <sender@example.net>");
    row.Set("header", "Subject: " + subject + "\r\n");
    row.Set("idaccount", accountId);
    row.Set("messagenum", number);
    const auto posted = box.Append(std::move(row));
    if (!posted) throw std::runtime_error("message refused: " + posted.message);
    return posted.row;
}

dataset::RowId ActionRig::IdentityRow(int id) const {
    const auto row = dm->cdsIdentities.Find("id", id);
    if (!row) throw std::runtime_error("no identity " + std::to_string(id));
    return *row;
}

} // namespace ntg::actiontest
