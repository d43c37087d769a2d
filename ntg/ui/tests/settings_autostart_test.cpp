// "Load Nettlegard at Windows Startup": the per-user autostart entry, as a desktop validator and
// systemd's autostart generator (the session's reader of the folder) see it.
#include "ntg/ui/tests/settings_test_support.h"
#include "platform/sys/files.h"
#include "platform/sys/spawn.h"
#include "platform/ui/guarded_tab_widget.h"
#include "platform/ui/testing/qt_test.h"

#include <QCheckBox>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

namespace {

namespace fs = std::filesystem;
using ntg::settingstest::SettingsRig;

constexpr int kMiscPage = 2;

class SettingsAutostartTest : public ::testing::Test {
protected:
    SettingsAutostartTest()
    {
        // A program folder and a data folder that need quoting and escaping.
        rig.paths.programFolder = rig.Folder() / "my programs $x";
        rig.paths.dataFolder = rig.Folder() / "mail data $HOME 50%";
        rig.paths.defaultDataFolder = rig.Folder() / "default";
        fs::create_directories(rig.paths.dataFolder);
        fs::create_directories(rig.paths.programFolder);
        EXPECT_TRUE(sys::AtomicWriteFile(rig.paths.programFolder / "ntg", "#!/bin/sh\n", 0755));
    }

    QCheckBox* StartupBox()
    {
        rig.Form().show();
        EXPECT_TRUE(ui::ChildAs<ui::GuardedTabWidget>(&rig.Form(), "SettingsPageControl")->SwitchByUser(kMiscPage));
        return ui::ChildAs<QCheckBox>(&rig.Form(), "cbStartup");
    }

    static std::string Run(const std::vector<std::string>& argv)
    {
        std::string error;
        const auto result = sys::RunProgram(argv, std::chrono::seconds(30), &error);
        if (!result)
            return "cannot run " + argv[0] + ": " + error;
        return "exit " + std::to_string(result->exitCode) + "\n" + result->output + result->errors;
    }

    SettingsRig rig;
    ui::ScriptedMessages messages;
};

TEST_F(SettingsAutostartTest, ClickWritesAnEntryTheSessionStartsAndUncheckingRemovesIt)
{
    QCheckBox* box = StartupBox();
    box->click();
    EXPECT_TRUE(rig.settings.StartWithSession);
    const fs::path entry = rig.AutostartEntry();
    EXPECT_EQ(sys::ReadFileBytes(entry),
              "[Desktop Entry]\nType=Application\nName=Nettlegard\n"
              "Exec=\"" + rig.Folder().string() + "/my programs \\\\$x/ntg\" /tray --home \"" + rig.Folder().string() +
                  "/mail data \\\\$HOME 50%%\"\nTerminal=false\n");

    EXPECT_EQ(Run({"desktop-file-validate", entry.string()}), "exit 0\n");

    const fs::path units = rig.Folder() / "units";
    fs::create_directories(units);
    EXPECT_EQ(Run({"/usr/lib/systemd/user-generators/systemd-xdg-autostart-generator", units.string(),
                   units.string(), units.string()}),
              "exit 0\n");
    const auto unit = sys::ReadFileBytes(units / "app-Nettlegard@autostart.service");
    ASSERT_TRUE(unit) << "no unit generated";
    // ":" starts the program without expanding "$" (which is escaped besides); "%%" is systemd's "%".
    EXPECT_THAT(*unit, testing::HasSubstr("\nExecStart=:\"" + rig.Folder().string() + "/my programs \\$x/ntg\" /tray "
                                          "--home \"" + rig.Folder().string() + "/mail data \\$HOME 50%%\"\n"));

    box->click();
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_FALSE(rig.settings.StartWithSession);
    ASSERT_TRUE(rig.Form().CloseModal(ui::ModalResult::Ok));
    EXPECT_THAT(sys::ReadFileBytes(rig.paths.miscIni).value_or(""), testing::HasSubstr("StartUp=0\n"));
}

TEST_F(SettingsAutostartTest, LineBreakInThePathIsRefusedAndNothingWritten)
{
    rig.paths.dataFolder = rig.Folder() / "two\nlines";
    QCheckBox* box = StartupBox();
    messages.Answer(ui::Button::Ok);
    box->click();
    ASSERT_EQ(messages.Boxes().size(), 1u);
    EXPECT_EQ(messages.Boxes()[0].kind, ui::MessageKind::Error);
    EXPECT_THAT(messages.Boxes()[0].text.toStdString(), testing::HasSubstr("control character"));
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(rig.settings.StartWithSession);
    EXPECT_FALSE(fs::exists(rig.AutostartEntry().parent_path())) << "nothing written";
    ASSERT_TRUE(rig.Form().CloseModal(ui::ModalResult::Ok));
}

TEST_F(SettingsAutostartTest, StartWithTheSettingOnRepairsARemovedEntry)
{
    rig.paths.dataFolder = rig.paths.defaultDataFolder;
    rig.settings.StartWithSession = true;
    rig.Form();
    EXPECT_EQ(sys::ReadFileBytes(rig.AutostartEntry()),
              "[Desktop Entry]\nType=Application\nName=Nettlegard\nExec=\"" + rig.Folder().string() +
                  "/my programs \\\\$x/ntg\" /tray\nTerminal=false\n")
        << "the default data folder needs no --home";
}

} // namespace
