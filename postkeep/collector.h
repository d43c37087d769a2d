// The mail collector: a thread that, every Interval minutes, fetches the mail
// of every local user's remote POP3 accounts, judges each message by the
// filter decision, stores the kept ones in the user's mail folder (rejected
// ones in its "Deleted" folder when the user keeps them) and deletes on the
// server what it stored or dropped.
//
// Nothing is lost on the way: DELE goes out for a message only once its file
// is whole and synced under a message name, and the QUIT that makes the
// server delete only once the folders those names are in are synced too (one
// sync per account rather than one per message). A RETR cut short, a store
// that fails, a mailbox lock that does not come or a server that stalls
// leaves the message on the server for the next run; a run that dies midway
// leaves at worst a message stored twice, never one stored in part.
//
// Threads: the collector reads the users through UserStore snapshots (one per
// run), the dial-up list as it was loaded (it must not change while the
// collector runs), and takes a user's mailbox lock around each message it
// stores, so a local POP3 session of that user keeps it waiting. The window
// thread changes Interval and HangupImmediately while it runs.
#pragma once

#include "postkeep/filter_decision.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

namespace ntg {
class ConnectionList;
class TPOP3Send;
} // namespace ntg

namespace sys {
class Phonebook;
}

namespace postkeep {

class TLogger;
class UserStore;
class TLocalUser;
struct TAccount;

struct CollectorOptions {
    // The POP3 session's connect and every read (TPOP3Send::Timeout).
    std::chrono::milliseconds Pop3Timeout{60000};
    // The check whether the server can be reached without dialling.
    std::chrono::milliseconds ReachTimeout{5000};
    // How long a store waits for the mailbox lock that a local session holds.
    std::chrono::milliseconds LockTimeout{60000};
    // With Interval 0 ("continuously") the least time between two run starts,
    // so that a run with nothing to do does not spin.
    std::chrono::milliseconds LeastRunSpacing{10000};
};

// A manual-reset event, created not signalled.
class StopEvent {
public:
    void Signal();
    bool IsSignalled() const;
    // Waits up to `duration`; true when the event is (or becomes) signalled.
    bool WaitFor(std::chrono::milliseconds duration) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable signalled_;
    bool set_ = false;
};

// Time as the collector's loop sees it; tests replace it so that no test waits
// a real interval.
class CollectorClock {
public:
    virtual ~CollectorClock() = default;
    virtual std::chrono::steady_clock::time_point Now() = 0;
    // Waits `duration`, or less when `stop` is signalled; true when it is.
    virtual bool Wait(std::chrono::milliseconds duration, const StopEvent& stop) = 0;
};

// The steady clock and the stop event's own wait.
class SystemCollectorClock final : public CollectorClock {
public:
    std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }
    bool Wait(std::chrono::milliseconds duration, const StopEvent& stop) override { return stop.WaitFor(duration); }
};

// How long the loop waits before the next run: Interval minutes (a negative
// value counts as 0, more than ten years as ten years) after the last run ended, but never less than what makes
// `leastSpacing` between two run starts. `lastStart` is empty before the first run.
std::chrono::milliseconds TimeToNextRun(int intervalMinutes,
                                        std::optional<std::chrono::steady_clock::time_point> lastStart,
                                        std::chrono::steady_clock::time_point now,
                                        std::chrono::milliseconds leastSpacing);

class TMailCollector {
public:
    // `connections`, `log` and `clock` (null: the system's) outlive the
    // collector; `phonebook` too, and may be null (then nothing is dialled).
    // The filter's files are read from `filterFolder` (the client's folder) now,
    // and again whenever they change.
    TMailCollector(UserStore& users, const ntg::ConnectionList& connections, sys::Phonebook* phonebook, TLogger& log,
                   const std::filesystem::path& filterFolder, CollectorOptions options = {},
                   CollectorClock* clock = nullptr);
    // Stop(), then the filter's hit counts are written back.
    ~TMailCollector();
    TMailCollector(const TMailCollector&) = delete;
    TMailCollector& operator=(const TMailCollector&) = delete;

    // Minutes between two runs ("quillmere.ini" [MultiPOP] "Interval"); a
    // change counts from the next wait on.
    std::atomic<int> Interval{1};
    // Take down a connection the collector brought up after each account
    // ([MultiPop] "Hangup").
    std::atomic<bool> HangupImmediately{true};

    // Starts the thread: "Started and ready to serve", then the first run one
    // interval later. Once only.
    void Start();
    // Signals the stop event and waits for the thread to end: a run in
    // progress first finishes all its accounts. Does nothing when not started
    // or stopped already.
    void Stop();
    bool Running() const { return thread_.joinable(); }

    // One collection run on the caller's thread; only while the thread is not
    // running ("postkeep-headless --collect-once").
    void CollectRun();

private:
    void Execute();
    void CollectAccount(const TLocalUser& user, const TAccount& account);
    // Brings up the account's connection when its server cannot be reached;
    // false when the account is to be skipped.
    bool Reach(const TAccount& account, std::string_view connectionName, bool isLan);
    // The POP3 part of one account; false with the error's text in `error`.
    bool Fetch(ntg::TPOP3Send& session, const TLocalUser& user, const TAccount& account, std::string& error);
    // RETR, store, DELE of one message; false with the error's text in
    // `error` when the account must end.
    bool FetchMessage(ntg::TPOP3Send& session, const TLocalUser& user, int number, bool toDeleted,
                      std::string& error);
    void HangUpDialled();
    template <typename... Args>
    void Info(std::string_view format, const Args&... args);
    template <typename... Args>
    void Error(std::string_view format, const Args&... args);

    UserStore& users_;
    const ntg::ConnectionList& connections_;
    sys::Phonebook* const phonebook_;
    TLogger& log_;
    const CollectorOptions options_;
    SystemCollectorClock systemClock_;
    CollectorClock& clock_;
    TFilterDM filterData_;
    TFilter filter_;
    StopEvent stop_;
    std::string dialled_; // the entry this collector brought up and has not taken down
    std::set<std::filesystem::path> unsynced_; // folders that got messages since their last sync
    std::thread thread_;
};

} // namespace postkeep
