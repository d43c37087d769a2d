#include "ntg/engine/records/password_scrambling.h"

#include "platform/text/text.h"

#include <algorithm>

namespace ntg {
namespace {

unsigned char KeySum(std::string_view key) {
    unsigned char sum = 0;
    for (unsigned char c : text::ToCp1251(key)) sum = static_cast<unsigned char>(sum + c);
    return sum;
}

// Its own inverse; a byte equal to the key sum is kept, so no byte becomes 0.
std::string Xor(std::string_view bytes, unsigned char k) {
    std::string out(bytes);
    for (char& c : out)
        if (static_cast<unsigned char>(c) != k) c = static_cast<char>(static_cast<unsigned char>(c) ^ k);
    return out;
}

bool IsBlank(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20; });
}

} // namespace

std::string ClearPassword(std::string_view value, std::string_view key) {
    if (value.empty()) return {};
    if (value.front() == kClearPasswordMark) return std::string(value.substr(1));
    if (value.front() == kScrambledPasswordMark)
        return text::FromCp1251(Xor(text::ToCp1251(value.substr(1)), KeySum(key)));
    return std::string(value);
}

std::string ScramblePassword(std::string_view value, std::string_view key, bool scramble) {
    // Emptiness is a property of the clear text: a scrambled "a" may well be a
    // blank, and must not read as an empty password.
    if (IsBlank(ClearPassword(value, key))) return {};
    if (scramble && value.front() == kClearPasswordMark)
        return kScrambledPasswordMark + text::FromCp1251(Xor(text::ToCp1251(value.substr(1)), KeySum(key)));
    if (!scramble && value.front() == kScrambledPasswordMark) return ClearPassword(value, key);
    return std::string(value);
}

bool IsStorablePassword(std::string_view clear) {
    return text::FromCp1251(text::ToCp1251(clear)) == clear;
}

} // namespace ntg
