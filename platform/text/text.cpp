/*
 * Decodes and encodes UTF-8 by hand and builds code-page conversion, trimming, case mapping and
 * file reading on top. Validation, conversion to Windows-1251, case mapping and comparison all
 * loop over NextCodePoint, which reports a malformed byte as U+FFFD with a step of one. Code that
 * must tell this from a real U+FFFD looks at how far the position moved. AppendUtf8 is the
 * matching encoder. The one piece of lasting state is a reverse code-page table, built on first
 * use and then only read.
 */
#include "platform/text/text.h"

#include <array>
#include <fstream>
#include <sstream>
#include <unordered_map>

namespace text {

// The caller must make sure that pos is below the size, since the lead byte is read unchecked.
// Every path advances pos by at least one, so a loop over the text always ends. Example: D0 96
// gives 0x10 from the lead, then (0x10 << 6) | 0x16 = U+0416.
char32_t NextCodePoint(std::string_view s, std::size_t& pos)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int extra;
    char32_t cp;
    // The smallest code point that needs a sequence of this length; anything below it is an
    // overlong form.
    char32_t min;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, min = 0x10000;
    } else {
        // A stray continuation byte (0x80-0xBF) or a byte from 0xF8 up cannot start a character.
        ++pos;
        return kReplacementChar;
    }
    // pos + extra is the index of the last byte needed, so this test must come before the loop
    // reads that far. For E2 82 at position 0 the index is 2 and the size is 2: truncated.
    if (pos + extra >= s.size()) {
        ++pos;
        return kReplacementChar;
    }
    for (int i = 1; i <= extra; ++i) {
        const unsigned char c = byte(pos + i);
        if ((c & 0xC0) != 0x80) {
            // Stepping over the lead alone lets the next call start at the offending byte, which
            // may begin a good character.
            ++pos;
            return kReplacementChar;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    // C0 80 decodes to 0, below its minimum of 0x80. F4 90 80 80 gives 0x110000, above the Unicode
    // range, and leads F5 to F7 end here as well.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return kReplacementChar;
    }
    pos += extra + 1;
    return cp;
}

std::string_view CutUtf8(std::string_view utf8, std::size_t maxBytes)
{
    if (utf8.size() <= maxBytes)
        return utf8;
    const auto continues = [&](std::size_t at) { return (static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80; };
    std::size_t cut = maxBytes;
    // The byte at cut is the first one dropped; while it is a continuation byte, the cut lies
    // inside a character. Three steps are enough, as a character has at most three such bytes. The
    // index is valid because the text is longer than maxBytes here.
    for (int back = 0; back < 3 && cut > 0 && continues(cut); ++back)
        --cut;
    // Still on a continuation byte after stepping back means there is no lead to keep whole, so
    // the cut returns to the full limit.
    if (continues(cut))
        cut = maxBytes;
    return utf8.substr(0, cut);
}

// Surrogates and values above U+10FFFF are written as U+FFFD, so this adds well-formed UTF-8 for
// any input. Example: U+20AC takes the three-byte branch and becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = kReplacementChar;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Stops at the first malformed sequence; empty text is valid.
bool IsValidUtf8(std::string_view s)
{
    std::size_t pos = 0;
    while (pos < s.size()) {
        const std::size_t start = pos;
        if (NextCodePoint(s, pos) == kReplacementChar) {
            // A literal U+FFFD is three bytes long; a decoding error consumes one.
            if (pos - start != 3)
                return false;
        }
    }
    return true;
}

namespace {

// Code points of bytes 0x80-0xBF; 0xC0-0xFF are U+0410-U+044F in order.
constexpr std::array<char16_t, 64> kCp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

char32_t Cp1251ToCodePoint(unsigned char b)
{
    if (b < 0x80)
        return b;
    if (b < 0xC0)
        return kCp1251High[b - 0x80];
    // Byte 0xDF gives 0x0410 + 0x1F = U+042F.
    return 0x0410 + (b - 0xC0);
}

const std::unordered_map<char32_t, unsigned char>& CodePointToCp1251()
{
    // A local static is initialised once, even if several threads get here together. ASCII is left
    // out because ToCp1251 handles it before the lookup.
    static const auto table = [] {
        std::unordered_map<char32_t, unsigned char> map;
        for (int b = 0x80; b <= 0xFF; ++b)
            map.emplace(Cp1251ToCodePoint(static_cast<unsigned char>(b)), static_cast<unsigned char>(b));
        return map;
    }();
    return table;
}

// 0x80-0x9F of Windows-1252; the bytes above are Latin-1.
constexpr std::array<char16_t, 32> kCp1252Controls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool IsBlank(char c)
{
    // Without the cast, a signed char would make bytes from 0x80 up negative, and the letters of
    // non-ASCII text would be trimmed away.
    return static_cast<unsigned char>(c) <= 0x20;
}

} // namespace

std::string FromCp1251(std::string_view bytes)
{
    std::string out;
    // An estimate that fits Cyrillic letters; a few characters, such as the euro sign, take three
    // bytes and may make the string grow.
    out.reserve(bytes.size() * 2);
    for (const char c : bytes)
        AppendUtf8(out, Cp1251ToCodePoint(static_cast<unsigned char>(c)));
    return out;
}

std::string ToCp1251(std::string_view utf8)
{
    const auto& table = CodePointToCp1251();
    std::string out;
    // Each decoded step reads at least one byte and writes exactly one, so this size is always
    // enough.
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t cp = NextCodePoint(utf8, pos);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (const auto it = table.find(cp); it != table.end()) {
            out += static_cast<char>(it->second);
        } else {
            // A malformed byte arrives as U+FFFD, which is not in the table, so it ends up here
            // too.
            out += '?';
        }
    }
    return out;
}

std::string FromCp1252(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        AppendUtf8(out, b >= 0x80 && b < 0xA0 ? kCp1252Controls[b - 0x80] : b);
    }
    return out;
}

std::string TrimLeft(std::string_view s)
{
    std::size_t first = 0;
    while (first < s.size() && IsBlank(s[first]))
        ++first;
    return std::string(s.substr(first));
}

std::string TrimRight(std::string_view s)
{
    std::size_t end = s.size();
    while (end > 0 && IsBlank(s[end - 1]))
        --end;
    return std::string(s.substr(0, end));
}

std::string Trim(std::string_view s)
{
    std::size_t first = 0;
    std::size_t end = s.size();
    while (first < end && IsBlank(s[first]))
        ++first;
    // Stopping at first keeps the length below from wrapping round when the whole text is blank.
    while (end > first && IsBlank(s[end - 1]))
        --end;
    return std::string(s.substr(first, end - first));
}

// Each range follows the layout of its Unicode block, and characters outside the ranges come back
// unchanged. A mapping must keep the UTF-8 length of its character, because ReplaceAllNoCase
// relies on it.
char32_t UpperChar(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') ? c - 32 : c;
    // U+00F7 is the division sign, sitting among the small letters.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return c - 32;
    if (c == 0xFF)
        return 0x178;
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return (c & 1) ? c - 1 : c;
    // In these ranges the capitals have odd numbers, the reverse of the ranges above.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c & 1) ? c : c - 1;
    // Final sigma (U+03C2) shares its capital with the ordinary sigma; subtracting 32 would give
    // the unassigned U+03A2.
    if (c >= 0x3B1 && c <= 0x3C9)
        return c == 0x3C2 ? 0x3A3 : c - 32;
    if (c >= 0x430 && c <= 0x44F)
        return c - 32;
    // This row lies 80 below, not 32: U+0451 becomes U+0401.
    if (c >= 0x450 && c <= 0x45F)
        return c - 80;
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x4FF))
        return (c & 1) ? c - 1 : c;
    if (c >= 0x4C1 && c <= 0x4CE)
        return (c & 1) ? c : c - 1;
    if (c == 0x4CF)
        return 0x4C0;
    return c;
}

// Mirrors UpperChar range by range. It is not a full inverse: capital sigma always becomes U+03C3,
// never the final form.
char32_t LowerChar(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 32;
    if (c == 0x178)
        return 0xFF;
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return (c & 1) ? c : c + 1;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c & 1) ? c + 1 : c;
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
        return c + 32;
    if (c >= 0x410 && c <= 0x42F)
        return c + 32;
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x4FF))
        return (c & 1) ? c : c + 1;
    if (c >= 0x4C1 && c <= 0x4CE)
        return (c & 1) ? c + 1 : c;
    if (c == 0x4C0)
        return 0x4CF;
    return c;
}

namespace {

template <typename Map>
std::string MapCase(std::string_view utf8, Map map)
{
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const std::size_t start = pos;
        const char32_t cp = NextCodePoint(utf8, pos);
        // A step of one byte marks a decoding error; a real U+FFFD moves three bytes and takes the
        // other branch. Copying the raw byte keeps the length, where writing U+FFFD would turn one
        // byte into three.
        if (cp == kReplacementChar && pos - start == 1)
            out += utf8[start]; // keep undecodable bytes as they are
        else
            AppendUtf8(out, map(cp));
    }
    return out;
}

} // namespace

std::string UpperCase(std::string_view utf8)
{
    return MapCase(utf8, UpperChar);
}

std::string LowerCase(std::string_view utf8)
{
    return MapCase(utf8, LowerChar);
}

// Orders by lowered code point, not by any alphabet: U+0451 sorts after U+044F. When one text is a
// prefix of the other, the shorter comes first.
int CompareText(std::string_view a, std::string_view b)
{
    std::size_t pa = 0;
    std::size_t pb = 0;
    while (pa < a.size() && pb < b.size()) {
        const char32_t ca = LowerChar(NextCodePoint(a, pa));
        const char32_t cb = LowerChar(NextCodePoint(b, pb));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (pa < a.size())
        return 1;
    if (pb < b.size())
        return -1;
    return 0;
}

bool SameText(std::string_view a, std::string_view b)
{
    return CompareText(a, b) == 0;
}

std::string ReplaceAllNoCase(std::string_view source, std::string_view pattern, std::string_view value)
{
    // Case mapping keeps every byte length (tested), so offsets found in the lowered copy hold
    // in the original.
    const std::string haystack = LowerCase(source);
    const std::string needle = LowerCase(pattern);
    // An empty needle is found at every position without moving forward, so the loop below would
    // not end.
    if (needle.empty())
        return std::string(source);
    std::string result;
    std::size_t from = 0;
    for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, from)) {
        result.append(source.substr(from, at - from));
        result += value;
        // The search goes on after the match in the source, so inserted values are not searched
        // again.
        from = at + needle.size();
    }
    result.append(source.substr(from));
    return result;
}

std::optional<std::string> ReadTextFile(const std::filesystem::path& path, const LegacyDecoder& legacy)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream whole;
    whole << in.rdbuf(); // one bulk copy; character-wise iteration is slow on big language files
    // An empty file sets a failure flag on the string stream, not on the input, so it gives an
    // empty string rather than nullopt.
    if (in.bad())
        return std::nullopt;
    std::string bytes = std::move(whole).str();
    std::string_view view = bytes;
    if (view.starts_with("\xEF\xBB\xBF"))
        view.remove_prefix(3);
    // The content decides, so plain ASCII and any legacy text that happens to be valid UTF-8 skip
    // the legacy decoder.
    if (IsValidUtf8(view))
        return std::string(view);
    return legacy ? legacy(bytes) : FromCp1251(bytes);
}

} // namespace text
