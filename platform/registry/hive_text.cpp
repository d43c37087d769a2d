/*
 * Converts key paths, value names and typed values between memory and the text of a hive file, and
 * checks a whole file line by line. Quote and Unquote mirror each other, as do EncodeData and
 * DecodeData, so an escape or form added on one side needs its counterpart on the other.
 * FindDamage runs the same decoders and name checks over section and value lines, so the fields of
 * a file that passed can be decoded without failure. Malformed fields come back as nullopt, and
 * nothing is kept between calls.
 */
#include "platform/registry/hive_text.h"

#include "platform/text/text.h"

#include <cstdio>

namespace registry::hive_text {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr char kLowerHexDigits[] = "0123456789abcdef";

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void AppendHexByte(std::string& out, unsigned char byte)
{
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0F];
}

bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

bool IsBlank(unsigned char c)
{
    return c <= 0x20;
}

// Double quotes with backslash escapes. Text that is not UTF-8 has each of its
// high bytes escaped, so that the file stays UTF-8 and the bytes come back as
// they were. In names "=" is escaped too: the ini reader splits at the first one.
std::string Quote(std::string_view s, bool escapeEquals)
{
    // Decided once for the whole text: a single bad byte makes Quote escape all bytes from 0x80
    // up. The bytes C3 A9 alone are written as they are, but C3 A9 FF become \xC3\xA9\xFF.
    const bool utf8 = text::IsValidUtf8(s);
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        // A raw line feed would end the line for FindDamage, so it must leave here as two
        // characters.
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (IsControl(c) || (c >= 0x80 && !utf8) || (escapeEquals && c == '=')) {
                out += "\\x";
                AppendHexByte(out, c);
            } else {
                out += ch;
            }
        }
    }
    out += '"';
    return out;
}

std::optional<std::string> Unquote(std::string_view field)
{
    // The length test comes first: a lone quote is both front and back, and size() - 2 would wrap
    // around.
    if (field.size() < 2 || field.front() != '"' || field.back() != '"')
        return std::nullopt;
    field = field.substr(1, field.size() - 2);
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '"')
            return std::nullopt;
        if (c != '\\') {
            out += c;
            continue;
        }
        // The closing quote is already cut off, so a backslash in last place had escaped it and
        // the text has no real end.
        if (++i == field.size())
            return std::nullopt;
        switch (field[i]) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x': {
            // i stands on the x, and both digits must lie inside the field. For \x4 the size is 3
            // and i is 1, so i + 2 reaches 3 and the field is refused.
            if (i + 2 >= field.size())
                return std::nullopt;
            const int high = HexValue(field[i + 1]);
            const int low = HexValue(field[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            // \x3D gives 3 * 16 + 13 = 61, the "=" sign.
            out += static_cast<char>(high * 16 + low);
            i += 2;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return out;
}

// Only `s` is folded, so `prefix` must be given in lower case.
bool StartsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = s[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (a != prefix[i])
            return false;
    }
    return true;
}

std::optional<std::string> CheckKeyName(std::string_view name)
{
    if (name.empty())
        return "empty key name";
    for (const char c : name) {
        if (IsControl(static_cast<unsigned char>(c)))
            return "control character in key name";
    }
    // FindDamage trims the text between the brackets, so a blank at the end of a path would be
    // lost from a section header.
    if (IsBlank(static_cast<unsigned char>(name.front())) || IsBlank(static_cast<unsigned char>(name.back())))
        return "blank at the edge of key name \"" + std::string(name) + "\"";
    if (!text::IsValidUtf8(name))
        return "key name is not UTF-8";
    return std::nullopt;
}

// The names of a path without a "\" at either end.
std::optional<std::vector<std::string>> SplitNames(std::string_view path, std::string* error)
{
    std::vector<std::string> names;
    // No names means the hive's root; without this exit the loop would refuse "" as an empty name.
    if (path.empty())
        return names;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('\\', start);
        // For the last name slash is npos, and substr clamps the huge count to the end of the
        // path.
        const std::string_view name = path.substr(start, slash - start);
        if (const auto problem = CheckKeyName(name)) {
            if (error)
                *error = "bad key path \"" + std::string(path) + "\": " + *problem;
            return std::nullopt;
        }
        names.emplace_back(name);
        if (slash == std::string_view::npos)
            return names;
        start = slash + 1;
    }
}

} // namespace

std::optional<std::vector<std::string>> SplitKeyPath(std::string_view path, std::string* error)
{
    // One backslash is dropped at each end and no more: "\A\B\" gives A and B, "\" gives the root,
    // and "\\A" fails on its empty first name.
    if (path.starts_with('\\'))
        path.remove_prefix(1);
    if (path.ends_with('\\'))
        path.remove_suffix(1);
    return SplitNames(path, error);
}

std::string SectionName(Hive hive, const std::vector<std::string>& names)
{
    std::string section(HiveName(hive));
    for (const std::string& name : names) {
        section += '\\';
        section += name;
    }
    return section;
}

std::string EncodeName(std::string_view name)
{
    // A value really named "@" comes out quoted, so it cannot be taken for the default value.
    return name.empty() ? std::string("@") : Quote(name, true);
}

std::optional<std::string> DecodeName(std::string_view field)
{
    if (field == "@")
        return std::string();
    auto name = Unquote(field);
    // "" would be a second spelling of the default value.
    if (!name || name->empty())
        return std::nullopt;
    return name;
}

std::string EncodeData(const Data& data)
{
    if (const auto* s = std::get_if<std::string>(&data))
        return Quote(*s, false);
    if (const auto* number = std::get_if<std::uint32_t>(&data)) {
        // Six characters of prefix, eight digits and the terminating null take 15 bytes.
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "dword:%08x", static_cast<unsigned>(*number));
        return buffer;
    }
    const auto& bytes = std::get<std::vector<std::uint8_t>>(data);
    std::string out = "hex:";
    out.reserve(4 + bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            out += ',';
        out += kLowerHexDigits[bytes[i] >> 4];
        out += kLowerHexDigits[bytes[i] & 0x0F];
    }
    return out;
}

std::optional<Data> DecodeData(std::string_view field)
{
    if (field.starts_with('"')) {
        if (auto s = Unquote(field))
            return Data(std::move(*s));
        return std::nullopt;
    }
    if (StartsWithNoCase(field, "dword:")) {
        const std::string_view digits = field.substr(6);
        // Exactly eight digits fill 32 bits, so the shifts below cannot push a digit out.
        if (digits.size() != 8)
            return std::nullopt;
        std::uint32_t value = 0;
        for (const char c : digits) {
            const int digit = HexValue(c);
            if (digit < 0)
                return std::nullopt;
            // Shift binds tighter than |. For 0000002a the value goes from 2 to 2 * 16 + 10 = 42.
            value = value << 4 | static_cast<std::uint32_t>(digit);
        }
        return Data(value);
    }
    if (StartsWithNoCase(field, "hex:")) {
        const std::string_view list = field.substr(4);
        std::vector<std::uint8_t> bytes;
        // "hex:" alone is binary data of length zero, just as EncodeData writes it.
        if (list.empty())
            return Data(std::move(bytes));
        // Two digits per byte, one comma between bytes.
        if (list.size() % 3 != 2)
            return std::nullopt;
        // n bytes take 3n - 1 characters, so list[i + 1] exists in each round and the last byte
        // has no comma to test. In "01,02" i takes the values 0 and 3.
        for (std::size_t i = 0; i < list.size(); i += 3) {
            const int high = HexValue(list[i]);
            const int low = HexValue(list[i + 1]);
            if (high < 0 || low < 0 || (i + 2 < list.size() && list[i + 2] != ','))
                return std::nullopt;
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
        }
        return Data(std::move(bytes));
    }
    return std::nullopt;
}

std::optional<std::string> FindDamage(Hive hive, std::string_view text)
{
    if (text.find('\0') != std::string_view::npos || !text::IsValidUtf8(text))
        return "not a text file";
    const std::string_view hiveName = HiveName(hive);
    bool inSection = false;
    std::size_t number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string line = text::Trim(text.substr(start, end - start));
        start = end + 1;
        ++number;
        const auto at = [number](const std::string& what) { return "line " + std::to_string(number) + ": " + what; };

        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            if (line.back() != ']')
                return at("broken section header");
            // A line holding just "[" was refused above, so the size is at least 2 and size() - 2
            // cannot wrap.
            const std::string name = text::Trim(std::string_view(line).substr(1, line.size() - 2));
            const std::size_t slash = name.find('\\');
            if (!text::SameText(std::string_view(name).substr(0, slash), hiveName))
                return at("[" + name + "] is not a key of " + std::string(hiveName));
            if (slash != std::string::npos) {
                const std::string_view below = std::string_view(name).substr(slash + 1);
                // SplitNames accepts an empty path, so a header that ends in a backslash is caught
                // by below.empty() and reported with this preset text. SplitKeyPath would not do
                // here, as it drops such a backslash.
                std::string problem = "empty key name";
                if (below.empty() || !SplitNames(below, &problem))
                    return at(problem);
            }
            inSection = true;
            continue;
        }
        if (!inSection)
            return at("value outside any key");
        // The first "=" divides the line. EncodeName escapes it in names, while values may hold it
        // freely.
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            return at("no \"=\" in a value line");
        if (!DecodeName(text::Trim(std::string_view(line).substr(0, equals))))
            return at("bad value name");
        if (!DecodeData(text::Trim(std::string_view(line).substr(equals + 1))))
            return at("bad value");
    }
    return std::nullopt;
}

} // namespace registry::hive_text
