// The HTTPS site of tls_site.py (a self-signed certificate for 127.0.0.1, "/hello" and
// "/redirect?to=URL"), run for one test, for the tests of this layer's clients.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace inet::testing {

class TlsSite {
public:
    // Starts the site; throws std::runtime_error when it does not start.
    TlsSite();
    ~TlsSite();
    TlsSite(const TlsSite&) = delete;
    TlsSite& operator=(const TlsSite&) = delete;

    // "https://127.0.0.1:<port>"
    const std::string& Url() const { return url_; }
    // The site's certificate, to trust in place of the system's.
    std::string CaFile() const { return (folder_ / "cert.pem").string(); }

private:
    std::filesystem::path folder_;
    pid_t pid_ = 0;
    std::string url_;
};

}  // namespace inet::testing
