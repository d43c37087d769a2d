// The publisher's stored settings: "Farbeacon.ini" in its data folder, section "Common". The six
// connection fields, password included, are kept together as one scrambled text under "FTP".
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace farbeacon {

inline constexpr std::string_view kSettingsFileName = "Farbeacon.ini";

// The IP-echo service as shipped: it answers a GET with the bare address the request came from.
inline constexpr std::string_view kDefaultEchoUrl = "https://api.ipify.org/?format=text";
// Its name in "Ggf. ist der <name>-IP-Server down".
inline constexpr std::string_view kDefaultEchoName = "ipify";

// The scrambled text: one group of four upper-case hex digits per byte of the UTF-8 text, then
// the 16-bit key as a last group. In a byte's group the byte, combined by exclusive or with the
// key byte of its position, sits in the bits kScrambleFieldShift..+7; the other bits are noise.
inline constexpr int kScrambleCycle = 8;
inline constexpr int kScrambleFieldShift = 4;

// The key byte of position p (the first byte is 1): key / 2^(p mod kScrambleCycle), rounded
// (halves to even), low 8 bits.
std::uint8_t ScrambleKeyByte(std::uint16_t key, std::size_t position);

// Scrambles `text` with a new random key and noise (`scramble` true), or reads a scrambled text
// back. Reading never fails: a group that is not hex counts as 0, a damaged text gives wrong
// bytes, a text shorter than four characters gives the empty text.
std::string ScrambleSettingsText(std::string_view text, bool scramble);

struct PublisherSettings {
    std::string server;        // FTP server, host name or address
    std::string remoteFolder;  // folder to change into; may be empty
    std::string user;
    std::string password;
    std::string wrapperFile;   // local template file
    std::string remoteName;    // name of the filled copy on the server
    bool networkAccess = false;  // the address comes from the IP-echo server, not from our own ones
    bool timerMode = false;      // publish every 60 seconds, not only when the address changes
    bool passive = false;        // passive FTP transfers
    // The IP-echo service: no control of the window shows them; kept as stored ("EchoUrl",
    // "EchoName"), the defaults when missing or empty.
    std::string echoUrl = std::string(kDefaultEchoUrl);
    std::string echoName = std::string(kDefaultEchoName);

    // Missing or damaged values give their defaults; "FTP" with fewer than six pieces empties
    // all six fields.
    static PublisherSettings Load(const std::filesystem::path& file);
    // Writes the file with mode 0600, each change atomically. A file that exists but cannot be
    // read is moved aside first. False with `error` set when the settings could not be written;
    // the file is then as it was.
    bool Save(const std::filesystem::path& file, std::string* error = nullptr) const;

    bool operator==(const PublisherSettings&) const = default;
};

// "Farbeacon.ini" in the data folder.
std::filesystem::path SettingsFile(const std::filesystem::path& dataFolder);

} // namespace farbeacon
