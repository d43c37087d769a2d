// The collector against a real Dovecot in a private network namespace: what a
// run keeps, drops and deletes, and that no fault loses a message: a server
// process killed or stopped in the middle of a RETR, a full disk, a file-size
// limit, a local session that holds the mailbox, and postkeep-headless itself
// killed at random moments.
#include "ntg/engine/mailbox/pop3_session.h"
#include "platform/ini/ini.h"
#include "postkeep/collector.h"
#include "postkeep/pop3_server.h"
#include "postkeep/tests/client_files.h"
#include "postkeep/tests/collector_test_support.h"
#include "tests/peers/peers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace postkeep {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using postkeep::testing::Account;
using postkeep::testing::ClientFiles;
using postkeep::testing::CollectorSetup;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using Lines = std::vector<std::string>;

// A message of about `size` bytes whose body lines are numbered.
std::string Message(const std::string& from, const std::string& subject, std::size_t size = 0)
{
    std::string text = "From: " + from + "\r\nTo: someone@example.org\r\nSubject: " + subject +
                       "\r\n\r\nFirst line\r\n.a line the server stuffs\r\n";
    for (int row = 0; text.size() < size; ++row)
        text += "line " + std::to_string(row) + " abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz\r\n";
    return text;
}

// What the collector stores: the lines as the server sent them, a leading "." doubled.
std::string Stuffed(const std::string& message)
{
    std::string out;
    bool lineStart = true;
    for (const char c : message) {
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = c == '\n';
    }
    return out;
}

CollectorOptions Quick()
{
    CollectorOptions options;
    options.Pop3Timeout = 2s;
    options.LockTimeout = 300ms;
    return options;
}

bool Logged(const CollectorSetup& setup, const std::string& entry)
{
    const Lines log = setup.Log();
    return std::find(log.begin(), log.end(), entry) != log.end();
}

// Waits until the collector's RETR of `login`'s message is under way: its
// temporary file holds data.
bool RetrUnderWay(const CollectorSetup& setup, const std::string& login, const std::string& logged)
{
    for (int i = 0; i < 20000; ++i) {
        if (Logged(setup, logged)) {
            std::error_code ec;
            for (fs::directory_iterator it(setup.Folder(login), ec), end; !ec && it != end; it.increment(ec))
                if (it->path().filename().string().starts_with(".qm-store-") && it->file_size(ec) > 0)
                    return true;
        }
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

TEST(CollectorPeer, OneRunKeepsDropsAndDeletesAccountByAccount)
{
    const std::string first = Message("a@example.org", "one");
    const std::string spam = Message("spammer@example.org", "buy now");
    const std::string third = Message("c@example.org", "three");
    peers::Dovecot dovecot({.users = {{"wrong", "right", {first}},
                                      {"alice", "pw-alice", {first, spam, third}},
                                      {"bob", "pw-bob", {first, spam, third}},
                                      {"carol", "pw-carol", {first}}}});
    CollectorSetup setup;
    {
        ClientFiles client(setup.Root());
        client.AddBlackListed("spammer@example.org");
        // A rule whose field list is no list of numbers: logged once, it never stops a message.
        client.AddRule(client.AddCategory("broken", 1), "From,x", 1, "example");
    }
    setup.AddUser("alice", false,
                  {Account("127.0.0.1", 110, "wrong", "bad"), Account("127.0.0.1", 110, "alice", "pw-alice")});
    setup.AddUser("bob", true, {Account("127.0.0.1", 110, "bob", "pw-bob")});
    TAccount disabled = Account("127.0.0.1", 110, "carol", "pw-carol");
    disabled.Enabled = false;
    setup.AddUser("carol", false, {disabled});
    setup.Publish();
    // Mail alice had before: the run's messages are the next two files.
    ASSERT_TRUE(setup.users[0].Box.StoreMessage("Subject: earlier\r\n\r\nold\r\n", false));

    setup.Collector(Quick())->CollectRun();

    EXPECT_EQ(setup.Messages("alice"), (Lines{"Subject: earlier\r\n\r\nold\r\n", Stuffed(first), Stuffed(third)}));
    EXPECT_EQ(ListMessageFiles(setup.Folder("alice")).Items.back().FileName, "qm0000000003.msg");
    EXPECT_THAT(setup.Messages("alice", true), IsEmpty());
    EXPECT_EQ(setup.Messages("bob"), (Lines{Stuffed(first), Stuffed(third)}));
    EXPECT_EQ(setup.Messages("bob", true), Lines{Stuffed(spam)}) << "the kept reject holds its own text only";
    EXPECT_THAT(dovecot.Messages("alice"), IsEmpty());
    EXPECT_THAT(dovecot.Messages("bob"), IsEmpty());
    EXPECT_EQ(dovecot.Messages("carol").size(), 1u) << "a disabled account is left alone";
    EXPECT_EQ(dovecot.Messages("wrong").size(), 1u);
    EXPECT_THAT(setup.Messages("carol"), IsEmpty());

    const Lines log = setup.Log();
    const auto refused = std::find(log.begin(), log.end(), "[Error]  [AUTH] Authentication failed.");
    ASSERT_NE(refused, log.end()) << ::testing::PrintToString(log);
    EXPECT_NE(std::find(refused, log.end(), "[Info]   connecting to pop3://alice@127.0.0.1:110..."), log.end())
        << "the next account follows the refused one";
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& line) { return line.find("not a list of numbers") != line.npos; }),
              1);
}

// A local mail program logged in for longer than the lock time-out: the
// message waits on the server, and the mailbox works afterwards.
TEST(CollectorPeer, MailboxHeldByALocalSessionLeavesTheMessageOnTheServer)
{
    const std::string message = Message("a@example.org", "held");
    peers::Dovecot dovecot({.users = {{"dave", "pw-dave", {message}}}});
    CollectorSetup setup;
    setup.AddUser("dave", false, {Account("127.0.0.1", 110, "dave", "pw-dave")});
    UserStore& users = setup.Publish();
    TPOP3Server server(users, setup.Logger());
    ASSERT_TRUE(server.SetBinding("127.0.0.1", 1110));
    ASSERT_TRUE(server.SetActive(true));
    auto mailProgram = [] {
        auto session = std::make_unique<ntg::TPOP3Send>();
        session->Host = "127.0.0.1";
        session->Port = "1110";
        session->AuthType = ntg::MailboxAuth::UserPass;
        session->Username = "dave";
        session->Password = "local-dave";
        return session;
    };
    auto collector = setup.Collector(Quick());

    auto holding = mailProgram();
    ASSERT_TRUE(holding->Login());
    collector->CollectRun();
    EXPECT_TRUE(Logged(setup, "[Error]  error message 1 to <dave> mailbox: can't lock mailbox"));
    EXPECT_FALSE(Logged(setup, "[Info]   deleting message 1 from server"));
    EXPECT_EQ(dovecot.Messages("dave").size(), 1u);
    EXPECT_THAT(setup.Messages("dave"), IsEmpty());
    EXPECT_THAT(setup.Leftovers("dave"), IsEmpty());
    holding->Logout();

    collector->CollectRun();
    EXPECT_EQ(setup.Messages("dave"), Lines{Stuffed(message)});
    EXPECT_THAT(dovecot.Messages("dave"), IsEmpty());
    auto reading = mailProgram();
    ASSERT_TRUE(reading->Login()) << reading->ResultString;
    ASSERT_TRUE(reading->Stat());
    EXPECT_EQ(reading->StatCount, 1);
    reading->Logout();
}

// Dovecot's session process killed in the middle of the third RETR: the
// first two are stored, nothing of the third, the server keeps all (no QUIT
// went out); the next run takes everything.
TEST(CollectorPeer, ServerKilledDuringRetrLosesNothing)
{
    const Lines messages = {Message("a@example.org", "1"), Message("a@example.org", "2"),
                            Message("a@example.org", "3", 30 << 20), Message("a@example.org", "4"),
                            Message("a@example.org", "5")};
    peers::Dovecot dovecot({.users = {{"erin", "pw-erin", messages}}});
    CollectorSetup setup;
    setup.AddUser("erin", false, {Account("127.0.0.1", 110, "erin", "pw-erin")});
    auto collector = setup.Collector(Quick());

    std::thread run([&] { collector->CollectRun(); });
    const bool underWay = RetrUnderWay(setup, "erin", "[Info]   message 3 ok, retrieving body");
    for (const pid_t pid : dovecot.Processes("pop3"))
        ::kill(pid, SIGKILL);
    run.join();
    ASSERT_TRUE(underWay);
    EXPECT_EQ(setup.Messages("erin"), (Lines{Stuffed(messages[0]), Stuffed(messages[1])}));
    EXPECT_THAT(setup.Leftovers("erin"), IsEmpty());
    EXPECT_EQ(dovecot.Messages("erin").size(), 5u);
    EXPECT_THAT(setup.Log(), Contains(::testing::AnyOf("[Error]  connection closed by the server",
                                                       "[Error]  network error")));

    collector->CollectRun();
    const Lines stored = setup.Messages("erin");
    for (const std::string& message : messages)
        EXPECT_THAT(stored, Contains(Stuffed(message)));
    EXPECT_EQ(stored.size(), 7u) << "the first two twice, as the server never deleted them";
    EXPECT_THAT(dovecot.Messages("erin"), IsEmpty());
}

// Dovecot's session process stopped during a 50 MB RETR: the collector gives
// up after its read time-out and goes on with the next account.
TEST(CollectorPeer, StalledServerTimesOutAndTheNextAccountFollows)
{
    const std::string big = Message("a@example.org", "big", 50 << 20);
    const std::string small = Message("b@example.org", "small");
    peers::Dovecot dovecot({.users = {{"fred", "pw-fred", {big}}, {"gina", "pw-gina", {small}}}});
    CollectorSetup setup;
    setup.AddUser("fred", false, {Account("127.0.0.1", 110, "fred", "pw-fred")});
    setup.AddUser("gina", false, {Account("127.0.0.1", 110, "gina", "pw-gina")});
    auto collector = setup.Collector(Quick());

    std::thread run([&] { collector->CollectRun(); });
    const bool underWay = RetrUnderWay(setup, "fred", "[Info]   message 1 ok, retrieving body");
    for (const pid_t pid : dovecot.Processes("pop3"))
        ::kill(pid, SIGSTOP);
    run.join();
    ASSERT_TRUE(underWay);
    EXPECT_TRUE(Logged(setup, "[Error]  connection timed out"));
    EXPECT_THAT(setup.Messages("fred"), IsEmpty());
    EXPECT_THAT(setup.Leftovers("fred"), IsEmpty());
    EXPECT_EQ(dovecot.Messages("fred").size(), 1u);
    EXPECT_EQ(setup.Messages("gina"), Lines{Stuffed(small)});
    EXPECT_THAT(dovecot.Messages("gina"), IsEmpty());
}

// A store that fails for want of room: logged, the message stays on the
// server and no file of it remains; what was stored before it is deleted on
// the server (QUIT still goes out).
enum class Shortage { FullDisk, FileSizeLimit };

class CollectorStoreFailure : public ::testing::TestWithParam<Shortage> {};

TEST_P(CollectorStoreFailure, LeavesTheMessageOnTheServer)
{
    const std::string small = Message("a@example.org", "small");
    const std::string large = Message("a@example.org", "large", 2 << 20);
    const std::string after = Message("a@example.org", "after");
    peers::Dovecot dovecot({.users = {{"hank", "pw-hank", {small, large, after}}}});
    CollectorSetup setup;
    setup.AddUser("hank", false, {Account("127.0.0.1", 110, "hank", "pw-hank")});
    auto collector = setup.Collector(Quick());

    std::string expectedError;
    if (GetParam() == Shortage::FullDisk) {
        ASSERT_EQ(::mount("tmpfs", setup.Folder("hank").c_str(), "tmpfs", 0, "size=1m"), 0) << std::strerror(errno);
        expectedError = "No space left on device";
        collector->CollectRun();
        EXPECT_EQ(setup.Messages("hank"), Lines{Stuffed(small)});
        EXPECT_THAT(setup.Leftovers("hank"), IsEmpty());
        ::umount2(setup.Folder("hank").c_str(), MNT_DETACH);
    } else {
        // Past the limit a write fails with EFBIG instead of the signal ending the program.
        const auto previous = ::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        rlimit limit = old;
        limit.rlim_cur = 1 << 20;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        collector->CollectRun();
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::signal(SIGXFSZ, previous);
        expectedError = "File too large";
        EXPECT_EQ(setup.Messages("hank"), Lines{Stuffed(small)});
        EXPECT_THAT(setup.Leftovers("hank"), IsEmpty());
    }
    const Lines log = setup.Log();
    EXPECT_THAT(log, Contains(HasSubstr(expectedError)));
    EXPECT_THAT(log, ::testing::Not(Contains("[Info]   deleting message 2 from server")));
    EXPECT_EQ(dovecot.Messages("hank"), (Lines{large, after}));
}

INSTANTIATE_TEST_SUITE_P(Shortages, CollectorStoreFailure,
                         ::testing::Values(Shortage::FullDisk, Shortage::FileSizeLimit),
                         [](const auto& info) {
                             return info.param == Shortage::FullDisk ? "FullDisk" : "FileSizeLimit";
                         });

// postkeep-headless --collect-once killed at random moments of its runs, then
// one run left to finish: every message delivered is there at least once,
// every message file is whole, the counter is valid.
TEST(CollectorPeer, KilledCollectorLosesNothing)
{
    constexpr int kBatch = 50;
    Lines delivered;
    auto batch = [&delivered](int number) {
        Lines texts;
        for (int i = 1; i <= kBatch; ++i)
            texts.push_back(Message("a@example.org",
                                    "batch " + std::to_string(number) + " message " + std::to_string(i), 3000));
        delivered.insert(delivered.end(), texts.begin(), texts.end());
        return texts;
    };
    peers::Dovecot dovecot({.users = {{"ivy", "pw-ivy", batch(1)}}});
    CollectorSetup setup;
    setup.AddUser("ivy", false, {Account("127.0.0.1", 110, "ivy", "pw-ivy")});
    setup.Publish();

    auto start = [&setup] {
        std::vector<std::string> words = {SUITE_BINARY_DIR "/bin/postkeep-headless", "--home",
                                          (setup.Root() / "home").string(), "--dir", setup.Root().string(),
                                          "--collect-once", "--pop3-timeout", "5000"};
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        EXPECT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        return pid;
    };
    std::mt19937 random(32);
    std::uniform_int_distribution<int> moment(0, 1500);
    int batches = 1;
    for (int round = 0; round < 20; ++round) {
        if (dovecot.Messages("ivy").empty()) {
            for (const std::string& text : batch(++batches))
                dovecot.Deliver("ivy", text);
        }
        const pid_t pid = start();
        std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    // A last batch, so that the run left to finish stores and counts.
    for (const std::string& text : batch(++batches))
        dovecot.Deliver("ivy", text);
    const pid_t clean = start();
    int status = 0;
    ::waitpid(clean, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const Lines stored = setup.Messages("ivy");
    const std::set<std::string> whole(stored.begin(), stored.end());
    std::set<std::string> expected;
    for (const std::string& text : delivered)
        expected.insert(Stuffed(text));
    for (const std::string& text : expected)
        EXPECT_TRUE(whole.contains(text)) << "lost: " << text.substr(0, 120);
    for (const std::string& text : whole)
        EXPECT_TRUE(expected.contains(text)) << "not a whole message: " << text.substr(0, 120);
    EXPECT_THAT(setup.Leftovers("ivy"), IsEmpty());
    EXPECT_THAT(dovecot.Messages("ivy"), IsEmpty());

    const auto files = ListMessageFiles(setup.Folder("ivy")).Items;
    ASSERT_FALSE(files.empty());
    const std::string counter = ini::IniFile(setup.Folder("ivy") / "counter.qm").ReadString("Highest", "Count", "");
    ASSERT_FALSE(counter.empty());
    EXPECT_EQ(MessageFileName(std::stoll(counter)), files.back().FileName)
        << "the last run stored the newest file and counted it";
    std::cout << batches << " batches of " << kBatch << " delivered, " << stored.size() << " files stored\n";
}

} // namespace
} // namespace postkeep
