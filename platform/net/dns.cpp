#include "platform/net/dns.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netdb.h>
#include <netinet/in.h>
#include <resolv.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace net {

std::vector<std::string> SystemDnsServers() {
    std::vector<std::string> servers;
    struct __res_state state {};
    if (res_ninit(&state) != 0) {
        return servers;
    }
    for (int i = 0; i < state.nscount; ++i) {
        const sockaddr_in& address = state.nsaddr_list[i];
        if (address.sin_family != AF_INET) {
            continue;
        }
        char text[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text)) {
            servers.emplace_back(text);
        }
    }
    res_nclose(&state);
    return servers;
}

std::optional<std::vector<MxHost>> ParseMxAnswer(const unsigned char* message, std::size_t length) {
    if (length > NS_MAXMSG) {
        return std::nullopt;
    }
    ns_msg handle;
    if (ns_initparse(message, static_cast<int>(length), &handle) != 0 || ns_msg_getflag(handle, ns_f_rcode) != 0) {
        return std::nullopt;
    }
    std::vector<MxHost> hosts;
    const int count = ns_msg_count(handle, ns_s_an);
    for (int i = 0; i < count; ++i) {
        ns_rr record;
        if (ns_parserr(&handle, ns_s_an, i, &record) != 0) {
            return std::nullopt;
        }
        if (ns_rr_type(record) != ns_t_mx) {
            continue;
        }
        if (ns_rr_rdlen(record) < 3) {
            return std::nullopt;
        }
        const unsigned char* data = ns_rr_rdata(record);
        char name[NS_MAXDNAME] = {};
        if (ns_name_uncompress(ns_msg_base(handle), ns_msg_end(handle), data + 2, name, sizeof name) < 0) {
            return std::nullopt;
        }
        hosts.push_back({static_cast<int>(ns_get16(data)), name});
    }
    return hosts;
}

std::optional<std::vector<MxHost>> QueryMx(std::string_view domain, std::string_view server,
                                           std::chrono::milliseconds timeout) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(NS_DEFAULTPORT);
    const std::string serverText(server);
    const std::string name(domain);
    if (name.empty() || name.size() > NS_MAXDNAME - 1 || name.find('\0') != std::string::npos ||
        ::inet_pton(AF_INET, serverText.c_str(), &address.sin_addr) != 1) {
        return std::nullopt;
    }
    struct __res_state state {};
    if (res_ninit(&state) != 0) {
        return std::nullopt;
    }
    // Only the chosen server, no search list: the domain is asked as given.
    state.nsaddr_list[0] = address;
    state.nscount = 1;
    state.retrans = std::max(1, static_cast<int>(timeout.count() / 1000 / 2));
    state.retry = 2;
    state.options |= RES_RECURSE;
    state.options &= ~(RES_DEFNAMES | RES_DNSRCH);

    std::vector<unsigned char> answer(NS_MAXMSG);
    const int length = res_nquery(&state, name.c_str(), ns_c_in, ns_t_mx, answer.data(), static_cast<int>(answer.size()));
    const int error = state.res_h_errno;
    res_nclose(&state);
    if (length < 0) {
        // A name that exists without MX records, or does not exist, answers with no records.
        if (error == NO_DATA || error == HOST_NOT_FOUND) {
            return std::vector<MxHost>{};
        }
        return std::nullopt;
    }
    return ParseMxAnswer(answer.data(), static_cast<std::size_t>(length));
}

std::optional<std::string> ReverseName(std::string_view ipv4) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    const std::string text(ipv4);
    if (::inet_pton(AF_INET, text.c_str(), &address.sin_addr) != 1) {
        return std::nullopt;
    }
    char host[NI_MAXHOST] = {};
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof address, host, sizeof host, nullptr, 0,
                      NI_NAMEREQD) != 0) {
        return std::nullopt;
    }
    return std::string(host);
}

}  // namespace net
