// ntg/ui: the anti-spam client's windows, over platform/ui and the engine.
//
// "NTG.ini", the main window's settings: the update page and its date stamp,
// the proxy of the update check, the help file and the timer's notification
// sound. Booleans are written "1"/"0" and read true for any integer but 0; a
// missing file or key gives the default.
//
// The file holds the proxy password, so it is written with mode 0600 and each
// write replaces it atomically. The password is stored scrambled like the
// record files' passwords (keyed with the proxy user name), as hex after
// "scr1:"; a value without that prefix is a clear password of an older build,
// read as it is and stored scrambled at the next save.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ntg {

inline constexpr const char* kMainIniName = "NTG.ini";
// The maker's update page; only its path is fixed.
inline constexpr const char* kDefaultUpdateUrl = "https://www.example.com/update_center.htm";

struct MainSettings {
    std::string UpdateUrl = kDefaultUpdateUrl; // "Update" "Url"; never written
    std::string UpdateDate = "20030111";       // "Update" "Date"; never written
    bool ProxyEnabled = false;                 // "Prxy" "Use"
    std::string ProxyServer;                   // "Prxy" "Srv"
    std::string ProxyPort;                     // "Prxy" "Prt"
    std::string ProxyUser;                     // "Prxy" "Usr"
    std::string ProxyPassword;                 // "Prxy" "Psw", clear text in memory
    std::string HelpFileName = "Hilfe.chm";    // "Cfg" "Help"; never written
    bool SoundEnabled = false;                 // "Cfg" "Sound"

    static MainSettings Load(const std::filesystem::path& file);
    // Writes the five proxy keys and "Sound"; false when the file could not be written.
    bool Save(const std::filesystem::path& file) const;
};

// The stored form of the proxy password: "scr1:" and the hex of the scrambled bytes; empty for
// an empty password.
std::string ProtectProxyPassword(std::string_view clear, std::string_view user);
// The clear password of a stored value; a value without "scr1:" is taken as clear text, one with
// the prefix but no even run of hex digits gives the empty password.
std::string RevealProxyPassword(std::string_view stored, std::string_view user);

} // namespace ntg
