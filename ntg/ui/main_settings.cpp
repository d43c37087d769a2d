/*
 * Loads and saves the main window's settings through an INI file and converts the proxy password
 * between its clear form in memory and its stored form. Load passes the stored text to
 * RevealProxyPassword, and Save sends the clear text through ProtectProxyPassword. Both
 * conversions are keyed with the proxy user name, so a password can be read back only with the
 * name it was stored under.
 */
#include "ntg/ui/main_settings.h"

#include "ntg/engine/records/password_scrambling.h"
#include "platform/crypto/crypto.h"
#include "platform/ini/ini.h"
#include "platform/text/text.h"

#include <optional>

namespace ntg {
namespace {

constexpr std::string_view kProtectedPrefix = "scr1:";

// Takes two digits at a time, the high one first: "4f" gives 4 * 16 + 15 = 79. An odd length or
// any other character fails the whole text, while an empty text gives an empty string.
std::optional<std::string> FromHex(std::string_view hex)
{
    if (hex.size() % 2 != 0)
        return std::nullopt;
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = digit(hex[i]), low = digit(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

} // namespace

std::string ProtectProxyPassword(std::string_view clear, std::string_view user)
{
    // The empty result has to be caught before substr(1) below, which cuts off the leading mark;
    // RevealProxyPassword puts that mark back.
    const std::string scrambled = ScramblePassword(kClearPasswordMark + std::string(clear), user, true);
    if (scrambled.empty())
        return {};
    // The record files' form is the mark and the scrambled Windows-1251 bytes; hex keeps them
    // printable in a text file.
    return std::string(kProtectedPrefix) + crypto::ToHex(text::ToCp1251(std::string_view(scrambled).substr(1)));
}

std::string RevealProxyPassword(std::string_view stored, std::string_view user)
{
    if (!stored.starts_with(kProtectedPrefix))
        return std::string(stored);
    const std::optional<std::string> bytes = FromHex(stored.substr(kProtectedPrefix.size()));
    if (!bytes || bytes->empty())
        return {};
    return ClearPassword(kScrambledPasswordMark + text::FromCp1251(*bytes), user);
}

MainSettings MainSettings::Load(const std::filesystem::path& file)
{
    const ini::IniFile ini(file);
    MainSettings s;
    s.UpdateUrl = ini.ReadString("Update", "Url", s.UpdateUrl);
    s.UpdateDate = ini.ReadString("Update", "Date", s.UpdateDate);
    s.ProxyEnabled = ini.ReadBool("Prxy", "Use", s.ProxyEnabled);
    s.ProxyServer = ini.ReadString("Prxy", "Srv", "");
    s.ProxyPort = ini.ReadString("Prxy", "Prt", "");
    s.ProxyUser = ini.ReadString("Prxy", "Usr", "");
    // The user name has to be read before this line, since it is the key to the password.
    s.ProxyPassword = RevealProxyPassword(ini.ReadString("Prxy", "Psw", ""), s.ProxyUser);
    s.HelpFileName = ini.ReadString("Cfg", "Help", s.HelpFileName);
    s.SoundEnabled = ini.ReadBool("Cfg", "Sound", s.SoundEnabled);
    return s;
}

bool MainSettings::Save(const std::filesystem::path& file) const
{
    ini::IniFile ini(file, 0600);
    // The chain stops at the first write that fails, so the keys after it keep their old values in
    // the file.
    return ini.WriteBool("Prxy", "Use", ProxyEnabled) && ini.WriteString("Prxy", "Srv", ProxyServer) &&
           ini.WriteString("Prxy", "Prt", ProxyPort) && ini.WriteString("Prxy", "Usr", ProxyUser) &&
           ini.WriteString("Prxy", "Psw", ProtectProxyPassword(ProxyPassword, ProxyUser)) &&
           ini.WriteBool("Cfg", "Sound", SoundEnabled);
}

} // namespace ntg
