// The public address among the computer's own, and the address in an IP-echo answer.
#include "farbeacon/address.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

// The fuzz target's entry point has C linkage; its definition must be linked into this test.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace farbeacon {
namespace {

TEST(IsPublicAddress, ThePrivateAndSpecialRangesAreNot)
{
    const std::pair<const char*, bool> cases[] = {
        {"0.0.0.0", false},       {"127.0.0.1", false},     {"10.0.0.1", false},     {"192.168.1.5", false},
        {"169.254.3.4", false},   {"192.0.2.10", false},    {"172.16.0.1", false},   {"172.20.0.1", false},
        {"172.31.255.255", false}, {"172.15.0.1", true},    {"172.32.0.1", true},    {"100.64.0.1", true},
        {"100.0.0.1", true},      {"203.0.113.7", true},    {"192.0.3.1", true},     {"1.2.3.4", true},
        {"192.169.0.1", true},    {"11.0.0.1", true},
    };
    for (const auto& [address, isPublic] : cases)
        EXPECT_EQ(IsPublicAddress(address), isPublic) << address;
}

TEST(FirstPublicAddress, TakesTheFirstInOrder)
{
    EXPECT_EQ(FirstPublicAddress({"127.0.0.1", "192.168.1.5", "172.20.0.1"}), "");
    // The place in the list decides: both later addresses are public, and the earlier one wins.
    EXPECT_EQ(FirstPublicAddress({"127.0.0.1", "100.64.0.1", "203.0.113.7"}), "100.64.0.1");
    EXPECT_EQ(FirstPublicAddress({}), "");
}

TEST(EchoAnswerAddress, OnlyATrimmedDottedAddressPasses)
{
    // The text with the NUL is built with its length, 8, because the one-argument constructor
    // would stop at the NUL and leave the valid 1.2.3.4.
    const std::pair<std::string, std::string> cases[] = {
        {"203.0.113.7", "203.0.113.7"},
        {"203.0.113.7\n", "203.0.113.7"},
        {" \t203.0.113.7\r\n\r\n", "203.0.113.7"},
        {"0.0.0.0", "0.0.0.0"},
        {"255.255.255.255", "255.255.255.255"},
        {"", ""},
        {" \r\n", ""},
        {"256.0.0.1", ""},
        {"1.2.3", ""},
        {"1.2.3.4.5", ""},
        {"1..3.4", ""},
        {"01.2.3.4", ""},
        {"1.2.3.4a", ""},
        {"1.2.3.4 5", ""},
        {"1234.2.3.4", ""},
        {"+1.2.3.4", ""},
        {"<b>1.2.3.4</b>", ""},
        {"1.2.3.4<script>", ""},
        {std::string("1.2.3.4\0", 8), ""},
        {"::1", ""},
        {"12007: Name nicht aufgelöst", ""},
    };
    for (const auto& [body, address] : cases) {
        EXPECT_EQ(EchoAnswerAddress(body), address) << body;
        // The same bodies run through the fuzz target; its result is ignored, so only a crash or a
        // check inside it can fail here.
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
    }
}

TEST(EchoAnswerAddress, SeedsOfTheFuzzTargetPass)
{
    // The macro must be a string literal, as it is joined to the path at compile time. A missing
    // folder throws and so fails the test.
    for (const auto& entry : std::filesystem::directory_iterator(SUITE_TEST_DIR "/fuzz/corpus/echo_answer")) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
}

} // namespace
} // namespace farbeacon
