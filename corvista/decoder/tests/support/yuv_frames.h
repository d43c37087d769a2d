// Reading reference decoder output and comparing frames, for the conformance tests.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "corvista/decoder/stream_decoder.h"

namespace corvista::mpeg2::testing {

// Raw yuv420p frames of the given display size (ffmpeg -f rawvideo -pix_fmt yuv420p).
std::vector<Frame> read_yuv420p(const std::string& path, int width, int height);

// libmpeg2's "mpeg2dec -o pgmpipe" output: one PGM per frame, Y on top, then each chroma
// line as Cb and Cr side by side; the PGM may be wider/taller than the display size.
std::vector<Frame> read_mpeg2dec_pgm(const std::string& path, int width, int height);

std::vector<uint8_t> read_file(const std::string& path);

struct PlaneDiff {
    int max_abs = 0;
    double psnr = 0;  // 99 when identical
};

struct FrameDiff {
    PlaneDiff y, cb, cr;
    double worst_block_mad = 0;  // worst mean absolute difference of a 16 x 16 luma block
    bool identical() const { return y.max_abs == 0 && cb.max_abs == 0 && cr.max_abs == 0; }
    double min_psnr() const;
    int max_abs() const;
};

FrameDiff compare_frames(const Frame& a, const Frame& b);

}  // namespace corvista::mpeg2::testing
