// platform/text: UTF-8, Windows-1251 and -1252, trimming and case rules. Uses the standard library only.
//
// Text helpers shared by every module: UTF-8 handling, the Windows-1251 code page
// of the record files, trimming and case-insensitive comparison without locales.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace text {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes the code point at `pos` and advances `pos` past it. A malformed or
// truncated sequence yields kReplacementChar and advances by one byte.
char32_t NextCodePoint(std::string_view utf8, std::size_t& pos);
void AppendUtf8(std::string& out, char32_t cp);
bool IsValidUtf8(std::string_view bytes);
// The longest start of `utf8` of at most `maxBytes` bytes that does not end
// inside a character (bytes that are not UTF-8 are cut where they stand).
std::string_view CutUtf8(std::string_view utf8, std::size_t maxBytes);

// Windows-1251 <-> UTF-8 through a total table: every byte 0x00-0xFF has a code
// point (0x98, unassigned in the code page, maps to U+0098) so any byte string
// survives FromCp1251 followed by ToCp1251. Code points outside the table become '?'.
std::string FromCp1251(std::string_view bytes);
std::string ToCp1251(std::string_view utf8);

// Windows-1252 (Western European) to UTF-8, total in the same way: its five
// unassigned bytes map to the C1 controls of the same number.
std::string FromCp1252(std::string_view bytes);

// Removes blanks and control characters (bytes <= 0x20) at either end.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// Simple one-to-one case mapping for Latin, Greek and Cyrillic letters;
// independent of the process locale.
char32_t UpperChar(char32_t cp);
char32_t LowerChar(char32_t cp);
std::string UpperCase(std::string_view utf8);
std::string LowerCase(std::string_view utf8);

// Case-insensitive comparison of UTF-8 text: <0, 0 or >0.
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);

// `source` with every occurrence of `pattern` replaced by `value`, matched without regard to
// case; an empty pattern changes nothing.
std::string ReplaceAllNoCase(std::string_view source, std::string_view pattern, std::string_view value);

// Turns the bytes of a text that is not UTF-8 into UTF-8.
using LegacyDecoder = std::function<std::string(std::string_view bytes)>;

// Reads a whole text file as UTF-8: a UTF-8 byte-order mark is dropped, and a
// file that is not valid UTF-8 goes through `legacy` (Windows-1251 when none
// is given). nullopt if unreadable.
std::optional<std::string> ReadTextFile(const std::filesystem::path& path, const LegacyDecoder& legacy = {});

} // namespace text
