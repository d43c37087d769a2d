// pyftpdlib as a peer: users are locked into their home folders, uploads land there in passive and
// active mode, every command is recorded (the password masked), and the server is gone after the test.
#include "tests/peers/ftp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "checks.h"

namespace peers {
namespace {

using testing::ElementsAre;
using testing::Field;

TEST(FtpPeer, StoresUploadsRecordsCommandsAndLeavesNothingBehind) {
    const std::filesystem::path upload = std::filesystem::temp_directory_path() / "ftp-peer-upload.txt";
    WriteFile(upload, "line\r\n");
    std::vector<pid_t> pids;
    {
        FtpServer server({.users = {{"alice", "secret", {"www"}}, {"bob", "other"}}});
        pids = server.Daemon().Processes();
        {
            checks::LineSession session(server.Address(), server.Port());
            EXPECT_EQ(session.ReadLine().substr(0, 4), "220 ");
            EXPECT_EQ(session.Ask("USER alice").substr(0, 4), "331 ");
            EXPECT_EQ(session.Ask("PASS wrong").substr(0, 4), "530 ");
            EXPECT_EQ(session.Ask("USER alice").substr(0, 4), "331 ");
            EXPECT_EQ(session.Ask("PASS secret").substr(0, 4), "230 ");
            EXPECT_EQ(session.Ask("CWD missing").substr(0, 4), "550 ");
            EXPECT_EQ(session.Ask("QUIT").substr(0, 4), "221 ");
        }
        int status = -1;
        checks::Run("curl -sS --max-time 20 -T " + upload.string() + " ftp://alice:secret@127.0.0.1/www/a.txt", status);
        EXPECT_EQ(status, 0);
        checks::Run("curl -sS --max-time 20 -P - -T " + upload.string() + " ftp://bob:other@127.0.0.1/b.txt", status);
        EXPECT_EQ(status, 0);

        EXPECT_EQ(ReadFile(server.Home("alice") / "www" / "a.txt"), "line\r\n");
        EXPECT_EQ(ReadFile(server.Home("bob") / "b.txt"), "line\r\n");
        const std::vector<FtpCommand> commands = server.Commands();
        ASSERT_GE(commands.size(), 7u);
        EXPECT_THAT(std::vector<FtpCommand>(commands.begin(), commands.begin() + 3),
                    ElementsAre(AllOf(Field(&FtpCommand::session, 1), Field(&FtpCommand::verb, "USER"),
                                      Field(&FtpCommand::argument, "alice")),
                                AllOf(Field(&FtpCommand::verb, "PASS"), Field(&FtpCommand::argument, "******")),
                                Field(&FtpCommand::verb, "USER")));
        bool passive = false, active = false;
        for (const FtpCommand& command : commands) {
            passive |= command.session == 2 && command.verb == "EPSV";
            active |= command.session == 3 && command.verb == "EPRT";
        }
        EXPECT_TRUE(passive && active) << server.Log();
    }
    std::filesystem::remove(upload);
    ASSERT_FALSE(pids.empty());
    for (pid_t pid : pids) EXPECT_TRUE(checks::ProcessGone(pid)) << "process " << pid;
    EXPECT_TRUE(checks::TcpPortFree("127.0.0.1", 21));
}

}  // namespace
}  // namespace peers
