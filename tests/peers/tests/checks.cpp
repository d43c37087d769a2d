#include "checks.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace peers::checks {
namespace {

sockaddr_in Ipv4(const std::string& address, int port) {
    sockaddr_in socket_address{};
    socket_address.sin_family = AF_INET;
    socket_address.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &socket_address.sin_addr) != 1) {
        throw std::runtime_error("not an IPv4 address: " + address);
    }
    return socket_address;
}

// Binding with SO_REUSEADDR fails on Linux only while another socket listens on (TCP) or is bound
// to (UDP) the same address and port.
bool CanBind(int type, const std::string& address, int port) {
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in socket_address = Ipv4(address, port);
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&socket_address), sizeof socket_address) == 0;
    const bool free = bound && (type != SOCK_STREAM || listen(fd, 1) == 0);
    close(fd);
    return free;
}

}  // namespace

std::string Run(const std::string& command, int& status) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run " + command);
    std::string output;
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
    const int wait_status = pclose(pipe);
    status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    return output;
}

bool TcpPortFree(const std::string& address, int port) {
    return CanBind(SOCK_STREAM, address, port);
}

bool UdpPortFree(const std::string& address, int port) {
    return CanBind(SOCK_DGRAM, address, port);
}

bool ProcessGone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

LineSession::LineSession(const std::string& address, int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in socket_address = Ipv4(address, port);
    if (fd_ < 0 || connect(fd_, reinterpret_cast<const sockaddr*>(&socket_address), sizeof socket_address) != 0) {
        const std::string error = std::strerror(errno);
        if (fd_ >= 0) close(fd_);
        throw std::runtime_error("cannot connect to " + address + ":" + std::to_string(port) + ": " + error);
    }
}

LineSession::~LineSession() {
    close(fd_);
}

std::string LineSession::ReadLine() {
    for (;;) {
        const size_t end = buffer_.find("\r\n");
        if (end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 2);
            return line;
        }
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, 10000) != 1) throw std::runtime_error("no reply within 10 s");
        char chunk[4096];
        const ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
        if (got <= 0) throw std::runtime_error("the peer closed the connection");
        buffer_.append(chunk, static_cast<size_t>(got));
    }
}

void LineSession::SendLine(std::string_view line) {
    const std::string data = std::string(line) + "\r\n";
    if (send(fd_, data.data(), data.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(data.size())) {
        throw std::runtime_error(std::string("send: ") + std::strerror(errno));
    }
}

std::string LineSession::Ask(std::string_view line) {
    SendLine(line);
    return ReadLine();
}

}  // namespace peers::checks
