#include "ntg/engine/settings/engine_settings.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

namespace fs = std::filesystem;
using ntg::EngineSettings;
using std::chrono::milliseconds;

namespace {

class EngineSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("engine-settings-test-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        file_ = dir_ / "misc.ini";
    }
    void TearDown() override { fs::remove_all(dir_); }
    void Write(const std::string& content) { std::ofstream(file_) << content; }
    std::string Read()
    {
        std::ifstream in(file_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir_;
    fs::path file_;
};

TEST_F(EngineSettingsTest, DefaultsWithoutTheFile)
{
    const auto s = EngineSettings::Load(file_);
    EXPECT_FALSE(s.TimerEnabled);
    EXPECT_EQ(s.TimerInterval(), milliseconds(300000));
    EXPECT_FALSE(s.TimerRuns());
    EXPECT_TRUE(s.ShowStatusWindow);
    EXPECT_FALSE(s.DialUpEnabled);
    EXPECT_EQ(s.DialUpConnection, "");
    EXPECT_FALSE(s.HangUpAfterJob);
    EXPECT_FALSE(s.BuiltInSmtp);
    EXPECT_FALSE(s.StartWithSession);
    EXPECT_FALSE(s.CheckAttachments);
    EXPECT_FALSE(fs::exists(file_));
}

TEST_F(EngineSettingsTest, ReadsEveryKeyByItsExactName)
{
    Write("[timer]\nenable=1\nhours=1\nminuts=30\n"
          "[Dialup]\nEnabled=1\nConnection=Home\n"
          "[Misc]\nShowRetrForm=0\nHangUp=1\nBuiltSMTPServer=1\nStartUp=1\nCheckAttchment=2\n");
    const auto s = EngineSettings::Load(file_);
    EXPECT_TRUE(s.TimerEnabled);
    EXPECT_EQ(s.TimerInterval(), milliseconds(5400000));
    EXPECT_TRUE(s.TimerRuns());
    EXPECT_TRUE(s.DialUpEnabled);
    EXPECT_EQ(s.DialUpConnection, "Home");
    EXPECT_FALSE(s.ShowStatusWindow);
    EXPECT_TRUE(s.HangUpAfterJob);
    EXPECT_TRUE(s.BuiltInSmtp);
    EXPECT_TRUE(s.StartWithSession);
    EXPECT_TRUE(s.CheckAttachments); // any number but 0
}

TEST_F(EngineSettingsTest, HoursAndMinutesThatAreNoNumbersOrOutOfRange)
{
    const struct {
        const char* hours;
        const char* minutes;
        int wantHours, wantMinutes;
    } cases[] = {
        {"00", "05", 0, 5}, {" 2 ", "07", 2, 7}, {"abc", "5x", 0, 5}, {"", "", 0, 5},
        {"99", "75", 23, 59}, {"-3", "-1", 0, 0}, {"99999999999", "1", 0, 1},
    };
    for (const auto& c : cases) {
        Write(std::string("[timer]\nhours=") + c.hours + "\nminuts=" + c.minutes + "\n");
        const auto s = EngineSettings::Load(file_);
        EXPECT_EQ(s.TimerHours, c.wantHours) << c.hours;
        EXPECT_EQ(s.TimerMinutes, c.wantMinutes) << c.minutes;
    }
}

TEST(TimerInterval, HoursAndMinutesInMilliseconds)
{
    EXPECT_EQ(EngineSettings::TimerInterval(1, 30), milliseconds(5400000));
    EXPECT_EQ(EngineSettings::TimerInterval(23, 55), milliseconds(23 * 3600000 + 55 * 60000));
    // Zero would fire without pause: such a timer does not run at all.
    EXPECT_EQ(EngineSettings::TimerInterval(0, 0), milliseconds(0));
    EngineSettings s;
    s.TimerEnabled = true;
    s.TimerHours = 0;
    s.TimerMinutes = 0;
    EXPECT_FALSE(s.TimerRuns());
}

TEST_F(EngineSettingsTest, SavesEveryKeyInOrder)
{
    EngineSettings s;
    s.TimerEnabled = true;
    s.TimerHours = 1;
    s.TimerMinutes = 30;
    s.DialUpEnabled = true;
    s.DialUpConnection = "Home";
    s.CheckAttachments = true;
    ASSERT_TRUE(s.Save(file_));
    EXPECT_EQ(Read(), "[timer]\nenable=1\nhours=1\nminuts=30\n\n"
                      "[Dialup]\nEnabled=1\nConnection=Home\n\n"
                      "[Misc]\nShowRetrForm=1\nHangUp=0\nBuiltSMTPServer=0\nStartUp=0\nCheckAttchment=1\n");
    const auto loaded = EngineSettings::Load(file_);
    EXPECT_TRUE(loaded.TimerEnabled);
    EXPECT_EQ(loaded.TimerInterval(), milliseconds(5400000));
    EXPECT_EQ(loaded.DialUpConnection, "Home");
    EXPECT_TRUE(loaded.CheckAttachments);
}

TEST_F(EngineSettingsTest, SwitchingDialUpOffKeepsTheLastConnection)
{
    EngineSettings s;
    s.DialUpEnabled = true;
    s.DialUpConnection = "Home";
    ASSERT_TRUE(s.Save(file_));
    s.DialUpEnabled = false;
    s.DialUpConnection = "Work";
    ASSERT_TRUE(s.Save(file_));
    auto loaded = EngineSettings::Load(file_);
    EXPECT_FALSE(loaded.DialUpEnabled);
    EXPECT_EQ(loaded.DialUpConnection, "Home");
}

TEST_F(EngineSettingsTest, AnUnwritableFileIsReported)
{
    EngineSettings s;
    s.DialUpEnabled = true;
    s.DialUpConnection = "two\nlines";
    std::string error;
    EXPECT_FALSE(s.Save(file_, &error));
    EXPECT_FALSE(error.empty());
}

} // namespace
