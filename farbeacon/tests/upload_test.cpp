// Publishing the filled wrapper file to pyftpdlib, inside the test's own network namespace.
#include "farbeacon/upload.h"

#include "platform/sys/files.h"
#include "tests/peers/ftp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <cstring>

namespace fs = std::filesystem;

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

const std::string kPassword = "Pa55-w0rd";
// This is only the text put in place of the placeholder. The connections go to the loopback
// addresses in the settings.
const std::string kAddress = "203.0.113.7";

// Everything the upload shows the user.
struct RecordingViews : farbeacon::Prompter, farbeacon::StatusView, farbeacon::TrayView, farbeacon::Clock {
    // The three kinds of box and the questions share one list, so tests can check texts and their
    // order, but not which kind was shown.
    void Warning(const std::string& text) override { boxes.push_back(text); }
    void Error(const std::string& text) override { boxes.push_back(text); }
    void Information(const std::string& text) override { boxes.push_back(text); }
    bool YesNo(const std::string& text, bool) override
    {
        boxes.push_back(text);
        return false;
    }
    void SetStatusText(const std::string& text) override { statusTexts.push_back(text); }
    void SetTrayState(bool updating) override { trayStates.push_back(updating); }
    // A fixed time makes the whole status text predictable, including its "[12:34:56]".
    std::string TimeOfDay() const override { return "12:34:56"; }

    // One object plays all four roles, so a single upload leaves its complete trace in the three
    // lists below.
    farbeacon::UploadViews Views() { return {*this, *this, *this, *this}; }

    std::vector<std::string> boxes;
    std::vector<std::string> statusTexts;
    std::vector<bool> trayStates;
};

class UploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("farbeacon-upload-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        // Kept apart from the wrapper file in the folder above, so that TempFiles lists nothing
        // but what an upload left behind.
        uploadTmp_ = dir_ / "tmp";
        fs::create_directories(uploadTmp_);
        settings_ = {"127.0.0.1", "", "alice", kPassword, (dir_ / "ip(muster).htm").string(), "ip.htm", false, false,
                     true};
    }
    void TearDown() override
    {
        fs::remove_all(dir_);
        // Whatever the upload showed, the password never appears in it.
        for (const auto* texts : {&views_.boxes, &views_.statusTexts}) {
            for (const std::string& text : *texts) {
                EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
                // PASS is the FTP command that carries the password, so its appearance would mean
                // that a login line had reached the user.
                EXPECT_EQ(text.find("PASS"), std::string::npos) << text;
            }
        }
    }

    // The file goes wherever settings_.wrapperFile points at the time of the call. A failed ASSERT
    // leaves only this helper: the test is marked as failed, but its body runs on.
    void Wrapper(std::string_view content) { ASSERT_TRUE(sys::AtomicWriteFile(settings_.wrapperFile, content)); }
    // Uploads with a temporary folder of the test's own (set only now: the peers keep their
    // folders in the temporary folder too).
    void Upload()
    {
        // Copied into a string before setenv, because that call may invalidate the pointer getenv
        // returned. If the variable was unset, it ends up as "/tmp" afterwards.
        const std::string saved = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
        ::setenv("TMPDIR", uploadTmp_.c_str(), 1);
        farbeacon::UploadWrapperFile(kAddress, settings_, views_.Views());
        ::setenv("TMPDIR", saved.c_str(), 1);
    }
    std::vector<std::string> TempFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(uploadTmp_))
            names.push_back(entry.path().filename().string());
        return names;
    }
    // Keeps the commands in the order the server lists them and drops their arguments, as the
    // tests only ask whether a verb occurred.
    static std::vector<std::string> Verbs(const peers::FtpServer& server)
    {
        std::vector<std::string> verbs;
        for (const peers::FtpCommand& command : server.Commands())
            verbs.push_back(command.verb);
        return verbs;
    }

    fs::path dir_;
    fs::path uploadTmp_;
    farbeacon::PublisherSettings settings_;
    RecordingViews views_;
};

TEST_F(UploadTest, FillsEveryPlaceholderAndStoresLineFeeds)
{
    peers::FtpServer server({.users = {{"alice", kPassword}}});
    // Covers four spellings of the placeholder, two of them back to back, both kinds of line end
    // with a carriage return, and an unclosed "%IP" at the end that must stay as it is.
    Wrapper("<p>%IP%</p>\r\n<p>%ip%</p>\r\n<a href=\"http://%Ip%/\">%iP%%IP%</a>\rlone CR\r\n%IP");
    Upload();
    EXPECT_THAT(views_.boxes, IsEmpty()) << server.Log();
    EXPECT_EQ(peers::ReadFile(server.Home("alice") / "ip.htm"),
              "<p>203.0.113.7</p>\n<p>203.0.113.7</p>\n<a href=\"http://203.0.113.7/\">203.0.113.7203.0.113.7</a>"
              "\rlone CR\n%IP");
    EXPECT_THAT(views_.statusTexts,
                ElementsAre("Die aktuelle IP lautet 203.0.113.7, IP-Daten hochgeladen [12:34:56]"));
    // The tray is switched to updating once and back once. The failing uploads below must show the
    // same pair.
    EXPECT_THAT(views_.trayStates, ElementsAre(true, false));
    EXPECT_THAT(Verbs(server), testing::Contains("PASV"));
    EXPECT_THAT(Verbs(server), testing::Not(testing::Contains("PORT")));
    EXPECT_THAT(Verbs(server), testing::Not(testing::Contains("CWD"))) << "no folder: the login folder";
    EXPECT_EQ(sys::ReadFileBytes(settings_.wrapperFile),
              "<p>%IP%</p>\r\n<p>%ip%</p>\r\n<a href=\"http://%Ip%/\">%iP%%IP%</a>\rlone CR\r\n%IP")
        << "the wrapper file itself is never changed";
}

TEST_F(UploadTest, ActiveModeIntoAFolderReplacesTheFileAndKeepsLineFeedFiles)
{
    peers::FtpServer server({.users = {{"alice", kPassword, {"www"}}}});
    ASSERT_TRUE(sys::AtomicWriteFile(server.Home("alice") / "www" / "ip.htm", "yesterday's page, longer than today's"));
    settings_.passive = false;
    settings_.remoteFolder = "www";
    // The byte 0xFC stands alone and is not valid UTF-8. It has to reach the server unchanged, so
    // the page must be handled as plain bytes.
    const std::string page = "<html>\n<body>IP: \xFC %IP%</body>\n</html>\n";
    Wrapper(page);
    Upload();
    EXPECT_THAT(views_.boxes, IsEmpty()) << server.Log();
    EXPECT_EQ(peers::ReadFile(server.Home("alice") / "www" / "ip.htm"),
              "<html>\n<body>IP: \xFC 203.0.113.7</body>\n</html>\n");
    EXPECT_THAT(Verbs(server), testing::Contains("PORT"));
    EXPECT_THAT(Verbs(server), testing::Not(testing::Contains("PASV")));
    EXPECT_THAT(Verbs(server), testing::Contains("CWD"));

    // A file without placeholder and with line feeds only arrives byte for byte.
    Wrapper("line one\nline two\n");
    Upload();
    // These 18 bytes replace the 46 of the page before, so a server file that was overwritten
    // without being cut would show a leftover tail.
    EXPECT_EQ(peers::ReadFile(server.Home("alice") / "www" / "ip.htm"), "line one\nline two\n");
}

// The three uploads fail one step later or earlier in turn: at the login, at the change of folder,
// and at the connection itself. Settings carry over, so the last one still has the folder
// "missing" but never gets far enough to use it.
TEST_F(UploadTest, FailuresShowTheProblemAndLeaveNoTemporaryFile)
{
    peers::FtpServer server({.users = {{"alice", kPassword}}});
    Wrapper("%IP%");

    settings_.password = "wrong";
    Upload();
    settings_.password = kPassword;
    settings_.remoteFolder = "missing";
    Upload();
    settings_.server = "127.0.0.2";
    Upload();

    ASSERT_EQ(views_.boxes.size(), 3u);
    EXPECT_EQ(views_.boxes[0], "Beim FTP-Upload der IP-Daten kam es zu folgendem Problem:\r\n\r\n"
                               "InternetConnect error code: 12003 Message: Der Server hat einen Fehler gemeldet\r\n"
                               "530 Authentication failed.");
    // Only the beginning is compared, so the server's own wording of the refusal may vary.
    EXPECT_TRUE(views_.boxes[1].starts_with("Beim FTP-Upload der IP-Daten kam es zu folgendem Problem:\r\n\r\n"
                                            "FtpSetCurrentDirectory error code: 12003 "))
        << views_.boxes[1];
    EXPECT_EQ(views_.boxes[2], "Beim FTP-Upload der IP-Daten kam es zu folgendem Problem:\r\n\r\n"
                               "InternetConnect error code: 12029 Message: Verbindung kann nicht hergestellt werden");
    EXPECT_THAT(views_.statusTexts, IsEmpty()) << "the status bar keeps its text";
    // One pair for each upload: a failure must also take the tray out of its updating state.
    EXPECT_THAT(views_.trayStates, ElementsAre(true, false, true, false, true, false));
    EXPECT_THAT(TempFiles(), IsEmpty());
    EXPECT_THAT(Verbs(server), testing::Not(testing::Contains("STOR")));
}

TEST_F(UploadTest, TwoUploadsInARowLeaveNoTemporaryFiles)
{
    peers::FtpServer server({.users = {{"alice", kPassword}}});
    Wrapper("%IP%\r\n");
    Upload();
    Upload();
    EXPECT_THAT(views_.boxes, IsEmpty());
    EXPECT_EQ(views_.statusTexts.size(), 2u);
    EXPECT_THAT(TempFiles(), IsEmpty());
}

TEST_F(UploadTest, MissingOrUnreadableWrapperStopsBeforeAnythingElse)
{
    peers::FtpServer server({.users = {{"alice", kPassword}}});
    // An empty path, a folder and a name that does not exist are all answered with the same
    // message.
    for (const std::string& path : {std::string(), dir_.string(), (dir_ / "gone.htm").string()}) {
        settings_.wrapperFile = path;
        Upload();
    }
    EXPECT_THAT(views_.boxes, ElementsAre(farbeacon::kWrapperNotFound, farbeacon::kWrapperNotFound,
                                          farbeacon::kWrapperNotFound));

    // A regular file whose reading fails half-way (here from its very first byte).
    views_.boxes.clear();
    // This passes for a regular file and can be opened, but reading starts at address 0, which is
    // not mapped, and fails with EIO. It therefore gets past the check for a missing file and
    // fails in the reading itself.
    settings_.wrapperFile = "/proc/self/mem";
    Upload();
    ASSERT_EQ(views_.boxes.size(), 1u);
    EXPECT_TRUE(views_.boxes[0].starts_with("Die Wrapper-Datei \"/proc/self/mem\" konnte nicht gelesen werden (" +
                                            std::string(std::strerror(EIO)) + ")"))
        << views_.boxes[0];

    // Nothing but the boxes was cleared in between, so these checks cover all four uploads: the
    // wrapper is read before the tray, the temporary folder or the server is touched.
    EXPECT_THAT(views_.trayStates, IsEmpty());
    EXPECT_THAT(views_.statusTexts, IsEmpty());
    EXPECT_THAT(TempFiles(), IsEmpty());
    EXPECT_THAT(server.Commands(), IsEmpty());
}

// The test runs in a mount namespace of its own, so it may put small file systems of its own
// in place of the temporary folder.
TEST_F(UploadTest, TemporaryCopyThatCannotBeMadeOrWrittenStopsTheUpload)
{
    peers::FtpServer server({.users = {{"alice", kPassword}}});
    // The content is 64 KiB and four bytes long, so that it cannot fit into the 4 KiB file system
    // mounted for the second upload.
    Wrapper("%IP%" + std::string(64 * 1024, 'x'));

    // On a read-only file system the copy cannot even be created, which gives EROFS.
    ASSERT_EQ(::mount("tmpfs", uploadTmp_.c_str(), "tmpfs", MS_RDONLY, nullptr), 0) << std::strerror(errno);
    Upload();
    ASSERT_EQ(::umount(uploadTmp_.c_str()), 0);
    // Here the file can be created, but space runs out while it is written, which gives ENOSPC and
    // a different message.
    ASSERT_EQ(::mount("tmpfs", uploadTmp_.c_str(), "tmpfs", 0, "size=4k"), 0) << std::strerror(errno);
    Upload();
    // Has to be looked at before the unmount, which would uncover the empty folder beneath and
    // hide a copy left behind.
    EXPECT_THAT(TempFiles(), IsEmpty()) << "the cut copy is removed";
    // A folder that is still a mount point cannot be removed, so TearDown depends on this unmount.
    ASSERT_EQ(::umount(uploadTmp_.c_str()), 0);

    ASSERT_EQ(views_.boxes.size(), 2u);
    EXPECT_EQ(views_.boxes[0], "Die temporäre Upload-Datei konnte nicht angelegt werden (" +
                                   std::string(std::strerror(EROFS)) + "), daher kein Upload möglich.");
    // The rest of the temporary name is left open, so the message is compared by its beginning and
    // its end.
    EXPECT_TRUE(views_.boxes[1].starts_with("Die temporäre Upload-Datei \"" + uploadTmp_.string() + "/ZR"))
        << views_.boxes[1];
    EXPECT_TRUE(views_.boxes[1].ends_with("\" konnte nicht geschrieben werden (" + std::string(std::strerror(ENOSPC)) +
                                          "), daher kein Upload möglich."))
        << views_.boxes[1];
    // The tray switches to updating before the copy is made, so both failures must switch it back.
    EXPECT_THAT(views_.trayStates, ElementsAre(true, false, true, false));
    EXPECT_THAT(views_.statusTexts, IsEmpty());
    EXPECT_THAT(server.Commands(), IsEmpty());
}

// In "%%IP%%" the match begins at the second percent sign, which leaves one on either side of the
// 1. In "\r\r\n" only the last two characters form a line end, so the first carriage return stays
// and the result is "\r\n".
TEST(FillWrapperText, ReplacesWithoutCaseAndConvertsLineEnds)
{
    const struct {
        const char* wrapper;
        const char* address;
        const char* expected;
    } cases[] = {
        {"%IP%", "1.2.3.4", "1.2.3.4"},
        {"%ip%%Ip%%iP%", "x", "xxx"},
        {"%IP%", "%IP%", "%IP%"},  // the inserted text is not searched again
        {"%%IP%%", "1", "%1%"},
        {"a\r\nb\rc\n\r\r\n", "", "a\nb\rc\n\r\n"},
        {"%IP%", "1.2.3.4\r\n", "1.2.3.4\n"},  // the address's own line break is converted too
        {"ä%IP%ö", "1", "ä1ö"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(farbeacon::FillWrapperText(c.wrapper, c.address), c.expected) << c.wrapper;
}

} // namespace
