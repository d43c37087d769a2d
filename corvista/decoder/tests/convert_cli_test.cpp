// corvista-mpeg2dec --yuy2: progressive YUY2 of every exact-tier stream, unpacked to planar
// 4:2:0, equals ffmpeg's decoding byte for byte; the blending filter with a brightness equals
// the plain routine applied to the decoded frames.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "corvista/decoder/convert.h"
#include "platform/sys/spawn.h"
#include "yuv_frames.h"

namespace corvista::mpeg2 {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

// One line of the stream list. The name is also the base of the stream's file names, and the tier
// decides which tests use the entry.
struct StreamEntry {
    std::string name;
    std::string tier;
    int width = 0;
    int height = 0;
};

// A list that cannot be opened gives an empty vector and no error, so the callers check that they
// have something to test.
std::vector<StreamEntry> ListStreams() {
    std::ifstream list(std::string(MPEG2_STREAM_DIR) + "/streams.txt");
    std::vector<StreamEntry> streams;
    for (std::string line; std::getline(list, line);) {
        std::istringstream words(line);
        StreamEntry s;
        // A line counts only if all four fields parse, so blank lines and lines of prose drop out.
        // Words after the fourth are ignored.
        if (words >> s.name >> s.tier >> s.width >> s.height) streams.push_back(s);
    }
    return streams;
}

class ConvertCli : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes that run at the same time from
        // overwriting each other's output.
        output_ = fs::temp_directory_path() / ("convert_cli_test_" + std::to_string(::getpid()) + ".yuy2");
    }
    // Removing a file that was never written is not an error, so tests that produce no output can
    // share this.
    void TearDown() override { fs::remove(output_); }

    // The decoder's YUY2 output for `stream` with `options`.
    std::vector<uint8_t> Run(const std::string& stream, std::vector<std::string> options) {
        std::vector<std::string> argv{CORVISTA_MPEG2DEC};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(stream);
        argv.push_back(output_.string());
        std::string error;
        const auto result = sys::RunProgram(argv, std::chrono::minutes(2), &error);
        EXPECT_TRUE(result) << error;
        // The result is dereferenced below, so a program that could not be run ends here with an
        // empty output. A nonzero exit code is only recorded, and the file is still read.
        if (!result) return {};
        EXPECT_EQ(result->exitCode, 0) << result->errors;
        return read_file(output_.string());
    }

    fs::path output_;
};

// YUY2 frames as planar 4:2:0: the luma bytes, and the chroma bytes of the even lines.
std::vector<uint8_t> Unpack(const std::vector<uint8_t>& yuy2, int width, int height) {
    const size_t frame = size_t(width) * size_t(height) * 2;
    std::vector<uint8_t> planar;
    // Steps over whole frames only; bytes of an incomplete last frame are dropped, so a caller has
    // to check the total size as well.
    for (size_t at = 0; at + frame <= yuy2.size(); at += frame) {
        const uint8_t* f = yuy2.data() + at;
        // Even bytes are luma; of the odd ones, offset 1 in every four is Cb and offset 3 is Cr.
        // For a width of 4 a line gives luma from bytes 0, 2, 4, 6, Cb from 1, 5 and Cr from 3, 7.
        for (size_t i = 0; i < frame; i += 2) planar.push_back(f[i]);
        for (int offset : {1, 3})
            for (int line = 0; line < height; line += 2)
                for (int k = 0; k < width / 2; ++k) planar.push_back(f[size_t(line) * 2 * size_t(width) + 4 * size_t(k) + size_t(offset)]);
    }
    return planar;
}

TEST_F(ConvertCli, ProgressiveOfExactStreamsEqualsFfmpeg) {
    int checked = 0;
    for (const StreamEntry& s : ListStreams()) {
        if (s.tier != "exact") continue;
        SCOPED_TRACE(s.name);
        ASSERT_EQ(s.width % 2, 0) << "odd widths carry no Cr for their last pixel";
        const std::string base = std::string(MPEG2_STREAM_DIR) + "/" + s.name;
        const auto yuy2 = Run(base + ".m2v", {"--yuy2", "progressive"});
        const auto reference = read_file(base + ".ffmpeg.yuv");
        // Checked first because an empty reference would equal an empty output.
        ASSERT_FALSE(reference.empty());
        // YUY2 takes 2 bytes a pixel and 4:2:0 takes 1.5, hence 4 / 3: a 720 x 480 frame has
        // 691200 bytes against 518400. This also catches surplus bytes that Unpack leaves out.
        EXPECT_EQ(yuy2.size(), reference.size() * 4 / 3);
        EXPECT_TRUE(Unpack(yuy2, s.width, s.height) == reference);
        ++checked;
    }
    // Without this count a list that has no exact-tier entry would pass without comparing
    // anything.
    EXPECT_GT(checked, 0) << "no exact-tier streams";
}

TEST_F(ConvertCli, BlendingWithBrightnessEqualsThePlainRoutine) {
    const auto streams = ListStreams();
    ASSERT_FALSE(streams.empty());
    const StreamEntry& s = streams.front();
    const std::string stream = std::string(MPEG2_STREAM_DIR) + "/" + s.name + ".m2v";
    const auto yuy2 = Run(stream, {"--yuy2", "blend", "--brightness", "-20"});

    std::vector<uint8_t> expected;
    StreamDecoder decoder([&](const FrameView& f) {
        // The stride is exactly the line's 2 * width bytes, so the frames can be appended without
        // gaps and compared with the program's file. The -20 of the command line becomes the
        // subtracting routine with magnitude 20.
        const ptrdiff_t stride = 2 * ptrdiff_t(f.width);
        std::vector<uint8_t> packed(size_t(stride) * size_t(f.height));
        plain_convert_kernels().blending[kSubtractBrightness](
            {f.y, f.cb, f.cr, f.y_stride, f.c_stride, f.width, f.height, f.height, packed.data(), stride, 20});
        expected.insert(expected.end(), packed.begin(), packed.end());
    });
    decoder.feed(read_file(stream));
    // Delivers the frames still held back, which have to be in `expected` before the comparison.
    decoder.finish();
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(yuy2 == expected) << s.name;
}

TEST_F(ConvertCli, RefusesBadConversionOptions) {
    // The cases are an unknown filter name, a brightness one above the largest signed byte, one
    // that is no number, and a brightness without --yuy2. The first element spells out its type
    // because the list's element type is deduced from it.
    for (std::vector<std::string> options : {std::vector<std::string>{"--yuy2", "weave"},
                                             {"--yuy2", "blend", "--brightness", "128"},
                                             {"--yuy2", "blend", "--brightness", "x"},
                                             {"--brightness", "5"}}) {
        std::vector<std::string> argv{CORVISTA_MPEG2DEC};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back("/dev/null");
        const auto result = sys::RunProgram(argv, std::chrono::seconds(30));
        ASSERT_TRUE(result);
        // Bad options must end with exit code 2, apart from the 0 that Run expects of a
        // conversion.
        EXPECT_EQ(result->exitCode, 2) << options.back();
    }
}

}  // namespace
}  // namespace corvista::mpeg2
