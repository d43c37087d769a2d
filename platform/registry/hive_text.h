// How a hive file spells key paths, value names and typed values (see registry.h
// for the format). Used by the registry itself, its tests and its fuzz target.
#pragma once

#include "platform/registry/registry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace registry::hive_text {

// A value: text, a 32-bit number or binary data.
using Data = std::variant<std::string, std::uint32_t, std::vector<std::uint8_t>>;

// The names of a key path ("" gives none); nullopt (with `error` set) when a name
// is empty or cannot be kept in a section header (control characters, blanks at
// either end, invalid UTF-8).
std::optional<std::vector<std::string>> SplitKeyPath(std::string_view path, std::string* error = nullptr);

// The section name of a key: the hive's name, then each key name after a "\".
std::string SectionName(Hive hive, const std::vector<std::string>& names);

// "@" for the default value (""), otherwise the name in double quotes with
// backslash escapes (so that "=", quotes, control characters and bytes that are
// not UTF-8 survive the ini reader).
std::string EncodeName(std::string_view name);
std::optional<std::string> DecodeName(std::string_view field);

// "\"text\"", "dword:0000002a" or "hex:01,02"; DecodeData takes the hexadecimal
// digits in either case.
std::string EncodeData(const Data& data);
std::optional<Data> DecodeData(std::string_view field);

// Why `text` cannot be read as the file of `hive` ("line 3: ..."), or nullopt
// when every line is blank, a comment, a section of one of the hive's keys or a
// value line that decodes.
std::optional<std::string> FindDamage(Hive hive, std::string_view text);

} // namespace registry::hive_text
