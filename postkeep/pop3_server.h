// The collector's local POP3 server: serves each local user's mail folder to
// the user's mail program (RFC 1939, USER and PASS only). Every session runs
// on a thread of its own (net::TcpServer) and logs what it sends and receives,
// never a password.
//
// A session sees its mailbox as it was at log-in: the message list is taken
// once at PASS, so message numbers never change under the client (RFC 1939);
// messages stored meanwhile appear at the next log-in. From PASS to its end a
// session holds the folder's mailbox lock, which keeps out other sessions of
// the user and the collector's stores into that folder. Marked messages are
// removed at QUIT only; a session that ends otherwise removes nothing.
#pragma once

#include "platform/net/tcp_server.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace postkeep {

class TLogger;
class UserStore;

struct Pop3Limits {
    net::ServerLimits Net;
    // How long PASS waits for a mailbox that another session or the collector holds.
    std::chrono::milliseconds LockTimeout{60000};
};

// A command line as the server reads it: the command word up to the first
// blank, the rest with blanks trimmed as the argument text.
struct Pop3Command {
    std::string Word;
    std::string Argument;
};
Pop3Command ParsePop3Command(std::string_view line);

// The numeric argument at `index` (0 = the first blank-separated word of the
// argument text): leading blanks, an optional sign, then decimal digits, or
// hexadecimal ones after "$" or "0x", up to the first other character. No
// digits give 0; a number too large for 64 bits is held at the limit.
std::int64_t Pop3Number(std::string_view argument, int index = 0);

class TPOP3Server {
public:
    static constexpr std::string_view kDefaultInterface = "127.0.0.1";
    static constexpr int kDefaultPort = 110;

    // Logs "POP3. Starting...". Nothing listens until SetActive(true).
    TPOP3Server(UserStore& users, TLogger& log, Pop3Limits limits = {});
    ~TPOP3Server();
    TPOP3Server(const TPOP3Server&) = delete;
    TPOP3Server& operator=(const TPOP3Server&) = delete;

    // Makes this interface and port the one binding; logs "Binding..." the
    // first time, "Rebinding..." after. An active server closes its sessions
    // and listens anew there: false when it cannot (the reason is logged as an
    // error and given in `error`), and the server is then inactive.
    bool SetBinding(std::string_view interfaceText, int port, std::string* error = nullptr);
    // Starts or stops listening; stopping closes every session. False when the
    // binding cannot be listened on (logged as an error, reason in `error`).
    bool SetActive(bool active, std::string* error = nullptr);
    bool Active() const;

    const std::string& Interface() const { return interface_; }
    // The configured port, or while active the one listened on (port 0 binds
    // one the system chooses).
    int Port() const;

    // Runs one session on an accepted connection, to its end.
    void DoExecute(net::TcpClient& connection, const net::PeerAddress& peer);

private:
    friend class Pop3Session;

    UserStore& users_;
    TLogger& log_;
    const Pop3Limits limits_;
    std::string interface_{kDefaultInterface};
    int port_ = kDefaultPort;
    bool bound_ = false; // SetBinding was called
    net::TcpServer server_;
};

} // namespace postkeep
