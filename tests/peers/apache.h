// Apache as a test peer: WebDAV (mod_dav, mod_dav_fs) behind HTTP digest authentication, started
// by tests/peers/apache-peer inside netns-run, in the manner of the peers of peers.h.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/peers/peers.h"

namespace peers {

struct DavFile {
    std::string path;  // below /dav/, such as "httpmail.asp" or "folders/inbox/1.eml"
    std::string content;
};

struct ApacheDavOptions {
    std::string address = "127.0.0.1";
    int port = 80;
    std::string realm = "HTTPMail";  // neither '"' nor ':'
    std::vector<Login> users;        // digest accounts; no ':' in names or passwords
    std::vector<DavFile> files;      // the WebDAV tree, served at /dav/ to the users only
    // Paths answered with 302 and the URL as Location, without authentication.
    std::vector<std::pair<std::string, std::string>> redirects;
};

// One request as Apache logged it.
struct AccessEntry {
    std::string method;
    std::string uri;   // path and query as requested
    int status = 0;
    std::string auth;  // scheme word of the Authorization line ("Digest"), "-" without one
};

class ApacheDav {
public:
    explicit ApacheDav(ApacheDavOptions options);

    const std::string& Address() const { return options_.address; }
    int Port() const { return options_.port; }
    // The folder served at /dav/.
    std::filesystem::path DavDir() const { return daemon_.Dir() / "dav"; }

    // The requests logged so far, in the order they arrived. Apache logs a request just after its
    // answer, so this waits up to `wait` for at least `at_least` entries.
    std::vector<AccessEntry> Requests(std::size_t at_least = 0,
                                      std::chrono::milliseconds wait = std::chrono::seconds(5)) const;

    std::string Log() const { return daemon_.Log(); }
    Peer& Daemon() { return daemon_; }

private:
    ApacheDavOptions options_;
    Peer daemon_;
};

}  // namespace peers
