#include "ntg/engine/settings/dialup.h"

#include "ntg/engine/records/connection_list.h"
#include "ntg/engine/seams/seams.h"
#include "ntg/engine/settings/engine_settings.h"
#include "ntg/engine/settings/status_caption.h"
#include "ntg/engine/settings/translator.h"
#include "platform/sys/phonebook.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;

namespace {

class DialerTest : public ::testing::Test {
protected:
    DialerTest() : phonebook({"Home", "Work"}), dialer(settings, connections, &phonebook)
    {
        connections.Add("Home");
        connections.Add("LAN", ntg::ConnectionKind::Lan);
        settings.DialUpEnabled = true;
        settings.DialUpConnection = "home";
    }
    ntg::EngineSettings settings;
    ntg::ConnectionList connections;
    sys::MemoryPhonebook phonebook;
    ntg::Dialer dialer;
};

TEST_F(DialerTest, DialUpSwitchedOffDoesNothingAndAnswersTrue)
{
    settings.DialUpEnabled = false;
    settings.HangUpAfterJob = true;
    {
        ntg::DialScope job(dialer);
        EXPECT_TRUE(job.Dialled());
    }
    EXPECT_TRUE(phonebook.calls.empty());
    EXPECT_EQ(dialer.DialConnection(), "");
}

TEST_F(DialerTest, WithoutHangUpTheConnectionStaysOpenAfterTheJob)
{
    {
        ntg::DialScope job(dialer);
        EXPECT_TRUE(job.Dialled());
        EXPECT_EQ(dialer.DialConnection(), "Home");
    }
    EXPECT_EQ(phonebook.calls, Calls{"up Home"});
    EXPECT_TRUE(phonebook.up.contains("Home"));
    // Switched on later, the next job's end takes it down.
    settings.HangUpAfterJob = true;
    {
        ntg::DialScope job(dialer);
    }
    EXPECT_EQ(phonebook.calls, (Calls{"up Home", "up Home", "down Home"}));
    EXPECT_FALSE(phonebook.up.contains("Home"));
    EXPECT_EQ(dialer.DialConnection(), "");
}

TEST_F(DialerTest, NestedJobsHangUpOnlyWhenTheOutermostEnds)
{
    settings.HangUpAfterJob = true;
    {
        ntg::DialScope processing(dialer);
        for (int bounce = 0; bounce < 3; ++bounce) {
            ntg::DialScope notice(dialer);
            EXPECT_TRUE(notice.Dialled());
            EXPECT_EQ(dialer.OpenJobs(), 2);
        }
        // The connection is still there for the rest of the processing.
        EXPECT_TRUE(phonebook.up.contains("Home"));
    }
    EXPECT_EQ(phonebook.calls, (Calls{"up Home", "down Home"}));
    EXPECT_EQ(dialer.OpenJobs(), 0);
}

TEST_F(DialerTest, HangUpWithoutADialledConnectionDoesNothing)
{
    settings.DialUpEnabled = false;
    settings.HangUpAfterJob = true;
    dialer.HangUp(); // unpaired
    EXPECT_TRUE(phonebook.calls.empty());
}

TEST_F(DialerTest, AConnectionThatWasUpBeforeIsLeftUp)
{
    settings.HangUpAfterJob = true;
    phonebook.up.insert("Home");
    {
        ntg::DialScope job(dialer);
        EXPECT_TRUE(job.Dialled());
    }
    EXPECT_EQ(phonebook.calls, Calls{"up Home"});
    EXPECT_TRUE(phonebook.up.contains("Home"));
}

TEST_F(DialerTest, FailuresAnswerFalseAndTheJobGoesOn)
{
    settings.DialUpConnection = "Office"; // not in the list
    EXPECT_FALSE(dialer.DialUp());
    EXPECT_NE(dialer.LastError().find("Office"), std::string::npos);
    EXPECT_FALSE(dialer.DialUp()); // nested: the outer answer
    dialer.HangUp();
    dialer.HangUp();
    EXPECT_TRUE(phonebook.calls.empty());

    settings.DialUpConnection = "Home";
    phonebook.failing.insert("Home");
    EXPECT_FALSE(dialer.DialUp());
    dialer.HangUp();
    EXPECT_EQ(dialer.DialConnection(), "");

    ntg::Dialer noPhonebook(settings, connections, nullptr);
    EXPECT_FALSE(noPhonebook.DialUp());
    noPhonebook.HangUp();
}

struct FixedClock : ntg::Clock {
    std::chrono::system_clock::time_point Now() const override { return when; }
    std::chrono::system_clock::time_point when;
};

struct CaptionView : ntg::StatusViews {
    void SetWindowCaption(const std::string& text) override { caption = text; }
    std::string caption;
};

class StatusCaptionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("status-caption-test-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ::setenv("LANG", "C", 1);
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_MESSAGES");
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(StatusCaptionTest, UserAndLastCheckWithoutALanguageFile)
{
    ntg::Translator translator({dir_, {dir_}, nullptr});
    EXPECT_EQ(ntg::StatusCaption(translator, "anna", "14:05:09"), "     User: anna    Last check: 14:05:09");
    EXPECT_EQ(ntg::StatusCaption(translator, "", "14:05:09"), "    Last check: 14:05:09");
}

TEST_F(StatusCaptionTest, TranslatedWithTheWindowCaptionFirst)
{
    std::ofstream(dir_ / "language.ini") << "[Config]\nLanguage=German\n";
    std::ofstream(dir_ / "German.lng") << "[German]\nGorselWindow.Caption=Nettlegard\nUser=Benutzer:\n"
                                          "last_check=Letzte Abfrage:\n";
    ntg::Translator translator({dir_, {dir_}, nullptr});
    EXPECT_EQ(ntg::StatusCaption(translator, "anna", "14:05:09"),
              "Nettlegard     Benutzer: anna    Letzte Abfrage: 14:05:09");
}

TEST_F(StatusCaptionTest, UpdateStatusShowsTheCurrentTime)
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    ntg::Translator translator({dir_, {dir_}, nullptr});
    FixedClock clock;
    clock.when = std::chrono::system_clock::from_time_t(1700000000); // 22:13:20 UTC
    CaptionView view;
    ntg::UpdateStatus(view, translator, "anna", clock);
    EXPECT_EQ(view.caption, "     User: anna    Last check: 22:13:20");
}

} // namespace
