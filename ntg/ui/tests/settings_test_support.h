// The settings window over the engine with its actions (scripted action windows), a fake main window
// and the program's password dialog, in a temporary data folder. XDG_CONFIG_HOME and the application
// folders of the mail-client list point into that folder while the rig lives.
#pragma once

#include "ntg/engine/actions/tests/action_test_support.h"
#include "ntg/ui/password_dialog.h"
#include "ntg/ui/settings_form.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ntg::settingstest {

class FakeSettingsHost : public SettingsHost {
public:
    bool SoundEnabled() const override { return sound; }
    void SetSoundEnabled(bool enabled) override { sound = enabled; }
    void SaveMainIni() override { savedSound.push_back(sound); }
    Translator& MainTranslator() override { return *mainTranslator; }
    void SetTimerEnabled(bool enabled) override { timerEnabled = enabled; }
    void SetTimerInterval(std::chrono::milliseconds interval) override { timerInterval = interval; }

    bool sound = false;
    std::vector<bool> savedSound; // SoundEnabled at every SaveMainIni
    bool timerEnabled = false;
    std::chrono::milliseconds timerInterval{0};
    Translator* mainTranslator = nullptr;
};

// An environment variable set for as long as this lives.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> saved_;
};

class SettingsRig : public actiontest::ActionRig {
public:
    SettingsRig();
    ~SettingsRig();

    // The window, made at first use (so a test may set the settings and paths first).
    TSettingsForm& Form();
    const std::filesystem::path& Folder() const { return folder.path(); }
    std::filesystem::path AutostartEntry() const;

    // Logs in a new identity "anna" (current row).
    int LogIn();
    // The stored account of that id, as the table has it.
    dataset::Record Account(int id) const;
    // "accounts.dat" as it is on disk: the row of that id.
    dataset::Record AccountOnDisk(int id) const;

    ScopedEnv configHome;
    ScopedEnv dataHome;
    ScopedEnv dataDirs;
    std::unique_ptr<Translator> mainTranslator;
    FakeSettingsHost host;
    std::unique_ptr<PasswordDlg> passwordDlg;
    SettingsPaths paths;
    std::unique_ptr<TSettingsForm> form;
};

// Waits (pumping events) until the file exists and holds a whole line; its text, or nullopt after 10 s.
std::optional<std::string> WaitForFile(const std::filesystem::path& file);

} // namespace ntg::settingstest
