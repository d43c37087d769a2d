// The sender's dialogue and its failure rules against scripted servers. The recipients' domain is
// the server's address: no name server answers inside the test's namespace, so the MX look-up finds
// nothing and the domain itself is the only host.
#include "ntg/engine/complaints/vx_sender.h"

#include <gtest/gtest.h>

#include "platform/net/tests/scripted_server.h"

namespace ntg {
namespace {

using namespace std::chrono_literals;
using net::testing::HangUp;
using net::testing::ReadLine;
using net::testing::Reply;
using net::testing::ScriptedServer;

TvxSender SenderFor(const ScriptedServer& server) {
    TvxSender sender;
    sender.DNSList = {"127.0.0.1"};
    sender.SmtpPort = server.Port();
    sender.ConnectTimeout = 2000ms;
    sender.ReplyTimeout = 2000ms;
    sender.From = "me@own.example";
    return sender;
}

net::testing::Script Accepting(int recipients) {
    net::testing::Script script = {Reply("220 mx"), ReadLine(), Reply("250 mx"), ReadLine(), Reply("250 reset"),
                                   ReadLine(), Reply("250 sender ok")};
    for (int i = 0; i < recipients; ++i) {
        script.insert(script.end(), {ReadLine(), Reply("250 rcpt ok")});
    }
    script.insert(script.end(), {ReadLine(), Reply("354 go"), ReadLine(), ReadLine(), ReadLine(), ReadLine(),
                                 Reply("250 queued"), ReadLine(), HangUp()});
    return script;
}

TEST(TvxSender, OneDialoguePerDomainWithTheExactLines) {
    ScriptedServer server({Accepting(2)});
    TvxSender sender = SenderFor(server);
    sender.ToList = {"a@127.0.0.1", "B@127.0.0.1"};
    sender.Send({"Subject: notice", ".", "end"});
    ASSERT_EQ(sender.Queue().size(), 1u);
    EXPECT_EQ(sender.Queue()[0].Recipients, (std::vector<std::string>{"a@127.0.0.1", "B@127.0.0.1"}));
    EXPECT_EQ(sender.Queue()[0].DomainMX.Hosts, (std::vector<net::MxHost>{{5, "127.0.0.1"}}));
    const std::string sent = server.AllReceived();
    EXPECT_NE(sent.find("\r\nRSET\r\nMAIL FROM:<me@own.example>\r\nRCPT to:<a@127.0.0.1>\r\nRCPT to:<B@127.0.0.1>\r\n"
                        "DATA\r\nSubject: notice\r\n..\r\nend\r\n.\r\nQUIT\r\n"),
              std::string::npos)
        << sent;
    EXPECT_TRUE(sent.starts_with("EHLO ")) << sent;
}

TEST(TvxSender, EmptyListAndUnreachableHostRaise) {
    TvxSender sender;
    sender.DNSList = {"127.0.0.1"};
    EXPECT_THROW(
        {
            try {
                sender.Send({"x"});
            } catch (const SendAbort& abort) {
                EXPECT_STREQ(abort.what(), "Emty list");
                throw;
            }
        },
        SendAbort);

    // A port nobody listens on: the connection error ends the whole send.
    ScriptedServer closed({});
    TvxSender unreachable = SenderFor(closed);
    unreachable.SmtpPort = "1";
    unreachable.ToList = {"x@127.0.0.1"};
    EXPECT_THROW(unreachable.Send({"x"}), SendError);
    ASSERT_EQ(unreachable.Undelivered().size(), 1u) << "what the error ended is not delivered";
    EXPECT_EQ(unreachable.Undelivered()[0].Recipient, "x@127.0.0.1");

    TvxSender noDns;
    noDns.DNSList.clear();
    noDns.ToList = {"x@127.0.0.1", "y@127.0.0.1"};
    EXPECT_THROW(noDns.Send({"x"}), SendError);
    EXPECT_EQ(noDns.Undelivered().size(), 2u);
}

TEST(TvxSender, RefusalsAndUnsafeAddressesEndQuietly) {
    // The only host refuses the recipient: given up without an error.
    ScriptedServer refusing({{Reply("220 mx"), ReadLine(), Reply("250 mx"), ReadLine(), Reply("250 reset"),
                              ReadLine(), Reply("250 ok"), ReadLine(), Reply("550 no such user"), ReadLine()}});
    TvxSender sender = SenderFor(refusing);
    sender.ToList = {"x@127.0.0.1"};
    EXPECT_NO_THROW(sender.Send({"body"}));
    EXPECT_EQ(refusing.AllReceived().find("DATA"), std::string::npos);
    ASSERT_EQ(sender.Undelivered().size(), 1u);
    EXPECT_EQ(sender.Undelivered()[0].Recipient, "x@127.0.0.1");
    EXPECT_EQ(sender.Undelivered()[0].Reply, "550 no such user");

    // A sender address from a decoded header that would inject a command: no host is contacted.
    ScriptedServer untouched({{Reply("220 mx"), ReadLine()}});
    TvxSender injected = SenderFor(untouched);
    injected.From = "a@b>\r\nRCPT TO:<victim@example.org";
    injected.ToList = {"x@127.0.0.1"};
    EXPECT_NO_THROW(injected.Send({"body"}));
    EXPECT_EQ(untouched.AllReceived(), "");
    ASSERT_EQ(injected.Undelivered().size(), 1u);
}

TEST(TvxSender, ADeliveredSendLeavesNothingUndelivered) {
    ScriptedServer server({Accepting(1)});
    TvxSender sender = SenderFor(server);
    sender.ToList = {"a@127.0.0.1"};
    sender.Send({"Subject: notice", "", "end"});
    EXPECT_TRUE(sender.Undelivered().empty());
}

TEST(TvxDomainMX, KeepsHostsSortedByPreference) {
    TvxDomainMX mx;
    for (const auto& host : std::vector<net::MxHost>{{20, "b"}, {10, "a"}, {30, "c"}, {10, "a2"}}) {
        mx.Add(host);
    }
    EXPECT_EQ(mx.Hosts, (std::vector<net::MxHost>{{10, "a"}, {10, "a2"}, {20, "b"}, {30, "c"}}));
}

}  // namespace
}  // namespace ntg
