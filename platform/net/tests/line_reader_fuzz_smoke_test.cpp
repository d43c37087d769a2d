// Runs the line reader's fuzz entry point over fixed generated streams, so every build checks the
// buffering against the plain splitter with many different piece boundaries.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

TEST(LineReaderFuzz, GeneratedStreams) {
    const std::vector<std::string> pieces{"\r\n", "\r", "\n", "a", "line", ".", "..", "\r\r\n", "\n\r", "",
                                          std::string(1, '\0'), std::string(300, 'x')};
    std::uint32_t state = 0x2545F491u;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (int round = 0; round < 300; ++round) {
        std::string input;
        input += static_cast<char>(next());
        input += static_cast<char>(next());
        const int count = static_cast<int>(next() % 200);
        for (int i = 0; i < count; ++i) {
            input += pieces[next() % pieces.size()];
        }
        ASSERT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()), 0);
    }
}
