// A whois server for tests: no whois server is packaged, and the protocol is one query line and
// an answer until the connection closes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ntg {

// A whois server on <address>:43 answering each query from a table ("" for unknown queries); a
// query mapped to "<stall>" is never answered.
class FakeWhois {
public:
    FakeWhois(const std::string& address, std::map<std::string, std::string> answers)
        : answers_(std::move(answers)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(43);
        ::inet_pton(AF_INET, address.c_str(), &where.sin_addr);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || ::listen(listener_, 8) != 0) {
            throw std::runtime_error("cannot listen on " + address + ":43");
        }
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeWhois() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    std::vector<std::string> Queries() {
        std::lock_guard lock(mutex_);
        return queries_;
    }

private:
    void Serve() {
        while (!stop_) {
            pollfd entry{listener_, POLLIN, 0};
            if (::poll(&entry, 1, 50) <= 0) {
                continue;
            }
            const int fd = ::accept(listener_, nullptr, nullptr);
            std::string query;
            char c;
            while (::recv(fd, &c, 1, 0) == 1 && c != '\n') {
                query += c;
            }
            if (!query.empty() && query.back() == '\r') {
                query.pop_back();
            }
            {
                std::lock_guard lock(mutex_);
                queries_.push_back(query);
            }
            const std::string answer = answers_.count(query) ? answers_.at(query) : "";
            if (answer == "<stall>") {
                while (!stop_) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            } else {
                ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
            }
            ::close(fd);
        }
    }

    std::map<std::string, std::string> answers_;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> queries_;
    std::thread thread_;
};

}  // namespace ntg
