// Runs the fuzz entry point over fixed seeds and a fixed series of their mutations, so every
// build exercises the exchange-file reader's hostile-input paths.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

constexpr std::array<std::string_view, 4> kSeeds{
    "Vorname,Name,2. Vorname,Anzeigename\r\nAnna,Berg,,\"Berg, Anna \"\r\n",
    "Vorname,Name,B\xFC" "ro\r\nJ\xFC" "rgen,M\xFC" "ller,\"Zimmer \"\"4\"\"\"\r\n",
    "Vorname,Name\r\n\xC8\xE2\xE0\xED,\"\xCF\xE5\xF2\r\n\xF0\xEE\xE2\"\r\n",
    "\xEF\xBB\xBF\"open,\r\n\"\",\r,\n",
};

constexpr std::array<std::string_view, 9> kPieces{"\r\n", "\r", "\n", ",", "\"", "\"\"", "\xC3", "\xFC", "\0"};

// xorshift64: a fixed generator, so a failure repeats exactly.
struct Random {
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    std::size_t Below(std::size_t n) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return n ? static_cast<std::size_t>(state % n) : 0;
    }
};

std::string Mutate(std::string text, Random& random) {
    const int steps = 1 + static_cast<int>(random.Below(4));
    for (int i = 0; i < steps; ++i) {
        const std::size_t at = random.Below(text.size() + 1);
        switch (random.Below(4)) {
        case 0:
            if (at < text.size()) text[at] = static_cast<char>(random.Below(256));
            break;
        case 1: text.insert(at, kPieces[random.Below(kPieces.size())]); break;
        case 2: text.erase(at, random.Below(8)); break;
        case 3: text.resize(at); break;
        }
    }
    return text;
}

void Read(const std::string& bytes) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(AddressCsvFuzzSmoke, SeedsAndMutationsAreHandled) {
    Random random;
    for (std::string_view seed : kSeeds) {
        Read(std::string(seed));
        for (int i = 0; i < 500; ++i) Read(Mutate(std::string(seed), random));
    }
    Read(std::string(100000, ','));
    Read("\"" + std::string(100000, '"'));
}

} // namespace
