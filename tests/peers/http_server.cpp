/*
 * Turns the configured pages into a line-based "pages" file plus one file for each body, then
 * starts the peer. What clients did is learned only from "requests.log", which ReadRequests parses
 * from the start at each poll of Requests and AllClosed. Both return early once their condition
 * holds and otherwise give the state found at the deadline.
 */
#include "tests/peers/http_server.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <thread>

namespace peers {
namespace {

namespace fs = std::filesystem;

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values, which a plain char above 127 may have,
               // hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A request is logged as a "request" line, its "header" lines and an "end" line; a "closed" line
// may follow later. Lines of other kinds are ignored.
std::vector<HttpRequestEntry> ReadRequests(const fs::path& log) {
    std::vector<HttpRequestEntry> entries;
    if (!fs::exists(log)) return entries;
    std::istringstream lines(ReadFile(log));
    bool complete = true;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "request") {
            HttpRequestEntry entry;
            words >> entry.method >> entry.target >> entry.status;
            entries.push_back(entry);
            complete = false;
        } else if (kind == "header" && !entries.empty()) {
            // Skips "header ": from "header Host: a" the name is "Host" and the value "a", taken
            // past the colon and the blank. Without a colon the whole text is the name.
            const std::string header = line.substr(7);
            const auto colon = header.find(':');
            entries.back().headers.emplace_back(header.substr(0, colon),
                                                colon == std::string::npos ? "" : header.substr(colon + 2));
        } else if (kind == "end") {
            complete = true;
        } else if (kind == "closed") {
            std::string method, target;
            words >> method >> target;
            for (HttpRequestEntry& entry : entries) {
                // A "closed" line names only method and target, so it goes to the oldest matching
                // request still open: with two equal requests, the first such line marks the
                // first, the next one the second.
                if (!entry.closed && entry.method == method && entry.target == target) {
                    entry.closed = true;
                    break;
                }
            }
        }
    }
    if (!complete) entries.pop_back();  // still being written
    return entries;
}

}  // namespace

std::string HttpRequestEntry::Header(std::string_view name) const {
    for (const auto& [header, value] : headers) {
        if (SameName(header, name)) return value;
    }
    return {};
}

HttpServer::HttpServer(HttpServerOptions options) : options_(std::move(options)), daemon_("http-peer") {
    std::string pages;
    int bodies = 0;
    for (const HttpPage& page : options_.pages) {
        if (page.path.empty() || page.path.find_first_of(" \r\n") != std::string::npos) {
            throw PeerError("http-peer: bad page path \"" + page.path + "\"");
        }
        // Bodies may hold any bytes, so they stay out of the "pages" file, which refers to them by
        // name: "page /a 200 body-0". The header lines follow, and an empty line ends the page.
        const std::string body = "body-" + std::to_string(bodies++);
        WriteFile(daemon_.Dir() / body, page.body);
        pages += "page " + page.path + " " + std::to_string(page.status) + " " + body + "\n";
        for (const auto& [name, value] : page.headers) pages += name + ": " + value + "\n";
        pages += "\n";
    }
    WriteFile(daemon_.Dir() / "pages", pages);
    std::vector<std::string> args = {"--address", options_.address, "--port", std::to_string(options_.port)};
    if (options_.silent) args.push_back("--silent");
    daemon_.Start("http-peer", args);
}

std::string HttpServer::Url() const {
    const bool v6 = options_.address.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + options_.address + "]" : options_.address) + ":" + std::to_string(options_.port);
}

std::vector<HttpRequestEntry> HttpServer::Requests(std::size_t at_least, std::chrono::milliseconds wait) const {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        auto entries = ReadRequests(daemon_.Dir() / "requests.log");
        if (entries.size() >= at_least || std::chrono::steady_clock::now() >= deadline) return entries;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// True at once while no request is logged, since all_of holds for an empty list; wait with
// Requests(1) first when one is expected. Requests that were answered count as open too unless a
// "closed" line names them.
bool HttpServer::AllClosed(std::chrono::milliseconds wait) const {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const auto entries = ReadRequests(daemon_.Dir() / "requests.log");
        const bool closed = std::all_of(entries.begin(), entries.end(), [](const auto& e) { return e.closed; });
        if (closed || std::chrono::steady_clock::now() >= deadline) return closed;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace peers
