// What the collector's main window owns, without the window: the settings
// file "quillmere.ini", the dial-up list, the users, the log, the local POP3
// server, the collector thread (with its filter decision) and the start with
// the desktop session. The windows call it; tests drive it directly.
//
// Start order: connections, users, logger, POP3 server, collector (which
// loads the filter files). End order, the reverse where it matters: the
// server first (its sessions end and release their mailbox locks), then the
// collector's stop and join (a run in progress finishes first) and the
// filter's write-back, then users and connections saved.
#pragma once

#include "ntg/engine/records/connection_list.h"
#include "platform/ini/ini.h"
#include "platform/sys/autostart.h"
#include "postkeep/collector.h"
#include "postkeep/pop3_server.h"
#include "postkeep/roots.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sys {
class Phonebook;
}

namespace postkeep {

class TLogger;
class UserStore;

// The five keys of "quillmere.ini" (section names compare without case, so
// "MultiPOP" and "MultiPop" are one section).
struct AppSettings {
    std::string Interface{TPOP3Server::kDefaultInterface}; // [POP3] Interface
    int Port = TPOP3Server::kDefaultPort;                   // [POP3] Port
    int Interval = 1;                                       // [MultiPOP] Interval, minutes
    bool Hangup = true;                                     // [MultiPop] Hangup
    bool RunAtStartup = false;                              // [Startup] Run at startup

    bool operator==(const AppSettings&) const = default;
};

AppSettings ReadAppSettings(const ini::IniFile& file);
// False with the reason in `error` when the file cannot be written.
bool WriteAppSettings(ini::IniFile& file, const AppSettings& settings, std::string* error = nullptr);

// The options window's fields as typed: a port from 1 to 65535 and an
// interval from 0 minutes; nullopt for any other text.
std::optional<int> ParsePortText(std::string_view text);
std::optional<int> ParseIntervalText(std::string_view text);

// The parts a test replaces; each one left empty is the real one.
struct AppParts {
    Pop3Limits Pop3;
    CollectorOptions Collector;
    CollectorClock* Clock = nullptr;
    sys::Phonebook* Phonebook = nullptr; // null: the system's phonebook
    bool NoPhonebook = false;            // dial nothing at all (tests)
    std::optional<std::filesystem::path> AutostartFolder; // default: $XDG_CONFIG_HOME/autostart
    std::filesystem::path Executable;                     // default: the running program
};

class PostkeepApp {
public:
    // Opens everything in the start order; nothing listens or runs yet.
    explicit PostkeepApp(Roots roots, AppParts parts = {});
    // Ends everything in the end order above.
    ~PostkeepApp();
    PostkeepApp(const PostkeepApp&) = delete;
    PostkeepApp& operator=(const PostkeepApp&) = delete;

    const Roots& Folders() const { return roots_; }
    ini::IniFile& SettingsFile() { return settings_; }
    AppSettings Settings() const { return ReadAppSettings(settings_); }

    // Binds the server to the settings' interface and port and activates it.
    // False when it cannot listen: the reason and its remedy are logged as an
    // error and given in `error`; the program goes on without the server.
    bool StartServer(std::string* error = nullptr);
    // Starts the collector thread with the settings' interval and hang-up flag.
    void StartCollector();

    // "&Ok" of the options: writes the five keys, writes or removes the
    // autostart entry, deactivates the server, rebinds and activates it, and
    // gives the collector the new interval and hang-up flag. False with the
    // first problem in `error` (a server that cannot listen is one; the rest
    // is applied all the same).
    bool ApplyOptions(const AppSettings& settings, std::string* error = nullptr);

    // The autostart entry: the program with "/tray".
    const sys::Autostart& Autostart() const { return autostart_; }

    TLogger& Log() { return *log_; }
    UserStore& Users() { return *users_; }
    const ntg::ConnectionList& Connections() const { return connections_; }
    TPOP3Server& Server() { return *server_; }
    TMailCollector& Collector() { return *collector_; }

    // The text a failed bind gives: the reason and what to do about it.
    static std::string BindFailureText(std::string_view interfaceText, int port, std::string_view reason);

private:
    bool Activate(std::string* error);

    const Roots roots_;
    const std::filesystem::path executable_;
    ini::IniFile settings_;
    sys::Autostart autostart_;
    std::unique_ptr<sys::Phonebook> ownPhonebook_;
    sys::Phonebook* phonebook_ = nullptr;
    ntg::ConnectionList connections_;
    std::unique_ptr<UserStore> users_;
    std::unique_ptr<TLogger> log_;
    std::unique_ptr<TPOP3Server> server_;
    std::unique_ptr<TMailCollector> collector_;
};

} // namespace postkeep
