#include "tests/peers/tinyproxy.h"

#include <sstream>
#include <thread>

namespace peers {

Tinyproxy::Tinyproxy(TinyproxyOptions options) : options_(std::move(options)), daemon_("tinyproxy") {
    std::string logins;
    for (const Login& login : options_.logins) logins += login.name + ":" + login.password + "\n";
    if (!logins.empty()) WriteFile(daemon_.Dir() / "logins", logins, 0600);
    daemon_.Start("tinyproxy-peer", {"--address", options_.address, "--port", std::to_string(options_.port)});
}

std::vector<std::string> Tinyproxy::Requests(std::size_t at_least, std::chrono::milliseconds wait) const {
    constexpr std::string_view kMarker = "]: Request (file descriptor ";
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        std::vector<std::string> requests;
        std::istringstream lines(Log());
        for (std::string line; std::getline(lines, line);) {
            const auto at = line.find(kMarker);
            if (at == std::string::npos) continue;
            const auto colon = line.find("): ", at);
            if (colon != std::string::npos) requests.push_back(line.substr(colon + 3));
        }
        if (requests.size() >= at_least || std::chrono::steady_clock::now() >= deadline) return requests;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace peers
