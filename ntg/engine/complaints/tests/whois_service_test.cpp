// The whois look-up against fake whois servers on port 43 of loopback addresses, with dnsmasq
// giving the reverse names and the server addresses (no real whois server is packaged).
#include "ntg/engine/complaints/whois_service.h"

#include "ntg/engine/complaints/tests/fake_whois.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "tests/peers/peers.h"

namespace ntg {
namespace {

using namespace std::chrono_literals;

TEST(ExtractPublicIPs, AddressTable) {
    struct Case {
        const char* header;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"from 10.1.2.3 by 62.1.2.3 via 172.20.0.5", {"62.1.2.3"}},
        {"172.32.0.1 and 172.15.255.1", {"172.15.255.1", "172.32.0.1"}},
        {"127.0.0.1 192.168.1.1 192.169.0.1", {"192.169.0.1"}},
        {"1.2.3.256", {"1.2.3.256"}},                 // not an address for inet_addr: public
        {"010.1.2.3", {"010.1.2.3"}},                 // octal 8.1.2.3: public
        {"012.1.2.3", {}},                            // octal 10.1.2.3: private
        {"62.1.2.3 x 62.1.2.3", {"62.1.2.3", "62.1.2.3"}},  // duplicates kept, last first
        {"1.2.3 and 1234.5.6.7", {"234.5.6.7"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractPublicIPs(c.header), c.expected) << c.header;
    }
}

class WhoisPeers : public ::testing::Test {
protected:
    WhoisPeers()
        : dns_(peers::DnsOptions{.mx = {},
                                 .hosts = {{"mail.spammer.org", "127.0.2.7"},
                                           {"org.whois.test", "127.0.0.43"},
                                           {"whois.registrar.test", "127.0.0.44"},
                                           {"bad_name.example.org", "127.0.2.9"}}}),
          resolv_("127.0.0.1") {
        settings_.DirectorySuffix = ".whois.test";
        settings_.RegistryServer = "127.0.0.45";
        settings_.WhiteDomainsFile = dir_ / "wdlist.ini";
        settings_.Query.timeout = 500ms;
        peers::WriteFile(settings_.WhiteDomainsFile, "[White domains]\nmine=Friendly.ORG\nempty=\n");
    }
    ~WhoisPeers() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_ = [] {
        auto d = std::filesystem::temp_directory_path() / ("whois_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    peers::DnsServer dns_;
    peers::ResolvConf resolv_;
    WhoisSettings settings_;
};

TEST_F(WhoisPeers, ReferralWhiteDomainsDuplicatesAndOrder) {
    FakeWhois directory("127.0.0.43", {{"spammer.org", "Domain name: SPAMMER.ORG\nWhois Server: whois.registrar.test\n"}});
    FakeWhois registrar("127.0.0.44", {{"spammer.org", "abuse@spammer.org\nnoc@Friendly.org\nAbuse@spammer.org\n"
                                                       "admin@isp.net abuse@spammer.org\n"}});
    const AbuseLookup lookup = FindAbuseAddresses("127.0.2.7", settings_);
    EXPECT_EQ(lookup.Addresses, (std::vector<std::string>{"abuse@spammer.org", "admin@isp.net"}));
    EXPECT_NE(lookup.WhoisText.find("noc@Friendly.org"), std::string::npos);
    EXPECT_EQ(directory.Queries(), std::vector<std::string>{"spammer.org"});
    EXPECT_EQ(registrar.Queries(), std::vector<std::string>{"spammer.org"});
}

TEST_F(WhoisPeers, RequeryForms) {
    FakeWhois directory("127.0.0.43", {{"spammer.org", "ambiguous =xxx"}, {"=spammer.org", "hostmaster@spammer.org"}});
    EXPECT_EQ(FindAbuseAddresses("127.0.2.7", settings_).Addresses, std::vector<std::string>{"hostmaster@spammer.org"});
    EXPECT_EQ(directory.Queries(), (std::vector<std::string>{"spammer.org", "=spammer.org"}));
}

TEST_F(WhoisPeers, AddressesWithoutUsableReverseNameGoToTheRegistry) {
    FakeWhois registry("127.0.0.45", {{"127.0.3.1", "OrgAbuseEmail: abuse@net.example\n"},
                                      {"127.0.2.9", "abuse@unsafe.example\n"}});
    EXPECT_EQ(FindAbuseAddresses("127.0.3.1", settings_).Addresses, std::vector<std::string>{"abuse@net.example"});
    // A reverse name holding characters a host name cannot hold is not used as a query.
    EXPECT_EQ(FindAbuseAddresses("127.0.2.9", settings_).Addresses, std::vector<std::string>{"abuse@unsafe.example"});
    EXPECT_EQ(registry.Queries(), (std::vector<std::string>{"127.0.3.1", "127.0.2.9"}));
}

TEST_F(WhoisPeers, StalledOrMissingServersEndQuietly) {
    FakeWhois stalled("127.0.0.43", {{"spammer.org", "<stall>"}});
    const auto start = std::chrono::steady_clock::now();
    const AbuseLookup lookup = FindAbuseAddresses("127.0.2.7", settings_);
    EXPECT_TRUE(lookup.Addresses.empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // Nobody listens on the registry address.
    EXPECT_TRUE(FindAbuseAddresses("127.0.3.2", settings_).Addresses.empty());
}

}  // namespace
}  // namespace ntg
