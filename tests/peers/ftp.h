// pyftpdlib as a test peer: an FTP server with users locked into home folders of their own, which
// records every command it receives. Started by tests/peers/ftp-peer inside netns-run, in the manner
// of the peers of peers.h.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/peers/peers.h"

namespace peers {

struct FtpUser {
    std::string name{};                  // no ':', '/', blanks or control characters
    std::string password{};              // no ':'
    std::vector<std::string> folders{};  // made below the home folder; any other folder is missing
};

struct FtpOptions {
    std::string address = "127.0.0.1";
    int port = 21;
    std::vector<FtpUser> users{};
};

// One command as the server received it.
struct FtpCommand {
    int session = 0;         // the connection it came on, counted from 1
    std::string verb{};      // "USER", "CWD", "PASV", "PORT", "STOR"...
    std::string argument{};  // as sent; "******" for PASS
};

class FtpServer {
public:
    explicit FtpServer(FtpOptions options);

    const std::string& Address() const { return options_.address; }
    int Port() const { return options_.port; }
    // The folder the user logs in to.
    std::filesystem::path Home(std::string_view user) const;
    // Every command received so far, in order.
    std::vector<FtpCommand> Commands() const;

    std::string Log() const { return daemon_.Log(); }
    Peer& Daemon() { return daemon_; }

private:
    FtpOptions options_;
    Peer daemon_;
};

}  // namespace peers
