// Runs the IMAP parser's fuzz entry point over fixed generated answers, so every build checks it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

TEST(ImapResponseFuzz, GeneratedAnswers) {
    // Pieces of the grammar, joined at random, get further into the parser than plain random bytes
    // would. The NUL piece needs the constructor with a length, as a plain "\0" would become an
    // empty string.
    const std::vector<std::string> pieces{"* ",  "1",     " ",   "FETCH", "(",     ")",      "BODY[]", "{",
                                          "}",   "{3}\r\n", "\"", "\\",    "NIL",   "[",      "]",      "\r\n",
                                          "\r",  "\n",    "x",   "\xC3\xA4", std::string(1, '\0'), "RFC822.SIZE",
                                          "99999999999999999999", "(((", ")))"};
    // Must not be zero, since these shifts and XORs would then yield zero for ever.
    std::uint32_t state = 0x9E3779B9u;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (int round = 0; round < 2000; ++round) {
        std::string input;
        const int count = static_cast<int>(next() % 40);
        for (int i = 0; i < count; ++i) {
            input += pieces[next() % pieces.size()];
        }
        // A broken rule aborts the whole program inside the call, so the run ends there instead of
        // reporting a failed assertion.
        ASSERT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()), 0);
    }
}
