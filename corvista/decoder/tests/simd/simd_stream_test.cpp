// Whole streams: every conformance stream decoded with each processor class this machine
// runs gives the same frames, byte for byte, as with the plain kernels.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "yuv_frames.h"

namespace corvista::mpeg2::testing {
namespace {

// Takes the first word of each line in the manifest and skips blank lines. A manifest that cannot
// be opened gives an empty list, not an error, because the list is read while tests are being
// registered; ListsStreams turns that case into a failure.
std::vector<std::string> stream_names() {
    std::vector<std::string> names;
    std::ifstream in(std::string(MPEG2_STREAM_DIR) + "/streams.txt");
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string name;
        if (fields >> name) names.push_back(name);
    }
    return names;
}

class ClassesAgree : public ::testing::TestWithParam<std::string> {};

TEST_P(ClassesAgree, OnEveryFrame) {
    const std::vector<uint8_t> stream = read_file(std::string(MPEG2_STREAM_DIR) + "/" + GetParam() + ".m2v");
    const DecodedStream plain = decode_stream(stream, ProcessorClass::Plain);
    // Without this, two empty results would count as agreement.
    ASSERT_FALSE(plain.frames.empty());
    const ProcessorClass best = classify_processor(read_cpu_features());
    for (auto c : {ProcessorClass::Sse2, ProcessorClass::Avx2}) {
        // Passes over the class alone, so the lower ones are still tested on this machine.
        if (c > best) continue;
        SCOPED_TRACE(std::string(processor_class_name(c)));
        const DecodedStream fast = decode_stream(stream, c);
        // Must stop the test on a mismatch, since the loop below indexes both lists by the plain
        // count.
        ASSERT_EQ(fast.frames.size(), plain.frames.size());
        EXPECT_EQ(fast.stats.errors, plain.stats.errors);
        for (size_t i = 0; i < plain.frames.size(); ++i) {
            const Frame &a = fast.frames[i], &b = plain.frames[i];
            ASSERT_TRUE(a.y == b.y && a.cb == b.cb && a.cr == b.cr) << "frame " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, ClassesAgree, ::testing::ValuesIn(stream_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string n = info.param;
                             // googletest accepts only letters, digits and underscores here, so
                             // a-b.c becomes a_b_c. Names must stay distinct after this.
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST(ClassesAgreeManifest, ListsStreams) { EXPECT_FALSE(stream_names().empty()); }

}  // namespace
}  // namespace corvista::mpeg2::testing
