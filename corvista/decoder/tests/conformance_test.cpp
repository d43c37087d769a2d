// Conformance against the two reference decoders, ffmpeg and libmpeg2's mpeg2dec, on the
// streams that tests/data/video/make-video-streams.sh makes. Built once per tier:
//   exact: syntax-writer streams, identical to both references;
//   intra: I pictures only, max abs difference <= 2 and PSNR >= 58 dB per frame and plane;
//   inter: every frame and plane >= 50 dB, average luma >= 55 dB, worst 16 x 16 luma block
//          mean abs difference <= 2.0, and the same pictures in the same order as ffmpeg.
// (The references differ from each other by up to 9 levels through IDCT rounding alone.)
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "yuv_frames.h"

namespace corvista::mpeg2::testing {
namespace {

struct StreamCase {
    std::string name;
    std::string tier;
    int width = 0;
    int height = 0;
    std::vector<std::string> features;
};

std::string stream_path(const std::string& file) { return std::string(MPEG2_STREAM_DIR) + "/" + file; }

std::vector<StreamCase> load_manifest() {
    std::vector<StreamCase> cases;
    std::ifstream in(stream_path("streams.txt"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        StreamCase c;
        std::string features;
        fields >> c.name >> c.tier >> c.width >> c.height >> features;
        const bool wanted = c.tier == MPEG2_TIER || (c.tier == "cut" && std::string(MPEG2_TIER) == "inter");
        if (!wanted) continue;
        std::istringstream list(features);
        for (std::string f; std::getline(list, f, ',');)
            if (f != "-") c.features.push_back(f);
        cases.push_back(c);
    }
    return cases;
}

uint64_t counter(const SyntaxCounts& c, const std::string& name) {
    const std::pair<const char*, uint64_t> all[] = {
        {"field_pictures", c.field_pictures},
        {"intra_vlc_pictures", c.intra_vlc_pictures},
        {"alternate_scan_pictures", c.alternate_scan_pictures},
        {"non_linear_quantiser_pictures", c.non_linear_quantiser_pictures},
        {"high_dc_precision_pictures", c.high_dc_precision_pictures},
        {"repeat_first_field_pictures", c.repeat_first_field_pictures},
        {"large_f_code_pictures", c.large_f_code_pictures},
        {"quant_matrix_extensions", c.quant_matrix_extensions},
        {"loaded_matrices", c.loaded_matrices},
        {"mid_row_slices", c.mid_row_slices},
        {"address_escapes", c.address_escapes},
        {"skipped_macroblocks", c.skipped_macroblocks},
        {"intra_macroblocks", c.intra_macroblocks},
        {"frame_prediction", c.frame_prediction},
        {"field_prediction", c.field_prediction},
        {"prediction_16x8", c.prediction_16x8},
        {"dual_prime", c.dual_prime},
        {"bidirectional", c.bidirectional},
        {"field_dct", c.field_dct},
        {"concealment_vectors", c.concealment_vectors},
        {"coefficient_escapes", c.coefficient_escapes},
    };
    for (const auto& [key, value] : all)
        if (name == key) return value;
    ADD_FAILURE() << "unknown syntax counter " << name;
    return 0;
}

class Conformance : public ::testing::TestWithParam<StreamCase> {};

// Our frames against one reference's, by the rules of the stream's tier.
void expect_tier(const StreamCase& c, const std::vector<Frame>& ours, const std::vector<Frame>& reference,
                 const std::string& who) {
    SCOPED_TRACE(who);
    double luma_psnr_sum = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const FrameDiff d = compare_frames(ours[i], reference[i]);
        if (c.tier == "exact") {
            EXPECT_TRUE(d.identical()) << "max abs difference " << d.max_abs();
        } else if (c.tier == "intra") {
            EXPECT_LE(d.max_abs(), 2);
            EXPECT_GE(d.min_psnr(), 58.0);
        } else {
            EXPECT_GE(d.min_psnr(), 50.0);
            EXPECT_LE(d.worst_block_mad, 2.0);
        }
        luma_psnr_sum += d.y.psnr;
        if (::testing::Test::HasFailure()) return;  // one frame tells the story
    }
    if (c.tier == "inter" || c.tier == "cut") {
        EXPECT_GE(luma_psnr_sum / double(ours.size()), 55.0);
    }
}

TEST_P(Conformance, MatchesBothReferences) {
    const StreamCase& c = GetParam();
    const DecodedStream ours = decode_stream(read_file(stream_path(c.name + ".m2v")));
    EXPECT_FALSE(ours.refusal.has_value());
    EXPECT_EQ(ours.stats.errors, 0u) << "last error " << unsigned(ours.stats.last_error);
    for (const std::string& f : c.features) {
        EXPECT_GT(counter(ours.stats.syntax, f), 0u) << f;
    }
    ASSERT_FALSE(ours.frames.empty());
    EXPECT_EQ(ours.frames[0].width, c.width);
    EXPECT_EQ(ours.frames[0].height, c.height);

    const auto by_ffmpeg = read_yuv420p(stream_path(c.name + ".ffmpeg.yuv"), c.width, c.height);
    auto by_libmpeg2 = read_mpeg2dec_pgm(stream_path(c.name + ".mpeg2dec.pgm"), c.width, c.height);
    ASSERT_EQ(ours.frames.size(), by_ffmpeg.size()) << "picture count differs from ffmpeg";
    if (c.tier == "cut") {
        // libmpeg2 also shows the leading B pictures whose forward reference precedes the cut.
        ASSERT_GT(by_libmpeg2.size(), ours.frames.size());
        by_libmpeg2.erase(by_libmpeg2.begin(),
                          by_libmpeg2.begin() + ptrdiff_t(by_libmpeg2.size() - ours.frames.size()));
    }
    ASSERT_EQ(ours.frames.size(), by_libmpeg2.size()) << "picture count differs from mpeg2dec";
    expect_tier(c, ours.frames, by_ffmpeg, "ffmpeg");
    expect_tier(c, ours.frames, by_libmpeg2, "mpeg2dec");
}

INSTANTIATE_TEST_SUITE_P(Streams, Conformance, ::testing::ValuesIn(load_manifest()),
                         [](const ::testing::TestParamInfo<StreamCase>& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST(ConformanceManifest, ListsStreamsOfThisTier) {
    EXPECT_FALSE(load_manifest().empty()) << "no " << MPEG2_TIER << " streams in " << stream_path("streams.txt");
}

}  // namespace
}  // namespace corvista::mpeg2::testing
