// Runs the fuzz entry point over the test packets and a fixed series of their
// mutations, so every build exercises the reader's hostile-input paths.
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace dataset {
namespace {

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

// Flips bytes, cuts, inserts, and sets counts and sizes to boundary values.
std::string Mutate(std::string bytes, Random& random) {
    static const std::string kBoundaries[] = {std::string(1, '\0'), "\x01", "\xFF", std::string("\x00\x00", 2),
                                              "\xFF\xFF", "\xFD\x00", "\xFE\x00", "\xFF\xFF\xFF\xFF"};
    for (std::size_t steps = 1 + random.Below(3); steps-- > 0 && !bytes.empty();) {
        std::size_t at = random.Below(bytes.size());
        switch (random.Below(5)) {
        case 0: bytes[at] = static_cast<char>(bytes[at] ^ (1 << random.Below(8))); break;
        case 1: bytes.resize(at); break;
        case 2: bytes.insert(at, 1 + random.Below(4), static_cast<char>(random.Below(256))); break;
        case 3: bytes.erase(at, 1 + random.Below(4)); break;
        default: {
            const std::string& value = kBoundaries[random.Below(std::size(kBoundaries))];
            bytes.replace(at, std::min(value.size(), bytes.size() - at), value);
        }
        }
    }
    return bytes;
}

TEST(PacketFuzzSmoke, MutatedPacketsNeverCrashAndRoundTrip) {
    testing::TempDir dir;
    testing::RunReference("make-cases '" + dir.path().string() + "'");
    std::vector<std::string> seeds = {
        testing::ReadHexFixture(SUITE_SOURCE_DIR "/platform/dataset/tests/fixtures/identities.hex")};
    for (const char* name : {"change_log", "widths", "unknown_attributes"})
        seeds.push_back(testing::ReadFile(dir / (std::string(name) + ".dat")));

    Random random;
    for (const std::string& seed : seeds) {
        ASSERT_FALSE(seed.empty());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size());
        for (int i = 0; i < 3000; ++i) {
            std::string input = Mutate(seed, random);
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
        }
    }
}

} // namespace
} // namespace dataset
