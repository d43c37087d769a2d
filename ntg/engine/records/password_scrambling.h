// The stored form of the passwords in the record files. A stored password
// begins with code 4 and holds each byte of the clear text XORed with the byte
// sum of a key (the login, user name or SMTP user name of the same row); a
// caller that stores a new password hands in code 3 followed by the clear text.
// The form hides a password from a casual look at the file, nothing more, but
// the record files and the collector's import rely on it.
//
// Texts are UTF-8; the bytes that are summed and XORed are those of the
// Windows-1251 form that the record files hold.
#pragma once

#include <string>
#include <string_view>

namespace ntg {

inline constexpr char kClearPasswordMark = '\x03';
inline constexpr char kScrambledPasswordMark = '\x04';

// With `scramble`, a value that begins with code 3 becomes code 4 and the
// scrambled rest; without, a value that begins with code 4 becomes its clear
// text. Any other value is returned unchanged. A value whose clear text is
// empty or only blanks and control characters gives the empty text.
std::string ScramblePassword(std::string_view value, std::string_view key, bool scramble);

// The clear text of a stored value (code 4: descrambled; code 3: the rest;
// otherwise the value itself), for the checks of the engine.
std::string ClearPassword(std::string_view value, std::string_view key);

// Whether a clear password survives the record files' code page.
bool IsStorablePassword(std::string_view clear);

} // namespace ntg
