// Where the collector keeps its files. It has two roots: its own data folder
// (settings, dial-up list, mail folders) and the anti-spam client's data folder,
// which the program enters at start and where it shares the user list, the logs
// and the client's rule and list files with the client. Everything is found from
// these two paths, never from the process's current directory, so tests give
// each case its own roots.
#pragma once

#include <filesystem>

namespace postkeep {

struct Roots {
    std::filesystem::path Home;    // the collector's own data folder
    std::filesystem::path Current; // the client's data folder, the program's current directory

    // Home: "--home DIR", else $POSTKEEP_HOME, else $XDG_DATA_HOME/Postkeep.
    // Current: the client's folder as the client finds it ($NTG_HOME, else
    // $XDG_DATA_HOME/Nettlegard).
    static Roots FromCommandLine(int argc, const char* const* argv);

    std::filesystem::path SettingsFile() const { return Home / "quillmere.ini"; }
    std::filesystem::path ConnectionsFile() const { return Home / "netconn.qmd"; }
    std::filesystem::path MailRoot() const { return Home / "MailDB"; }
    std::filesystem::path UsersFile() const { return Current / "users.qmd"; }
    std::filesystem::path LogFolder() const { return Current / "Logs"; }
};

} // namespace postkeep
