// Identifier texts and result names.
#include "platform/com/guid.h"
#include "platform/com/result.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace {

using com::Guid;

constexpr Guid kDecoder = com::GuidFromText("{8C36E50C-1818-4B65-91BC-39E56E94A6AD}");
static_assert(kDecoder.data1 == 0x8C36E50C && kDecoder.data2 == 0x1818 && kDecoder.data3 == 0x4B65);
static_assert(kDecoder.data4[0] == 0x91 && kDecoder.data4[1] == 0xBC && kDecoder.data4[7] == 0xAD);

TEST(GuidTest, GoodTextsRoundTripInEitherCase)
{
    const char* const texts[] = {
        "{8C36E50C-1818-4B65-91BC-39E56E94A6AD}",
        "{d4c4a372-2fcc-4b3d-8e5d-551e7dce4c07}",
        "{4D36e96A-E325-11cE-BFC1-08002bE10318}",
        "{00000000-0000-0000-0000-000000000000}",
        "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}",
    };
    for (const std::string text : texts) {
        const auto guid = com::ParseGuid(text);
        ASSERT_TRUE(guid) << text;
        std::string upper = text;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(com::FormatGuid(*guid), upper);
        EXPECT_EQ(com::ParseGuid(com::FormatGuid(*guid)), guid);
    }
    EXPECT_EQ(com::ParseGuid("{D4C4A372-2FCC-4B3D-8E5D-551E7DCE4C07}"),
              com::ParseGuid("{d4c4a372-2fcc-4b3d-8e5d-551e7dce4c07}"));
    EXPECT_EQ(com::FormatGuid(kDecoder), "{8C36E50C-1818-4B65-91BC-39E56E94A6AD}");
}

TEST(GuidTest, AnythingElseIsRefused)
{
    const char* const texts[] = {
        "",
        "8C36E50C-1818-4B65-91BC-39E56E94A6AD",     // no braces
        "{8C36E50C-1818-4B65-91BC-39E56E94A6AD",    // no closing brace
        "(8C36E50C-1818-4B65-91BC-39E56E94A6AD)",   // other brackets
        "{8C36E50-1818-4B65-91BC-39E56E94A6ADD}",   // short first group
        "{8C36E50C-181-4B65-91BC-39E56E94A6AD0}",   // short second group
        "{8C36E50C-1818-4B65-91B-C39E56E94A6AD}",   // short fourth group
        "{8C36E50C-1818-4B65-91BC-39E56E94A6A}",    // short last group
        "{8C36E50C18184B6591BC39E56E94A6AD}",       // no dashes
        "{8C36E50G-1818-4B65-91BC-39E56E94A6AD}",   // G
        "{8C36E50C-1818-4B65-91BC-39E56E94A6A }",   // blank
        "{+C36E50C-1818-4B65-91BC-39E56E94A6AD}",   // sign
        "{8C36E50C-1818-4B65-91BC-39E56E94A6AD} ",  // trailing blank
        "{8C36E50C-1818-4B65-91BC-39E56E94A6AD}x",  // trailing text
        " {8C36E50C-1818-4B65-91BC-39E56E94A6AD}",  // leading blank
        "{8C36E50C-1818-4B65-91BC-39E56E94A6AD}}",
    };
    for (const char* text : texts)
        EXPECT_EQ(com::ParseGuid(text), std::nullopt) << text;
}

TEST(GuidTest, ComparableAndHashable)
{
    const Guid a = com::GuidFromText("{00000001-0000-0000-0000-000000000000}");
    const Guid b = com::GuidFromText("{00000000-0000-0000-0000-000000000001}");
    EXPECT_NE(a, b);
    EXPECT_LT(b, a);
    const std::unordered_set<Guid> set{a, b, kDecoder, a};
    EXPECT_EQ(set.size(), 3u);
    EXPECT_TRUE(set.contains(kDecoder));
}

TEST(ResultTest, NamesAndValues)
{
    EXPECT_TRUE(com::Succeeded(com::S_FALSE));
    EXPECT_TRUE(com::Failed(com::E_FAIL));
    EXPECT_EQ(static_cast<std::uint32_t>(com::E_OUTOFMEMORY), 0x8007000Eu);
    EXPECT_EQ(static_cast<std::uint32_t>(com::REGDB_E_CLASSNOTREG), 0x80040154u);
    EXPECT_EQ(com::ResultName(com::CLASS_E_NOAGGREGATION), "CLASS_E_NOAGGREGATION");
    EXPECT_EQ(com::ResultName(com::E_MODULE_NOT_FOUND), "E_MODULE_NOT_FOUND");
    EXPECT_EQ(com::ResultName(static_cast<com::HRESULT>(0x80070005)), "0x80070005");
}

} // namespace
