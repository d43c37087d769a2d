// Delivery straight to MX hosts: dnsmasq serves the MX records, aiosmtpd sinks on port 25 of
// several loopback addresses play the mail exchangers.
#include "ntg/engine/complaints/vx_sender.h"

#include <gtest/gtest.h>

#include "tests/peers/peers.h"

namespace ntg {
namespace {

using namespace std::chrono_literals;

peers::DnsOptions Zone() {
    peers::DnsOptions dns;
    dns.mx = {{"example.test", "mx20.example.test", 20},
              {"example.test", "mx10.example.test", 10},
              {"example.test", "mx30.example.test", 30},
              {"dead.test", "gone.dead.test", 10}};
    dns.hosts = {{"mx10.example.test", "127.0.0.10"}, {"mx20.example.test", "127.0.0.20"},
                 {"mx30.example.test", "127.0.0.30"}, {"nomx.test", "127.0.0.40"},
                 {"gone.dead.test", "127.0.0.99"}};
    return dns;
}

peers::SmtpSinkOptions Sink(const std::string& address, bool refuse = false) {
    peers::SmtpSinkOptions options;
    options.address = address;
    if (refuse) {
        options.refusals = {{peers::SmtpStage::Rcpt, 550, ""}};
    }
    return options;
}

class MxDelivery : public ::testing::Test {
protected:
    MxDelivery() : dns_(Zone()), resolv_("127.0.0.1") {}

    TvxSender Sender(std::vector<std::string> to) {
        TvxSender sender;
        EXPECT_EQ(sender.DNSList, std::vector<std::string>{"127.0.0.1"}) << "the system's name server is used";
        sender.ConnectTimeout = 3000ms;
        sender.ReplyTimeout = 10000ms;
        sender.From = "owner@own.test";
        sender.ToList = std::move(to);
        return sender;
    }

    peers::DnsServer dns_;
    peers::ResolvConf resolv_;
};

TEST_F(MxDelivery, LowestPreferenceFirstAndOneDialoguePerDomain) {
    peers::SmtpSink mx10(Sink("127.0.0.10")), mx20(Sink("127.0.0.20")), mx30(Sink("127.0.0.30"));
    TvxSender sender = Sender({"one@example.test", "Two@EXAMPLE.test"});
    sender.Send({"Subject: hello", "", "line", ".", "..two", "end"});

    ASSERT_EQ(sender.Queue().size(), 1u);
    const auto& hosts = sender.Queue()[0].DomainMX.Hosts;
    ASSERT_EQ(hosts.size(), 3u);
    EXPECT_EQ(hosts[0].host, "mx10.example.test");
    EXPECT_EQ(hosts[2].host, "mx30.example.test");

    const auto mails = mx10.Transactions();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].sender, "owner@own.test");
    EXPECT_EQ(mails[0].recipients, (std::vector<std::string>{"one@example.test", "Two@EXAMPLE.test"}));
    EXPECT_EQ(mails[0].data, "Subject: hello\r\n\r\nline\r\n.\r\n..two\r\nend\r\n");
    EXPECT_TRUE(mx20.Transactions().empty());
    EXPECT_TRUE(mx30.Transactions().empty());
}

TEST_F(MxDelivery, RefusingHostsPassToTheNext) {
    peers::SmtpSink mx10(Sink("127.0.0.10", true)), mx20(Sink("127.0.0.20", true)), mx30(Sink("127.0.0.30"));
    Sender({"one@example.test"}).Send({"Subject: x", "", "body"});
    EXPECT_TRUE(mx10.Transactions().empty());
    EXPECT_TRUE(mx20.Transactions().empty());
    ASSERT_EQ(mx30.Transactions().size(), 1u);
}

TEST_F(MxDelivery, AllRefuseIsQuietAndUnreachableEndsTheSend) {
    peers::SmtpSink mx10(Sink("127.0.0.10", true)), mx20(Sink("127.0.0.20", true)), mx30(Sink("127.0.0.30", true));
    TvxSender refused = Sender({"one@example.test"});
    EXPECT_NO_THROW(refused.Send({"body"}));
    ASSERT_EQ(refused.Undelivered().size(), 1u);
    EXPECT_EQ(refused.Undelivered()[0].Recipient, "one@example.test");
    EXPECT_TRUE(refused.Undelivered()[0].Reply.starts_with("550")) << refused.Undelivered()[0].Reply;

    // No MX for nomx.test: the domain itself (preference 5); then dead.test's only host is down.
    peers::SmtpSink nomx(Sink("127.0.0.40"));
    TvxSender sender = Sender({"a@nomx.test", "b@dead.test"});
    EXPECT_THROW(sender.Send({"body"}), SendError);
    EXPECT_EQ(sender.Queue()[0].DomainMX.Hosts, (std::vector<net::MxHost>{{5, "nomx.test"}}));
    EXPECT_EQ(nomx.Transactions().size(), 1u);
    ASSERT_EQ(sender.Undelivered().size(), 1u);
    EXPECT_EQ(sender.Undelivered()[0].Recipient, "b@dead.test");
}

TEST_F(MxDelivery, InjectedAddressIsRefused) {
    peers::SmtpSink mx10(Sink("127.0.0.10")), mx20(Sink("127.0.0.20")), mx30(Sink("127.0.0.30"));
    TvxSender sender = Sender({"one@example.test>\r\nRCPT TO:<victim@example.test"});
    EXPECT_NO_THROW(sender.Send({"body"}));
    EXPECT_TRUE(mx10.Transactions().empty());
    EXPECT_TRUE(mx20.Transactions().empty());
    EXPECT_TRUE(mx30.Transactions().empty());
}

}  // namespace
}  // namespace ntg
