// Sending the "User unknown" error message to the senders of every selected
// row of a message box in one run, account by account: a first pass fetches
// each selected message whole from its mailbox into the row's `header`, a
// second pass sends one error message per selected row, through the built-in
// sender or the account's SMTP server. Progress goes to a task list of four
// rows per account group (connect, fetch, SMTP, send).
//
// Runs on the window thread over the job seams: the window ("Send error
// messages") shows the task list and hands window events a turn after every
// status change, which is where its "Abort" button is seen.
#pragma once

#include "ntg/engine/complaints/account_sessions.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dataset {
class Record;
class Table;
}

namespace ntg {

class ComplaintSender;
class DataModule;
class JobHost;
class MailboxSession;

// A task row's status; the number is the image index too.
enum class BulkTaskStatus { Run = 0, Done = 1, Error = 2 };

// The task list, progress bar and buttons of the window.
class BulkTaskView {
public:
    virtual ~BulkTaskView() = default;
    // Appends a task row without image or status; returns its index.
    virtual int AddTask(const std::string& caption) = 0;
    // The row shows the status's image and text (the latest one set).
    virtual void SetTaskStatus(int index, BulkTaskStatus status, const std::string& text) = 0;
    virtual void SetProgressMaximum(int maximum) = 0;
    virtual void StepProgress() = 0;
    virtual void SetAbortEnabled(bool enabled) = 0;  // "Abort"
    virtual void SetCloseEnabled(bool enabled) = 0;  // "Close"
};

struct BulkEnvironment {
    DataModule& dm;
    // The error template, settings, translator and dialer (MailJobs::Complaints()).
    ComplaintSender& sender;
    // Window events after every status change.
    JobHost& host;
    BulkTaskView& view;
    // A new session for an account's protocol code, or none. Empty: CreateMailboxAdapter.
    std::function<std::unique_ptr<MailboxSession>(std::string_view protocol)> createSession{};
    // The program passes MailJobs::LocateMessage, so that a message that moved
    // since the check is never fetched (and then quoted) in its place.
    MessageLocator locateMessage{};
};

class BulkErrorMessages {
public:
    // The rows of a task group, by their offset from the group's first row.
    enum Task { Connect = 0, Fetch = 1, Smtp = 2, Send = 3 };

    explicit BulkErrorMessages(BulkEnvironment environment);

    // The in-box (true) or the DelBox is worked on; set before Show().
    bool ForInBox = true;

    // Orders the box by account (it stays so) and appends the four task rows
    // of every account group of the selected rows; the progress maximum
    // becomes twice the number of selected rows. Once.
    void Show();
    // Both passes, then "Abort" off and "Close" on. Runs once; a second call
    // (the window activated again) does nothing.
    void Run();
    // "Abort": no further row is worked on, in either pass.
    void Abort() { aborted_ = true; }

    bool Aborted() const { return aborted_; }
    // The passes are running: the window refuses Escape and its close button.
    bool Running() const { return running_; }
    // Number of account groups; the task row of group g is 4g + Task.
    int Groups() const { return static_cast<int>(groups_.size()); }
    // The status a task row shows; nullopt while it has none.
    std::optional<BulkTaskStatus> Status(int group, Task task) const;

private:
    struct Group {
        std::int64_t accountId = 0;
        int firstTask = 0;
    };

    dataset::Table& Box() const;
    std::optional<dataset::Record> FindAccount(std::int64_t id) const;
    // The group of a row about to be worked on, or none for a row that is not (or no more) part of the run.
    const Group* GroupOf(const dataset::Record& row) const;
    void SetStatus(const Group& group, Task task, BulkTaskStatus status);
    bool StopForAbort();
    void RetrieveSelected();
    void SendSelected();
    std::string Translate(std::string_view key, std::string_view fallback) const;

    BulkEnvironment environment_;
    bool shown_ = false;
    bool ran_ = false;
    bool running_ = false;
    bool aborted_ = false;
    std::vector<Group> groups_;
    std::map<std::int64_t, std::size_t> groupOfAccount_;
    std::vector<std::optional<BulkTaskStatus>> statuses_;
};

} // namespace ntg
