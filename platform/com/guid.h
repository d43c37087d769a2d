// Identifiers of classes and interfaces (128 bits), read and written in the
// registry form "{8C36E50C-1818-4B65-91BC-39E56E94A6AD}".
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace com {

struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    friend constexpr bool operator==(const Guid&, const Guid&) = default;
    friend constexpr auto operator<=>(const Guid&, const Guid&) = default;
};

namespace detail {

constexpr int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The value of `count` hexadecimal digits at `pos`, or -1.
constexpr std::int64_t HexNumber(std::string_view text, std::size_t pos, std::size_t count)
{
    std::int64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int digit = HexDigit(text[pos + i]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

} // namespace detail

// Exactly "{" 8-4-4-4-12 hexadecimal digits "}", digits in either case; nullopt
// for anything else (no braces, short groups, other characters, trailing text).
constexpr std::optional<Guid> ParseGuid(std::string_view text)
{
    constexpr std::size_t kLength = 38;
    if (text.size() != kLength || text[0] != '{' || text[kLength - 1] != '}' || text[9] != '-' ||
        text[14] != '-' || text[19] != '-' || text[24] != '-')
        return std::nullopt;
    const std::int64_t data1 = detail::HexNumber(text, 1, 8);
    const std::int64_t data2 = detail::HexNumber(text, 10, 4);
    const std::int64_t data3 = detail::HexNumber(text, 15, 4);
    if (data1 < 0 || data2 < 0 || data3 < 0)
        return std::nullopt;
    Guid guid{static_cast<std::uint32_t>(data1), static_cast<std::uint16_t>(data2),
              static_cast<std::uint16_t>(data3), {}};
    // The last 8 bytes: two in the fourth group, six in the fifth.
    constexpr std::size_t kBytePositions[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (std::size_t i = 0; i < 8; ++i) {
        const std::int64_t byte = detail::HexNumber(text, kBytePositions[i], 2);
        if (byte < 0)
            return std::nullopt;
        guid.data4[i] = static_cast<std::uint8_t>(byte);
    }
    return guid;
}

// A Guid from a literal in the registry form, checked when compiling, so that
// identifiers are written exactly as published:
//   inline constexpr Guid CLSID_Example = GuidFromText("{8C36E50C-1818-4B65-91BC-39E56E94A6AD}");
consteval Guid GuidFromText(std::string_view text)
{
    const auto guid = ParseGuid(text);
    if (!guid)
        throw "not a GUID in the form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    return *guid;
}

// The registry form with upper-case digits.
std::string FormatGuid(const Guid& guid);

} // namespace com

template <>
struct std::hash<com::Guid> {
    std::size_t operator()(const com::Guid& guid) const noexcept
    {
        std::uint64_t low = 0;
        for (const std::uint8_t byte : guid.data4)
            low = low << 8 | byte;
        const std::uint64_t high = std::uint64_t{guid.data1} << 32 | std::uint64_t{guid.data2} << 16 | guid.data3;
        return std::hash<std::uint64_t>{}(high ^ (low * 0x9E3779B97F4A7C15ull));
    }
};
