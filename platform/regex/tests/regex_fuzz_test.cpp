// Replays the fuzz entry on chosen inputs and a fixed series of their
// mutations, so every build runs the hostile-pattern paths.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void Fuzz(std::string_view input) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

// pattern \n modifiers \n subject
constexpr std::array<std::string_view, 14> kSeeds{
    "^Subject:(.*)(\\r\\n\\s+(.*))*\nmgi-r-s\nFrom: a\r\nSubject: x\r\n y\r\nTo: b\r\n",
    "^(.)*:([A-Z\\d\\sА-Я])+\\Z\nmg-ir-s\nSubject: ЁЛКИ",
    "[а-Я[:alpha:]\\]А-Я]+\nr\nЁж]",
    "[А-Я\nr\nunterminated class",
    "\\Q[А-Я\nr\nliteral run without end",
    "a b # [а-я\nxr\nab",
    "(?#[А-Я)x\nr\nx",
    "a*\n\n\xff\xfe" "ая\xd0x\xe2\x82y",
    "(a+)+$\n\naaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab",
    "(*LIMIT_MATCH=1)(*CR)(*NO_JIT)a|\n-g\naaa",
    "(?<=\\b)(?:|x)\\K\n\nxx yy",
    "(a)|b\\1\ni-s\nbab",
    "\n\nempty pattern",
    "filename=\\\"((.)*)\\\"\nmgi-r-s\nContent-Disposition: attachment; filename=\"a.exe\"; size=\"1\"",
};

// Inserting these unbalances brackets, quotes and repeats. "\n" can shift the borders between
// pattern, modifiers and subject, and the lone "\xd0" breaks the UTF-8.
constexpr std::array<std::string_view, 20> kPieces{
    "[", "]", "(", ")", "\\", "-", "А-Я", "а-я", "а-Я", "*", "+?", "{2,}", "\\Q", "\\E", "#", "\n", "(?", "$",
    "\xd0", "ё",
};

// An xorshift generator. The fixed start value makes each run produce the same inputs, so a
// failing round can be repeated; it must not be zero, because zero would yield only zeros.
struct Random {
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    std::uint64_t Next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

// Nothing is compared here: a seed passes when the call returns without a crash or a sanitizer
// stop.
TEST(RegexFuzzEntry, ChosenInputs) {
    for (const auto seed : kSeeds) Fuzz(seed);
}

TEST(RegexFuzzEntry, MutatedInputs) {
    Random random;
    for (int round = 0; round < 3000; ++round) {
        std::string input(kSeeds[random.Next() % kSeeds.size()]);
        for (int edit = 0; edit < 4; ++edit) {
            // `at` may equal the size, which lets an insertion append; erasing and overwriting
            // skip that position.
            const std::size_t at = input.empty() ? 0 : random.Next() % (input.size() + 1);
            switch (random.Next() % 3) {
            case 0: input.insert(at, kPieces[random.Next() % kPieces.size()]); break;
            case 1: if (at < input.size()) input.erase(at, 1 + random.Next() % 3); break;
            // Writes an arbitrary byte, which may split a UTF-8 character.
            default: if (at < input.size()) input[at] = static_cast<char>(random.Next()); break;
            }
        }
        Fuzz(input);
    }
}

} // namespace
