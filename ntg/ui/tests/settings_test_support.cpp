#include "ntg/ui/tests/settings_test_support.h"

#include "ntg/engine/settings/translator.h"
#include "ntg/ui/translation.h"
#include "platform/sys/files.h"
#include "platform/ui/action.h"
#include "platform/ui/ownership.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace ntg::settingstest {

namespace fs = std::filesystem;

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name)
{
    if (const char* old = std::getenv(name))
        saved_ = old;
    ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv()
{
    if (saved_)
        ::setenv(name_.c_str(), saved_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

SettingsRig::SettingsRig()
    : configHome("XDG_CONFIG_HOME", (folder.path() / "config").string()),
      dataHome("XDG_DATA_HOME", (folder.path() / "share").string()),
      dataDirs("XDG_DATA_DIRS", (folder.path() / "system-share").string())
{
    std::ofstream(folder.path() / "language.ini") << "[Config]\nLanguage=English\n";
    SetLanguageFolders(folder.path());
    mainTranslator =
        std::make_unique<Translator>(TranslatorSetup{folder.path(), {folder.path()}, ComponentOf(nullptr)});
    host.mainTranslator = mainTranslator.get();
    passwordDlg = std::make_unique<PasswordDlg>();
    paths.miscIni = folder.path() / "misc.ini";
    paths.programFolder = folder.path() / "bin";
    paths.dataFolder = folder.path();
    paths.defaultDataFolder = folder.path();
}

SettingsRig::~SettingsRig()
{
    form.reset();
    passwordDlg.reset();
    // The window made the engine's actions for the commands it binds; they go with this engine.
    qDeleteAll(ui::Ownership::Node(QStringLiteral("DM"))->findChildren<ui::Action*>(Qt::FindDirectChildrenOnly));
}

TSettingsForm& SettingsRig::Form()
{
    if (!form)
        form = std::make_unique<TSettingsForm>(*actions, *dm, settings, connections, *passwordDlg, host, paths);
    return *form;
}

fs::path SettingsRig::AutostartEntry() const
{
    return folder.path() / "config" / "autostart" / "Nettlegard.desktop";
}

int SettingsRig::LogIn()
{
    const int id = AddIdentity("anna");
    dm->IdentityId = id;
    dm->UserName = "anna";
    return id;
}

dataset::Record SettingsRig::Account(int id) const
{
    const auto row = dm->cdsAccounts.Find("id", dataset::Value(std::int64_t{id}));
    EXPECT_TRUE(row) << "no account " << id;
    return *dm->cdsAccounts.Get(*row);
}

dataset::Record SettingsRig::AccountOnDisk(int id) const
{
    dataset::Table file("accounts", dm->cdsAccounts.fields());
    const auto loaded = file.LoadFromFile(folder.path() / "accounts.dat");
    EXPECT_TRUE(loaded) << loaded.error;
    const auto row = file.Find("id", dataset::Value(std::int64_t{id}));
    EXPECT_TRUE(row) << "no account " << id << " in accounts.dat";
    return *file.Get(*row);
}

std::optional<std::string> WaitForFile(const fs::path& file)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        if (auto text = sys::ReadFileBytes(file); text && !text->empty() && text->back() == '\n')
            return text;
        ui::PumpEventsFor(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

} // namespace ntg::settingstest
