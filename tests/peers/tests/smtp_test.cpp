// The aiosmtpd sink as a peer: it keeps what it accepts byte for byte, refuses as told, offers AUTH
// with the logins given, and is gone after the test.
#include "tests/peers/peers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "checks.h"

namespace peers {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

const std::string kMessage =
    "From: Ann <ann@example.org>\r\nTo: Bob <bob@example.org>\r\nSubject: hi\r\n\r\n"
    ".A line that starts with a dot\r\nBye.\r\n";

// kMessage in a file of its own, for curl to upload.
class MessageFile {
public:
    MessageFile() {
        std::string pattern = (std::filesystem::temp_directory_path() / "peers-message-XXXXXX").string();
        const int fd = mkstemp(pattern.data());
        if (fd >= 0) close(fd);
        path_ = pattern;
        WriteFile(path_, kMessage);
    }
    ~MessageFile() { std::filesystem::remove(path_); }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

int Curl(const std::string& args) {
    int status = -1;
    const std::string output = checks::Run("curl -sS --max-time 20 " + args + " 2>&1", status);
    if (!output.empty()) std::cerr << "curl " << args << ": " << output;
    return status;
}

TEST(SmtpSinkPeer, KeepsWhatEachSinkAcceptsAndLeavesNothingBehind) {
    MessageFile message;
    std::vector<pid_t> pids;
    {
        SmtpSink first({.address = "127.0.0.2"});
        SmtpSink second({.address = "127.0.0.3"});
        pids = first.Daemon().Processes();

        EXPECT_EQ(Curl("smtp://127.0.0.2/client.test --mail-from ann@example.org --mail-rcpt bob@example.org "
                       "--mail-rcpt carol@example.org -T " + message.Path()), 0);
        EXPECT_EQ(Curl("smtp://127.0.0.3/other.test --mail-from '' --mail-rcpt dave@example.org -T " +
                       message.Path()), 0);

        const std::vector<SmtpTransaction> kept = first.Transactions();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].helo, "client.test");
        EXPECT_EQ(kept[0].login, "");
        EXPECT_EQ(kept[0].sender, "ann@example.org");
        EXPECT_THAT(kept[0].mail_options, ElementsAre("SIZE=" + std::to_string(kMessage.size())));
        EXPECT_THAT(kept[0].recipients, ElementsAre("bob@example.org", "carol@example.org"));
        EXPECT_EQ(kept[0].data, kMessage);

        const std::vector<SmtpTransaction> bounce = second.Transactions();
        ASSERT_EQ(bounce.size(), 1u);
        EXPECT_EQ(bounce[0].sender, "");
        EXPECT_THAT(bounce[0].recipients, ElementsAre("dave@example.org"));
        EXPECT_EQ(bounce[0].data, kMessage);
    }
    ASSERT_FALSE(pids.empty());
    for (pid_t pid : pids) EXPECT_TRUE(checks::ProcessGone(pid)) << "process " << pid;
    EXPECT_TRUE(checks::TcpPortFree("127.0.0.2", 25));
    EXPECT_TRUE(checks::TcpPortFree("127.0.0.3", 25));
}

TEST(SmtpSinkPeer, RefusesAsTold) {
    struct Case {
        const char* what;
        SmtpRefusal refusal;
        const char* curl_args;
        int curl_status;
        std::vector<std::string> kept_recipients;  // empty: nothing kept
    };
    const Case cases[] = {
        {"MAIL refused", {SmtpStage::Mail, 451, ""}, "--mail-rcpt bob@example.org", 55, {}},
        {"every RCPT refused", {SmtpStage::Rcpt, 550, ""}, "--mail-rcpt bob@example.org", 55, {}},
        {"one RCPT refused", {SmtpStage::Rcpt, 550, "Bad@Example.org"},
         "--mail-rcpt bad@example.org --mail-rcpt bob@example.org --mail-rcpt-allowfails", 0,
         {"bob@example.org"}},
        // curl calls any reply to the end of the message but 250 weird.
        {"message refused", {SmtpStage::Data, 554, ""}, "--mail-rcpt bob@example.org", 8, {}},
    };
    MessageFile message;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmtpSink sink({.refusals = {c.refusal}});
        EXPECT_EQ(Curl("smtp://127.0.0.1/client.test --mail-from ann@example.org " + std::string(c.curl_args) +
                       " -T " + message.Path()),
                  c.curl_status);
        const std::vector<SmtpTransaction> kept = sink.Transactions();
        if (c.kept_recipients.empty()) {
            EXPECT_THAT(kept, IsEmpty());
        } else {
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(kept[0].recipients, c.kept_recipients);
        }
    }
}

TEST(SmtpSinkPeer, OffersAuthWithTheLoginsGiven) {
    MessageFile message;
    SmtpSink sink({.logins = {{"ann", "pa55word"}}});
    const std::string mail = " smtp://127.0.0.1/client.test --mail-from ann@example.org "
                             "--mail-rcpt bob@example.org -T " + message.Path();
    EXPECT_EQ(Curl("--user ann:wrong" + mail), 67);  // CURLE_LOGIN_DENIED
    EXPECT_EQ(Curl("--user ann:pa55word" + mail), 0);

    const std::vector<SmtpTransaction> kept = sink.Transactions();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].login, "ann");
}

}  // namespace
}  // namespace peers
