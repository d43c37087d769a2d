/*
 * Prepares the accounts and home folders in the daemon's directory before starting the peer, and
 * later parses the tab-separated command file found there. An unusable account or a malformed
 * command line throws PeerError.
 */
#include "tests/peers/ftp.h"

#include <cstdlib>

namespace peers {

namespace fs = std::filesystem;

FtpServer::FtpServer(FtpOptions options) : options_(std::move(options)), daemon_("ftp-peer") {
    std::string users;
    for (const FtpUser& user : options_.users) {
        // Name and password share one line of the users file, split by ":", and the name is also a
        // folder name below "home", hence the stricter rule for it.
        if (user.name.empty() || user.name.find_first_of(":/ \t\r\n") != std::string::npos ||
            user.password.find_first_of(":\r\n") != std::string::npos) {
            throw PeerError("ftp-peer: unusable account \"" + user.name + "\"");
        }
        users += user.name + ":" + user.password + "\n";
        fs::create_directories(Home(user.name));
        for (const std::string& folder : user.folders) fs::create_directories(Home(user.name) / folder);
    }
    WriteFile(daemon_.Dir() / "users", users, 0600);
    daemon_.Start("ftp-peer", {"--address", options_.address, "--port", std::to_string(options_.port)});
}

fs::path FtpServer::Home(std::string_view user) const { return daemon_.Dir() / "home" / std::string(user); }

std::vector<FtpCommand> FtpServer::Commands() const {
    std::vector<FtpCommand> commands;
    std::error_code error;
    // With the error code a failing check does not throw but counts as no commands yet.
    if (!fs::exists(daemon_.Dir() / "commands", error)) return commands;
    const std::string text = ReadFile(daemon_.Dir() / "commands");
    // A last line without its line feed is still being written.
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = text.substr(start, end - start);
        const size_t first = line.find('\t');
        const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
        if (second == std::string::npos) throw PeerError("ftp-peer: bad command line \"" + line + "\"");
        // "1", "CWD" and "inbox" parted by tabs give {1, "CWD", "inbox"}. Only the first two tabs
        // divide, so the argument may be empty or hold further tabs.
        commands.push_back({std::atoi(line.substr(0, first).c_str()), line.substr(first + 1, second - first - 1),
                            line.substr(second + 1)});
    }
    return commands;
}

}  // namespace peers
