// Runs the fuzz entry point over fixed seeds and a fixed series of their
// mutations, so every build exercises the engine's hostile-input paths.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

constexpr std::array<std::string_view, 4> kSeeds{
    "Return-Path: <a@example.com>\r\nReceived: from x\r\n\tby y\r\nFrom: =?utf-8?B?0JDQu9C40YHQsA==?= <a@example.com>\r\n"
    "To: b@example.org\r\nSubject: HELLO WORLD\r\nCc: \r\nMessage-ID: <1@x>\r\n X-Sieve: yes\r\n",
    "Subject: zq(x)*1\r\nFrom: Ёжик <e@x.ru>\r\n\r\n--b\r\nContent-Disposition: attachment; filename=\"a.exe\"; s=\"1\"\r\n",
    "From:\r\nSubject:\r\n\r\nfilename*0*=utf-8''%D1%84;\r\n filename*1=\".scr\"\r\nfilename==?koi8-r?Q?=C6?=.pif\r\n",
    "\r\n\r\n\r\n",
};

constexpr std::array<std::string_view, 14> kPieces{
    "\r\n", "\r\n ", ":", "Subject:", "From: ", "filename=\"", "\"", "=?utf-8?B?", "?=", "%", "*", "\xD0", "\xFF", "\0",
};

// xorshift64: a fixed generator, so a failure repeats exactly.
struct Random {
    // Must not start at zero: xorshift maps zero to zero, and Below would then return 0 for ever.
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    // Returns a number from 0 to n - 1, or 0 for n = 0, where the modulo would be undefined.
    std::size_t Below(std::size_t n) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return n ? static_cast<std::size_t>(state % n) : 0;
    }
};

// Applies one to four random edits to its own copy of the text. The generator comes by reference,
// so the next call continues the series instead of repeating it.
std::string Mutate(std::string text, Random& random) {
    int steps = 1 + static_cast<int>(random.Below(4));
    for (int i = 0; i < steps; ++i) {
        // May equal the size, a position that insert, erase and resize accept; the overwrite in
        // case 0 has to rule it out.
        std::size_t at = random.Below(text.size() + 1);
        switch (random.Below(5)) {
            case 0:
                if (at < text.size()) text[at] = static_cast<char>(random.Below(256));
                break;
            case 1:
                text.insert(at, kPieces[random.Below(kPieces.size())]);
                break;
            case 2:
                text.erase(at, random.Below(8));
                break;
            case 3:
                text.resize(at);
                break;
            case 4: {
                std::size_t length = random.Below(32);
                // substr returns a separate string, so the text can be inserted into itself; near
                // the end the piece is shorter than length.
                text.insert(at, text.substr(random.Below(text.size() + 1), length));
                break;
            }
        }
    }
    return text;
}

// The return value is dropped, so bad handling shows as a crash, an exception or a failed check
// inside the entry point.
void Judge(const std::string& text) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

TEST(FilterFuzzSmoke, SeedsAndMutationsAreHandled) {
    Random random;
    for (std::string_view seed : kSeeds) {
        Judge(std::string(seed));
        // Each round mutates a fresh copy of the seed, so edits do not pile up over the 300
        // rounds.
        for (int i = 0; i < 300; ++i) Judge(Mutate(std::string(seed), random));
    }
    // Long lines, many folds and many parameters stay within the limits.
    Judge("Subject: " + std::string(20000, 'A') + "\r\n");
    std::string folded = "Subject: x";
    for (int i = 0; i < 2000; ++i) folded += "\r\n y";
    Judge(folded);
    std::string names = "\r\n\r\n";
    // The numbers wrap at 1000, so each occurs twice with different values: filename*5 is "5"
    // first and "1005" later.
    for (int i = 0; i < 2000; ++i) names += "filename*" + std::to_string(i % 1000) + "=\"" + std::to_string(i) + "\";";
    Judge(names);
}

} // namespace
