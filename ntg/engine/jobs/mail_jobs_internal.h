// What the parts of MailJobs share: its scope guards and the message identity helpers.
#pragma once

#include "ntg/engine/complaints/account_sessions.h"
#include "ntg/engine/jobs/mail_jobs.h"
#include "ntg/engine/mailbox/mailbox_session.h"
#include "platform/dataset/table.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ntg {

// The one job guard: set while a job runs, whatever else happens.
class MailJobs::Running {
public:
    explicit Running(MailJobs& jobs);
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    MailJobs& jobs_;
};

// The state of a running job: DataModule::Stopped false, editing off, the
// tray cycling and Stop enabled. Finish() gives the idle state back; the
// destructor does it on every other way out too, and then hides the status
// window and clears the status bar.
class MailJobs::ActiveJob {
public:
    ActiveJob(MailJobs& jobs, TrayState tray);
    ~ActiveJob();
    ActiveJob(const ActiveJob&) = delete;
    ActiveJob& operator=(const ActiveJob&) = delete;

    void Finish();

private:
    MailJobs& jobs_;
    bool finished_ = false;
};

// The mailbox of one account during processing.
struct MailJobs::AccountRun {
    std::int64_t id = 0;
    std::unique_ptr<MailboxSession> session;
    bool loggedIn = false;
    bool failed = false;
    int task = -1;
    std::vector<int> deleted; // check numbers of the messages marked in this session
};

// What identifies a message: "U" and the server's unique id, or "H" and a
// digest of its header lines (from Top(n, 0)).
std::string UniqueIdKey(std::string_view id);
std::string HeaderKey(const std::vector<std::string>& headerLines);

} // namespace ntg
