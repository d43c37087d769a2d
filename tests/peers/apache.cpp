/*
 * Writes the accounts and the folder tree into the daemon's own directory, then starts the peer,
 * which gets address, port, realm and redirects as arguments. Requests are read back from the
 * access log there, parsed afresh at each poll, so nothing is kept between calls.
 */
#include "tests/peers/apache.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <thread>

namespace peers {

namespace fs = std::filesystem;

ApacheDav::ApacheDav(ApacheDavOptions options) : options_(std::move(options)), daemon_("apache") {
    std::string users;
    for (const Login& login : options_.users) users += login.name + ":" + login.password + "\n";
    WriteFile(daemon_.Dir() / "users", users, 0600);
    for (const DavFile& file : options_.files) {
        const fs::path path = DavDir() / file.path;
        fs::create_directories(path.parent_path());
        WriteFile(path, file.content);
    }
    std::vector<std::string> args = {"--address", options_.address, "--port", std::to_string(options_.port),
                                     "--realm", options_.realm};
    for (const auto& [from, to] : options_.redirects) {
        args.push_back("--redirect");
        args.push_back(from + "=" + to);
    }
    daemon_.Start("apache-peer", args);
}

// Reads the log before it looks at the clock, so even a zero wait gives one reading. At the
// deadline the entries found are returned though fewer than asked for; the caller must check the
// count.
std::vector<AccessEntry> ApacheDav::Requests(std::size_t at_least, std::chrono::milliseconds wait) const {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        std::vector<AccessEntry> entries;
        const fs::path log = daemon_.Dir() / "access.log";
        if (fs::exists(log)) {
            std::istringstream lines(ReadFile(log));
            std::vector<std::pair<long long, AccessEntry>> arrived;
            for (std::string line; std::getline(lines, line);) {
                std::istringstream fields(line);
                long long start = 0;
                AccessEntry entry;
                // A line with fewer than five fields, or without a number in front, is skipped.
                if (fields >> start >> entry.method >> entry.uri >> entry.status >> entry.auth)
                    arrived.emplace_back(start, entry);
            }
            // Apache writes a line when its request ends: a request that ends late is logged after
            // the next one, so the entries are put back in the order the requests arrived.
            std::stable_sort(arrived.begin(), arrived.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            // Start times 200, 100 in the log come out as 100, 200; equal times keep their log
            // order.
            for (auto& [start, entry] : arrived) entries.push_back(std::move(entry));
        }
        if (entries.size() >= at_least || std::chrono::steady_clock::now() >= deadline) return entries;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace peers
