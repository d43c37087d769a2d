#include "tests/peers/peers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

extern char** environ;

namespace peers {
namespace {

namespace fs = std::filesystem;

std::string ErrnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

bool InsideNetns() {
    const char* flag = std::getenv("SUITE_IN_NETNS");
    return flag && std::string_view(flag) == "1";
}

void RequireNetns(std::string_view what) {
    if (!InsideNetns()) {
        throw PeerError(std::string(what) +
                        " runs only inside tests/peers/netns-run: register the test with "
                        "suite_add_test(... NETNS)");
    }
}

// Runs tests/peers/<script> with `args`; returns its exit status and everything it printed.
struct ScriptResult {
    int status = -1;
    std::string output;
};

ScriptResult RunScript(const std::string& script, const std::vector<std::string>& args) {
    const std::string program = std::string(PEERS_SCRIPT_DIR) + "/" + script;
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw PeerError(ErrnoText("pipe"));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    pid_t child = 0;
    const int spawn_error = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (spawn_error != 0) {
        close(pipe_fds[0]);
        throw PeerError(program + ": " + std::strerror(spawn_error));
    }

    ScriptResult result;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(pipe_fds[0], buffer, sizeof buffer);
        if (got > 0) {
            result.output.append(buffer, static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    close(pipe_fds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::string LastLines(const std::string& text, size_t count) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::string tail = lines.size() > count ? "...\n" : "";
    for (size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i) {
        tail += lines[i] + "\n";
    }
    return tail;
}

// The fields of /proc/<pid>/stat the peers need.
struct ProcStat {
    char state = 0;
    pid_t ppid = 0;
    pid_t pgrp = 0;
    std::string comm;
};

bool ReadProcStat(pid_t pid, ProcStat& stat) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return false;
    // The command name may hold blanks and parentheses: the fields follow the last ')'.
    const size_t open = line.find('(');
    const size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    stat.comm = line.substr(open + 1, close - open - 1);
    std::istringstream fields(line.substr(close + 1));
    return static_cast<bool>(fields >> stat.state >> stat.ppid >> stat.pgrp);
}

// The live (not zombie) processes of process group `pgrp`, with their stat.
std::vector<std::pair<pid_t, ProcStat>> GroupMembers(pid_t pgrp) {
    std::vector<std::pair<pid_t, ProcStat>> members;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        ProcStat stat;
        if (ReadProcStat(pid, stat) && stat.pgrp == pgrp && stat.state != 'Z') {
            members.emplace_back(pid, stat);
        }
    }
    std::sort(members.begin(), members.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return members;
}

// Account names end up in passwd-style files and folder names.
void CheckAccount(const std::string& name, const std::string& password) {
    const bool bad_name = name.empty() || name == "." || name == ".." ||
                          std::any_of(name.begin(), name.end(), [](unsigned char c) {
                              return c <= ' ' || c == 0x7f || c == ':' || c == '/';
                          });
    if (bad_name) throw PeerError("unusable account name \"" + name + "\"");
    if (password.find_first_of(":\r\n") != std::string::npos) {
        throw PeerError("the password of " + name + " holds ':' or a line break");
    }
}

std::string LoginsFile(const std::vector<std::pair<std::string, std::string>>& accounts) {
    std::string text;
    for (const auto& [name, password] : accounts) {
        CheckAccount(name, password);
        text += name + ":" + password + "\n";
    }
    return text;
}

}  // namespace

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw PeerError(ErrnoText("cannot read " + path.string()));
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteFile(const fs::path& path, std::string_view content, mode_t mode) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) throw PeerError(ErrnoText("cannot write " + path.string()));
    while (!content.empty()) {
        const ssize_t put = write(fd, content.data(), content.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            const std::string error = ErrnoText("cannot write " + path.string());
            close(fd);
            throw PeerError(error);
        }
        content.remove_prefix(static_cast<size_t>(put));
    }
    close(fd);
}

// Peer

Peer::Peer(std::string name) : name_(std::move(name)) {
    std::string pattern = (fs::temp_directory_path() / ("peers-" + name_ + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw PeerError(ErrnoText("cannot make a folder " + pattern));
    dir_ = pattern;
}

Peer::~Peer() {
    try {
        Stop();
    } catch (const PeerError& error) {
        ADD_FAILURE() << error.what();
    }
    if (::testing::Test::HasFailure()) {
        std::string log;
        try {
            log = Log();
        } catch (const PeerError& error) {
            log = error.what();
        }
        std::cerr << "---- " << name_ << " log, " << LogPath().string() << " ----\n"
                  << (log.empty() ? "(empty)\n" : LastLines(log, 200)) << "---- end of " << name_
                  << " log ----\n";
    }
    const char* keep = std::getenv("SUITE_KEEP_PEERS");
    if (keep && std::string_view(keep) == "1") {
        std::cerr << name_ << " state kept in " << dir_.string() << "\n";
        return;
    }
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

void Peer::Start(const std::string& script, const std::vector<std::string>& args) {
    RequireNetns(name_);
    if (pid_ != 0) throw PeerError(name_ + " runs already");
    std::vector<std::string> script_args{dir_.string()};
    script_args.insert(script_args.end(), args.begin(), args.end());
    const ScriptResult result = RunScript(script, script_args);
    if (result.status != 0) {
        throw PeerError(name_ + " did not start (" + script + " exit status " +
                        std::to_string(result.status) + "):\n" + result.output);
    }
    const std::string pid_text = ReadFile(dir_ / "pid");
    pid_ = static_cast<pid_t>(std::atoi(pid_text.c_str()));
    if (pid_ <= 0) throw PeerError(name_ + ": bad pid file \"" + pid_text + "\"");
}

void Peer::Stop() {
    if (pid_ == 0) return;
    const ScriptResult result = RunScript("peer-stop", {dir_.string()});
    if (result.status != 0) {
        throw PeerError(name_ + " did not stop (peer-stop exit status " +
                        std::to_string(result.status) + "):\n" + result.output);
    }
    pid_ = 0;
}

bool Peer::Running() const {
    ProcStat stat;
    return pid_ != 0 && ReadProcStat(pid_, stat) && stat.state != 'Z';
}

std::vector<pid_t> Peer::Processes() const {
    std::vector<pid_t> pids;
    if (pid_ == 0) return pids;
    for (const auto& [pid, stat] : GroupMembers(pid_)) pids.push_back(pid);
    return pids;
}

std::string Peer::Log() const {
    std::error_code error;
    if (!fs::exists(LogPath(), error)) return {};
    return ReadFile(LogPath());
}

// Dovecot

Dovecot::Dovecot(DovecotOptions options) : options_(std::move(options)), daemon_("dovecot") {
    std::vector<std::pair<std::string, std::string>> accounts;
    for (const MailUser& user : options_.users) accounts.emplace_back(user.name, user.password);
    WriteFile(daemon_.Dir() / "users", LoginsFile(accounts), 0600);
    for (MailUser& user : options_.users) {
        for (const std::string& message : user.messages) Deliver(user.name, message);
        user.messages.clear();  // they live in the Maildir now
    }
    daemon_.Start("dovecot-peer", {"--address", options_.address,
                                   "--pop3-port", std::to_string(options_.pop3_port),
                                   "--imap-port", std::to_string(options_.imap_port),
                                   "--auth-mechanisms", options_.auth_mechanisms});
}

void Dovecot::CheckUser(std::string_view user) const {
    const bool known = std::any_of(options_.users.begin(), options_.users.end(),
                                   [&](const MailUser& known_user) { return known_user.name == user; });
    if (!known) throw PeerError("Dovecot has no user \"" + std::string(user) + "\"");
}

std::vector<pid_t> Dovecot::Processes(std::string_view name) const {
    std::vector<pid_t> found;
    if (MasterPid() == 0) return found;
    for (const auto& [pid, stat] : GroupMembers(MasterPid())) {
        if (stat.comm == name) found.push_back(pid);
    }
    return found;
}

fs::path Dovecot::Maildir(std::string_view user) const {
    CheckUser(user);
    return daemon_.Dir() / "mail" / std::string(user) / "Maildir";
}

void Dovecot::Deliver(std::string_view user, std::string_view message) {
    const fs::path maildir = Maildir(user);
    fs::create_directories(maildir / "tmp");
    fs::create_directories(maildir / "new");
    // Dovecot numbers new mail in the order of the time stamps that lead the file names; these
    // small ones keep the order of delivery and come before any name Dovecot makes itself.
    const std::string name = std::to_string(1000000000 + ++deliveries_) + ".P" +
                             std::to_string(getpid()) + ".peers";
    WriteFile(maildir / "tmp" / name, message);
    // Once Dovecot runs, the mail belongs to its mail user, who must be able to move the file.
    struct stat owner{};
    if (stat(maildir.c_str(), &owner) != 0 ||
        chown((maildir / "tmp" / name).c_str(), owner.st_uid, owner.st_gid) != 0) {
        throw PeerError(ErrnoText("cannot hand " + name + " to the mail user"));
    }
    fs::rename(maildir / "tmp" / name, maildir / "new" / name);
}

std::vector<std::string> Dovecot::Messages(std::string_view user) const {
    const fs::path maildir = Maildir(user);
    std::vector<fs::path> files;
    for (const char* sub : {"new", "cur"}) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(maildir / sub, error)) {
            if (entry.is_regular_file()) files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
    std::vector<std::string> messages;
    for (const fs::path& file : files) messages.push_back(ReadFile(file));
    return messages;
}

// SmtpSink

SmtpSink::SmtpSink(SmtpSinkOptions options) : options_(std::move(options)), daemon_("smtp-sink") {
    std::vector<std::string> args{"--address", options_.address, "--port", std::to_string(options_.port)};
    for (const SmtpRefusal& refusal : options_.refusals) {
        static const char* const kStages[] = {"MAIL", "RCPT", "DATA"};
        args.push_back("--refuse");
        args.push_back(std::string(kStages[static_cast<int>(refusal.stage)]) + ":" +
                       std::to_string(refusal.code) + ":" + refusal.address);
    }
    if (!options_.logins.empty()) {
        std::vector<std::pair<std::string, std::string>> accounts;
        for (const Login& login : options_.logins) accounts.emplace_back(login.name, login.password);
        WriteFile(daemon_.Dir() / "logins", LoginsFile(accounts), 0600);
    }
    daemon_.Start("smtp-sink", args);
}

std::vector<SmtpTransaction> SmtpSink::Transactions() const {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(daemon_.Dir() / "transactions", error)) {
        // ".NNNN" files are still being written.
        if (entry.path().filename().string().front() != '.') files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());

    std::vector<SmtpTransaction> transactions;
    for (const fs::path& file : files) {
        const std::string text = ReadFile(file);
        const size_t end_of_envelope = text.find("\n\n");
        if (end_of_envelope == std::string::npos) throw PeerError(file.string() + ": no envelope");
        SmtpTransaction transaction;
        std::istringstream envelope(text.substr(0, end_of_envelope));
        for (std::string line; std::getline(envelope, line);) {
            const size_t blank = line.find(' ');
            const std::string key = line.substr(0, blank);
            const std::string value = blank == std::string::npos ? "" : line.substr(blank + 1);
            if (key == "helo") transaction.helo = value;
            else if (key == "login") transaction.login = value;
            else if (key == "from") transaction.sender = value;
            else if (key == "mail-option") transaction.mail_options.push_back(value);
            else if (key == "to") transaction.recipients.push_back(value);
        }
        transaction.data = text.substr(end_of_envelope + 2);
        transactions.push_back(std::move(transaction));
    }
    return transactions;
}

// DnsServer

DnsServer::DnsServer(DnsOptions options) : options_(std::move(options)), daemon_("dnsmasq") {
    std::vector<std::string> args{"--address", options_.address, "--port", std::to_string(options_.port)};
    for (const MxRecord& mx : options_.mx) {
        args.push_back("--mx");
        args.push_back(mx.domain + "," + mx.host + "," + std::to_string(mx.preference));
    }
    for (const HostRecord& host : options_.hosts) {
        args.push_back("--host");
        args.push_back(host.name + "," + host.address);
    }
    for (const std::string& option : options_.dnsmasq_options) {
        args.push_back("--option=" + option);
    }
    daemon_.Start("dns-peer", args);
}

// ResolvConf

ResolvConf::ResolvConf(const std::string& nameserver) {
    RequireNetns("ResolvConf");
    std::string pattern = (fs::temp_directory_path() / "peers-resolv-XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) throw PeerError(ErrnoText("cannot make " + pattern));
    close(fd);
    file_ = pattern;
    WriteFile(file_, "nameserver " + nameserver + "\n");
    chmod(file_.c_str(), 0644);
    if (mount(file_.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
        const std::string error = ErrnoText("cannot bind-mount " + file_.string() + " on /etc/resolv.conf");
        fs::remove(file_);
        throw PeerError(error);
    }
}

ResolvConf::~ResolvConf() {
    if (umount2("/etc/resolv.conf", MNT_DETACH) != 0) {
        ADD_FAILURE() << ErrnoText("cannot unmount the test's /etc/resolv.conf");
    }
    std::error_code ignored;
    fs::remove(file_, ignored);
}

}  // namespace peers
