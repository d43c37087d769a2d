// dnsmasq as a peer: it answers the records given and nothing else, the system resolver of the
// test's namespace can be pointed at it, and it is gone after the test.
#include "tests/peers/peers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netdb.h>
#include <resolv.h>

#include <algorithm>
#include <sstream>

#include "checks.h"

namespace peers {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

DnsOptions ExampleOrg() {
    return {.mx = {{"example.org", "mx2.example.org", 20}, {"example.org", "mx1.example.org", 10}},
            .hosts = {{"mx1.example.org", "127.0.0.2"}, {"mx2.example.org", "127.0.0.3"},
                      {"v6.example.org", "::1"}},
            .dnsmasq_options = {"txt-record=example.org,v=spf1 -all"}};
}

// dig's answer lines, sorted: dig prints records in no fixed order.
std::vector<std::string> Dig(const std::string& args) {
    int status = -1;
    const std::string output = checks::Run("dig +time=2 +tries=1 " + args + " 2>&1", status);
    EXPECT_EQ(status, 0) << "dig " << args << ":\n" << output;
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(DnsPeer, AnswersTheRecordsGivenAndNothingElse) {
    DnsServer dns(ExampleOrg());

    EXPECT_THAT(Dig("@127.0.0.1 +short MX example.org"), ElementsAre("10 mx1.example.org.", "20 mx2.example.org."));
    EXPECT_THAT(Dig("@127.0.0.1 +short A mx2.example.org"), ElementsAre("127.0.0.3"));
    EXPECT_THAT(Dig("@127.0.0.1 +short +tcp AAAA v6.example.org"), ElementsAre("::1"));
    EXPECT_THAT(Dig("@127.0.0.1 +short -x 127.0.0.2"), ElementsAre("mx1.example.org."));
    EXPECT_THAT(Dig("@127.0.0.1 +short TXT example.org"), ElementsAre("\"v=spf1 -all\""));

    int status = -1;
    const std::string unknown = checks::Run("dig +time=2 +tries=1 @127.0.0.1 MX example.net", status);
    EXPECT_THAT(unknown, HasSubstr("status: NXDOMAIN"));
    EXPECT_THAT(dns.Log(), HasSubstr("query[MX] example.net"));
}

// The MX records of `domain` as "preference host", through the system resolver.
std::vector<std::string> ResolveMx(const char* domain) {
    unsigned char answer[NS_PACKETSZ];
    const int size = res_query(domain, ns_c_in, ns_t_mx, answer, sizeof answer);
    if (size < 0) return {"res_query failed: " + std::string(hstrerror(h_errno))};
    ns_msg message;
    if (ns_initparse(answer, size, &message) != 0) return {"bad answer"};
    std::vector<std::string> records;
    for (int i = 0; i < ns_msg_count(message, ns_s_an); ++i) {
        ns_rr record;
        char host[NS_MAXDNAME];
        if (ns_parserr(&message, ns_s_an, i, &record) != 0 || ns_rr_type(record) != ns_t_mx ||
            dn_expand(ns_msg_base(message), ns_msg_end(message), ns_rr_rdata(record) + 2, host, sizeof host) < 0) {
            return {"bad record"};
        }
        records.push_back(std::to_string(ns_get16(ns_rr_rdata(record))) + " " + host);
    }
    std::sort(records.begin(), records.end());
    return records;
}

std::string ResolveIpv4(const char* name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int error = getaddrinfo(name, nullptr, &hints, &found);
    if (error != 0) return gai_strerror(error);
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
    freeaddrinfo(found);
    return text;
}

TEST(DnsPeer, ResolvConfPointsTheSystemResolverAtIt) {
    const std::string system_resolv_conf = ReadFile("/etc/resolv.conf");
    {
        DnsServer dns(ExampleOrg());
        ResolvConf resolv_conf;
        EXPECT_EQ(ReadFile("/etc/resolv.conf"), "nameserver 127.0.0.1\n");

        EXPECT_THAT(Dig("+short MX example.org"), ElementsAre("10 mx1.example.org.", "20 mx2.example.org."));
        EXPECT_THAT(ResolveMx("example.org"), ElementsAre("10 mx1.example.org", "20 mx2.example.org"));
        EXPECT_EQ(ResolveIpv4("mx1.example.org"), "127.0.0.2");
    }
    EXPECT_EQ(ReadFile("/etc/resolv.conf"), system_resolv_conf);
}

TEST(DnsPeer, LeavesNothingBehind) {
    std::vector<pid_t> pids;
    {
        DnsServer dns({.address = "127.0.0.5", .mx = {{"example.org", "mx.example.org", 10}}});
        EXPECT_THAT(Dig("@127.0.0.5 +short +tcp MX example.org"), ElementsAre("10 mx.example.org."));
        pids = dns.Daemon().Processes();
    }
    ASSERT_FALSE(pids.empty());
    for (pid_t pid : pids) EXPECT_TRUE(checks::ProcessGone(pid)) << "process " << pid;
    EXPECT_TRUE(checks::UdpPortFree("127.0.0.5", 53));
    EXPECT_TRUE(checks::TcpPortFree("127.0.0.5", 53));
}

}  // namespace
}  // namespace peers
