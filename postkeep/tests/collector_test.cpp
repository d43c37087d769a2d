// The collector against scripted POP3 servers: its exact conversation and log
// for each decision of a run, what it leaves on the server when something
// fails, when it dials, and when its runs start (on a clock of the test's own).
#include "postkeep/collector.h"

#include "platform/net/tests/scripted_server.h"
#include "platform/sys/phonebook.h"
#include "postkeep/tests/collector_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace postkeep {
namespace {

using namespace std::chrono_literals;
using net::testing::HangUp;
using net::testing::Pause;
using net::testing::ReadLine;
using net::testing::Reply;
using net::testing::Script;
using net::testing::ScriptedServer;
using net::testing::Send;
using postkeep::testing::Account;
using postkeep::testing::Between;
using postkeep::testing::CollectorSetup;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Lines = std::vector<std::string>;

// Two messages as a server sends them: the second line of the first body was
// stuffed by the server and is stored so.
const std::string kOne = "From: a@example.org\r\nSubject: one\r\n\r\nbody\r\n..dots\r\n";
const std::string kTwo = "From: b@example.org\r\nSubject: two\r\n\r\nsecond\r\n";

// The message must hold a blank line, because the cut is taken four characters past the first CRLF
// CRLF. For kOne that pair starts at offset 33, so the first 37 characters go out, the blank line
// included, followed by the lone dot that ends a multi-line reply.
std::string TopOf(const std::string& message)
{
    return "+OK\r\n" + message.substr(0, message.find("\r\n\r\n") + 4) + ".\r\n";
}
// Sends the message as it stands and does no dot-stuffing, so a text with a line starting in a dot
// must already carry the second dot, as kOne does. The text must also end in CRLF, or the closing
// dot would not be on a line of its own.
std::string RetrOf(const std::string& message)
{
    return "+OK\r\n" + message + ".\r\n";
}

// A server that greets, then answers each command line with the steps given for it.
Script Conversation(const std::vector<Script>& answers)
{
    Script script{Reply("+OK ready")};
    // One command line is consumed per answer, however many steps the answer has: {Send(...),
    // HangUp()} still belongs to a single command. The first two answers of a normal conversation
    // therefore go to USER and PASS.
    for (const Script& answer : answers) {
        script.push_back(ReadLine());
        script.insert(script.end(), answer.begin(), answer.end());
    }
    return script;
}

// Short limits keep the failure cases quick, but the scripts depend on them: the stalled RETR
// pauses 4 s and must outlast Pop3Timeout, while the 300 ms pause in
// StopDuringARunLetsTheRunFinish must stay well below it.
CollectorOptions Quick()
{
    CollectorOptions options;
    options.Pop3Timeout = 2s;
    options.ReachTimeout = 2s;
    options.LockTimeout = 300ms;
    return options;
}

int Port(const ScriptedServer& server)
{
    return std::stoi(server.Port());
}

// A loopback port where nothing listens.
int ClosedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, which makes bind pick a free one. getsockname then writes the chosen
    // port back into this same structure, and since listen is never called, a connection to it is
    // refused.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // The port in the structure is in network byte order, while TAccount::Port takes a plain
    // number.
    return ntohs(address.sin_port);
}

// ---------------------------------------------------------------- one account's run

struct RunCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    bool saveSpam;
    // Compared with the size that LIST reports. Zero does not mean "nothing may pass": the cases
    // with 0 still go on to RETR for a message listed at 60 octets.
    int maxSizeKB;
    std::vector<Script> answers; // after the greeting, one per command the collector sends
    std::string sent;            // after USER and PASS
    Lines log;                   // between the "connecting" line and the end of the run
    Lines inbox;
    // Has a default so that a row that expects nothing in the Deleted folder can leave it out.
    Lines deleted = {};
};

// Holds no state of its own: each case builds its own server, folder and collector in the test
// body, so the cases can run in any order.
class CollectorRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(CollectorRun, TalksLogsAndStoresAsDecided)
{
    const RunCase& c = GetParam();
    // One script serves one connection. That is enough here because Account() defaults to the
    // "LAN" connection, for which the collector opens its session without a reachability check
    // first.
    ScriptedServer server({Conversation(c.answers)});
    CollectorSetup setup;
    TAccount account = Account("127.0.0.1", Port(server), "alice", "secret");
    account.MaxSizeKB = c.maxSizeKB;
    setup.AddUser("alice", c.saveSpam, {account});
    // Users have to be added before this call: the first Collector() writes users.qmd and loads
    // it, and later calls reuse the loaded store.
    setup.Collector(Quick())->CollectRun();

    // An exact comparison, so an extra command fails the test as much as a missing one. A case
    // that expects no QUIT proves its absence this way.
    EXPECT_EQ(server.AllReceived(), "USER alice\r\nPASS secret\r\n" + c.sent);
    // The port differs from run to run, so this line is built here and kept out of the tables.
    const std::string connecting = "[Info]   connecting to pop3://alice@127.0.0.1:" + server.Port() + "...";
    // Between() gives an empty list when the connecting line is missing. Each case expects at
    // least one log line, so a run that never connected cannot pass here.
    EXPECT_EQ(Between(setup.Log(), connecting, "[Info]   Collecting mail complete"), c.log);
    // Compares the raw file contents, so kOne must be found with its "..dots" line still stuffed.
    EXPECT_EQ(setup.Messages("alice"), c.inbox);
    EXPECT_EQ(setup.Messages("alice", true), c.deleted);
    // Catches a partly written file, for example one left by a RETR that broke off in the middle
    // of the body.
    EXPECT_THAT(setup.Leftovers("alice"), IsEmpty());
}

// The log up to the point where the second message is judged, shared by the two cases that differ
// in what happens to a reject. The texts are compared letter by letter, "alpplying" included, so
// they must change together with the collector's own.
const Lines kTwoMessagesStart = {"[Info]   retrieving number of messages...", "[Info]   2 messages on server",
                                 "[Info]   retrieving 1 message header",
                                 "[Info]   alpplying filters on 1 message header",
                                 "[Info]   message 1 ok, retrieving body",
                                 "[Info]   putting message 1 to <alice> mailbox",
                                 "[Info]   message 1 is in <alice> mailbox",
                                 "[Info]   deleting message 1 from server",
                                 "[Info]   retrieving 2 message header",
                                 "[Info]   alpplying filters on 2 message header"};

// Takes the first list by value, so the shared constant passed in stays as it was.
Lines Plus(Lines lines, const Lines& more)
{
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

// The size that counts is the one LIST gives, not the length of the scripted text. With a limit of
// 4 KB (4096 octets), message 1 listed at 60 passes and message 2 listed at 5000 is rejected,
// although kTwo is just 45 characters long. The total from STAT does not decide either:
// NoListedSizeIsNoLimit has 9000 there and a 1 KB limit, and its message is kept. When adding a
// row, keep answers, sent and log in step, since one skipped command shifts the replies after it.
INSTANTIATE_TEST_SUITE_P(
    Decisions, CollectorRun,
    ::testing::Values(
        // The second message is above the 4 KB limit and nobody keeps spam: dropped, deleted all the same.
        RunCase{"KeepsOneAndDropsTheReject",
                false,
                4,
                {{Reply("+OK")}, {Reply("+OK")}, {Reply("+OK 2 5100")}, {Send(TopOf(kOne))}, {Reply("+OK 1 60")},
                 {Send(RetrOf(kOne))}, {Reply("+OK")}, {Send(TopOf(kTwo))}, {Reply("+OK 2 5000")}, {Reply("+OK")},
                 {Reply("+OK bye")}},
                "STAT\r\nTOP 1 0\r\nLIST 1\r\nRETR 1\r\nDELE 1\r\nTOP 2 0\r\nLIST 2\r\nDELE 2\r\nQUIT\r\n",
                Plus(kTwoMessagesStart, {"[Info]   deleting message 2 from server"}),
                {kOne}},
        RunCase{"KeepsTheRejectInDeleted",
                true,
                4,
                {{Reply("+OK")}, {Reply("+OK")}, {Reply("+OK 2 5100")}, {Send(TopOf(kOne))}, {Reply("+OK 1 60")},
                 {Send(RetrOf(kOne))}, {Reply("+OK")}, {Send(TopOf(kTwo))}, {Reply("+OK 2 5000")},
                 {Send(RetrOf(kTwo))}, {Reply("+OK")}, {Reply("+OK bye")}},
                "STAT\r\nTOP 1 0\r\nLIST 1\r\nRETR 1\r\nDELE 1\r\nTOP 2 0\r\nLIST 2\r\nRETR 2\r\nDELE 2\r\nQUIT\r\n",
                Plus(kTwoMessagesStart, {"[Info]   putting message 2 to <alice> Deleted mailbox",
                                         "[Info]   message 2 is in <alice> Deleted mailbox",
                                         "[Info]   deleting message 2 from server"}),
                {kOne},
                {kTwo}},
        // Without a size from LIST the limit cannot reject.
        RunCase{"NoListedSizeIsNoLimit",
                false,
                1,
                {{Reply("+OK")}, {Reply("+OK")}, {Reply("+OK 1 9000")}, {Send(TopOf(kTwo))}, {Reply("-ERR what")},
                 {Send(RetrOf(kTwo))}, {Reply("+OK")}, {Reply("+OK bye")}},
                "STAT\r\nTOP 1 0\r\nLIST 1\r\nRETR 1\r\nDELE 1\r\nQUIT\r\n",
                {"[Info]   retrieving number of messages...", "[Info]   1 messages on server",
                 "[Info]   retrieving 1 message header", "[Info]   alpplying filters on 1 message header",
                 "[Info]   message 1 ok, retrieving body", "[Info]   putting message 1 to <alice> mailbox",
                 "[Info]   message 1 is in <alice> mailbox", "[Info]   deleting message 1 from server"},
                {kTwo}},
        RunCase{"WrongPasswordLogsTheServersText",
                false,
                0,
                {{Reply("+OK")}, {Reply("-ERR [AUTH] Authentication failed.")}},
                "",
                {"[Error]  [AUTH] Authentication failed."},
                {}},
        RunCase{"ErrorWithoutTextIsUnknown",
                false,
                0,
                {{Reply("+OK")}, {Reply("+OK")}, {Reply("-ERR")}, {Reply("+OK bye")}},
                "STAT\r\nQUIT\r\n",
                {"[Info]   retrieving number of messages...", "[Error]  Unknown error"},
                {}},
        // A refused RETR: nothing stored, no DELE, QUIT still sent.
        RunCase{"RefusedRetrLeavesTheMessage",
                false,
                0,
                {{Reply("+OK")}, {Reply("+OK")}, {Reply("+OK 1 60")}, {Send(TopOf(kOne))}, {Reply("+OK 1 60")},
                 {Reply("-ERR [IN-USE] busy")}, {Reply("+OK bye")}},
                "STAT\r\nTOP 1 0\r\nLIST 1\r\nRETR 1\r\nQUIT\r\n",
                {"[Info]   retrieving number of messages...", "[Info]   1 messages on server",
                 "[Info]   retrieving 1 message header", "[Info]   alpplying filters on 1 message header",
                 "[Info]   message 1 ok, retrieving body", "[Error]  [IN-USE] busy"},
                {}},
        // A RETR cut short: no file of it, no DELE (nor QUIT on the dead connection).
        RunCase{"CutRetrStoresNothing",
                false,
                0,
                {{Reply("+OK")}, {Reply("+OK")}, {Reply("+OK 1 60")}, {Send(TopOf(kOne))}, {Reply("+OK 1 60")},
                 {Send("+OK\r\nFrom: a@example.org\r\n\r\nhal"), HangUp()}},
                "STAT\r\nTOP 1 0\r\nLIST 1\r\nRETR 1\r\n",
                {"[Info]   retrieving number of messages...", "[Info]   1 messages on server",
                 "[Info]   retrieving 1 message header", "[Info]   alpplying filters on 1 message header",
                 "[Info]   message 1 ok, retrieving body", "[Error]  connection closed by the server"},
                {}},
        // A stalled server: the read time-out ends the account.
        RunCase{"StalledRetrTimesOut",
                false,
                0,
                {{Reply("+OK")}, {Reply("+OK")}, {Reply("+OK 1 60")}, {Send(TopOf(kOne))}, {Reply("+OK 1 60")},
                 {Send("+OK\r\nFrom: a@example.org\r\n"), Pause(4s)}},
                "STAT\r\nTOP 1 0\r\nLIST 1\r\nRETR 1\r\n",
                {"[Info]   retrieving number of messages...", "[Info]   1 messages on server",
                 "[Info]   retrieving 1 message header", "[Info]   alpplying filters on 1 message header",
                 "[Info]   message 1 ok, retrieving body", "[Error]  connection timed out"},
                {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A message stored with the lock taken stays stored when its DELE is refused:
// the next run fetches it again, which is a copy too many, never one lost.
TEST(Collector, RefusedDeleEndsTheAccountWithQuit)
{
    // STAT announces two messages, yet the script has no answers for the second: after the refused
    // DELE the collector must go straight to QUIT without a TOP 2.
    ScriptedServer server({Conversation({{Reply("+OK")}, {Reply("+OK")}, {Reply("+OK 2 120")}, {Send(TopOf(kOne))},
                                         {Reply("+OK 1 60")}, {Send(RetrOf(kOne))}, {Reply("-ERR no")},
                                         {Reply("+OK bye")}})});
    CollectorSetup setup;
    setup.AddUser("alice", false, {Account("127.0.0.1", Port(server), "alice", "secret")});
    setup.Collector(Quick())->CollectRun();
    EXPECT_EQ(server.AllReceived(), "USER alice\r\nPASS secret\r\nSTAT\r\nTOP 1 0\r\nLIST 1\r\nRETR 1\r\nDELE 1\r\nQUIT\r\n");
    // The message is in the folder because storing comes before DELE. With the order reversed, a
    // failure between the two steps could lose it.
    EXPECT_EQ(setup.Messages("alice"), Lines{kOne});
    EXPECT_THAT(setup.Log(), ::testing::Contains("[Error]  no"));
}

// ---------------------------------------------------------------- which accounts, and dialling

struct ReachCase {
    // The table below uses designated initialisers, which must follow the order of these members,
    // so moving one here can break the rows.
    const char* name;
    // Looked up in the setup's connection list, which holds "LAN" and "Modem". "Office" stands for
    // a name that is not in it, and "lan" shows that the case of the letters does not matter.
    std::string connection;
    bool enabled = true;
    bool reachable = false;
    // When false the collector gets a null phonebook. It then still tries to connect, unlike after
    // a failed dial, where the account is skipped.
    bool phonebook = true;
    bool dialFails = false;
    // The entry is up before the run starts. The collector still calls "up" on it, but must not
    // take it down afterwards, even with hangUp set.
    bool alreadyUp = false;
    bool hangUp = true;
    Lines calls = {};        // of the phonebook
    bool connects = false;   // the account got as far as its POP3 log-in
};

// Covers what happens before the log-in: whether an account is tried at all, whether its
// connection is dialled, and whether the line is dropped afterwards.
class CollectorReach : public ::testing::TestWithParam<ReachCase> {};

TEST_P(CollectorReach, DialsOnlyWhatItMustAndSkipsSilently)
{
    const ReachCase& c = GetParam();
    // A reachable server takes the check's connection, then refuses the session.
    ScriptedServer server({{HangUp()}, {Reply("-ERR [SYS/TEMP] go away")}});
    // With a closed port the check before dialling fails, which forces the dial. The session then
    // fails too, so these cases show that the line is hung up even after an account that ended in
    // an error.
    const int port = c.reachable ? Port(server) : ClosedPort();
    sys::MemoryPhonebook phonebook({"Modem"});
    if (c.dialFails)
        phonebook.failing.insert("Modem");
    if (c.alreadyUp)
        phonebook.up.insert("Modem");
    CollectorSetup setup;
    TAccount account = Account("127.0.0.1", port, "alice", "secret", c.connection);
    account.Enabled = c.enabled;
    setup.AddUser("alice", false, {account});
    auto collector = setup.Collector(Quick(), c.phonebook ? &phonebook : nullptr);
    collector->HangupImmediately = c.hangUp;
    collector->CollectRun();

    // Compares the calls in order, so an unexpected dial or hang-up fails the case as well as a
    // missing one.
    EXPECT_EQ(phonebook.calls, c.calls);
    const Lines run = Between(setup.Log(), "[Info]   Collecting mail...", "[Info]   Collecting mail complete");
    // A skipped account must leave no trace in the log between the start and the end of the run,
    // not even the connecting line.
    if (!c.connects) {
        EXPECT_THAT(run, IsEmpty());
    } else {
        // Must be an ASSERT, since the next lines index the two entries.
        ASSERT_EQ(run.size(), 2u);
        EXPECT_EQ(run[0], "[Info]   connecting to pop3://alice@127.0.0.1:" + std::to_string(port) + "...");
        // The two texts tell the outcomes apart: the first comes from the server's -ERR reply, the
        // second from a connection that was never made.
        EXPECT_EQ(run[1], c.reachable ? "[Error]  [SYS/TEMP] go away" : "[Error]  connection refused or host unreachable");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Accounts, CollectorReach,
    ::testing::Values(ReachCase{.name = "DisabledAccountIsSkipped", .connection = "LAN", .enabled = false},
                      ReachCase{.name = "UnknownConnectionIsSkipped", .connection = "Office"},
                      ReachCase{.name = "LanIsNeverDialled", .connection = "lan", .connects = true},
                      ReachCase{.name = "ReachableServerNeedsNoDial",
                                .connection = "Modem",
                                .reachable = true,
                                .connects = true},
                      ReachCase{.name = "DialsAndHangsUpAfterTheAccount",
                                .connection = "Modem",
                                .calls = {"up Modem", "down Modem"},
                                .connects = true},
                      ReachCase{.name = "KeepsTheConnectionWithoutHangup",
                                .connection = "Modem",
                                .hangUp = false,
                                .calls = {"up Modem"},
                                .connects = true},
                      ReachCase{.name = "LeavesUpWhatWasUpBefore",
                                .connection = "Modem",
                                .alreadyUp = true,
                                .calls = {"up Modem"},
                                .connects = true},
                      ReachCase{.name = "FailedDialSkipsSilently",
                                .connection = "Modem",
                                .dialFails = true,
                                .calls = {"up Modem"}},
                      ReachCase{.name = "NoPhonebookNoDial", .connection = "Modem", .phonebook = false, .connects = true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the loop

// A clock whose waits end when the test lets them (or the stop event comes);
// each wait moves its time on by what was asked.
class TestClock final : public CollectorClock {
public:
    std::chrono::steady_clock::time_point Now() override
    {
        std::lock_guard lock(mutex_);
        return now_;
    }
    // Runs on the collector's thread. Returns false when the wait ran its length and true when the
    // stop event ended it.
    bool Wait(std::chrono::milliseconds duration, const StopEvent& stop) override
    {
        {
            std::lock_guard lock(mutex_);
            // Recorded before blocking, so that Waits() can see a wait that is still pending and
            // the test can release it afterwards.
            waits_.push_back(duration);
        }
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                // Each release lets one wait through. It is looked at before the stop event, so a
                // wait that has been released ends normally even if a stop arrives at the same
                // time.
                if (released_ > 0) {
                    --released_;
                    now_ += duration;
                    return false;
                }
            }
            // Done without the mutex held; otherwise Release() and Waits() could be kept out while
            // the collector sits here.
            if (stop.WaitFor(2ms))
                return true;
        }
    }

    // Releases add up: those given before the collector asks are kept, so Release(2) lets two
    // waits pass in a row without the test stepping in between.
    void Release(int waits)
    {
        std::lock_guard lock(mutex_);
        released_ += waits;
    }
    // The waits asked for so far, once there are at least `count` of them.
    std::vector<std::chrono::milliseconds> Waits(std::size_t count)
    {
        // Gives up after 5000 tries of 2 ms, about ten seconds, so a collector that stops asking
        // fails the test instead of hanging it.
        for (int i = 0; i < 5000; ++i) {
            {
                std::lock_guard lock(mutex_);
                if (waits_.size() >= count)
                    return waits_;
            }
            std::this_thread::sleep_for(2ms);
        }
        ADD_FAILURE() << "the collector asked for fewer than " << count << " waits";
        std::lock_guard lock(mutex_);
        return waits_;
    }

private:
    // Guards the three fields below, which the collector's thread and the test's thread both use.
    std::mutex mutex_;
    std::chrono::steady_clock::time_point now_{};
    std::vector<std::chrono::milliseconds> waits_;
    int released_ = 0;
};

TEST(TimeToNextRun, KeepsTheIntervalAndTenSecondsBetweenStarts)
{
    using std::chrono::milliseconds;
    // An hour past the clock's zero, so that the earlier starts taken from it stay positive.
    const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
    struct Case {
        int interval;
        std::optional<std::chrono::steady_clock::time_point> lastStart;
        milliseconds expected;
    };
    // The interval is in minutes and counts from now, not from the last start: 2 gives 120000 ms
    // although a run began 1 s ago. With 0 the ten-second gap decides: a start 3 s ago leaves 7000
    // ms, one 12 s ago leaves nothing. A negative interval acts as 0. 100000 minutes are
    // 6,000,000,000 ms, more than a 32-bit int holds, and the largest int is capped at ten years
    // of 365 days, since that many minutes would overflow a 64-bit count of nanoseconds.
    for (const Case& c : {Case{1, std::nullopt, 60000ms}, Case{0, std::nullopt, 0ms}, Case{0, t0 - 3s, 7000ms},
                          Case{0, t0 - 12s, 0ms}, Case{-5, t0, 10000ms}, Case{2, t0 - 1s, 120000ms},
                          Case{100000, t0, milliseconds(6'000'000'000)},
                          Case{std::numeric_limits<int>::max(), t0, std::chrono::minutes(10 * 365 * 24 * 60)}})
        EXPECT_EQ(TimeToNextRun(c.interval, c.lastStart, t0, 10s), c.expected) << c.interval;
}

TEST(CollectorLoop, FirstRunComesOneIntervalAfterStart)
{
    CollectorSetup setup;
    // Declared before the collector so that it is destroyed after it; the collector's thread uses
    // it through a plain pointer.
    TestClock clock;
    auto collector = setup.Collector(Quick(), nullptr, &clock);
    collector->Start();
    // Waits(1) also synchronises: once the first wait has been asked for, the start line is in the
    // log and no run has begun.
    EXPECT_THAT(clock.Waits(1), ElementsAre(60000ms));
    EXPECT_THAT(setup.Log(), ElementsAre("[Info]   Started and ready to serve"));

    clock.Release(1);
    EXPECT_THAT(clock.Waits(2), ElementsAre(60000ms, 60000ms));
    // The options window's change counts from the next wait: 0 runs continuously, 10 s apart.
    collector->Interval = 0;
    // The second wait was already asked for at 60000 ms and keeps that length. These two releases
    // end it and the one after it, giving two more runs. The test clock stands still during a run,
    // so the full 10000 ms gap is left each time.
    clock.Release(2);
    EXPECT_THAT(clock.Waits(4), ElementsAre(60000ms, 60000ms, 10000ms, 10000ms));
    // Ends the fourth wait, which was never released, so the log shows three runs and no fourth.
    // The check that follows relies on Stop() returning after the closing line has been written.
    collector->Stop();
    EXPECT_THAT(setup.Log(),
                ElementsAre("[Info]   Started and ready to serve", "[Info]   Collecting mail...",
                            "[Info]   Collecting mail complete", "[Info]   Collecting mail...",
                            "[Info]   Collecting mail complete", "[Info]   Collecting mail...",
                            "[Info]   Collecting mail complete", "[Info]   Mail collector terminated due TERM signal"));
}

TEST(CollectorLoop, StopEndsTheRealWaitAtOnce)
{
    CollectorSetup setup;
    auto collector = setup.Collector(Quick());
    collector->Start();
    collector->Stop(); // with the system's clock: a minute's wait, cut short
    EXPECT_THAT(setup.Log(), ElementsAre("[Info]   Started and ready to serve",
                                         "[Info]   Mail collector terminated due TERM signal"));
}

TEST(CollectorLoop, StopDuringARunLetsTheRunFinish)
{
    // The 300 ms pause before the body of message 1 holds the run open long enough for Stop() to
    // arrive in the middle of it.
    ScriptedServer server({Conversation({{Reply("+OK")}, {Reply("+OK")}, {Reply("+OK 1 60")}, {Send(TopOf(kOne))},
                                         {Reply("+OK 1 60")}, {Pause(300ms), Send(RetrOf(kOne))}, {Reply("+OK")},
                                         {Reply("+OK bye")}})});
    CollectorSetup setup;
    setup.AddUser("alice", false, {Account("127.0.0.1", Port(server), "alice", "secret")});
    TestClock clock;
    auto collector = setup.Collector(Quick(), nullptr, &clock);
    collector->Start();
    // The result is not needed; the call makes sure the loop has reached its first wait.
    clock.Waits(1);
    clock.Release(1);
    // This line is logged before the body arrives, so seeing it means the run is inside the
    // scripted pause.
    for (int i = 0; i < 5000; ++i) {
        const Lines log = setup.Log();
        if (std::find(log.begin(), log.end(), "[Info]   message 1 ok, retrieving body") != log.end())
            break;
        std::this_thread::sleep_for(1ms);
    }
    collector->Stop();
    const Lines log = setup.Log();
    // Guards the step back of three entries from the end, which would be invalid on a shorter log.
    ASSERT_GE(log.size(), 3u);
    // The order is the point: the message is deleted and the run completed before the loop reports
    // its end, so the stop did not break off the session.
    EXPECT_THAT(Lines(log.end() - 3, log.end()),
                ElementsAre("[Info]   deleting message 1 from server", "[Info]   Collecting mail complete",
                            "[Info]   Mail collector terminated due TERM signal"));
    EXPECT_EQ(setup.Messages("alice"), Lines{kOne});
}

} // namespace
} // namespace postkeep
