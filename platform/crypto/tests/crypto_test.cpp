/*
 * Checks MD5 against published digests, and random hex strings for length, alphabet and repeats.
 */
#include "platform/crypto/crypto.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(Md5, KnownDigests)
{
    // RFC 1321 test suite and the APOP example of RFC 1939.
    EXPECT_EQ(crypto::Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(crypto::Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(crypto::Md5Hex("<1896.697170952@dbc.mtview.ca.us>tanstaaf"), "c4c9334bac560ecc979e58001b3e22fb");
    // The explicit length keeps the leading zero byte, which would otherwise end the string.
    EXPECT_EQ(crypto::Md5Hex(std::string("\0\xff", 2)).size(), 32u);
}

TEST(Random, HexFormAndVariety)
{
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const std::string hex = crypto::RandomHex(16);
        ASSERT_EQ(hex.size(), 32u);
        EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
        seen.insert(hex);
    }
    // Among 64 draws of 128 bits a repeat is practically impossible, so a smaller set points to a
    // broken source.
    EXPECT_EQ(seen.size(), 64u);
}

} // namespace
