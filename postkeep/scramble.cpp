/*
 * Turns texts into the bytes kept in the user files and back, with scrambling as an option. Both
 * directions share one loop that differs only in which byte feeds the key; the wrappers just pick
 * the direction and unpack the key. Writing converts to Windows-1251 before scrambling, and
 * reading undoes the two in reverse order. The key restarts for each text, so stored strings can
 * be read independently of one another.
 */
#include "postkeep/scramble.h"

#include "platform/ini/ini.h"
#include "platform/text/text.h"

namespace postkeep {

namespace {

enum class Direction { Scramble, Unscramble };

std::string Run(std::string_view bytes, std::uint16_t key, std::uint16_t multiplier, std::uint16_t addend,
                Direction direction)
{
    std::string out(bytes.size(), '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto in = static_cast<std::uint8_t>(bytes[i]);
        // With the default key 0x3A7D, byte 0x41 is XORed with 0x3A and gives 0x7B; the key then
        // becomes 0xB173, so the next byte meets 0xB1.
        const auto converted = static_cast<std::uint8_t>(in ^ (key >> 8));
        out[i] = static_cast<char>(converted);
        // The key follows the scrambled byte both ways, so unscrambling retraces it.
        const std::uint8_t scrambled = direction == Direction::Scramble ? converted : in;
        // The 32-bit unsigned operand makes overflow wrap instead of being undefined; only the low
        // 16 bits are kept.
        key = static_cast<std::uint16_t>((std::uint32_t{key} + scrambled) * multiplier + addend);
    }
    return out;
}

std::uint16_t ReadKeyPart(const ini::IniFile& settings, std::string_view name, std::uint16_t fallback)
{
    // An absent entry yields -1, which fails the range check like 65536 does; 0 is accepted.
    const int value = settings.ReadInteger("Store", name, -1);
    return value >= 0 && value <= 0xFFFF ? static_cast<std::uint16_t>(value) : fallback;
}

} // namespace

StoreKey ReadStoreKey(const ini::IniFile& settings)
{
    const StoreKey defaults;
    return StoreKey{ReadKeyPart(settings, "ScrambleStart", defaults.Start),
                    ReadKeyPart(settings, "ScrambleMultiplier", defaults.Multiplier),
                    ReadKeyPart(settings, "ScrambleAddend", defaults.Addend)};
}

std::string ScrambleRun(std::string_view bytes, std::uint16_t startKey, std::uint16_t multiplier,
                        std::uint16_t addend)
{
    return Run(bytes, startKey, multiplier, addend, Direction::Scramble);
}

std::string UnscrambleRun(std::string_view bytes, std::uint16_t startKey, std::uint16_t multiplier,
                          std::uint16_t addend)
{
    return Run(bytes, startKey, multiplier, addend, Direction::Unscramble);
}

std::string ScrambleStoredText(std::string_view bytes, const StoreKey& key)
{
    return ScrambleRun(bytes, key.Start, key.Multiplier, key.Addend);
}

std::string UnscrambleStoredText(std::string_view bytes, const StoreKey& key)
{
    return UnscrambleRun(bytes, key.Start, key.Multiplier, key.Addend);
}

void WriteStoredString(ntg::CollectionWriter& writer, std::string_view text, bool scramble, const StoreKey& key)
{
    const std::string bytes = text::ToCp1251(text);
    writer.StoredString(scramble ? ScrambleStoredText(bytes, key) : bytes);
}

bool ReadStoredString(ntg::CollectionReader& reader, std::string& text, bool scramble, const StoreKey& key)
{
    // Read into a local first, so a failed read leaves the caller's text unchanged.
    std::string bytes;
    if (!reader.StoredString(bytes))
        return false;
    text = text::FromCp1251(scramble ? UnscrambleStoredText(bytes, key) : bytes);
    return true;
}

bool IsStorableText(std::string_view text)
{
    // A character without a Windows-1251 form does not come back as itself, so the comparison
    // fails.
    return text::FromCp1251(text::ToCp1251(text)) == text;
}

} // namespace postkeep
