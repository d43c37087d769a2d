#include "platform/net/dns.h"
#include "platform/net/whois_client.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/net/tests/scripted_server.h"

namespace net {
namespace {

using namespace std::chrono_literals;
using testing::HangUp;
using testing::ReadLine;
using testing::ScriptedServer;
using testing::Send;

// An answer for example.org: MX 20 mx20.example.org, MX 10 mx10.example.org (compressed name), and
// an A record that the parser must skip.
const std::vector<unsigned char> kAnswer = {
    0x12, 0x34, 0x81, 0x80, 0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x07, 0x65, 0x78, 0x61, 0x6d,
    0x70, 0x6c, 0x65, 0x03, 0x6f, 0x72, 0x67, 0x00, 0x00, 0x0f, 0x00, 0x01, 0xc0, 0x0c, 0x00, 0x0f, 0x00,
    0x01, 0x00, 0x00, 0x01, 0x2c, 0x00, 0x14, 0x00, 0x14, 0x04, 0x6d, 0x78, 0x32, 0x30, 0x07, 0x65, 0x78,
    0x61, 0x6d, 0x70, 0x6c, 0x65, 0x03, 0x6f, 0x72, 0x67, 0x00, 0xc0, 0x0c, 0x00, 0x0f, 0x00, 0x01, 0x00,
    0x00, 0x01, 0x2c, 0x00, 0x09, 0x00, 0x0a, 0x04, 0x6d, 0x78, 0x31, 0x30, 0xc0, 0x0c, 0xc0, 0x0c, 0x00,
    0x01, 0x00, 0x01, 0x00, 0x00, 0x01, 0x2c, 0x00, 0x04, 0x7f, 0x00, 0x00, 0x01};

TEST(MxAnswer, ParsesRecordsInAnswerOrder) {
    const auto hosts = ParseMxAnswer(kAnswer.data(), kAnswer.size());
    ASSERT_TRUE(hosts.has_value());
    EXPECT_EQ(*hosts, (std::vector<MxHost>{{20, "mx20.example.org"}, {10, "mx10.example.org"}}));
}

TEST(MxAnswer, DamagedAnswersAreRefusedNotTrusted) {
    // Every truncation of the answer fails cleanly.
    for (std::size_t length = 0; length < kAnswer.size(); ++length) {
        EXPECT_FALSE(ParseMxAnswer(kAnswer.data(), length).has_value()) << length;
    }
    auto rcode = kAnswer;
    rcode[3] = 0x83;  // NXDOMAIN
    EXPECT_FALSE(ParseMxAnswer(rcode.data(), rcode.size()).has_value());
    auto loop = kAnswer;
    loop[80] = 0xc0;  // a compression pointer that points at itself
    loop[81] = 80;
    EXPECT_FALSE(ParseMxAnswer(loop.data(), loop.size()).has_value());
    auto shortRdata = kAnswer;
    shortRdata[40] = 0x01;  // RDLENGTH 1: too short for a preference and a name
    EXPECT_FALSE(ParseMxAnswer(shortRdata.data(), shortRdata.size()).has_value());
}

TEST(MxQuery, RefusesBadInputWithoutAsking) {
    EXPECT_FALSE(QueryMx("", "127.0.0.1").has_value());
    EXPECT_FALSE(QueryMx("example.org", "not-an-address").has_value());
    EXPECT_FALSE(QueryMx(std::string(300, 'a'), "127.0.0.1").has_value());
    EXPECT_FALSE(ReverseName("1.2.3").has_value());
}

TEST(Whois, ReadsTheAnswerUntilClose) {
    ScriptedServer server({{ReadLine(), Send("Domain: example.org\r\nabuse@example.org\n"), HangUp()}});
    WhoisOptions options;
    options.port = server.Port();
    options.timeout = 2000ms;
    const WhoisAnswer answer = WhoisQuery("127.0.0.1", "example.org", options);
    EXPECT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.text, "Domain: example.org\r\nabuse@example.org\n");
    EXPECT_EQ(server.AllReceived(), "example.org\r\n");
}

TEST(Whois, TimeOutCapAndInjection) {
    WhoisOptions options;
    options.timeout = 300ms;
    {
        ScriptedServer stalled({{ReadLine(), Send("partial")}});  // never closes
        options.port = stalled.Port();
        const WhoisAnswer answer = WhoisQuery("127.0.0.1", "q", options);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.text, "partial");
    }
    {
        ScriptedServer flood({{ReadLine(), Send(std::string(5000, 'x')), HangUp()}});
        options.port = flood.Port();
        options.max_bytes = 4096;
        EXPECT_FALSE(WhoisQuery("127.0.0.1", "q", options).ok);
    }
    {
        ScriptedServer untouched({{ReadLine(), HangUp()}});
        options.port = untouched.Port();
        EXPECT_FALSE(WhoisQuery("127.0.0.1", "a\r\nb", options).ok);
        EXPECT_EQ(untouched.AllReceived(), "");
    }
}

}  // namespace
}  // namespace net
