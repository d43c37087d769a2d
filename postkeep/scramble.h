// The scrambling of the texts in the collector's user files ("users.qmd" and
// exported "*.qme" files): a running XOR whose 16-bit key is fed with each
// scrambled byte. It hides the logins and passwords from a casual look at the
// file, nothing more; the files are also kept to their owner (mode 0600).
//
// The passwords the client stores in its own record files are read with
// ntg::ClearPassword / ntg::ScramblePassword (ntg/engine/records/password_scrambling.h).
#pragma once

#include "ntg/engine/records/collection_file.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ini {
class IniFile;
}

namespace postkeep {

// The three constants of the store scrambler. Every file is written and read
// with the same values: other values make existing files unreadable, which is
// why they can be set (section "Store" of "quillmere.ini") but default to these.
struct StoreKey {
    std::uint16_t Start = 0x3A7D;
    std::uint16_t Multiplier = 0x9E35;
    std::uint16_t Addend = 0x6C1B;
};

// [Store] "ScrambleStart", "ScrambleMultiplier", "ScrambleAddend" (numbers as the
// ini layer reads them, "$" or "0x" for hexadecimal); each absent or unusable
// value keeps its default.
StoreKey ReadStoreKey(const ini::IniFile& settings);

// The whole text is converted, whatever its length.
std::string ScrambleRun(std::string_view bytes, std::uint16_t startKey, std::uint16_t multiplier,
                        std::uint16_t addend);
std::string UnscrambleRun(std::string_view bytes, std::uint16_t startKey, std::uint16_t multiplier,
                          std::uint16_t addend);

std::string ScrambleStoredText(std::string_view bytes, const StoreKey& key = {});
std::string UnscrambleStoredText(std::string_view bytes, const StoreKey& key = {});

// A text of a user file: the 32-bit length and exactly that many bytes, the
// Windows-1251 form of the UTF-8 text, scrambled when asked. At most
// ntg::kMaxStoredString bytes are written (the scrambled form of a cut text is
// the cut of the scrambled form). Reading takes any byte, 0 included, and fails
// (taking nothing) on a short read or a length above the limit.
void WriteStoredString(ntg::CollectionWriter& writer, std::string_view text, bool scramble, const StoreKey& key = {});
bool ReadStoredString(ntg::CollectionReader& reader, std::string& text, bool scramble, const StoreKey& key = {});

// Whether the text survives the files' code page (the editor refuses others).
bool IsStorableText(std::string_view text);

} // namespace postkeep
