#include "postkeep/app.h"

#include "platform/sys/paths.h"
#include "platform/sys/phonebook.h"
#include "postkeep/connections.h"
#include "postkeep/logger.h"
#include "postkeep/scramble.h"
#include "postkeep/users.h"

#include <charconv>

namespace postkeep {

namespace {

constexpr std::string_view kProgram = "Postkeep";

std::optional<int> ParseNumber(std::string_view text, int least, int most)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < least || value > most)
        return std::nullopt;
    return value;
}

} // namespace

AppSettings ReadAppSettings(const ini::IniFile& file)
{
    AppSettings settings;
    settings.Interface = file.ReadString("POP3", "Interface", settings.Interface);
    settings.Port = file.ReadInteger("POP3", "Port", settings.Port);
    settings.Interval = file.ReadInteger("MultiPOP", "Interval", settings.Interval);
    settings.Hangup = file.ReadBool("MultiPop", "Hangup", settings.Hangup);
    settings.RunAtStartup = file.ReadBool("Startup", "Run at startup", settings.RunAtStartup);
    return settings;
}

bool WriteAppSettings(ini::IniFile& file, const AppSettings& settings, std::string* error)
{
    const bool written = file.WriteString("POP3", "Interface", settings.Interface) &&
                         file.WriteInteger("POP3", "Port", settings.Port) &&
                         file.WriteInteger("MultiPOP", "Interval", settings.Interval) &&
                         file.WriteBool("Startup", "Run at startup", settings.RunAtStartup) &&
                         file.WriteBool("MultiPop", "Hangup", settings.Hangup);
    if (!written && error)
        *error = file.LastError();
    return written;
}

std::optional<int> ParsePortText(std::string_view text)
{
    return ParseNumber(text, 1, 65535);
}

std::optional<int> ParseIntervalText(std::string_view text)
{
    // More than a year between runs is a typing slip; the collector caps it anyway.
    return ParseNumber(text, 0, 60 * 24 * 366);
}

PostkeepApp::PostkeepApp(Roots roots, AppParts parts)
    : roots_(std::move(roots)),
      executable_(parts.Executable.empty() ? sys::ExecutablePath() : parts.Executable),
      settings_(roots_.SettingsFile()),
      autostart_(parts.AutostartFolder ? sys::Autostart(std::string(kProgram), *parts.AutostartFolder)
                                       : sys::Autostart(std::string(kProgram)))
{
    // The settings file and the mail folders live here; it may not exist yet.
    std::error_code ec;
    std::filesystem::create_directories(roots_.Home, ec);
    if (parts.Phonebook) {
        phonebook_ = parts.Phonebook;
    } else if (!parts.NoPhonebook) {
        ownPhonebook_ = sys::SystemPhonebook();
        phonebook_ = ownPhonebook_.get();
    }
    std::string connectionsProblem;
    connections_ = LoadConnections(roots_.ConnectionsFile(), phonebook_, &connectionsProblem);

    const StoreKey key = ReadStoreKey(settings_);
    users_ = std::make_unique<UserStore>(roots_.UsersFile(), key);
    std::string usersProblem;
    users_->Load(&usersProblem);

    log_ = std::make_unique<TLogger>(roots_.LogFolder(), ReadLogSizeLimit(settings_));
    // What went wrong before the log was open is told now.
    if (!connectionsProblem.empty())
        log_->LogFmt(LogLevel::Error, LogSource::MPOP, "%s", connectionsProblem);
    if (!usersProblem.empty())
        log_->LogFmt(LogLevel::Error, LogSource::MPOP, "%s", usersProblem);
    for (const TLocalUser& user : *users_->Snapshot())
        user.Box.RemoveStaleTemporaries();

    server_ = std::make_unique<TPOP3Server>(*users_, *log_, parts.Pop3);
    collector_ = std::make_unique<TMailCollector>(*users_, connections_, phonebook_, *log_, roots_.Current,
                                                  parts.Collector, parts.Clock);
    const AppSettings settings = Settings();
    collector_->Interval = settings.Interval;
    collector_->HangupImmediately = settings.Hangup;
}

PostkeepApp::~PostkeepApp()
{
    server_.reset();
    collector_.reset();
    std::string error;
    if (!users_->Save(&error))
        log_->LogFmt(LogLevel::Error, LogSource::MPOP, "%s", error);
    if (!connections_.SaveToFile(roots_.ConnectionsFile(), &error))
        log_->LogFmt(LogLevel::Error, LogSource::MPOP, "%s", error);
}

std::string PostkeepApp::BindFailureText(std::string_view interfaceText, int port, std::string_view reason)
{
    std::string text = "The POP3 server cannot listen on " + std::string(interfaceText) + ":" + std::to_string(port) +
                       ": " + std::string(reason) + ".\nChoose another port in Edit > Options";
    if (port < 1024)
        text += ", or let the program bind ports below 1024 (setcap cap_net_bind_service=+ep on the program file)";
    return text + ". Mail collection goes on.";
}

bool PostkeepApp::Activate(std::string* error)
{
    std::string reason;
    if (server_->SetActive(true, &reason))
        return true;
    const std::string text = BindFailureText(server_->Interface(), server_->Port(), reason);
    log_->LogFmt(LogLevel::Error, LogSource::POP3, "%s", text);
    if (error)
        *error = text;
    return false;
}

bool PostkeepApp::StartServer(std::string* error)
{
    const AppSettings settings = Settings();
    server_->SetBinding(settings.Interface, settings.Port);
    return Activate(error);
}

void PostkeepApp::StartCollector()
{
    const AppSettings settings = Settings();
    collector_->Interval = settings.Interval;
    collector_->HangupImmediately = settings.Hangup;
    if (!collector_->Running())
        collector_->Start();
}

bool PostkeepApp::ApplyOptions(const AppSettings& settings, std::string* error)
{
    std::string problem;
    WriteAppSettings(settings_, settings, &problem);
    std::string autostartProblem;
    const bool autostartDone = settings.RunAtStartup
                                   ? autostart_.Enable({executable_.string(), "/tray"}, &autostartProblem)
                                   : autostart_.Disable(&autostartProblem);
    if (!autostartDone && problem.empty())
        problem = autostartProblem;

    server_->SetActive(false);
    server_->SetBinding(settings.Interface, settings.Port);
    std::string bindProblem;
    if (!Activate(&bindProblem) && problem.empty())
        problem = bindProblem;

    collector_->Interval = settings.Interval;
    collector_->HangupImmediately = settings.Hangup;
    if (!problem.empty() && error)
        *error = problem;
    return problem.empty();
}

} // namespace postkeep
