// Runs the fuzz entry point over fixed seeds and a fixed series of their
// mutations, so every build exercises the reader's hostile-input paths.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Defined in xml_fuzz.cpp. It reports a broken rule with std::abort, so a bad case ends the whole
// test program instead of failing an expectation.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

constexpr std::array<std::string_view, 5> kSeeds{
    "<?xml version=\"1.0\"?>\r\n<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>http://h/x</D:href>"
    "<D:propstat><D:prop><D:getcontentlength>12</D:getcontentlength></D:prop></D:propstat></D:response>"
    "</D:multistatus>",
    "<!DOCTYPE r [<!ENTITY e 'x'>]><!-- c --><r a='1' b=\"&amp;\" c=d><![CDATA[<x>]]>t&lt;<e/></r>",
    "<a><b><c><d/></c></b>  </a>",
    "<?pi data?><r x=1/>",
    "\xEF\xBB\xBF<r>\r\n  <s>\xD1\x82\xD0\xB5\xD0\xBA\xD1\x81\xD1\x82</s>\r\n</r>",
};

// Whole delimiters, which single random bytes would seldom form; inserted at random places they
// open and close constructs unexpectedly.
constexpr std::array<std::string_view, 16> kPieces{
    "<", ">", "/", "/>", "</", "=", "'", "\"", "<!--", "-->", "<![CDATA[", "]]>", "<?", "?>", "<!DOCTYPE ", "\r\n",
};

// xorshift64: a fixed generator, so a failure repeats exactly.
struct Random {
    // Must not be zero: shifts and xors of zero give zero, so the generator would stay there.
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    // Gives 0 to n - 1, and 0 for n = 0.
    std::size_t Below(std::size_t n) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return n ? static_cast<std::size_t>(state % n) : 0;
    }
};

std::string Mutate(std::string text, Random& random) {
    int steps = 1 + static_cast<int>(random.Below(4));
    for (int i = 0; i < steps; ++i) {
        // May equal the size, so insertions can land at the end; overwriting checks for it, erase
        // then removes nothing and resize keeps the text.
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
                std::size_t length = random.Below(16);
                // substr copies up to 15 bytes first, so inserting a part of the text into itself
                // is well defined.
                text.insert(at, text.substr(random.Below(text.size() + 1), length));
                break;
            }
        }
    }
    return text;
}

TEST(XmlFuzzSmoke, SeedsAndMutationsAreHandled) {
    // One generator serves all seeds in turn, so changing their order or the repeat count alters
    // which mutations the later seeds get.
    Random random;
    auto run = [](const std::string& text) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    };
    for (std::string_view seed : kSeeds) {
        run(std::string(seed));
        for (int i = 0; i < 2000; ++i) run(Mutate(std::string(seed), random));
    }
    run(std::string(100000, '<'));
    std::string deep;
    for (int i = 0; i < 2000; ++i) deep += "<e a='1'>";
    run(deep);
}

}  // namespace
