// Real mail programs against postkeep-headless on port 110 of loopback, in a
// private network namespace: Python's poplib, curl, fetchmail and mpop.
#include "platform/sys/spawn.h"
#include "postkeep/tests/pop3_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

// posix_spawn takes the environment as an argument, so the server gets the same variables as the
// test process.
extern char** environ;

namespace postkeep {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using postkeep::testing::MailData;
using postkeep::testing::ReadFile;
using postkeep::testing::TempDir;
using postkeep::testing::WriteFile;
using ::testing::HasSubstr;

// A message with a line a server had to stuff ("..dots" stands for ".dots").
const std::string kFirst = "From: a@example.org\r\nSubject: one\r\n\r\nFirst body line\r\n..dots\r\nlast\r\n";
// No line here starts with a dot, so Unstuffed returns this text unchanged.
const std::string kSecond = "From: b@example.org\r\nSubject: two\r\n\r\nSecond\r\n";

// A stored message as the client has it: the stuffed "." taken away again.
std::string Unstuffed(const std::string& stored)
{
    std::string out;
    // Starts true so that a dot in the very first byte counts as the start of a line.
    bool lineStart = true;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        // Only one dot goes per line: after the skipped dot lineStart is false, so "..dots" comes
        // out as ".dots".
        if (!(lineStart && stored[i] == '.'))
            out += stored[i];
        // Looking at '\n' alone makes this work for CRLF and for bare LF line ends.
        lineStart = stored[i] == '\n';
    }
    return out;
}

std::string WithoutCr(std::string text)
{
    // Needed where a client delivers with bare LF line ends; it drops each CR, wherever it stands
    // in the text.
    std::erase(text, '\r');
    return text;
}

// postkeep-headless serving the users of `data` on 127.0.0.1:110 until the test ends.
class HeadlessServer {
public:
    // Returns after the server's first line has been read, so a test can connect at once without
    // retrying. The extra options follow the fixed words on the command line.
    HeadlessServer(const fs::path& root, const std::vector<std::string>& options = {}) : root_(root)
    {
        std::vector<std::string> words = {SUITE_BINARY_DIR "/bin/postkeep-headless", "--home", (root / "home").string(),
                                          "--dir", root.string(), "--serve", "127.0.0.1:110"};
        words.insert(words.end(), options.begin(), options.end());
        // These pointers lead into the strings of `words`, so the list must be complete before
        // they are taken and must live until posix_spawn has returned.
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back(word.data());
        // posix_spawn finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        int out[2];
        // Close-on-exec keeps both pipe ends out of the started program; the copy that adddup2
        // makes as descriptor 1 has no such flag and stays open.
        if (::pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const std::string errors = (root / "headless.err").string();
        // Standard error goes to a file, which needs no reader while the server runs and can be
        // quoted when an expectation fails.
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The result is an error number, with 0 for success; argv[0] is a path, so PATH is not
        // searched.
        const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        // The parent also gives up its write end right after this. While it held one, read could
        // not report the end of the pipe, and a server that died early would cost the full
        // time-out.
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (spawned != 0) {
            ::close(out[0]);
            // The destructor does not run for a constructor that throws, so the read end is closed
            // by hand first.
            throw std::runtime_error("cannot start postkeep-headless");
        }
        // It says when it listens.
        std::string said;
        pollfd ready{out[0], POLLIN, 0};
        // Each poll waits up to 20 seconds for more bytes. The loop ends at a newline, a time-out,
        // the end of the pipe or an error; in the last three cases the comparison below fails and
        // shows the server's errors.
        while (said.find('\n') == std::string::npos && ::poll(&ready, 1, 20000) == 1) {
            char buffer[256];
            const ssize_t got = ::read(out[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            // A line may arrive in several pieces, so they are collected until the newline is
            // there.
            said.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(out[0]);
        EXPECT_EQ(said, "serving on 127.0.0.1:110\n") << ReadFile(errors);
    }

    ~HeadlessServer()
    {
        // A process id of 0 would make kill signal the whole process group, the test itself
        // included.
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        // waitpid blocks until the server is gone, so no server of one test still holds port 110
        // when the next one starts.
        int status = 0;
        ::waitpid(pid_, &status, 0);
        // A clean end, also for the sanitizers (a leak makes the exit status 1).
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(root_ / "headless.err");
    }

    pid_t Pid() const { return pid_; }

private:
    fs::path root_;
    pid_t pid_ = 0;
};

// Each test gets a fresh folder with one user and two messages, then starts its own server as a
// local variable. That server ends before the members here are destroyed, so its folder still
// exists while it shuts down.
class Pop3PeerTest : public ::testing::Test {
protected:
    Pop3PeerTest() : data_(dir_.path()) {}

    void SetUp() override
    {
        data_.AddUser("ann", "secret");
        // The order of storing gives the numbers: index 0 is message 1 for the clients, index 1 is
        // message 2.
        names_ = {data_.Store("ann", kFirst), data_.Store("ann", kSecond)};
        // Expected sizes and texts come from the bytes on disk, so they follow what Store wrote
        // rather than the constants.
        stored_ = {data_.Bytes("ann", names_[0]), data_.Bytes("ann", names_[1])};
    }

    // Runs a program to its end; its standard error goes with a failure.
    sys::ProgramResult Run(const std::vector<std::string>& argv)
    {
        std::string error;
        const auto result = sys::RunProgram(argv, 60s, &error);
        EXPECT_TRUE(result) << argv[0] << ": " << error;
        // When the program could not be run, the caller gets exit code -1 and the error text, so
        // its own check fails instead of reading an empty result.
        return result.value_or(sys::ProgramResult{-1, {}, error});
    }

    std::string Log() const { return ReadFile(dir_ / "Logs" / "log.txt"); }

    // data_ is built from this folder's path, so dir_ has to be declared before it.
    TempDir dir_;
    MailData data_;
    std::vector<std::string> names_;
    std::vector<std::string> stored_;
};

TEST_F(Pop3PeerTest, PythonPoplib)
{
    HeadlessServer server(dir_.path());
    // Prints one line per reply, with the lines of a long reply joined by "|". Message 2 is
    // deleted and brought back by RSET before message 1 is deleted, so just message 1 may be gone
    // after QUIT. The login "Ann" differs in case from the stored "ann" on purpose.
    const char* script = R"(
import poplib
p = poplib.POP3("127.0.0.1", 110, timeout=20)
def text(reply):
    return reply.decode() if isinstance(reply, bytes) else "%s %s" % reply
def lines(reply):
    return "|".join([reply[0].decode()] + [l.decode() for l in reply[1]])
print(text(p.getwelcome()))
print(text(p.user("Ann")))
print(text(p.pass_("secret")))
print(text(p.stat()))
print(lines(p.list()))
print(text(p.list(2)))
print(lines(p.uidl()))
print(lines(p.retr(1)))
print(lines(p.top(2, 0)))
print(text(p.dele(2)))
print(text(p.rset()))
print(text(p.dele(1)))
print(text(p.noop()))
try:
    p.retr(3)
except poplib.error_proto as e:
    print(e.args[0].decode())
print(text(p.quit()))
)";
    // The ids as they are before the session deletes anything.
    const TMailBox box(data_.Folder("ann").string(), false);
    const auto listing = box.Rescan();
    const auto result = Run({"/usr/bin/python3", "-c", script});
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    // Sizes are those of the stored text with the stuffed dot counted, while the text poplib
    // returns has it removed.
    const std::string s1 = std::to_string(stored_[0].size());
    const std::string s2 = std::to_string(stored_[1].size());
    const std::string total = std::to_string(stored_[0].size() + stored_[1].size());
    // poplib parses the STAT reply into two numbers, so that entry has no "+OK". The TOP entry
    // ends in "|" because the blank line after the header is an empty last element.
    const std::vector<std::string> expected = {
        "+OK Quill Mere v0.1b Ready",
        "+OK Please enter password",
        "+OK ann has 2 messages (" + total + "b)",
        "2 " + total,
        "+OK 2 " + total + "|1 " + s1 + "|2 " + s2,
        "+OK 2 " + s2,
        "+OK 2 " + total + "|1 " + box.UniqueId(listing, 1).value_or("?") + "|2 " +
            box.UniqueId(listing, 2).value_or("?"),
        "+OK " + s1 + " octets|From: a@example.org|Subject: one||First body line|.dots|last",
        "+OK|From: b@example.org|Subject: two|",
        "+OK Message 2 has been deleted",
        "+OK RSET",
        "+OK Message 1 has been deleted",
        "+OK",
        "-ERR Index out of bounds",
        "+OK Quill Mere signed off",
    };
    std::string lines;
    for (const std::string& line : expected)
        lines += line + "\n";
    EXPECT_EQ(result.output, lines);
    EXPECT_EQ(data_.Files("ann"), std::vector<std::string>{names_[1]});
    // The command is logged without its argument, and the password must appear nowhere else
    // either.
    EXPECT_THAT(Log(), HasSubstr("RECV:PASS\r\n"));
    EXPECT_THAT(Log(), ::testing::Not(HasSubstr("secret")));
}

TEST_F(Pop3PeerTest, Curl)
{
    HeadlessServer server(dir_.path());
    const auto curl = [&](const std::string& url, const std::vector<std::string>& more = {}) {
        std::vector<std::string> argv = {"curl", "-sS", "--max-time", "20", "-u", "ann:secret"};
        argv.insert(argv.end(), more.begin(), more.end());
        argv.push_back(url);
        return Run(argv);
    };
    // Without a message number in the URL curl sends LIST, and prints the lines without the status
    // line and the final dot.
    const auto list = curl("pop3://127.0.0.1/");
    EXPECT_EQ(list.exitCode, 0) << list.errors;
    EXPECT_EQ(list.output, "1 " + std::to_string(stored_[0].size()) + "\r\n2 " +
                               std::to_string(stored_[1].size()) + "\r\n");
    for (int n : {1, 2}) {
        const auto retr = curl("pop3://127.0.0.1/" + std::to_string(n));
        EXPECT_EQ(retr.exitCode, 0) << retr.errors;
        EXPECT_EQ(retr.output, Unstuffed(stored_[n - 1]));
    }
    // -X puts another command in place of LIST; zero body lines leave the header and the blank
    // line after it.
    const auto top = curl("pop3://127.0.0.1/", {"-X", "TOP 1 0"});
    EXPECT_EQ(top.output, "From: a@example.org\r\nSubject: one\r\n\r\n");
    const TMailBox box(data_.Folder("ann").string(), false);
    const auto listing = box.Rescan();
    const auto uidl = curl("pop3://127.0.0.1/", {"-X", "UIDL"});
    EXPECT_EQ(uidl.output, "1 " + *box.UniqueId(listing, 1) + "\r\n2 " + *box.UniqueId(listing, 2) + "\r\n");
    // The helper above has the right password built in, so this call spells out its arguments.
    const auto refused = Run({"curl", "-sS", "--max-time", "20", "-u", "ann:wrong", "pop3://127.0.0.1/"});
    EXPECT_EQ(refused.exitCode, 67) << refused.errors; // the log-in was refused
    EXPECT_EQ(data_.Files("ann"), names_);
}

TEST_F(Pop3PeerTest, FetchmailKeepsAndFetchesNothingTheSecondTime)
{
    HeadlessServer server(dir_.path());
    const fs::path delivered = dir_ / "delivered";
    const fs::path rc = dir_ / "fetchmailrc";
    // With "uidl" and "keep" fetchmail leaves the mail on the server and remembers the ids it has
    // seen. The mda line appends each message to one file. The mode is narrowed afterwards because
    // fetchmail rejects a control file that others can read.
    WriteFile(rc, "set no syslog\n"
                  "poll 127.0.0.1 proto pop3 port 110 uidl\n"
                  "  user \"ann\" there with password \"secret\" is \"root\" here\n"
                  "  keep\n"
                  "  mda \"cat >> " + delivered.string() + "\"\n");
    ::chmod(rc.c_str(), 0600);
    // The id file and the pid file lie in the test's folder, so the second run knows only what the
    // first one fetched.
    const std::vector<std::string> fetchmail = {"fetchmail", "--fetchmailrc", rc.string(), "--idfile",
                                                (dir_ / "fetchids").string(), "--pidfile",
                                                (dir_ / "fetchmail.pid").string(), "--nosslcertck", "-v"};
    const auto first = Run(fetchmail);
    EXPECT_EQ(first.exitCode, 0) << first.output << first.errors;
    const std::string mail = ReadFile(delivered);
    EXPECT_THAT(mail, HasSubstr("Subject: one"));
    // The dot is single again, and the line ends are bare LF in what fetchmail hands to the mda.
    EXPECT_THAT(mail, HasSubstr("\n.dots\n"));
    EXPECT_THAT(mail, HasSubstr("Subject: two"));
    const auto second = Run(fetchmail);
    EXPECT_EQ(second.exitCode, 1) << second.output << second.errors; // 1: no new mail
    // The mda appends, so a message fetched again would make this file longer.
    EXPECT_EQ(ReadFile(delivered), mail);
    EXPECT_EQ(data_.Files("ann"), names_);
}

TEST_F(Pop3PeerTest, MpopDeliversToAMaildirAndKeeps)
{
    HeadlessServer server(dir_.path());
    const fs::path maildir = dir_ / "Maildir";
    for (const char* sub : {"cur", "new", "tmp"})
        fs::create_directories(maildir / sub);
    const fs::path config = dir_ / "mpoprc";
    // No Received header is added, so the delivered files can be compared whole with the stored
    // messages.
    WriteFile(config, "account default\n"
                      "host 127.0.0.1\n"
                      "port 110\n"
                      "tls off\n"
                      "auth user\n"
                      "user ann\n"
                      "password secret\n"
                      "keep on\n"
                      "received_header off\n"
                      "uidls_file " + (dir_ / "mpop-uidls").string() + "\n"
                      "delivery maildir " + maildir.string() + "\n");
    ::chmod(config.c_str(), 0600);
    const auto first = Run({"mpop", "-C", config.string(), "-q"});
    EXPECT_EQ(first.exitCode, 0) << first.output << first.errors;
    std::vector<std::string> mails;
    for (const auto& entry : fs::directory_iterator(maildir / "new"))
        mails.push_back(ReadFile(entry.path()));
    // Directory order is not defined. Sorted by content, "From: a..." comes before "From: b...",
    // which is the order of stored_.
    std::sort(mails.begin(), mails.end());
    EXPECT_EQ(mails, (std::vector<std::string>{WithoutCr(Unstuffed(stored_[0])), WithoutCr(Unstuffed(stored_[1]))}));
    const auto second = Run({"mpop", "-C", config.string(), "-q"});
    EXPECT_EQ(second.exitCode, 0) << second.output << second.errors;
    // The ids file written by the first run keeps the second from delivering the same two messages
    // again.
    EXPECT_EQ(std::distance(fs::directory_iterator(maildir / "new"), fs::directory_iterator()), 2);
    EXPECT_EQ(data_.Files("ann"), names_);
    // mpop asked for the capabilities first and was told no.
    EXPECT_THAT(Log(), HasSubstr("RECV:CAPA\r\n"));
}

TEST_F(Pop3PeerTest, LimitsFromTheCommandLine)
{
    HeadlessServer server(dir_.path(), {"--idle-timeout", "1000", "--lock-timeout", "200", "--max-sessions", "2",
                                        "--max-line", "100"});
    // The first session holds the mailbox, so the second is refused at PASS, and the third
    // connection exceeds the cap of two. Then the first reads a line it did not ask for, the
    // notice of the idle time-out. The last one sends 5 + 200 = 205 bytes against a limit of 100.
    const char* script = R"(
import poplib, socket, time
first = poplib.POP3("127.0.0.1", 110, timeout=20)
first.user("ann"); first.pass_("secret")
second = poplib.POP3("127.0.0.1", 110, timeout=20)
second.user("ann")
try:
    second.pass_("secret")
except poplib.error_proto as e:
    print(e.args[0].decode())
third = socket.create_connection(("127.0.0.1", 110))
print(third.makefile("rb").readline().decode().strip())
print(first._getline()[0].decode())
first.close(); second.close()
for attempt in range(100):  # the two places come free as the server sees the closes
    try:
        fourth = poplib.POP3("127.0.0.1", 110, timeout=20)
        break
    except poplib.error_proto:
        time.sleep(0.05)
try:
    fourth._shortcmd("NOOP " + "x" * 200)
except poplib.error_proto as e:
    print(e.args[0].decode())
)";
    const auto result = Run({"/usr/bin/python3", "-c", script});
    EXPECT_EQ(result.output, "-ERR [IN-USE] Mail box is in use.\n"
                             "-ERR [SYS/TEMP] Too many connections, try again later\n"
                             "-ERR Idle for too long, closing connection\n"
                             "-ERR Line too long, closing connection\n")
        << result.errors;
}

} // namespace
} // namespace postkeep
