// The code tables: prefix-free, every value present, and exactly the unused code space the
// standard's tables leave. Rare codes (long coefficient codes, some block patterns) may never
// occur in the conformance streams, so a typo there would only show in this structural check.
#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>

#include "corvista/decoder/vlc_lookup.h"
#include "corvista/decoder/vlc_tables.h"

namespace corvista::mpeg2 {
namespace {

std::string bits_of(const char* code) {
    std::string s;
    for (; *code; ++code)
        if (*code == '0' || *code == '1') s += *code;
    return s;
}

// Sum of 2^-length over the codes, in units of 2^-16.
template <class Entry>
int kraft_sum(std::span<const Entry> codes) {
    int sum = 0;
    for (const Entry& c : codes) sum += 1 << (16 - vlc::code_length(c.bits));
    return sum;
}

template <class Entry>
void expect_prefix_free(std::span<const Entry> codes) {
    for (const Entry& a : codes)
        for (const Entry& b : codes) {
            if (&a == &b) continue;
            const std::string x = bits_of(a.bits), y = bits_of(b.bits);
            EXPECT_NE(y.rfind(x, 0), 0u) << x << " is a prefix of " << y;
        }
}

template <class Entry>
std::set<int> values(std::span<const Entry> codes) {
    std::set<int> v;
    for (const Entry& c : codes) v.insert(c.value);
    return v;
}

std::set<int> range(int first, int last) {
    std::set<int> v;
    for (int i = first; i <= last; ++i) v.insert(i);
    return v;
}

constexpr int kWhole = 1 << 16;

TEST(VlcTables, AddressIncrement) {
    std::span<const vlc::Code> t(vlc::kAddressIncrement);
    expect_prefix_free(t);
    std::set<int> expected = range(1, 33);
    expected.insert({vlc::kAddressEscape, vlc::kAddressStuffing});
    EXPECT_EQ(values(t), expected);
    // Unused: codes beginning 0000 0000 or 0000 0010, and 0000 0001 001 .. 0000 0001 110.
    EXPECT_EQ(kraft_sum(t), kWhole - 2 * (kWhole >> 8) - 6 * (kWhole >> 11));
}

TEST(VlcTables, MacroblockTypes) {
    EXPECT_EQ(kraft_sum(std::span<const vlc::Code>(vlc::kMacroblockTypeI)), kWhole * 3 / 4);
    for (std::span<const vlc::Code> t : {std::span<const vlc::Code>(vlc::kMacroblockTypeP),
                                         std::span<const vlc::Code>(vlc::kMacroblockTypeB)}) {
        expect_prefix_free(t);
        EXPECT_EQ(kraft_sum(t), kWhole - kWhole / 64);  // all but 0000 00
        EXPECT_EQ(values(t).size(), t.size());
    }
}

TEST(VlcTables, CodedBlockPattern) {
    std::span<const vlc::Code> t(vlc::kCodedBlockPattern);
    expect_prefix_free(t);
    EXPECT_EQ(values(t), range(0, 63));
    EXPECT_EQ(kraft_sum(t), kWhole - (kWhole >> 9));  // all but nine zeros
}

TEST(VlcTables, MotionCodeAndDualPrime) {
    std::span<const vlc::Code> t(vlc::kMotionCode);
    expect_prefix_free(t);
    EXPECT_EQ(values(t), range(0, 16));
    // Unused: 0000 000 and 0000 0010.
    EXPECT_EQ(kraft_sum(t), kWhole - kWhole / 128 - kWhole / 256);
    EXPECT_EQ(kraft_sum(std::span<const vlc::Code>(vlc::kDualPrimeVector)), kWhole);
}

TEST(VlcTables, DcSizesAreComplete) {
    for (std::span<const vlc::Code> t :
         {std::span<const vlc::Code>(vlc::kDcSizeLuma), std::span<const vlc::Code>(vlc::kDcSizeChroma)}) {
        expect_prefix_free(t);
        EXPECT_EQ(values(t), range(0, 11));
        EXPECT_EQ(kraft_sum(t), kWhole);
    }
}

std::set<std::pair<int, int>> run_levels(std::span<const vlc::CoefficientCode> t) {
    std::set<std::pair<int, int>> v;
    for (const auto& c : t) v.insert({c.run, c.level});
    return v;
}

TEST(VlcTables, CoefficientTables) {
    std::span<const vlc::CoefficientCode> b14(vlc::kCoefficientsB14), b15(vlc::kCoefficientsB15);
    expect_prefix_free(b14);
    expect_prefix_free(b15);
    // Both tables code the same 111 run/level pairs, end of block and escape.
    EXPECT_EQ(run_levels(b14).size(), b14.size());
    EXPECT_EQ(run_levels(b14), run_levels(b15));
    EXPECT_EQ(b14.size(), 113u);
    // Table zero leaves only codes that begin with twelve zeros; table one also leaves the
    // 6 twelve-bit and 4 thirteen-bit codes whose pairs it moved to shorter codes.
    EXPECT_EQ(kraft_sum(b14), kWhole - (kWhole >> 12));
    EXPECT_EQ(kraft_sum(b15), kWhole - 9 * (kWhole >> 12));
}

TEST(VlcTables, ScansArePermutations) {
    for (const auto& scan : {vlc::kZigzagScan, vlc::kAlternateScan}) {
        std::set<int> seen(scan.begin(), scan.end());
        EXPECT_EQ(seen, range(0, 63));
    }
    EXPECT_EQ(vlc::kZigzagScan[2], 8);      // down first
    EXPECT_EQ(vlc::kAlternateScan[1], 8);   // column first
    EXPECT_EQ(vlc::kAlternateScan[4], 1);
}

TEST(VlcLookup, DecodesEveryCoefficientCodeFromItsBits) {
    for (bool one : {false, true}) {
        const CoefficientLookup& lookup = one ? vlc_tables().b15 : vlc_tables().b14;
        std::span<const vlc::CoefficientCode> t(one ? std::span<const vlc::CoefficientCode>(vlc::kCoefficientsB15)
                                                    : std::span<const vlc::CoefficientCode>(vlc::kCoefficientsB14));
        for (const auto& c : t) {
            const int len = vlc::code_length(c.bits);
            const uint32_t window = vlc::code_value(c.bits) << (32 - len) | (1u << (31 - len));  // sign 1
            const CoefficientEntry& e = lookup.find(window);
            EXPECT_EQ(e.length, len) << c.bits;
            EXPECT_EQ(e.run, c.run) << c.bits;
            if (c.run < vlc::kEndOfBlock) {
                EXPECT_EQ(e.level, c.level) << c.bits;
            }
        }
    }
}

}  // namespace
}  // namespace corvista::mpeg2
