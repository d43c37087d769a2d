// postkeep-headless: the collector's core without windows, for tests and
// benchmarks.
//
//   postkeep-headless [--home DIR] [--dir DIR] [--users-from FILE] [--serve ADDR:PORT]
//                     [--idle-timeout MS] [--max-line BYTES] [--max-sessions N] [--lock-timeout MS]
//   postkeep-headless [--home DIR] [--dir DIR] --collect-once [--pop3-timeout MS] [--lock-timeout MS]
//
// --home is the collector's own folder (settings, mail folders), --dir the
// client's folder where "users.qmd" and "Logs" are (and the current directory).
// --users-from makes "users.qmd" hold the users of FILE ("login:password"
// lines, each optionally followed by " pop3://LOGIN:PASSWORD@HOST:PORT", a
// remote account reached over "LAN"), each with the mail folder
// "MailDB/<login>" of --home; benchmarks fill those folders with message files. --serve runs the local POP3 server for the users of "users.qmd" on that
// address and port until SIGTERM or SIGINT; the line "serving on ADDR:PORT"
// (the port the system chose for port 0) tells that it listens. The other
// options shorten the server's limits.
// --collect-once runs one collection run of the collector thread for the
// accounts of "users.qmd" (dial-up list "netconn.qmd" of --home, filter files
// of --dir) and exits; --pop3-timeout and --lock-timeout shorten its waits.
#include "platform/ini/ini.h"
#include "platform/sys/paths.h"
#include "platform/sys/phonebook.h"
#include "postkeep/collector.h"
#include "postkeep/connections.h"
#include "postkeep/logger.h"
#include "postkeep/pop3_server.h"
#include "postkeep/roots.h"
#include "postkeep/scramble.h"
#include "postkeep/users.h"

#include <signal.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

struct Options {
    std::optional<std::string> Dir;
    std::optional<std::string> UsersFrom;
    std::optional<std::string> Serve;
    bool CollectOnce = false;
    postkeep::Pop3Limits Limits;
    postkeep::CollectorOptions Collector;
};

int Usage(const char* problem)
{
    std::fprintf(stderr,
                 "postkeep-headless: %s\n"
                 "usage: postkeep-headless [--home DIR] [--dir DIR] [--users-from FILE] [--serve ADDR:PORT]\n"
                 "                         [--idle-timeout MS] [--max-line BYTES] [--max-sessions N]\n"
                 "                         [--lock-timeout MS]\n"
                 "       postkeep-headless [--home DIR] [--dir DIR] --collect-once [--pop3-timeout MS]\n"
                 "                         [--lock-timeout MS]\n",
                 problem);
    return 2;
}

std::optional<long long> ParseCount(std::string_view text)
{
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0)
        return std::nullopt;
    return value;
}

// "ADDR:PORT", the address of IPv6 in brackets ("[::1]:110").
bool SplitBinding(std::string_view binding, std::string& address, int& port)
{
    const std::size_t colon = binding.rfind(':');
    if (colon == std::string_view::npos)
        return false;
    address = binding.substr(0, colon);
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
        address = address.substr(1, address.size() - 2);
    const auto number = ParseCount(binding.substr(colon + 1));
    if (!number || *number > 65535)
        return false;
    port = static_cast<int>(*number);
    return true;
}

// Fills `options`; the text of the first problem otherwise.
std::optional<std::string> ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option.starts_with("--home=")) // sys::DataFolder reads it
            continue;
        if (option == "--collect-once") {
            options.CollectOnce = true;
            continue;
        }
        if (i + 1 >= argc)
            return "missing value after " + std::string(option);
        const std::string_view value = argv[++i];
        if (option == "--home")
            continue;
        if (option == "--dir") {
            options.Dir = value;
        } else if (option == "--users-from") {
            options.UsersFrom = value;
        } else if (option == "--serve") {
            options.Serve = value;
        } else if (const auto number = ParseCount(value); !number) {
            return "not a number: " + std::string(value);
        } else if (option == "--idle-timeout") {
            options.Limits.Net.IdleTimeout = std::chrono::milliseconds(*number);
        } else if (option == "--max-line") {
            options.Limits.Net.MaxLineBytes = static_cast<std::size_t>(*number);
        } else if (option == "--max-sessions") {
            options.Limits.Net.MaxSessions = static_cast<std::size_t>(*number);
        } else if (option == "--lock-timeout") {
            options.Limits.LockTimeout = std::chrono::milliseconds(*number);
            options.Collector.LockTimeout = std::chrono::milliseconds(*number);
        } else if (option == "--pop3-timeout") {
            options.Collector.Pop3Timeout = std::chrono::milliseconds(*number);
        } else {
            return "unknown option " + std::string(option);
        }
    }
    return std::nullopt;
}

// "LOGIN:PASSWORD@HOST:PORT" as an account reached over the "LAN" entry.
std::optional<postkeep::TAccount> ParseAccount(std::string_view text)
{
    const std::size_t at = text.rfind('@');
    const std::size_t colon = text.find(':');
    if (at == std::string_view::npos || colon == std::string_view::npos || colon > at)
        return std::nullopt;
    postkeep::TAccount account;
    account.ConnectionName = "LAN";
    account.Login = text.substr(0, colon);
    account.Password = text.substr(colon + 1, at - colon - 1);
    int port = 0;
    if (!SplitBinding(text.substr(at + 1), account.Server, port))
        return std::nullopt;
    account.Port = port;
    return account;
}

// Writes "users.qmd" with the users of `file`, one "login:password" a line.
bool MakeUsers(const std::string& file, const postkeep::Roots& roots, const postkeep::StoreKey& key,
               std::string& error)
{
    std::ifstream in(file);
    if (!in) {
        error = "cannot read " + file;
        return false;
    }
    postkeep::LocalUsers users;
    for (std::string line; std::getline(in, line);) {
        std::optional<postkeep::TAccount> account;
        if (const std::size_t url = line.find(" pop3://"); url != std::string::npos) {
            account = ParseAccount(std::string_view(line).substr(url + 8));
            if (!account) {
                error = "not an account: " + line.substr(url + 1);
                return false;
            }
            line.resize(url);
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        postkeep::TLocalUser user;
        if (account)
            user.Accounts.push_back(*account);
        user.SetLogin(line.substr(0, colon));
        user.SetPassword(line.substr(colon + 1));
        const std::filesystem::path folder = roots.MailRoot() / user.Login();
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        user.Box.SetFolder(folder.string());
        users.push_back(std::move(user));
    }
    return postkeep::SaveUsersFile(roots.UsersFile(), users, key, &error);
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (const auto problem = ParseOptions(argc, argv, options))
        return Usage(problem->c_str());
    if (!options.Serve && !options.UsersFrom && !options.CollectOnce)
        return Usage("nothing to do: give --serve, --collect-once or --users-from");
    if (options.Serve && options.CollectOnce)
        return Usage("give either --serve or --collect-once");
    std::string address;
    int port = 0;
    if (options.Serve && !SplitBinding(*options.Serve, address, port))
        return Usage("--serve wants ADDR:PORT");

    postkeep::Roots roots = postkeep::Roots::FromCommandLine(argc, argv);
    if (options.Dir)
        roots.Current = *options.Dir;
    // Paths given relative to where we were started stay right after entering the data folder.
    roots.Home = std::filesystem::absolute(roots.Home);
    roots.Current = std::filesystem::absolute(roots.Current);
    if (options.UsersFrom)
        options.UsersFrom = std::filesystem::absolute(*options.UsersFrom).string();
    std::string error;
    if (!sys::EnterDataFolder(roots.Current, &error)) {
        std::fprintf(stderr, "postkeep-headless: %s\n", error.c_str());
        return 1;
    }

    const postkeep::StoreKey key = postkeep::ReadStoreKey(ini::IniFile(roots.SettingsFile()));
    if (options.UsersFrom && !MakeUsers(*options.UsersFrom, roots, key, error)) {
        std::fprintf(stderr, "postkeep-headless: %s\n", error.c_str());
        return 1;
    }
    if (!options.Serve && !options.CollectOnce)
        return 0;
    // Past a file-size limit a write is to fail like a full disk, not to end the program.
    signal(SIGXFSZ, SIG_IGN);

    postkeep::TLogger log(roots.LogFolder());
    if (!log.IsOpen())
        std::fprintf(stderr, "postkeep-headless: no log: %s\n", log.OpenError().c_str());
    postkeep::UserStore users(roots.UsersFile(), key, &log);
    if (!users.Load(&error))
        std::fprintf(stderr, "postkeep-headless: %s\n", error.c_str());

    if (options.CollectOnce) {
        const std::unique_ptr<sys::Phonebook> phonebook = sys::SystemPhonebook();
        std::string damaged;
        const ntg::ConnectionList connections =
            postkeep::LoadConnections(roots.ConnectionsFile(), phonebook.get(), &damaged);
        if (!damaged.empty())
            std::fprintf(stderr, "postkeep-headless: %s\n", damaged.c_str());
        for (const postkeep::TLocalUser& user : *users.Snapshot())
            user.Box.RemoveStaleTemporaries();
        postkeep::TMailCollector collector(users, connections, phonebook.get(), log, roots.Current,
                                           options.Collector);
        collector.CollectRun();
        return 0;
    }

    // The session threads inherit this mask, so only sigwait below sees the signals.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    postkeep::TPOP3Server server(users, log, options.Limits);
    server.SetBinding(address, port);
    if (!server.SetActive(true, &error)) {
        std::fprintf(stderr, "postkeep-headless: cannot listen on %s: %s\n", options.Serve->c_str(), error.c_str());
        return 1;
    }
    std::printf("serving on %s:%d\n", address.c_str(), server.Port());
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.SetActive(false);
    return 0;
}
