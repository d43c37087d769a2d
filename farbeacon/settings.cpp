#include "farbeacon/settings.h"

#include "farbeacon/util.h"
#include "platform/crypto/crypto.h"
#include "platform/ini/ini.h"
#include "platform/sys/files.h"
#include "platform/text/text.h"

#include <vector>

namespace farbeacon {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSection = "Common";
constexpr std::string_view kFtpKey = "FTP";
constexpr std::string_view kAccessTypeKey = "AccessType";
constexpr std::string_view kUpdateTypeKey = "UpdateType";
constexpr std::string_view kPassiveKey = "Passiv";
constexpr std::string_view kEchoUrlKey = "EchoUrl";
constexpr std::string_view kEchoNameKey = "EchoName";
constexpr mode_t kSettingsMode = 0600;

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The 16-bit number of four hex digits; 0 when any of them is not one.
std::uint16_t GroupValue(std::string_view group)
{
    unsigned value = 0;
    for (const char c : group) {
        const int digit = HexDigit(c);
        if (digit < 0)
            return 0;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return static_cast<std::uint16_t>(value);
}

// The number at the start of a stored value (blanks, an optional sign, digits), 0 without one.
long LeadingNumber(std::string_view text)
{
    std::size_t at = text.find_first_not_of(" \t");
    if (at == std::string_view::npos)
        return 0;
    const bool negative = text[at] == '-';
    if (text[at] == '-' || text[at] == '+')
        ++at;
    long number = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        if (number < 100000000)
            number = number * 10 + (text[at] - '0');
    }
    return negative ? -number : number;
}

bool LowestBit(const ini::IniFile& file, std::string_view key)
{
    return (LeadingNumber(file.ReadString(kSection, key, "0")) & 1) != 0;
}

} // namespace

std::uint8_t ScrambleKeyByte(std::uint16_t key, std::size_t position)
{
    const unsigned shift = static_cast<unsigned>(position % kScrambleCycle);
    unsigned quotient = key >> shift;
    if (shift > 0) {
        const unsigned rest = key & ((1u << shift) - 1);
        const unsigned half = 1u << (shift - 1);
        if (rest > half || (rest == half && (quotient & 1)))
            ++quotient;
    }
    return static_cast<std::uint8_t>(quotient & 0xFF);
}

std::string ScrambleSettingsText(std::string_view text, bool scramble)
{
    if (scramble) {
        const std::vector<std::uint8_t> random = crypto::RandomBytes(2 + 2 * text.size());
        const auto key = static_cast<std::uint16_t>(random[0] << 8 | random[1]);
        constexpr unsigned kFieldMask = 0xFFu << kScrambleFieldShift;
        std::string scrambled;
        scrambled.reserve(4 * (text.size() + 1));
        for (std::size_t i = 0; i < text.size(); ++i) {
            const unsigned noise = static_cast<unsigned>(random[2 + 2 * i] << 8 | random[3 + 2 * i]) & ~kFieldMask;
            const unsigned field = static_cast<unsigned char>(text[i]) ^ ScrambleKeyByte(key, i + 1);
            scrambled += HexPadded((noise | field << kScrambleFieldShift) & 0xFFFF, 4);
        }
        return scrambled + HexPadded(key, 4);
    }

    if (text.size() < 4)
        return {};
    const std::uint16_t key = GroupValue(text.substr(text.size() - 4));
    std::string plain;
    // Groups start at 0, 4, 8... as long as a whole group lies before the key's last four digits.
    for (std::size_t at = 0; at + 4 < text.size(); at += 4) {
        const unsigned field = (GroupValue(text.substr(at, 4)) >> kScrambleFieldShift) & 0xFF;
        plain += static_cast<char>(field ^ ScrambleKeyByte(key, plain.size() + 1));
    }
    return plain;
}

PublisherSettings PublisherSettings::Load(const fs::path& file)
{
    const ini::IniFile ini(file);
    PublisherSettings settings;
    const std::string fields = ScrambleSettingsText(ini.ReadString(kSection, kFtpKey, ""), false);
    std::vector<std::string> pieces;
    if (!fields.empty()) {
        std::size_t start = 0;
        for (std::size_t tab; (tab = fields.find('\t', start)) != std::string::npos; start = tab + 1)
            pieces.push_back(fields.substr(start, tab - start));
        pieces.push_back(fields.substr(start));
    }
    if (pieces.size() >= 6) {
        settings.server = pieces[0];
        settings.remoteFolder = pieces[1];
        settings.user = pieces[2];
        settings.password = pieces[3];
        settings.wrapperFile = pieces[4];
        settings.remoteName = pieces[5];
    }
    settings.networkAccess = LowestBit(ini, kAccessTypeKey);
    settings.timerMode = LowestBit(ini, kUpdateTypeKey);
    settings.passive = LeadingNumber(ini.ReadString(kSection, kPassiveKey, "0")) != 0;
    settings.echoUrl = text::Trim(ini.ReadString(kSection, kEchoUrlKey, ""));
    if (settings.echoUrl.empty())
        settings.echoUrl = kDefaultEchoUrl;
    settings.echoName = text::Trim(ini.ReadString(kSection, kEchoNameKey, ""));
    if (settings.echoName.empty())
        settings.echoName = kDefaultEchoName;
    return settings;
}

bool PublisherSettings::Save(const fs::path& file, std::string* error) const
{
    std::error_code ec;
    if (fs::exists(fs::symlink_status(file, ec)) && !sys::ReadFileBytes(file))
        sys::MoveAside(file, "unreadable");

    std::string fields;
    for (const std::string* field : {&server, &remoteFolder, &user, &password, &wrapperFile, &remoteName})
        fields += text::Trim(*field) + '\t';

    ini::IniFile ini(file, kSettingsMode);
    const bool written = ini.WriteString(kSection, kFtpKey, ScrambleSettingsText(fields, true)) &&
                         ini.WriteString(kSection, kAccessTypeKey, networkAccess ? "1" : "0") &&
                         ini.WriteString(kSection, kUpdateTypeKey, timerMode ? "1" : "0") &&
                         ini.WriteString(kSection, kPassiveKey, passive ? "1" : "0") &&
                         ini.WriteString(kSection, kEchoUrlKey, echoUrl) &&
                         ini.WriteString(kSection, kEchoNameKey, echoName);
    if (!written && error)
        *error = ini.LastError();
    return written;
}

fs::path SettingsFile(const fs::path& dataFolder)
{
    return dataFolder / std::string(kSettingsFileName);
}

} // namespace farbeacon
