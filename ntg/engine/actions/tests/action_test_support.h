// The engine with its actions, headless: the job rig, scripted action
// windows, and the actions wired as the jobs' editing switch.
#pragma once

#include "ntg/engine/actions/engine_actions.h"
#include "ntg/engine/jobs/tests/job_test_support.h"

#include <memory>
#include <string>

namespace ntg::actiontest {

class ActionRig : public jobtest::JobRig {
public:
    ActionRig();
    ~ActionRig();

    jobtest::ScriptedActionWindows windows;
    std::unique_ptr<EngineActions> actions;

    Command& operator[](std::string_view name) { return (*actions)[name]; }

    // A message row as a check appends it.
    dataset::RowId AddMessage(dataset::Table& box, const std::string& subject, int accountId = 1, int number = 1);
    // The row of the identity with that id.
    dataset::RowId IdentityRow(int id) const;
};

} // namespace ntg::actiontest
