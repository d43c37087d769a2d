// The local POP3 server in process: dialogues against a server on a port of
// loopback, with real mail folders, users and log.
#include "postkeep/pop3_server.h"

#include "platform/net/tcp_client.h"
#include "postkeep/tests/pop3_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <map>
#include <memory>
#include <thread>

namespace postkeep {
namespace {

using namespace std::chrono_literals;
using postkeep::testing::MailData;
using postkeep::testing::TempDir;
using ::testing::HasSubstr;
using ::testing::Not;

// Starts from the default limits and lets the caller change some, so a test names just the values
// it depends on and the others keep their defaults.
template <typename Edit>
Pop3Limits Limits(Edit edit)
{
    Pop3Limits limits;
    edit(limits);
    return limits;
}

// The raw client here does not undo dot-stuffing, so the dialogues expect "..stuffed line" with
// both dots.
const std::string kFirst = "From: a@example.org\r\nSubject: one\r\n\r\nFirst body line\r\n..stuffed line\r\nlast\r\n";
// The body is a single line, so a TOP that asks for 99 lines runs past its end.
const std::string kSecond = "Subject: two\r\n\r\nSecond\r\n";

// One client connection with a short time-out, so a missing reply fails the test quickly.
class Client {
public:
    explicit Client(int port)
    {
        tcp_.SetTimeout(10s);
        // A failed connection is only recorded; the caller decides whether that fails the test.
        connected_ = tcp_.Connect("127.0.0.1", std::to_string(port));
    }
    bool Connected() const { return connected_; }
    net::TcpClient& Tcp() { return tcp_; }

    void Send(const std::string& line) { EXPECT_TRUE(tcp_.SendLine(line)) << line; }
    std::string Line()
    {
        std::string line;
        // A failed read gives the error text in angle brackets. It matches no expected reply, so
        // the comparison fails and shows the reason.
        if (!tcp_.ReadLine(line))
            return "<" + std::string(net::ErrorText(tcp_.LastError())) + ">";
        return line;
    }
    // Reads one line only. After a command with a longer reply the caller must fetch the rest with
    // Line(), or the next Ask gets a line that belongs to this one.
    std::string Ask(const std::string& line)
    {
        Send(line);
        return Line();
    }
    // True when the server has closed the connection (after anything still unread).
    bool Closed()
    {
        std::string rest;
        // Text that was still unread makes this false, so a true result also shows that the server
        // sent nothing after the last reply the test read.
        return tcp_.ReadUntilClose(rest) && rest.empty();
    }

private:
    net::TcpClient tcp_;
    bool connected_ = false;
};

// The server is not started in SetUp: each test calls Start itself, after it has put its files in
// place and chosen its limits. Connect and LoggedIn then take a client through the greeting and
// the log-in, checking each reply on the way.
class Pop3ServerTest : public ::testing::Test {
protected:
    Pop3ServerTest() : data_(dir_.path()), log_(dir_ / "Logs") {}

    void SetUp() override
    {
        // Stored as "Ann" while most tests log in as "ann", so the login is matched without regard
        // to case.
        data_.AddUser("Ann", "secret");
        // An empty password stands for a user who has none and must not get in.
        data_.AddUser("bob", "");
        names_ = {data_.Store("Ann", kFirst), data_.Store("Ann", kSecond)};
    }
    void TearDown() override
    {
        // The server goes first, so that what its sessions write while ending is in the log before
        // it is searched. The search covers each test that uses this fixture.
        server_.reset();
        EXPECT_THAT(Log(), Not(HasSubstr("secret")));
    }

    void Start(Pop3Limits limits = {})
    {
        store_ = std::make_unique<UserStore>(data_.UsersFile(), StoreKey{}, &log_);
        // An ASSERT leaves only this function; a test that calls Start goes on after the failure.
        ASSERT_TRUE(store_->Load());
        server_ = std::make_unique<TPOP3Server>(*store_, log_, limits);
        // Port 0 lets the system pick a free port, so tests do not collide. Clients learn the
        // number from Port() once the server is active.
        server_->SetBinding("127.0.0.1", 0);
        std::string error;
        ASSERT_TRUE(server_->SetActive(true, &error)) << error;
    }

    // A connection that has read the greeting.
    std::unique_ptr<Client> Connect()
    {
        auto client = std::make_unique<Client>(server_->Port());
        EXPECT_TRUE(client->Connected());
        EXPECT_EQ(client->Line(), "+OK Quill Mere v0.1b Ready");
        return client;
    }

    // Reads exactly the greeting and the two replies, so the next line belongs to the test's own
    // first command. Only the start of the last reply is checked, as the count and size differ
    // between tests.
    std::unique_ptr<Client> LoggedIn(const std::string& user = "ann", const std::string& password = "secret")
    {
        auto client = Connect();
        EXPECT_EQ(client->Ask("USER " + user), "+OK Please enter password");
        EXPECT_THAT(client->Ask("PASS " + password), ::testing::StartsWith("+OK "));
        return client;
    }

    std::string Log() const { return testing::ReadFile(dir_ / "Logs" / "log.txt"); }

    // Declaration order matters: data_ and log_ are built from dir_, and the server uses the store
    // and the log. Destruction runs backwards, so the server goes before both.
    TempDir dir_;
    MailData data_;
    TLogger log_;
    std::vector<std::string> names_;
    std::unique_ptr<UserStore> store_;
    std::unique_ptr<TPOP3Server> server_;
};

// ---------------------------------------------------------------- transcripts

// Steps: "C: line" sends a line; "S: line" expects one; "EOF" expects the server to have closed;
// "DROP" closes the connection without QUIT and opens a new one; "FILE name" puts a message
// file into the folder as someone outside the session would. In the texts {S1}/{S2} stand for
// the sizes, {T} for the total, {U1}/{U2} for the ids and {N1}/{N2} for the file names of the two
// stored messages.
struct Transcript {
    std::string name;
    std::vector<std::string> steps;
    // Compared in order with the names in Ann's folder, after the placeholders are filled in.
    std::vector<std::string> remaining; // the files left afterwards
};

// Some rules these dialogues pin down: LIST 0 lists everything, as LIST without an argument does,
// but RETR 0 is out of bounds. "$10" is hexadecimal 16 and so beyond two messages. DELE only
// marks, so STAT and LIST still count the message and it can still be read with TOP; QUIT removes
// it. A wrong password ends the session for a known login, while an unknown login may try PASS
// again. A third form of step, "S: ~text", expects a line that starts with the text.
const Transcript kTranscripts[] = {
    {"LowerCaseCommandsAndAUserNameInAnotherCase",
     {"C: user ANN", "S: +OK Please enter password", "C: pass secret", "S: +OK Ann has 2 messages ({T}b)",
      "C: stat", "S: +OK 2 {T}", "C: quit", "S: +OK Quill Mere signed off", "EOF"},
     {"{N1}", "{N2}"}},
    {"ListWholeOneAndOutOfBounds",
     {"C: USER ann", "S: +OK Please enter password", "C: PASS secret", "S: +OK Ann has 2 messages ({T}b)",
      "C: LIST", "S: +OK 2 {T}", "S: 1 {S1}", "S: 2 {S2}", "S: .",
      "C: LIST 0", "S: +OK 2 {T}", "S: 1 {S1}", "S: 2 {S2}", "S: .",
      "C: LIST 2", "S: +OK 2 {S2}", "C: LIST 3", "S: -ERR Index out of bounds",
      "C: LIST -1", "S: -ERR Index out of bounds", "C: QUIT", "S: +OK Quill Mere signed off", "EOF"},
     {"{N1}", "{N2}"}},
    {"NumericArguments",
     {"C: USER ann", "S: +OK Please enter password", "C: PASS secret", "S: +OK Ann has 2 messages ({T}b)",
      "C: LIST $2", "S: +OK 2 {S2}", "C: LIST 0x1", "S: +OK 1 {S1}", "C: LIST $10", "S: -ERR Index out of bounds",
      "C: LIST 0x10", "S: -ERR Index out of bounds", "C: LIST 1abc", "S: +OK 1 {S1}",
      "C: LIST   +2 7", "S: +OK 2 {S2}", "C: RETR 0", "S: -ERR Index out of bounds",
      "C: RETR", "S: -ERR Index out of bounds", "C: DELE x", "S: -ERR Index out of bounds",
      "C: TOP -1 0", "S: -ERR Index out of bounds", "C: QUIT", "S: +OK Quill Mere signed off"},
     {"{N1}", "{N2}"}},
    {"RetrAndTopSendTheStoredText",
     {"C: USER ann", "S: +OK Please enter password", "C: PASS secret", "S: +OK Ann has 2 messages ({T}b)",
      "C: RETR 1", "S: +OK {S1} octets", "S: From: a@example.org", "S: Subject: one", "S: ", "S: First body line",
      "S: ..stuffed line", "S: last", "S: .",
      "C: TOP 1 0", "S: +OK", "S: From: a@example.org", "S: Subject: one", "S: ", "S: .",
      "C: TOP 1 2", "S: +OK", "S: From: a@example.org", "S: Subject: one", "S: ", "S: First body line",
      "S: ..stuffed line", "S: .",
      "C: TOP 2 99", "S: +OK", "S: Subject: two", "S: ", "S: Second", "S: .",
      "C: QUIT", "S: +OK Quill Mere signed off"},
     {"{N1}", "{N2}"}},
    {"Uidl",
     {"C: USER ann", "S: +OK Please enter password", "C: PASS secret", "S: +OK Ann has 2 messages ({T}b)",
      "C: UIDL", "S: +OK 2 {T}", "S: 1 {U1}", "S: 2 {U2}", "S: .", "C: UIDL 2", "S: +OK 2 {U2}",
      "C: UIDL 3", "S: -ERR Index out of bounds", "C: QUIT", "S: +OK Quill Mere signed off"},
     {"{N1}", "{N2}"}},
    {"DeleStatQuitRemovesTheMessage",
     {"C: USER ann", "S: +OK Please enter password", "C: PASS secret", "S: +OK Ann has 2 messages ({T}b)",
      "C: DELE 1", "S: +OK Message 1 has been deleted", "C: STAT", "S: +OK 2 {T}", "C: LIST 1", "S: +OK 1 {S1}",
      "C: TOP 1 0", "S: +OK", "S: From: a@example.org", "S: Subject: one", "S: ", "S: .",
      "C: QUIT", "S: +OK Quill Mere signed off", "EOF"},
     {"{N2}"}},
    {"DeleRsetQuitRemovesNothing",
     {"C: USER ann", "S: +OK Please enter password", "C: PASS secret", "S: +OK Ann has 2 messages ({T}b)",
      "C: DELE 1", "S: +OK Message 1 has been deleted", "C: RSET", "S: +OK RSET", "C: QUIT",
      "S: +OK Quill Mere signed off"},
     {"{N1}", "{N2}"}},
    {"UnknownLoginMayTryPassAgainButNotUser",
     {"C: USER nobody", "S: +OK Please enter password", "C: PASS x", "S: -ERR [AUTH] Incorrect password.",
      "C: PASS secret", "S: -ERR [AUTH] Incorrect password.", "C: USER ann", "S: -ERR Unknown command",
      "C: QUIT", "S: +OK Quill Mere signed off", "EOF"},
     {"{N1}", "{N2}"}},
    {"WrongPasswordForAKnownLoginEndsTheSession",
     {"C: USER ann", "S: +OK Please enter password", "C: PASS Secret", "S: -ERR [AUTH] Incorrect password.",
      "S: +OK Quill Mere signed off", "EOF"},
     {"{N1}", "{N2}"}},
    {"UserWithoutPasswordCannotLogIn",
     {"C: USER bob", "S: +OK Please enter password", "C: PASS", "S: -ERR [AUTH] Incorrect password.",
      "S: +OK Quill Mere signed off", "EOF"},
     {"{N1}", "{N2}"}},
    {"CommandsOutsideTheirState",
     {"C: STAT", "S: -ERR Unknown command", "C: PASS secret", "S: -ERR Unknown command", "C: NOOP", "S: +OK",
      "C: XYZZY", "S: -ERR Unknown command", "C: ", "S: -ERR Unknown command", "C: USER ann",
      "S: +OK Please enter password", "C: USER ann", "S: -ERR Unknown command", "C: RETR 1",
      "S: -ERR Unknown command", "C: QUIT", "S: +OK Quill Mere signed off", "EOF"},
     {"{N1}", "{N2}"}},
    {"ADroppedSessionDeletesNothingNorDoesTheNext",
     {"C: USER ann", "S: +OK Please enter password", "C: PASS secret", "S: +OK Ann has 2 messages ({T}b)",
      "C: DELE 1", "S: +OK Message 1 has been deleted", "C: DELE 2", "S: +OK Message 2 has been deleted", "DROP",
      "C: USER ann", "S: +OK Please enter password", "C: PASS secret", "S: +OK Ann has 2 messages ({T}b)",
      "C: QUIT", "S: +OK Quill Mere signed off"},
     {"{N1}", "{N2}"}},
    {"NumbersStayAsAtLogInWhenAFileAppears",
     {"C: USER ann", "S: +OK Please enter password", "C: PASS secret", "S: +OK Ann has 2 messages ({T}b)",
      "FILE qm0000000000.msg", "C: STAT", "S: +OK 2 {T}", "C: LIST", "S: +OK 2 {T}", "S: 1 {S1}", "S: 2 {S2}",
      "S: .", "C: UIDL 1", "S: +OK 1 {U1}", "C: DELE 1", "S: +OK Message 1 has been deleted", "C: QUIT",
      "S: +OK Quill Mere signed off",
      // The new message is there at the next log-in.
      "DROP", "C: USER ann", "S: +OK Please enter password", "C: PASS secret", "S: ~+OK Ann has 2 messages",
      "C: UIDL 1", "S: ~+OK 1 qm0000000000:msg:", "C: QUIT", "S: +OK Quill Mere signed off"},
     {"qm0000000000.msg", "{N2}"}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Transcript; failures then show the name instead of raw bytes.
void PrintTo(const Transcript& transcript, std::ostream* out)
{
    *out << transcript.name;
}

class Pop3TranscriptTest : public Pop3ServerTest, public ::testing::WithParamInterface<Transcript> {};

TEST_P(Pop3TranscriptTest, Runs)
{
    Start();
    const Transcript& transcript = GetParam();
    // Taken before the client logs in, because a dialogue may delete messages and the placeholders
    // need the values from the start.
    const auto listing = ListMessageFiles(data_.Folder("Ann"));
    const TMailBox box(data_.Folder("Ann").string(), false);
    // Items counts from 0 and UniqueId from 1, so Items[0] and id 1 belong to the same message.
    const std::map<std::string, std::string> values = {
        {"{S1}", std::to_string(listing.Items[0].Size)}, {"{S2}", std::to_string(listing.Items[1].Size)},
        {"{T}", std::to_string(listing.TotalSize)},      {"{U1}", *box.UniqueId(listing, 1)},
        {"{U2}", *box.UniqueId(listing, 2)},             {"{N1}", names_[0]},
        {"{N2}", names_[1]},
    };
    // Searches from the front again after each replacement until the key is gone, which ends
    // because no value contains a placeholder. With sizes 76 and 24, "+OK 2 {T}" becomes "+OK 2
    // 100".
    const auto fill = [&](std::string text) {
        for (const auto& [key, value] : values)
            for (std::size_t pos; (pos = text.find(key)) != std::string::npos;)
                text.replace(pos, key.size(), value);
        return text;
    };

    // Counts the entries rather than looking for one, since earlier sessions of the same dialogue
    // leave theirs in the log too.
    const auto disconnects = [&] {
        const std::string log = Log();
        std::size_t count = 0;
        for (std::size_t pos = 0; (pos = log.find("Disconnected", pos)) != std::string::npos; ++pos)
            ++count;
        return count;
    };
    auto client = Connect();
    // Remembers that the server has already closed this connection, in which case a later DROP
    // does not wait for another log entry.
    bool closed = false;
    for (const std::string& step : transcript.steps) {
        // Adds the step to each failure message, as the same few expectations serve all steps.
        SCOPED_TRACE(step);
        if (step.starts_with("C: ")) {
            // A step of just "C: " sends an empty line.
            client->Send(step.substr(3));
        } else if (step.starts_with("S: ~")) {
            // Has to be tested before the plain "S: " branch, which would match these steps too.
            // The text is used as it stands, without filling in placeholders.
            EXPECT_THAT(client->Line(), ::testing::StartsWith(step.substr(4)));
        } else if (step.starts_with("S: ")) {
            EXPECT_EQ(client->Line(), fill(step.substr(3)));
        } else if (step == "EOF") {
            EXPECT_TRUE(client->Closed());
            closed = true;
        } else if (step == "DROP") {
            // The dropped session ends on the server's side before the next one logs in.
            const std::size_t before = disconnects();
            // The count is taken before this close, so the wait below sees the entry that it
            // causes. The wait is at most 500 times 10 ms, 5 seconds; without it the next log-in
            // could meet a mailbox that is still locked.
            client.reset();
            for (int i = 0; i < 500 && !closed && disconnects() == before; ++i)
                std::this_thread::sleep_for(10ms);
            client = Connect();
            closed = false;
        } else if (step.starts_with("FILE ")) {
            // Written straight into the folder while a session is open. That session must keep its
            // numbers, and the new file shows up at the next log-in.
            testing::WriteFile(data_.Folder("Ann") / step.substr(5), "Subject: late\r\n\r\nLate\r\n");
        } else {
            // A mistyped step stops the test instead of being skipped.
            FAIL() << "bad step " << step;
        }
    }
    client.reset();
    // Stopping the server before the folder is read keeps a session that is still ending from
    // changing the files during the comparison.
    server_->SetActive(false);
    std::vector<std::string> remaining;
    for (const std::string& name : transcript.remaining)
        remaining.push_back(fill(name));
    EXPECT_EQ(data_.Files("Ann"), remaining);
}

// The names become part of the test names, so they have to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Dialogues, Pop3TranscriptTest, ::testing::ValuesIn(kTranscripts),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------- parsing

TEST(Pop3CommandTest, SplitsAtTheFirstBlankAndTrimsTheArgument)
{
    // Only a space separates: a tab stays in the word, as in "LIST\t1". A leading space gives an
    // empty word with "NOOP" as its argument. Blanks inside an argument are kept and those around
    // it are dropped, and the word keeps its case.
    const struct {
        std::string line, word, argument;
    } cases[] = {
        {"USER ann", "USER", "ann"}, {"user   Ann Lee  ", "user", "Ann Lee"}, {"QUIT", "QUIT", ""},
        {"PASS  pass word ", "PASS", "pass word"}, {" NOOP", "", "NOOP"}, {"", "", ""},
        {"LIST\t1", "LIST\t1", ""},
    };
    for (const auto& c : cases) {
        const Pop3Command command = ParsePop3Command(c.line);
        EXPECT_EQ(command.Word, c.word) << c.line;
        EXPECT_EQ(command.Argument, c.argument) << c.line;
    }
}

TEST(Pop3CommandTest, NumericArguments)
{
    // A number may have a sign, then "$" or "0x" for hexadecimal, and ends at the first character
    // that is no digit of its base: "1abc" gives 1, "$fg" gives 15 and "-$A" gives -10. Nothing
    // usable gives 0. A leading zero does not mean octal, so "08" is 8.
    const struct {
        std::string argument;
        // Counts the arguments from 0, with a run of blanks as one separator: in "1  -5 9" index 1
        // is -5. An index past the last argument gives 0.
        int index;
        // Numbers too large stop at the limit instead of wrapping round. On the negative side that
        // is minus the maximum, one above the smallest 64-bit value.
        std::int64_t value;
    } cases[] = {
        {"", 0, 0},           {"7", 0, 7},        {"  12", 0, 12},     {"-1", 0, -1},     {"+3", 0, 3},
        {"$10", 0, 16},       {"0x10", 0, 16},    {"0X1f", 0, 31},     {"-$A", 0, -10},   {"$", 0, 0},
        {"0x", 0, 0},         {"1abc", 0, 1},     {"abc", 0, 0},       {"12 34", 1, 34},  {"12", 1, 0},
        {"1  -5 9", 1, -5},   {"1 2 3", 2, 3},    {"$fg", 0, 15},      {"08", 0, 8},
        {"99999999999999999999", 0, std::numeric_limits<std::int64_t>::max()},
        {"-99999999999999999999", 0, -std::numeric_limits<std::int64_t>::max()},
        {"0xFFFFFFFFFFFFFFFFFFFF", 0, std::numeric_limits<std::int64_t>::max()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Pop3Number(c.argument, c.index), c.value) << c.argument << " #" << c.index;
}

// ---------------------------------------------------------------- log

TEST_F(Pop3ServerTest, LogShowsTheDialogueButNoPasswordNorMessageText)
{
    Start();
    {
        auto client = LoggedIn();
        EXPECT_EQ(client->Ask("LIST"), "+OK 2 " + std::to_string(ListMessageFiles(data_.Folder("Ann")).TotalSize));
        // Reads the rest of the listing up to the closing dot, so the next reply read belongs to
        // the next command.
        while (client->Line() != ".") {
        }
        client->Send("RETR 1");
        while (client->Line() != ".") {
        }
        // With a tab the whole text is one unknown word, yet the log must still hide what follows
        // "pass"; the entry "RECV:pass" expected below is this line.
        EXPECT_EQ(client->Ask("pass\tsecret"), "-ERR Unknown command");
        EXPECT_EQ(client->Ask("QUIT"), "+OK Quill Mere signed off");
        EXPECT_TRUE(client->Closed());
    }
    // Ends the server before the log is read, so the entry for the disconnect is in it.
    server_.reset();
    const std::string log = Log();
    // Nothing was deleted in this session, so sizes read now are the ones the client was told.
    const auto size = [&](int i) { return std::to_string(ListMessageFiles(data_.Folder("Ann")).Items[i].Size); };
    // Each entry is searched for on its own, without regard to order. Those with the client's
    // address stop before its port, which differs from run to run.
    for (const std::string& entry : {
             std::string("[POP3]   POP3. Starting...\r\n"),
             std::string("[POP3]   POP3. Binding to interface(s): 127.0.0.1:0\r\n"),
             std::string("[POP3]   Accepted connection from 127.0.0.1:"),
             std::string("[POP3]   XMIT:+OK Quill Mere v0.1b Ready\r\n"),
             std::string("[POP3]   RECV:USER ann\r\n"),
             std::string("[POP3]   RECV:PASS\r\n"),
             std::string("[POP3]   RECV:pass\r\n"),
             // The listing is one entry per line, the first with "XMIT:".
             "[POP3]   XMIT:1 " + size(0) + "\r\n",
             "[POP3]   2 " + size(1) + "\r\n",
             std::string("[POP3]   .\r\n"),
             "[POP3]   XMIT:+OK " + size(0) + " octets\r\n",
             std::string("[POP3]   XMIT:+OK Quill Mere signed off\r\n"),
             std::string("[POP3]   Disconnected 127.0.0.1:"),
         })
        EXPECT_THAT(log, HasSubstr(entry));
    // RETR sent the whole message, but only its status line may reach the log.
    EXPECT_THAT(log, Not(HasSubstr("First body line")));
    EXPECT_THAT(log, Not(HasSubstr("[Error]")));
}

TEST_F(Pop3ServerTest, UserWithoutPasswordIsLoggedAsAnError)
{
    Start();
    auto client = Connect();
    client->Ask("USER bob");
    // The empty password equals what is stored for bob, and is refused all the same.
    EXPECT_EQ(client->Ask("PASS "), "-ERR [AUTH] Incorrect password.");
    EXPECT_THAT(Log(), HasSubstr("[Error]  [" ));
    EXPECT_THAT(Log(), HasSubstr("User bob has no password: log-in refused"));
}

TEST_F(Pop3ServerTest, BindingTwiceLogsRebindingAndAFailedBindIsAnError)
{
    Start();
    const int port = server_->Port();
    TPOP3Server second(*store_, log_);
    EXPECT_TRUE(second.SetBinding("127.0.0.1", port)); // inactive: nothing is bound yet
    std::string error;
    // The first server is listening on this port, so the bind happens and fails here rather than
    // in SetBinding.
    EXPECT_FALSE(second.SetActive(true, &error));
    EXPECT_EQ(error, "address already in use");
    EXPECT_FALSE(second.Active());
    EXPECT_TRUE(second.SetBinding("localhost", 0)); // still inactive: the binding is only kept
    // A host name is accepted by SetBinding but not looked up; activation fails because only
    // addresses are taken.
    EXPECT_FALSE(second.SetActive(true, &error));
    EXPECT_EQ(error, "not an IP address");
    // The first server still serves.
    EXPECT_TRUE(LoggedIn());
    const std::string log = Log();
    // "Rebinding" is logged because this server had been given a binding before, even though it
    // never became active.
    EXPECT_THAT(log, HasSubstr("[POP3]   POP3. Rebinding to interface(s): localhost:0\r\n"));
    EXPECT_THAT(log, HasSubstr("[Error]  "));
    EXPECT_THAT(log, HasSubstr("POP3. Cannot listen on 127.0.0.1:" + std::to_string(port) +
                               ": address already in use\r\n"));
}

// ---------------------------------------------------------------- the mailbox lock

TEST_F(Pop3ServerTest, SecondSessionOfAUserIsRefusedAfterTheLockTimeOut)
{
    Start(Limits([](Pop3Limits& l) { l.LockTimeout = 300ms; }));
    auto first = LoggedIn();
    auto second = Connect();
    second->Ask("USER ann");
    // The clock starts just before PASS, since the server waits for the lock while it handles that
    // command.
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(second->Ask("PASS secret"), "-ERR [IN-USE] Mail box is in use.");
    // The refusal may not come earlier than the time-out, which shows that the server waited
    // instead of giving up at once.
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 300ms);
    // The server ends the refused session by itself; the client has sent no QUIT.
    EXPECT_EQ(second->Line(), "+OK Quill Mere signed off");
    EXPECT_TRUE(second->Closed());
    // The first keeps its lock and its work.
    EXPECT_EQ(first->Ask("DELE 2"), "+OK Message 2 has been deleted");
    EXPECT_EQ(first->Ask("QUIT"), "+OK Quill Mere signed off");
    EXPECT_TRUE(first->Closed());
    EXPECT_EQ(data_.Files("Ann"), std::vector<std::string>{names_[0]});
    // Another user is never kept waiting by Ann's session.
    data_.AddUser("carl", "pw");
    // The running server uses this same store object, so a reload is enough for carl to log in.
    ASSERT_TRUE(store_->Load());
    // Ann's mailbox must be locked again while carl logs in; her first session has already ended
    // with QUIT.
    auto ann = LoggedIn();
    EXPECT_TRUE(LoggedIn("carl", "pw"));
}

TEST_F(Pop3ServerTest, ACollectorHoldingTheLockMakesPassWait)
{
    Start(Limits([](Pop3Limits& l) { l.LockTimeout = 10s; }));
    const TMailBox box(data_.Folder("Ann").string(), false);
    // Held by pointer so that the thread can release the lock at a chosen moment with reset().
    auto collector = std::make_unique<MailboxLockGuard>(box);
    ASSERT_TRUE(*collector);
    std::thread release([&] {
        std::this_thread::sleep_for(300ms);
        // The message is stored before the lock is released. The log-in must then report three
        // messages, which shows that the folder is listed after the lock was gained and not
        // before.
        data_.Store("Ann", "Subject: three\r\n\r\nThird\r\n");
        collector.reset();
    });
    auto client = Connect();
    client->Ask("USER ann");
    EXPECT_THAT(client->Ask("PASS secret"), ::testing::StartsWith("+OK Ann has 3 messages"));
    release.join();
}

TEST_F(Pop3ServerTest, AClientGoneInTheMiddleOfRetrFreesTheLockAtOnce)
{
    // Larger than every socket buffer on the way, so the server is still sending when the client goes.
    std::string big = "Subject: big\r\n\r\n";
    // Lines of 1,000 bytes with their ends, until the text has at least 16 << 20 = 16,777,216
    // bytes.
    while (big.size() < (16u << 20))
        big += std::string(998, 'x') + "\r\n";
    data_.Store("Ann", big);
    Start(Limits([](Pop3Limits& l) { l.LockTimeout = 5s; }));
    auto client = LoggedIn();
    client->Send("RETR 3");
    // Only the status line is read; the message itself stays unread on purpose.
    EXPECT_THAT(client->Line(), ::testing::EndsWith(" octets"));
    // Closing with unread input resets the connection, as a killed client's goes.
    client.reset();
    auto next = Connect();
    next->Ask("USER ann");
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(next->Ask("PASS secret"), "+OK Ann has 3 messages (" +
                                            std::to_string(ListMessageFiles(data_.Folder("Ann")).TotalSize) + "b)");
    // The lock time-out is 5 seconds as well, so a log-in sooner than that got the lock because
    // the lost session let go of it, not at the last moment.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
}

// ---------------------------------------------------------------- limits and failures

TEST_F(Pop3ServerTest, IdleSessionIsClosedAndItsLockReleased)
{
    // The lock time-out is much longer than the idle one, so the next session can outwait a lock
    // that is just being released.
    Start(Limits([](Pop3Limits& l) {
        l.Net.IdleTimeout = 300ms;
        l.LockTimeout = 5s;
    }));
    auto idle = LoggedIn();
    // The client sends nothing here: the line comes from the server when 300 ms have passed.
    EXPECT_EQ(idle->Line(), "-ERR Idle for too long, closing connection");
    EXPECT_TRUE(idle->Closed());
    // The idle one is gone, lock and all: the next one logs in (and answers before its own idle end).
    auto next = Connect();
    // Both commands go out before a reply is read, which leaves no pause that could count as idle;
    // the replies still come in order.
    next->Send("USER ann");
    next->Send("PASS secret");
    EXPECT_EQ(next->Line(), "+OK Please enter password");
    EXPECT_THAT(next->Line(), ::testing::StartsWith("+OK Ann has 2 messages"));
    EXPECT_THAT(Log(), HasSubstr("Disconnected 127.0.0.1:"));
}

TEST_F(Pop3ServerTest, OverlongLineIsRefusedAndTheSessionClosed)
{
    Start(Limits([](Pop3Limits& l) { l.Net.MaxLineBytes = 1000; }));
    auto client = LoggedIn();
    // 5 + 995 = 1,000 is exactly the limit and passes, while the 5 + 1,500 = 1,505 bytes of the
    // next line do not.
    EXPECT_EQ(client->Ask("NOOP " + std::string(995, 'a')), "+OK"); // 1,000 bytes: still a line
    EXPECT_EQ(client->Ask("NOOP " + std::string(1500, 'a')), "-ERR Line too long, closing connection");
    EXPECT_TRUE(client->Closed());
    EXPECT_TRUE(LoggedIn()); // the lock went with the session
}

TEST_F(Pop3ServerTest, SessionsOverTheCapAreRefused)
{
    Start(Limits([](Pop3Limits& l) { l.Net.MaxSessions = 2; }));
    auto first = Connect();
    auto second = Connect();
    // Uses Client directly, because Connect() expects the normal greeting and would fail the test
    // here.
    Client third(server_->Port());
    EXPECT_EQ(third.Line(), "-ERR [SYS/TEMP] Too many connections, try again later");
    EXPECT_TRUE(third.Closed());
    EXPECT_EQ(first->Ask("QUIT"), "+OK Quill Mere signed off");
    EXPECT_TRUE(first->Closed());
    // The freed place is taken again (the server may need a moment to see the first one end).
    for (int i = 0; i < 200; ++i) {
        Client next(server_->Port());
        if (next.Line() == "+OK Quill Mere v0.1b Ready")
            return;
        std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "no session accepted after one ended";
}

TEST_F(Pop3ServerTest, PurgeThatCannotRemoveAFileAnswersAnError)
{
    Start();
    auto client = LoggedIn();
    EXPECT_EQ(client->Ask("DELE 1"), "+OK Message 1 has been deleted");
    EXPECT_EQ(client->Ask("DELE 2"), "+OK Message 2 has been deleted");
    // Someone puts a folder where message 1 was: it cannot be removed as a file.
    const auto first = data_.Folder("Ann") / names_[0];
    std::filesystem::remove(first);
    // The folder is given something inside, since an empty one could still be removed by a plain
    // remove.
    std::filesystem::create_directories(first / "inside");
    // The error takes the place of the usual sign-off, so the client learns that not all its
    // deletions were carried out.
    EXPECT_EQ(client->Ask("QUIT"), "-ERR [SYS/TEMP] some deleted messages not removed");
    EXPECT_TRUE(client->Closed());
    // The failure on message 1 does not keep the purge from going on to message 2.
    EXPECT_FALSE(std::filesystem::exists(data_.Folder("Ann") / names_[1]));
    EXPECT_THAT(Log(), HasSubstr("cannot remove"));
}

TEST_F(Pop3ServerTest, UnreadableMessageIsRefusedAndTheSessionGoesOn)
{
    Start();
    auto client = LoggedIn();
    // The file vanishes after log-in, so the session still has message 1 in its listing and finds
    // out only when it opens it.
    std::filesystem::remove(data_.Folder("Ann") / names_[0]);
    EXPECT_EQ(client->Ask("RETR 1"), "-ERR [SYS/TEMP] Message 1 cannot be read");
    // Message 2 keeps its number although the file before it is gone.
    EXPECT_EQ(client->Ask("TOP 2 0"), "+OK");
    EXPECT_EQ(client->Line(), "Subject: two");
}

TEST_F(Pop3ServerTest, StoppingEndsSessionsEvenWhileOneWaitsForALock)
{
    // With a lock time-out of 60 seconds, a stop that waited for it would miss the 5-second bound
    // below by far.
    Start(Limits([](Pop3Limits& l) { l.LockTimeout = 60s; }));
    auto holder = LoggedIn();
    auto waiting = Connect();
    waiting->Ask("USER ann");
    waiting->Send("PASS secret");
    // Gives the server time to take up PASS and start waiting; no reply can tell the test that it
    // has.
    std::this_thread::sleep_for(100ms);
    const auto stopping = std::chrono::steady_clock::now();
    EXPECT_TRUE(server_->SetActive(false));
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, 5s);
    EXPECT_FALSE(server_->Active());
    EXPECT_TRUE(holder->Closed());
    // Nothing was deleted, and the server starts again on a new port.
    EXPECT_EQ(data_.Files("Ann"), names_);
    // The same server object is used again. Its binding still asks for port 0, so the client has
    // to take the new number from Port().
    EXPECT_TRUE(server_->SetActive(true));
    EXPECT_TRUE(LoggedIn());
}

TEST_F(Pop3ServerTest, StoredDotLineIsSentStuffed)
{
    // A file copied in by hand with a line that is only "." and bare line ends.
    const std::string text = "Subject: hand\n\n.\nafter\n.x\n";
    // Written directly into the folder, past Store, so the file keeps its bare line ends and
    // single dots.
    testing::WriteFile(data_.Folder("Ann") / "qm0000000009.msg", text);
    Start();
    auto client = LoggedIn();
    // The size is that of the file, here 14 + 1 + 2 + 6 + 3 = 26 bytes, without the dots and line
    // ends added in sending.
    EXPECT_EQ(client->Ask("RETR 3"), "+OK " + std::to_string(text.size()) + " octets");
    // The line "." must go out as "..", or the client would take it for the end of the message;
    // ".x" becomes "..x" by the same rule. The last "." is the real end.
    for (const char* line : {"Subject: hand", "", "..", "after", "..x", "."})
        EXPECT_EQ(client->Line(), line);
    // A plain "+OK" shows that no part of the message was left over after the closing dot.
    EXPECT_EQ(client->Ask("NOOP"), "+OK");
}

} // namespace
} // namespace postkeep
