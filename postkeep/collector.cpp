#include "postkeep/collector.h"

#include "ntg/engine/mailbox/pop3_session.h"
#include "ntg/engine/records/connection_list.h"
#include "platform/net/tcp_client.h"
#include "platform/sys/phonebook.h"
#include "postkeep/logger.h"
#include "postkeep/mailbox.h"
#include "postkeep/users.h"

#include <algorithm>
#include <charconv>
#include <exception>

namespace postkeep {
namespace {

using std::chrono::milliseconds;

// The text a server put after "-ERR ", the network's reason for a lost
// connection, or what else came instead of a status; empty when nothing did.
std::string SessionError(const ntg::TPOP3Send& session)
{
    const std::string_view status = session.ResultString;
    if (status.starts_with("-ERR"))
        return std::string(status.substr(std::min<std::size_t>(status.size(), 5)));
    if (std::string reason = session.ConnectionError(); !reason.empty())
        return reason;
    return std::string(status);
}

// The second number of "+OK n size"; -1 when there is none.
std::int64_t ListedSize(std::string_view status)
{
    std::size_t pos = status.find(' ');
    pos = pos == std::string_view::npos ? pos : status.find_first_not_of(' ', pos);
    pos = pos == std::string_view::npos ? pos : status.find(' ', pos);
    pos = pos == std::string_view::npos ? pos : status.find_first_not_of(' ', pos);
    if (pos == std::string_view::npos)
        return -1;
    std::int64_t size = -1;
    const auto [end, ec] = std::from_chars(status.data() + pos, status.data() + status.size(), size);
    return ec == std::errc() && size >= 0 ? size : -1;
}

// The header lines of a TOP n 0 reply (up to the empty line), joined by CR LF.
std::string HeaderText(const std::vector<std::string>& lines)
{
    std::string header;
    for (const std::string& line : lines) {
        if (line.empty())
            break;
        if (!header.empty())
            header += "\r\n";
        header += line;
    }
    return header;
}

} // namespace

// ---------------------------------------------------------------- waiting

void StopEvent::Signal()
{
    {
        std::lock_guard lock(mutex_);
        set_ = true;
    }
    signalled_.notify_all();
}

bool StopEvent::IsSignalled() const
{
    std::lock_guard lock(mutex_);
    return set_;
}

bool StopEvent::WaitFor(milliseconds duration) const
{
    std::unique_lock lock(mutex_);
    return signalled_.wait_for(lock, duration, [this] { return set_; });
}

milliseconds TimeToNextRun(int intervalMinutes, std::optional<std::chrono::steady_clock::time_point> lastStart,
                           std::chrono::steady_clock::time_point now, milliseconds leastSpacing)
{
    // Ten years at most: a larger number from the settings would overflow the clocks' arithmetic.
    constexpr int kLongestInterval = 10 * 365 * 24 * 60;
    milliseconds wait = std::chrono::minutes(std::clamp(intervalMinutes, 0, kLongestInterval));
    if (lastStart)
        wait = std::max(wait, std::chrono::duration_cast<milliseconds>(*lastStart + leastSpacing - now));
    return std::max(wait, milliseconds(0));
}

// ---------------------------------------------------------------- the collector

TMailCollector::TMailCollector(UserStore& users, const ntg::ConnectionList& connections, sys::Phonebook* phonebook,
                               TLogger& log, const std::filesystem::path& filterFolder, CollectorOptions options,
                               CollectorClock* clock)
    : users_(users), connections_(connections), phonebook_(phonebook), log_(log), options_(options),
      clock_(clock ? *clock : systemClock_), filterData_(filterFolder, &log), filter_(filterData_, &log)
{
}

TMailCollector::~TMailCollector()
{
    Stop();
}

template <typename... Args>
void TMailCollector::Info(std::string_view format, const Args&... args)
{
    log_.LogFmt(LogLevel::Info, LogSource::MPOP, format, args...);
}

template <typename... Args>
void TMailCollector::Error(std::string_view format, const Args&... args)
{
    log_.LogFmt(LogLevel::Error, LogSource::MPOP, format, args...);
}

void TMailCollector::Start()
{
    if (!thread_.joinable() && !stop_.IsSignalled())
        thread_ = std::thread([this] { Execute(); });
}

void TMailCollector::Stop()
{
    if (!thread_.joinable())
        return;
    stop_.Signal();
    thread_.join();
}

void TMailCollector::Execute()
{
    Info("Started and ready to serve");
    std::optional<std::chrono::steady_clock::time_point> lastStart;
    while (!clock_.Wait(TimeToNextRun(Interval.load(), lastStart, clock_.Now(), options_.LeastRunSpacing), stop_)) {
        lastStart = clock_.Now();
        CollectRun();
    }
    Info("Mail collector terminated due TERM signal");
}

void TMailCollector::CollectRun()
{
    Info("Collecting mail...");
    const std::shared_ptr<const LocalUsers> users = users_.Snapshot();
    for (const TLocalUser& user : *users)
        for (const TAccount& account : user.Accounts)
            CollectAccount(user, account);
    // Hits are merged into the client's files as they are now, so nothing of a
    // run's counts is lost when the program ends badly later.
    filterData_.WriteBackHits();
    Info("Collecting mail complete");
}

void TMailCollector::CollectAccount(const TLocalUser& user, const TAccount& account)
{
    if (!account.Enabled)
        return;
    const ntg::Connection* connection = connections_.FindByName(account.ConnectionName);
    if (!connection || !Reach(account, connection->Name, connection->Kind == ntg::ConnectionKind::Lan))
        return;

    ntg::TPOP3Send session;
    session.Host = account.Server;
    session.Port = std::to_string(account.Port);
    session.Username = account.Login;
    session.Password = account.Password;
    session.AuthType = ntg::MailboxAuth::UserPass;
    session.Timeout = static_cast<int>(options_.Pop3Timeout.count());
    Info("connecting to pop3://%s@%s:%d...", account.Login, account.Server, account.Port);
    std::string error;
    bool fetched = false;
    try {
        fetched = Fetch(session, user, account, error);
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (!fetched)
        Error("%s", error.empty() ? std::string("Unknown error") : error);
    // The server deletes at QUIT: the names of what it deletes must be durable first.
    bool synced = true;
    for (const std::filesystem::path& folder : unsynced_) {
        if (std::string why; !SyncFolder(folder, &why)) {
            Error("%s", why);
            synced = false;
        }
    }
    unsynced_.clear();
    // QUIT also after an error, so that the deletions sent so far take effect;
    // when a folder could not be synced the connection closes without it, and
    // the server deletes nothing.
    if (synced)
        session.Logout();
    if (HangupImmediately.load())
        HangUpDialled();
}

bool TMailCollector::Reach(const TAccount& account, std::string_view connectionName, bool isLan)
{
    // The check matters only where a dial could follow.
    if (isLan || !phonebook_)
        return true;
    net::TcpClient probe;
    probe.SetTimeout(options_.ReachTimeout);
    if (probe.Connect(account.Server, std::to_string(account.Port)))
        return true;
    switch (phonebook_->Dial(connectionName)) {
    case sys::Phonebook::DialResult::Failed:
        return false;
    case sys::Phonebook::DialResult::BroughtUp:
        dialled_ = connectionName;
        return true;
    case sys::Phonebook::DialResult::AlreadyUp:
        return true;
    }
    return true;
}

void TMailCollector::HangUpDialled()
{
    if (dialled_.empty() || !phonebook_)
        return;
    phonebook_->HangUp(dialled_);
    dialled_.clear();
}

bool TMailCollector::Fetch(ntg::TPOP3Send& session, const TLocalUser& user, const TAccount& account,
                           std::string& error)
{
    if (!session.Login()) {
        error = SessionError(session);
        return false;
    }
    Info("retrieving number of messages...");
    if (!session.Stat()) {
        error = SessionError(session);
        return false;
    }
    const int count = session.StatCount;
    Info("%d messages on server", count);
    const std::int64_t limit = std::int64_t{std::max(account.MaxSizeKB, 0)} * 1024;
    for (int number = 1; number <= count; ++number) {
        Info("retrieving %d message header", number);
        if (!session.Top(number, 0)) {
            error = SessionError(session);
            return false;
        }
        const std::string header = HeaderText(session.FullResult);
        Info("alpplying filters on %d message header", number);
        std::int64_t size = -1;
        if (session.List(number)) {
            size = ListedSize(session.ResultString);
        } else if (!session.ConnectionError().empty()) {
            error = SessionError(session);
            return false;
        }
        if (filter_.IsMessageOk(header, size, limit)) {
            Info("message %d ok, retrieving body", number);
            if (!FetchMessage(session, user, number, false, error))
                return false;
        } else if (user.Box.SaveSpam) {
            if (!FetchMessage(session, user, number, true, error))
                return false;
        } else {
            Info("deleting message %d from server", number);
            if (!session.Dele(number)) {
                error = SessionError(session);
                return false;
            }
        }
    }
    return true;
}

bool TMailCollector::FetchMessage(ntg::TPOP3Send& session, const TLocalUser& user, int number, bool toDeleted,
                                  std::string& error)
{
    PendingMessage pending = user.Box.BeginStore(toDeleted);
    if (pending.Failed()) {
        error = pending.Error();
        return false;
    }
    // The lines go straight to the file. After a write error the rest of the
    // message is still read, so the session stays usable for its QUIT.
    if (!session.RetrTo(number, [&pending](std::string_view line) { return pending.WriteLine(line), true; })) {
        error = SessionError(session);
        return false;
    }
    const std::string_view box = toDeleted ? "Deleted mailbox" : "mailbox";
    Info("putting message %d to <%s> %s", number, user.Login(), box);
    {
        MailboxLockGuard guard(user.Box, options_.LockTimeout);
        if (!guard) {
            // Not stored, so it stays on the server for the next run.
            Error("error message %d to <%s> %s: can't lock mailbox", number, user.Login(), box);
            return true;
        }
        if (!pending.Commit(&error, FolderSync::ByCaller))
            return false;
    }
    unsynced_.insert(pending.Folder());
    Info("message %d is in <%s> %s", number, user.Login(), box);
    Info("deleting message %d from server", number);
    if (!session.Dele(number)) {
        error = SessionError(session);
        return false;
    }
    return true;
}

} // namespace postkeep
