// The one-file FTP upload against pyftpdlib, inside the test's own network namespace.
#include "platform/inet/ftp_upload.h"

#include "platform/sys/files.h"
#include "tests/peers/ftp.h"
#include "tests/peers/peers.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kPassword = "s3cret-Pa55";

class FtpUploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        local_ = fs::temp_directory_path() / ("ftp-upload-" + std::to_string(::getpid()) + ".htm");
        ASSERT_TRUE(sys::AtomicWriteFile(local_, kContent));
    }
    void TearDown() override { fs::remove(local_); }

    // The verbs of every command the server received, in order.
    static std::vector<std::string> Verbs(const peers::FtpServer& server)
    {
        std::vector<std::string> verbs;
        for (const peers::FtpCommand& command : server.Commands())
            verbs.push_back(command.verb);
        return verbs;
    }
    static std::vector<std::string> Arguments(const peers::FtpServer& server, std::string_view verb)
    {
        std::vector<std::string> arguments;
        for (const peers::FtpCommand& command : server.Commands()) {
            if (command.verb == verb)
                arguments.push_back(command.argument);
        }
        return arguments;
    }
    static bool Sent(const peers::FtpServer& server, std::string_view verb)
    {
        const auto verbs = Verbs(server);
        return std::find(verbs.begin(), verbs.end(), verb) != verbs.end();
    }

    int Upload(std::string_view server, std::string_view password, bool active, std::string_view folder,
               std::string_view name, std::string& status, bool binary = true)
    {
        const int result = inet::FtpUploadOneFile(server, "alice", password, active, binary, local_, folder, name,
                                                  status);
        EXPECT_EQ(status.find(kPassword), std::string::npos) << status;
        EXPECT_EQ(status.find("PASS"), std::string::npos) << status;
        return result;
    }

    const std::string kContent = "<p>IP: 203.0.113.7</p>\r\nline two\r\n\xFC\n";
    fs::path local_;
};

TEST_F(FtpUploadTest, PassiveUploadStaysInTheLoginFolderWhenNoFolderIsGiven)
{
    peers::FtpServer server({.users = {{"alice", kPassword}}});
    std::string status;
    ASSERT_EQ(Upload("127.0.0.1", kPassword, false, "", "ip.htm", status), 0) << status << server.Log();
    EXPECT_EQ(status, "OK");
    EXPECT_EQ(peers::ReadFile(server.Home("alice") / "ip.htm"), kContent) << "binary: every byte as it was";
    EXPECT_TRUE(Sent(server, "PASV"));
    EXPECT_FALSE(Sent(server, "EPSV"));
    EXPECT_FALSE(Sent(server, "PORT"));
    EXPECT_FALSE(Sent(server, "CWD")) << "no folder, no change of folder";
    EXPECT_EQ(Arguments(server, "TYPE"), std::vector<std::string>{"I"});
    EXPECT_EQ(Arguments(server, "STOR"), std::vector<std::string>{"ip.htm"});
}

TEST_F(FtpUploadTest, ActiveUploadChangesIntoTheFolderOnceAndReplacesTheFile)
{
    peers::FtpServer server({.users = {{"alice", kPassword, {"www/ip", "mein ordner"}}}});
    ASSERT_TRUE(sys::AtomicWriteFile(server.Home("alice") / "www" / "ip" / "index.htm", "old and longer content"));
    std::string status;
    ASSERT_EQ(Upload("localhost", kPassword, true, "www/ip", "index.htm", status), 0) << status << server.Log();
    EXPECT_EQ(peers::ReadFile(server.Home("alice") / "www" / "ip" / "index.htm"), kContent);
    EXPECT_TRUE(Sent(server, "PORT"));
    EXPECT_FALSE(Sent(server, "EPRT"));
    EXPECT_FALSE(Sent(server, "PASV"));
    EXPECT_EQ(Arguments(server, "CWD"), std::vector<std::string>{"www/ip"});

    // Blanks, percent signs and non-ASCII letters reach the server as they are.
    ASSERT_EQ(Upload("127.0.0.1", kPassword, false, "mein ordner", "Übersicht 100%.htm", status), 0) << status;
    EXPECT_EQ(peers::ReadFile(server.Home("alice") / "mein ordner" / "Übersicht 100%.htm"), kContent);
}

TEST_F(FtpUploadTest, AsciiTransferAsksForTypeA)
{
    peers::FtpServer server({.users = {{"alice", kPassword}}});
    std::string status;
    ASSERT_EQ(Upload("127.0.0.1", kPassword, false, "", "a.txt", status, false), 0) << status;
    EXPECT_EQ(Arguments(server, "TYPE"), std::vector<std::string>{"A"});
}

TEST_F(FtpUploadTest, RefusedLoginNamesTheConnectStepAndTheServersReply)
{
    peers::FtpServer server({.users = {{"alice", kPassword}}});
    std::string status;
    EXPECT_EQ(Upload("127.0.0.1", "wrong", false, "", "ip.htm", status), -1);
    EXPECT_EQ(status, "InternetConnect error code: 12003 Message: Der Server hat einen Fehler gemeldet\r\n"
                      "530 Authentication failed.");
    EXPECT_FALSE(Sent(server, "STOR"));
}

TEST_F(FtpUploadTest, MissingFolderNamesTheFolderStep)
{
    peers::FtpServer server({.users = {{"alice", kPassword}}});
    std::string status;
    EXPECT_EQ(Upload("127.0.0.1", kPassword, false, "missing", "ip.htm", status), -1);
    EXPECT_TRUE(status.starts_with("FtpSetCurrentDirectory error code: 12003 Message: ")) << status;
    EXPECT_NE(status.find("\r\n550 "), std::string::npos) << status;
    EXPECT_FALSE(Sent(server, "STOR"));
}

TEST_F(FtpUploadTest, NetworkFailuresGiveTheirNumbers)
{
    peers::DnsServer dns({});  // knows no name at all
    peers::ResolvConf resolvConf;
    std::string status;
    for (const char* server : {"127.0.0.9", "[::1]", "::1"}) {
        EXPECT_EQ(Upload(server, kPassword, false, "", "ip.htm", status), -1);
        EXPECT_EQ(status, "InternetConnect error code: 12029 Message: Verbindung kann nicht hergestellt werden");
    }
    EXPECT_EQ(Upload("ftp.no-such-host.test", kPassword, false, "", "ip.htm", status), -1);
    EXPECT_EQ(status, "InternetConnect error code: 12007 Message: Name nicht aufgelöst");
    // A server field that would put a login, port or path into the address is no host name.
    for (const char* server : {"evil@127.0.0.1", "127.0.0.1:2121", "[::1]:21", "127.0.0.1/x", "a b", ""}) {
        EXPECT_EQ(Upload(server, kPassword, false, "", "ip.htm", status), -1) << server;
        EXPECT_EQ(status, "InternetConnect error code: 12007 Message: Name nicht aufgelöst") << server;
    }
}

TEST_F(FtpUploadTest, BadLocalFileOrNamesFailBeforeAnythingIsSent)
{
    peers::FtpServer server({.users = {{"alice", kPassword}}});
    std::string status;
    EXPECT_EQ(inet::FtpUploadOneFile("127.0.0.1", "alice", kPassword, false, true, local_.string() + ".gone", "",
                                     "ip.htm", status),
              -1);
    EXPECT_EQ(status, "FtpPutFile error code: 2 Message: Die lokale Datei wurde nicht gefunden");
    EXPECT_EQ(inet::FtpUploadOneFile("127.0.0.1", "alice", kPassword, false, true, local_.parent_path(), "",
                                     "ip.htm", status),
              -1);
    EXPECT_EQ(status, "FtpPutFile error code: 5 Message: Zugriff auf die lokale Datei verweigert");

    EXPECT_EQ(Upload("127.0.0.1", kPassword, false, "www\r\nDELE x", "ip.htm", status), -1);
    EXPECT_EQ(status, "FtpSetCurrentDirectory error code: 87 Message: Ungültige Angabe");
    EXPECT_EQ(Upload("127.0.0.1", kPassword + "\r\nDELE x", false, "", "ip.htm", status), -1);
    EXPECT_EQ(status, "InternetConnect error code: 87 Message: Ungültige Angabe");
    EXPECT_EQ(Upload("127.0.0.1", kPassword, false, "", "", status), -1);
    EXPECT_EQ(status, "FtpPutFile error code: 87 Message: Ungültige Angabe");
    EXPECT_TRUE(server.Commands().empty());
}

TEST(FtpErrorText, JoinsStepNumberAndText)
{
    EXPECT_EQ(inet::FtpErrorText(12002, "FtpPutFile"), "FtpPutFile error code: 12002 Message: Zeitüberschreitung");
    EXPECT_EQ(inet::FtpErrorText(12003, "FtpPutFile", "553 Could not create file."),
              "FtpPutFile error code: 12003 Message: Der Server hat einen Fehler gemeldet\r\n553 Could not create file.");
    EXPECT_EQ(inet::FtpErrorText(12030, "FtpPutFile", "ignored"),
              "FtpPutFile error code: 12030 Message: Verbindung abgebrochen");
    EXPECT_EQ(inet::FtpErrorText(4711, "InternetConnect"), "InternetConnect error code: 4711 Message: ");
}

} // namespace
