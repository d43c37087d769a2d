// Real peers for tests that run inside tests/peers/netns-run (suite_add_test(... NETNS)): Dovecot
// (POP3, IMAP), an aiosmtpd SMTP sink and dnsmasq, each started by a script of tests/peers with all
// its state in a temporary folder of its own, so tests may run side by side.
//
// A peer starts in its constructor and stops in its destructor, also when the test fails. A peer
// that cannot start makes its constructor throw PeerError, which GoogleTest reports as a failure of
// the test, with the peer's own words. When the test has failed, the destructor prints the peer's
// log. SUITE_KEEP_PEERS=1 in the environment keeps the folders for a look after the test.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace peers {

class PeerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whole-file helpers for seeding peers and reading back what they kept; both throw PeerError.
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::string_view content, mode_t mode = 0644);

// One daemon started by a script of tests/peers, and the temporary folder that holds its state.
// The peers below are built on it; a new kind of peer is a start script plus a class owning a Peer.
// The script's contract: `<script> STATE_DIR [options]` returns once the daemon serves, having
// written its pid to STATE_DIR/pid and made it lead a process group of its own (peerlib.launch);
// the daemon logs to STATE_DIR/<name>.log.
class Peer {
public:
    // Makes the folder $TMPDIR/peers-<name>-XXXXXX; nothing runs yet.
    explicit Peer(std::string name);
    // Stop() (a failure to stop fails the test), then removes the folder.
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Runs tests/peers/<script> Dir() args...; throws PeerError with the script's output when the
    // daemon does not start, or when the test does not run inside netns-run.
    void Start(const std::string& script, const std::vector<std::string>& args);
    // Stops the daemon and every process it made, stopped (SIGSTOP) ones included, and returns once
    // they are all gone, so their ports are free. Does nothing when nothing runs.
    void Stop();
    // True while the daemon's main process lives.
    bool Running() const;
    // Every live process of the daemon: its main process and all it started (its process group).
    std::vector<pid_t> Processes() const;

    const std::string& Name() const { return name_; }
    const std::filesystem::path& Dir() const { return dir_; }
    // The daemon's main process, 0 before Start() and after Stop().
    pid_t Pid() const { return pid_; }
    std::filesystem::path LogPath() const { return dir_ / (name_ + ".log"); }
    // The log so far; empty when there is none yet.
    std::string Log() const;

private:
    std::string name_;
    std::filesystem::path dir_;
    pid_t pid_ = 0;
};

struct MailUser {
    std::string name{};                   // the login name; no ':', '/', blanks or control characters
    std::string password{};               // kept in plain text, so APOP and CRAM-MD5 work; no ':'
    std::vector<std::string> messages{};  // put in Maildir/new/ in this order, bytes as given
};

struct DovecotOptions {
    std::vector<MailUser> users{};
    std::string address = "127.0.0.1";
    int pop3_port = 110;  // 0: no POP3
    int imap_port = 143;  // 0: no IMAP
    // SASL mechanisms; "apop" puts the APOP time stamp in the POP3 greeting.
    std::string auth_mechanisms = "plain login apop";
};

// Dovecot serving POP3 and IMAP without TLS, plaintext logins allowed, from a Maildir per user.
class Dovecot {
public:
    explicit Dovecot(DovecotOptions options);

    const std::string& Address() const { return options_.address; }
    int Pop3Port() const { return options_.pop3_port; }
    int ImapPort() const { return options_.imap_port; }

    // The master process (SIGSTOP it to stall new logins).
    pid_t MasterPid() const { return daemon_.Pid(); }
    // Dovecot's processes named `name`: "pop3" and "imap" serve logged-in sessions, "pop3-login"
    // and "imap-login" the talk before the login, "auth" checks passwords.
    std::vector<pid_t> Processes(std::string_view name) const;

    std::filesystem::path Maildir(std::string_view user) const;
    // Adds a message to the user's Maildir/new/, as a local delivery would.
    void Deliver(std::string_view user, std::string_view message);
    // The messages in the user's Maildir (new/ and cur/), oldest delivery first.
    std::vector<std::string> Messages(std::string_view user) const;

    std::string Log() const { return daemon_.Log(); }
    Peer& Daemon() { return daemon_; }

private:
    void CheckUser(std::string_view user) const;

    DovecotOptions options_;
    Peer daemon_;
    int deliveries_ = 0;
};

enum class SmtpStage {
    Mail,  // the reply to MAIL FROM
    Rcpt,  // the reply to RCPT TO
    Data,  // the reply to the end of the message, after all its bytes were sent
};

struct SmtpRefusal {
    SmtpStage stage = SmtpStage::Rcpt;
    int code = 550;         // 4xx or 5xx
    std::string address{};  // Mail/Rcpt: only this sender/recipient (any case); empty: every one
};

struct Login {
    std::string name{};
    std::string password{};
};

struct SmtpSinkOptions {
    std::string address = "127.0.0.1";  // any of 127.0.0.0/8 (or ::1): no address to add first
    int port = 25;
    std::vector<SmtpRefusal> refusals{};
    std::vector<Login> logins{};  // when any, AUTH PLAIN and LOGIN are offered (without TLS)
};

// One mail the sink accepted.
struct SmtpTransaction {
    std::string helo{};                       // the EHLO/HELO name
    std::string login{};                      // the AUTH name, empty without AUTH
    std::string sender{};                     // MAIL FROM address, "" for <>
    std::vector<std::string> mail_options{};  // MAIL FROM parameters, like "SIZE=31"
    std::vector<std::string> recipients{};    // the accepted RCPT TO addresses, in order
    std::string data{};                       // the message: dots unstuffed, CR LF kept, no "." line
};

// An aiosmtpd SMTP server that keeps every mail it accepts and refuses as told.
class SmtpSink {
public:
    explicit SmtpSink(SmtpSinkOptions options = {});

    const std::string& Address() const { return options_.address; }
    int Port() const { return options_.port; }
    // The mails accepted so far, in the order they came.
    std::vector<SmtpTransaction> Transactions() const;

    std::string Log() const { return daemon_.Log(); }
    Peer& Daemon() { return daemon_; }

private:
    SmtpSinkOptions options_;
    Peer daemon_;
};

struct MxRecord {
    std::string domain{};
    std::string host{};
    int preference = 10;
};

struct HostRecord {
    std::string name{};
    std::string address{};  // IPv4 gives an A record, IPv6 an AAAA one; PTR comes with either
};

struct DnsOptions {
    std::string address = "127.0.0.1";
    int port = 53;  // ResolvConf can only point at port 53
    std::vector<MxRecord> mx{};
    std::vector<HostRecord> hosts{};
    // More dnsmasq long options without "--", e.g. "txt-record=example.org,v=spf1 -all".
    std::vector<std::string> dnsmasq_options{};
};

// dnsmasq answering only the records given (UDP and TCP); every other name is NXDOMAIN. Nothing is
// forwarded, and neither /etc/hosts nor /etc/resolv.conf is read.
class DnsServer {
public:
    explicit DnsServer(DnsOptions options);

    const std::string& Address() const { return options_.address; }
    int Port() const { return options_.port; }

    std::string Log() const { return daemon_.Log(); }  // dnsmasq logs every query
    Peer& Daemon() { return daemon_; }

private:
    DnsOptions options_;
    Peer daemon_;
};

// Points the resolver of every process in the test's namespace (getaddrinfo, res_query, dig, curl)
// at `nameserver`, by bind-mounting a temporary resolv.conf over /etc/resolv.conf in the private
// mount namespace of netns-run. The destructor takes the mount away again.
class ResolvConf {
public:
    explicit ResolvConf(const std::string& nameserver = "127.0.0.1");
    ~ResolvConf();
    ResolvConf(const ResolvConf&) = delete;
    ResolvConf& operator=(const ResolvConf&) = delete;

private:
    std::filesystem::path file_;
};

}  // namespace peers
