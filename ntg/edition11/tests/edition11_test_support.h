// The step log and status panel in memory, and an edition 1.1 engine over a JobRig.
#pragma once

#include "ntg/edition11/edition11_jobs.h"
#include "ntg/engine/jobs/tests/job_test_support.h"
#include "ntg/engine/mailbox/session_factory.h"
#include "ntg/engine/seams/seams.h"

#include <functional>
#include <string>
#include <vector>

namespace ntg::edition11::testing {

// Keeps in memory what the jobs would show on screen, and joins edition 1.1's jobs to a JobRig, so
// that tests can run them and read the outcome from plain members. The jobs add a log line, get
// its index back and later set a status by that index; clearing the log makes earlier indexes
// invalid. The rig's callbacks read its members at each call, so a test may change them after
// construction.
class MemoryStepLog : public StepLog {
public:
    // The callback runs when the line is already stored, so a test can step in at a given point of
    // a job. It must not add or clear lines: the index returned is computed after it.
    int AddLine(const std::string& caption) override {
        lines.push_back({caption, ""});
        if (onAddLine) onAddLine(caption);
        return static_cast<int>(lines.size()) - 1;
    }
    // An index without a line throws std::out_of_range instead of being ignored.
    void SetStatus(int line, const std::string& status) override { lines.at(static_cast<std::size_t>(line)).second = status; }
    void ScrollTo(int) override {}
    void ScrollBy(int) override {}
    void Clear() override { lines.clear(); }
    void Show() override { visible = true; }
    void Hide() override { visible = false; }
    void SetAccountDescription(const std::string& text) override { description = text; }
    void SetMessageCount(const std::string& text) override { messages = text; }
    void SetTotalSize(const std::string& text) override { size = text; }

    // Each line as "<caption>" or "<caption> | <status>".
    std::vector<std::string> Text() const {
        std::vector<std::string> text;
        for (const auto& [caption, status] : lines) text.push_back(status.empty() ? caption : caption + " | " + status);
        return text;
    }

    std::vector<std::pair<std::string, std::string>> lines;
    bool visible = false;
    // These stay "N/A" until a job sets them; Clear() does not put them back.
    std::string description = "N/A", messages = "N/A", size = "N/A";
    std::function<void(const std::string&)> onAddLine;
};

// Holds the last values set. The position is not limited to the maximum, so a step too many can be
// seen.
class MemoryCheckPanel : public CheckPanel {
public:
    void SetVisible(bool shown) override { visible = shown; }
    void SetProgressMaximum(int value) override { maximum = value; }
    void SetProgressPosition(int value) override { position = value; }
    void StepProgress() override { ++position; }

    bool visible = false;
    int maximum = 0, position = 0;
};

// Edition 1.1's jobs on a JobRig of that edition; no mail client runs.
struct Edition11Rig {
    // The callbacks capture this object's address, so a copied or moved rig would still have jobs
    // that use the old one.
    Edition11Rig()
        : rig(EditionPolicy::Of(Edition::Edition11)),
          jobs(JobsEnvironment{*rig.jobs, *rig.dm, *rig.translator, rig.host, log, panel, rig.views, rig.prompter,
                               rig.clock, [this] { return mailClientRuns; },
                               [this](std::string_view protocol) {
                                   // A session factory set on the JobRig takes the place of the
                                   // real mailbox adapter, decided anew for each session.
                                   return rig.sessions ? rig.sessions(protocol)
                                                       : CreateMailboxAdapter(protocol, MailboxEdition::Edition11);
                               },
                               [this] { return &rig.filters->Engine(); },
                               [this](bool enabled) { rig.editing.push_back(enabled); }}) {}

    jobtest::JobRig rig;
    MemoryStepLog log;
    MemoryCheckPanel panel;
    bool mailClientRuns = false;
    // Declared last because it is built from the members above, and so it is also destroyed before
    // them.
    Jobs jobs;
};

} // namespace ntg::edition11::testing
