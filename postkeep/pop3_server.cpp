#include "postkeep/pop3_server.h"

#include "platform/text/text.h"
#include "postkeep/logger.h"
#include "postkeep/mailbox.h"
#include "postkeep/users.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace postkeep {

namespace {

constexpr std::string_view kGreeting = "+OK Quill Mere v0.1b Ready";
constexpr std::string_view kSignOff = "+OK Quill Mere signed off";
constexpr std::string_view kOutOfBounds = "-ERR Index out of bounds";
constexpr std::string_view kBusyLine = "-ERR [SYS/TEMP] Too many connections, try again later";

// While PASS waits for a mailbox lock it looks this often whether the server is stopping.
constexpr std::chrono::milliseconds kLockSlice{200};

enum State { WaitUser = 0, WaitPass = 1, Transaction = 2, Ending = 3 };
enum Code { NOOP = 0, UIDL = 1, USER = 2, PASS = 3, STAT = 4, TOP = 5, LIST = 6, RETR = 7, RSET = 8, DELE = 9, QUIT = 10 };
constexpr int kAnyState = -1;

struct TTagCode {
    std::string_view Tag;
    Code Command;
    int AcceptedIn; // a state, or kAnyState
};

constexpr TTagCode kCommands[] = {
    {"USER", USER, WaitUser},    {"PASS", PASS, WaitPass},    {"STAT", STAT, Transaction},
    {"TOP", TOP, Transaction},   {"LIST", LIST, Transaction}, {"RETR", RETR, Transaction},
    {"RSET", RSET, Transaction}, {"NOOP", NOOP, kAnyState},   {"UIDL", UIDL, Transaction},
    {"DELE", DELE, Transaction}, {"QUIT", QUIT, kAnyState},
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string AsciiUpper(std::string_view word)
{
    std::string upper(word);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// A line that sends a password: its log entry keeps the command word only.
bool SendsPassword(std::string_view line)
{
    return line.size() >= 4 && AsciiUpper(line.substr(0, 4)) == "PASS" &&
           (line.size() == 4 || static_cast<unsigned char>(line[4]) <= 0x20);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string Number(std::uint64_t value)
{
    return std::to_string(value);
}

} // namespace

Pop3Command ParsePop3Command(std::string_view line)
{
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos)
        return {std::string(line), {}};
    return {std::string(line.substr(0, blank)), text::Trim(line.substr(blank + 1))};
}

std::int64_t Pop3Number(std::string_view argument, int index)
{
    std::size_t pos = 0;
    const auto skipBlanks = [&] {
        while (pos < argument.size() && IsBlank(argument[pos]))
            ++pos;
    };
    for (int word = 0; word < index; ++word) {
        skipBlanks();
        while (pos < argument.size() && !IsBlank(argument[pos]))
            ++pos;
    }
    skipBlanks();
    bool negative = false;
    if (pos < argument.size() && (argument[pos] == '+' || argument[pos] == '-'))
        negative = argument[pos++] == '-';
    int base = 10;
    if (argument.substr(pos).starts_with('$')) {
        base = 16;
        pos += 1;
    } else if (argument.substr(pos).starts_with("0x") || argument.substr(pos).starts_with("0X")) {
        base = 16;
        pos += 2;
    }
    constexpr std::uint64_t kLimit = std::numeric_limits<std::int64_t>::max();
    std::uint64_t magnitude = 0;
    for (; pos < argument.size(); ++pos) {
        const int digit = HexDigit(argument[pos]);
        if (digit < 0 || digit >= base)
            break;
        const auto next = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        magnitude = magnitude > kLimit / 16 || next > kLimit ? kLimit : next;
    }
    const auto value = static_cast<std::int64_t>(magnitude);
    return negative ? -value : value;
}

// One connection's dialogue, from the greeting to the close.
class Pop3Session {
public:
    Pop3Session(TPOP3Server& server, net::TcpClient& connection, const net::PeerAddress& peer)
        : server_(server), log_(server.log_), connection_(connection), peer_(peer)
    {
    }

    void Run();

private:
    bool SendLine(std::string_view line);
    void LogSent(std::string_view line);
    // A multi-line listing as one line (logged as one entry of several lines).
    bool SendListing(const std::string& listing);
    bool ReadLine(std::string& line);
    void Execute(const std::string& line);

    void Pass(const std::string& password);
    void List(const Pop3Command& command, bool uniqueIds);
    void Retrieve(std::int64_t number, std::optional<int> bodyLines);
    void Quit();
    bool InListing(std::int64_t number) const { return number >= 1 && std::uint64_t(number) <= listing_.Count(); }
    MailboxLockGuard TakeLock(const TMailBox& box) const;

    TPOP3Server& server_;
    TLogger& log_;
    net::TcpClient& connection_;
    const net::PeerAddress& peer_;
    int state_ = WaitUser;
    bool open_ = true;       // the connection can still carry replies
    bool signedOff_ = false; // the last reply was sent already: no sign-off
    std::string userName_;
    std::optional<TLocalUser> user_;
    MailboxLockGuard lock_;
    MailboxListing listing_;
};

void Pop3Session::LogSent(std::string_view line)
{
    log_.LogFmt(LogLevel::Info, LogSource::POP3, "XMIT:%s", line);
}

bool Pop3Session::SendLine(std::string_view line)
{
    LogSent(line);
    open_ = open_ && connection_.SendLine(line);
    return open_;
}

bool Pop3Session::SendListing(const std::string& listing)
{
    // Our own text (numbers and escaped ids), so it may stand as the format and keep its lines.
    log_.LogLines(LogLevel::Info, LogSource::POP3, "XMIT:" + listing, {});
    open_ = open_ && connection_.SendLine(listing);
    return open_;
}

bool Pop3Session::ReadLine(std::string& line)
{
    connection_.BeginReply();
    if (!connection_.ReadLine(line))
        return false;
    log_.LogFmt(LogLevel::Info, LogSource::POP3, "RECV:%s",
                SendsPassword(line) ? std::string_view(line).substr(0, 4) : std::string_view(line));
    return true;
}

void Pop3Session::Run()
{
    log_.LogFmt(LogLevel::Info, LogSource::POP3, "Accepted connection from %s:%d", peer_.Address, peer_.Port);
    SendLine(kGreeting);
    std::string line;
    while (open_) {
        if (!ReadLine(line)) {
            // A silent or flooding client must not keep its thread and its mailbox lock.
            if (connection_.LastError() == net::Error::Timeout)
                SendLine("-ERR Idle for too long, closing connection");
            else if (connection_.LastError() == net::Error::LineTooLong)
                SendLine("-ERR Line too long, closing connection");
            break;
        }
        Execute(line);
        if (state_ == Ending) {
            if (!signedOff_)
                SendLine(kSignOff);
            break;
        }
    }
    lock_.Release();
    log_.LogFmt(LogLevel::Info, LogSource::POP3, "Disconnected %s:%d", peer_.Address, peer_.Port);
}

void Pop3Session::Execute(const std::string& line)
{
    const Pop3Command command = ParsePop3Command(line);
    const std::string word = AsciiUpper(command.Word);
    const auto entry = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [&](const TTagCode& tag) { return tag.Tag == word; });
    if (entry == std::end(kCommands) || (entry->AcceptedIn != kAnyState && entry->AcceptedIn != state_)) {
        SendLine("-ERR Unknown command");
        return;
    }
    switch (entry->Command) {
    case NOOP:
        SendLine("+OK");
        break;
    case USER:
        userName_ = command.Argument;
        state_ = WaitPass;
        SendLine("+OK Please enter password");
        break;
    case PASS:
        Pass(command.Argument);
        break;
    case STAT:
        SendLine("+OK " + Number(listing_.Count()) + " " + Number(listing_.TotalSize));
        break;
    case LIST:
        List(command, false);
        break;
    case UIDL:
        List(command, true);
        break;
    case RETR:
        Retrieve(Pop3Number(command.Argument), std::nullopt);
        break;
    case TOP: {
        const std::int64_t lines = Pop3Number(command.Argument, 1);
        Retrieve(Pop3Number(command.Argument),
                 static_cast<int>(std::clamp<std::int64_t>(lines, 0, std::numeric_limits<int>::max())));
        break;
    }
    case RSET:
        listing_.ClearMarks();
        SendLine("+OK RSET");
        break;
    case DELE: {
        const std::int64_t number = Pop3Number(command.Argument);
        if (!InListing(number)) {
            SendLine(kOutOfBounds);
            break;
        }
        listing_.MarkDeleted(static_cast<std::size_t>(number));
        SendLine("+OK Message " + std::to_string(number) + " has been deleted");
        break;
    }
    case QUIT:
        Quit();
        break;
    }
}

MailboxLockGuard Pop3Session::TakeLock(const TMailBox& box) const
{
    // Waited for in slices, so that stopping the server never waits for a whole lock time-out.
    const auto deadline = std::chrono::steady_clock::now() + server_.limits_.LockTimeout;
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        MailboxLockGuard guard(box, std::clamp(left, std::chrono::milliseconds(0), kLockSlice));
        if (guard || left <= kLockSlice || server_.server_.Stopping())
            return guard;
    }
}

void Pop3Session::Pass(const std::string& password)
{
    const auto users = server_.users_.Snapshot();
    const TLocalUser* user = CheckLogin(*users, userName_, password);
    if (!user) {
        const TLocalUser* known = FindByLogin(*users, userName_);
        if (known && known->Password().empty())
            log_.LogFmt(LogLevel::Error, LogSource::POP3, "User %s has no password: log-in refused", known->Login());
        SendLine("-ERR [AUTH] Incorrect password.");
        // A wrong password for a real user ends the session; an unknown name may try again.
        if (known)
            state_ = Ending;
        return;
    }
    user_ = *user;
    MailboxLockGuard lock = TakeLock(user_->Box);
    if (!lock) {
        SendLine("-ERR [IN-USE] Mail box is in use.");
        state_ = Ending;
        return;
    }
    lock_ = std::move(lock);
    std::string error;
    listing_ = user_->Box.Rescan(&error);
    if (!error.empty())
        log_.LogFmt(LogLevel::Error, LogSource::POP3, "Mailbox of %s: %s", user_->Login(), error);
    state_ = Transaction;
    SendLine("+OK " + user_->Login() + " has " + Number(listing_.Count()) + " messages (" +
             Number(listing_.TotalSize) + "b)");
}

void Pop3Session::List(const Pop3Command& command, bool uniqueIds)
{
    const std::int64_t number = Pop3Number(command.Argument);
    if (number < 0 || std::uint64_t(number) > listing_.Count()) {
        SendLine(kOutOfBounds);
        return;
    }
    const auto value = [&](std::size_t n) {
        return uniqueIds ? user_->Box.UniqueId(listing_, n).value_or("") : Number(listing_.Item(n)->Size);
    };
    if (number > 0) {
        SendLine("+OK " + std::to_string(number) + " " + value(static_cast<std::size_t>(number)));
        return;
    }
    if (!SendLine("+OK " + Number(listing_.Count()) + " " + Number(listing_.TotalSize)))
        return;
    std::string listing;
    for (std::size_t n = 1; n <= listing_.Count(); ++n)
        listing += Number(n) + " " + value(n) + "\r\n";
    SendListing(listing + ".");
}

void Pop3Session::Retrieve(std::int64_t number, std::optional<int> bodyLines)
{
    if (!InListing(number)) {
        SendLine(kOutOfBounds);
        return;
    }
    const auto n = static_cast<std::size_t>(number);
    const std::string status = bodyLines ? std::string("+OK") : "+OK " + Number(listing_.Item(n)->Size) + " octets";
    // The status line goes out only with the first block read, so an unreadable file can still be
    // refused; sent together, a usual message takes one write.
    bool started = false;
    const auto send = [&](std::string_view block) {
        if (!started) {
            started = true;
            LogSent(status);
            open_ = open_ && connection_.Send(status + "\r\n" + std::string(block));
        } else {
            open_ = open_ && connection_.Send(block);
        }
        return open_;
    };
    std::string error;
    if (user_->Box.StreamAnswer(listing_, n, bodyLines, send, &error)) {
        if (bodyLines)
            log_.LogText(LogLevel::Info, LogSource::POP3, "+OK sending TOP");
        return;
    }
    if (open_)
        log_.LogFmt(LogLevel::Error, LogSource::POP3, "Message %d of %s: %s", number, user_->Login(), error);
    if (!started) {
        SendLine("-ERR [SYS/TEMP] Message " + std::to_string(number) + " cannot be read");
        return;
    }
    // Half an answer cannot be taken back: only closing tells the client.
    open_ = false;
}

void Pop3Session::Quit()
{
    if (state_ == Transaction) {
        const std::vector<std::string> failures = user_->Box.Purge(listing_);
        for (const std::string& failure : failures)
            log_.LogFmt(LogLevel::Error, LogSource::POP3, "Mailbox of %s: %s", user_->Login(), failure);
        if (!failures.empty()) {
            SendLine("-ERR [SYS/TEMP] some deleted messages not removed");
            signedOff_ = true;
        }
    }
    state_ = Ending;
}

// ---------------------------------------------------------------- server

TPOP3Server::TPOP3Server(UserStore& users, TLogger& log, Pop3Limits limits)
    : users_(users), log_(log), limits_(limits),
      server_([this](net::TcpClient& connection, const net::PeerAddress& peer) { DoExecute(connection, peer); },
              limits.Net)
{
    server_.SetBusyLine(std::string(kBusyLine));
    log_.LogText(LogLevel::Info, LogSource::POP3, "POP3. Starting...");
}

TPOP3Server::~TPOP3Server()
{
    server_.Stop();
}

bool TPOP3Server::SetBinding(std::string_view interfaceText, int port, std::string* error)
{
    log_.LogFmt(LogLevel::Info, LogSource::POP3,
                bound_ ? "POP3. Rebinding to interface(s): %s:%d" : "POP3. Binding to interface(s): %s:%d",
                interfaceText, port);
    bound_ = true;
    interface_ = interfaceText;
    port_ = port;
    if (!server_.Running())
        return true;
    server_.Stop();
    return SetActive(true, error);
}

bool TPOP3Server::SetActive(bool active, std::string* error)
{
    if (!active) {
        server_.Stop();
        return true;
    }
    if (server_.Running())
        return true;
    std::string reason;
    if (!server_.Bind(interface_, port_, &reason) || !server_.Start()) {
        log_.LogFmt(LogLevel::Error, LogSource::POP3, "POP3. Cannot listen on %s:%d: %s", interface_, port_, reason);
        if (error)
            *error = reason;
        return false;
    }
    return true;
}

bool TPOP3Server::Active() const
{
    return server_.Running();
}

int TPOP3Server::Port() const
{
    return server_.Running() ? server_.Port() : port_;
}

void TPOP3Server::DoExecute(net::TcpClient& connection, const net::PeerAddress& peer)
{
    Pop3Session(*this, connection, peer).Run();
}

} // namespace postkeep
