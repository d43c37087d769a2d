// The real main window in process against Dovecot, in the test's own network namespace: the
// receive button fills the in-box, and "Process Mail" deletes the black-listed message on the
// server and leaves the others.
#include "ntg/engine/jobs/tests/job_test_support.h"
#include "ntg/engine/records/data_module.h"
#include "ntg/ui/inbox_frame.h"
#include "ntg/ui/main_window.h"
#include "ntg/ui/program.h"
#include "ntg/ui/tests/program_test_support.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/testing/qt_test.h"
#include "tests/peers/peers.h"

#include <QListWidget>
#include <QTest>
#include <QToolButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace ntg {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Of the three messages, kOffers alone has "spamhaus" in its sender, the word the test puts on the
// black list.
const std::string kNotes = jobtest::Message({"From: Carol <carol@example.org>", "To: alice@example.org",
                                             "Subject: Meeting notes"});
const std::string kOffers = jobtest::Message({"From: offers@spamhaus.example", "To: alice@example.org",
                                              "Subject: Great offers"});
const std::string kStatus = jobtest::Message({"From: dave@example.org", "To: alice@example.org",
                                              "Subject: Project status"});

// The text after "Subject: " (9 characters) up to the next carriage return is taken, so "Subject:
// Great offers\r\n" gives "Great offers". A message without the header adds an empty string and so
// still shows up in the comparison.
std::vector<std::string> Subjects(const std::vector<std::string>& messages)
{
    std::vector<std::string> subjects;
    for (const std::string& message : messages) {
        const auto at = message.find("Subject: ");
        subjects.push_back(at == std::string::npos ? "" : message.substr(at + 9, message.find('\r', at) - at - 9));
    }
    return subjects;
}

TEST(MainWindowAgainstDovecot, ReceiveThenProcessMail)
{
    peers::Dovecot dovecot(peers::DovecotOptions{.users = {{"alice", "alice pw", {kNotes, kOffers, kStatus}}}});
    jobtest::TempFolder folder;
    programtest::PrepareDataFolder(folder.path(), {{}}, {"spamhaus"});
    // "Auto process mail" on (every hour): processing then ends without its information box.
    std::ofstream(folder.path() / "misc.ini") << "[timer]\nenable=1\nhours=1\nminuts=0\n";

    ProgramOptions options;
    options.dataFolder = folder.path();
    options.splashTime = std::chrono::milliseconds(0);
    options.isOnline = [] { return true; }; // only loopback here
    // Declared before the program, because the callback holds a reference to it and must not
    // outlive it.
    int ends = 0;
    options.endProgram = [&] { ++ends; };
    Program program(std::move(options));
    ASSERT_TRUE(program.Login());
    program.Show();
    GorselWindow& window = program.Window();

    // The counts are read right after the click with no wait, so the whole check has to run inside
    // the click's handler.
    QTest::mouseClick(window.ReceiveButton(), Qt::LeftButton);
    // The three messages divide into two for the in-box and one for the deleted mail, and the
    // texts of the mode list must agree.
    EXPECT_EQ(program.Inbox().Grid()->model()->rowCount(), 2);
    EXPECT_EQ(window.ModeList()->item(0)->text(), "Incoming mail(2)");
    EXPECT_EQ(window.ModeList()->item(1)->text(), "Deleted mail(1)");
    ui::SaveScreenshot(&window, "ntg-main-window-after-check");

    auto* process = window.findChild<QToolButton*>(QStringLiteral("ToolButton2"));
    ASSERT_NE(process, nullptr);
    ASSERT_TRUE(process->isEnabled());
    QTest::mouseClick(process, Qt::LeftButton);
    // This asks the server itself, not the program's tables: the offer is gone and the other two
    // keep their order.
    EXPECT_THAT(Subjects(dovecot.Messages("alice")), ElementsAre("Meeting notes", "Project status"));
    // The entry also leaves the local table once its message is deleted, while the in-box is
    // untouched.
    EXPECT_EQ(program.DM().cdsDelBox.Count(), 0u);
    EXPECT_EQ(program.DM().cdsInBox.Count(), 2u);

    // Closing the window ends the program.
    window.close();
    EXPECT_EQ(ends, 1);
}

} // namespace
} // namespace ntg
