#include "ntg/engine/jobs/mail_jobs.h"

#include "ntg/engine/filter/filter_engine.h"
#include "ntg/engine/jobs/mail_jobs_internal.h"
#include "ntg/engine/mailbox/mailbox_session.h"
#include "ntg/engine/mailbox/session_factory.h"
#include "ntg/engine/records/data_module.h"
#include "ntg/engine/seams/seams.h"
#include "ntg/engine/settings/dialup.h"
#include "ntg/engine/settings/engine_settings.h"
#include "ntg/engine/settings/status_caption.h"
#include "ntg/engine/settings/system_helpers.h"
#include "ntg/engine/settings/translator.h"
#include "platform/crypto/crypto.h"

#include <charconv>
#include <exception>
#include <iterator>

namespace ntg {

MailJobs::Running::Running(MailJobs& jobs) : jobs_(jobs) { jobs_.running_ = true; }

MailJobs::Running::~Running() { jobs_.running_ = false; }

MailJobs::ActiveJob::ActiveJob(MailJobs& jobs, TrayState tray) : jobs_(jobs) {
    jobs_.env_.dm.Stopped = false;
    jobs_.EnableEditing(false);
    jobs_.env_.views.SetTrayState(tray);
    jobs_.env_.status.SetStopEnabled(true);
}

MailJobs::ActiveJob::~ActiveJob() {
    Finish();
    jobs_.env_.host.SetBusy(false);
    jobs_.env_.status.SetVisible(false);
    jobs_.env_.views.SetStatusText("");
}

void MailJobs::ActiveJob::Finish() {
    if (finished_) return;
    finished_ = true;
    jobs_.EnableEditing(true);
    jobs_.env_.dm.Stopped = true;
    jobs_.env_.status.SetStopEnabled(false);
    jobs_.env_.views.SetTrayState(TrayState::Idle);
}

MailJobs::MailJobs(JobEnvironment environment)
    : env_(std::move(environment)),
      complaints_({env_.settings, env_.translator, env_.prompter, env_.dialer, env_.mailClientRunning,
                   env_.dataFolder, env_.policy}) {}

MailJobs::~MailJobs() = default;

void MailJobs::Stop() { env_.dm.Stopped = true; }

bool MailJobs::CanStartJob() const { return !running_ && env_.dm.Stopped; }

JobResult MailJobs::Guarded(const std::function<JobResult()>& body) {
    try {
        return body();
    } catch (const std::exception& error) {
        // The scope guards have given back the idle state; the user learns why the job ended.
        env_.prompter.Error(error.what(), Translate("error", "Error"));
        return JobResult::Failed;
    }
}

bool MailJobs::Online() const { return !env_.isOnline || env_.isOnline(); }

bool MailJobs::MailClientBlocks() const {
    return env_.mailClientRunning ? env_.mailClientRunning() : MailClientRunning(env_.translator, env_.prompter);
}

std::unique_ptr<MailboxSession> MailJobs::NewSession(std::string_view protocol) const {
    return env_.createSession ? env_.createSession(protocol) : CreateMailboxAdapter(protocol);
}

TFilter* MailJobs::Filter() const { return env_.filter ? env_.filter() : FilterEngine; }

std::string MailJobs::Translate(std::string_view key, std::string_view fallback) const {
    return env_.translator.Translate(key, fallback);
}

void MailJobs::Say(const std::string& text, bool statusBar) {
    env_.status.SetDescription(text);
    if (statusBar) env_.views.SetStatusText(text);
}

void MailJobs::EnableEditing(bool enabled) {
    if (env_.enableEditing) env_.enableEditing(enabled);
}

// --- Message identity -----------------------------------------------------

std::string UniqueIdKey(std::string_view id) {
    std::string key = "U";
    key += id;
    return key;
}

std::string HeaderKey(const std::vector<std::string>& headerLines) {
    std::string joined;
    for (const auto& line : headerLines) {
        joined += line;
        joined += '\n';
    }
    std::string key = "H";
    key += crypto::Md5Hex(joined);
    return key;
}

std::map<int, std::string> UniqueIds(const std::vector<std::string>& uidlLines) {
    std::map<int, std::string> ids;
    for (const auto& line : uidlLines) {
        const auto blank = line.find(' ');
        if (blank == std::string::npos) continue;
        int number = 0;
        const auto [end, error] = std::from_chars(line.data(), line.data() + blank, number);
        if (error != std::errc() || end != line.data() + blank) continue;
        std::string id = line.substr(blank + 1);
        while (!id.empty() && static_cast<unsigned char>(id.back()) <= ' ') id.pop_back();
        if (!id.empty()) ids[number] = std::move(id);
    }
    return ids;
}

std::optional<int> MailJobs::LocateMessage(MailboxSession& session, std::int64_t accountId, int number) {
    const auto known = messageKeys_.find({accountId, number});
    if (known == messageKeys_.end()) return std::nullopt;
    int current = number;
    if (const auto removed = removed_.find(accountId); removed != removed_.end())
        current -= static_cast<int>(std::distance(removed->second.begin(), removed->second.lower_bound(number)));
    const std::string& key = known->second;
    if (key.starts_with("U")) {
        // "+OK n id"
        if (!session.Uidl(current)) return std::nullopt;
        const std::string& answer = session.ResultString;
        const auto blank = answer.find(' ');
        if (blank == std::string::npos) return std::nullopt;
        const auto ids = UniqueIds({answer.substr(blank + 1)});
        const auto id = ids.find(current);
        if (id == ids.end() || UniqueIdKey(id->second) != key) return std::nullopt;
        return current;
    }
    if (!session.Top(current, 0) || HeaderKey(session.FullResult) != key) return std::nullopt;
    return current;
}

void MailJobs::MessagesRemoved(std::int64_t accountId, const std::vector<int>& numbers) {
    for (const int number : numbers) {
        removed_[accountId].insert(number);
        messageKeys_.erase({accountId, number});
    }
}

std::int64_t ListedSize(const std::vector<std::string>& listLines, int number) {
    if (number < 1 || static_cast<std::size_t>(number) > listLines.size()) return 0;
    const std::string& line = listLines[static_cast<std::size_t>(number) - 1];
    const auto blank = line.find(' ');
    if (blank == std::string::npos) return 0;
    std::string_view size = std::string_view(line).substr(blank + 1);
    while (!size.empty() && static_cast<unsigned char>(size.back()) <= ' ') size.remove_suffix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), value);
    if (size.empty() || error != std::errc() || end != size.data() + size.size() || value < 0) return 0;
    return value;
}

// --- Entry points ----------------------------------------------------------

JobResult MailJobs::RunJob(const std::function<JobResult()>& body) {
    if (!CanStartJob()) return JobResult::NotStarted;
    Running running(*this);
    return Guarded(body);
}

JobResult MailJobs::ProcessDelBox() {
    if (!CanStartJob()) return JobResult::NotStarted;
    Running running(*this);
    return Guarded([this] { return RunProcessing(); });
}

JobResult MailJobs::ProcessMail() {
    // The action is enabled only while the DelBox has rows.
    if (!CanStartJob() || env_.dm.cdsDelBox.Count() == 0) return JobResult::NotStarted;
    Running running(*this);
    return Guarded([this] {
        JobResult result;
        {
            DialScope dial(env_.dialer);
            result = RunProcessing();
            const auto identity = env_.dm.cdsIdentities.Current();
            if (identity && env_.dm.cdsIdentities.Field(*identity, "startmailclient").AsBoolean() &&
                env_.startMailClient)
                env_.startMailClient();
            UpdateStatus(env_.views, env_.translator, env_.dm.UserName, env_.clock);
        }
        return result;
    });
}

JobResult MailJobs::RunMailClient() {
    if (!CanStartJob() || env_.dm.cdsDelBox.Count() == 0) return JobResult::NotStarted;
    Running running(*this);
    return Guarded([this] {
        const JobResult result = RunProcessing();
        if (env_.startMailClient) env_.startMailClient();
        UpdateStatus(env_.views, env_.translator, env_.dm.UserName, env_.clock);
        return result;
    });
}

void MailJobs::TimerFired() {
    if (!CanStartJob()) return;
    if (env_.notifySound) env_.notifySound();
    // The check runs to its end inside this call, so processing follows a finished check;
    // a check the user stopped is not followed by processing either.
    if (ReceiveIdentityMail() == JobResult::Canceled) return;
    ProcessMail();
}

} // namespace ntg
