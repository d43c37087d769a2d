// The "r" modifier of the classic engine: the Cyrillic ranges of its code
// page leave out Ё and ё, so with "r" the ranges А-Я and а-я take them in and
// а-Я (reversed in Unicode) means every Russian letter.
#pragma once

#include <string>
#include <string_view>

namespace regex::detail {

// `pattern` with Ё added to each character class that holds the range А-Я,
// ё to each that holds а-я, and each range а-Я spelled as А-яЁё. Escapes,
// \Q...\E, (?#...) comments and, when `extended`, "#" comments are skipped.
std::string WidenRussianRanges(std::string_view pattern, bool extended);

} // namespace regex::detail
