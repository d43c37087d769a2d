/*
 * Loads decoder output from two file layouts into planar 4:2:0 frames and measures how far two
 * frames differ. Both readers take the whole file into memory, cut each picture to the caller's
 * display size and stop quietly at an incomplete last picture, so a short file shows up as a lower
 * frame count. A file that cannot be opened throws instead.
 */
#include "yuv_frames.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace corvista::mpeg2::testing {

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

namespace {

// Chroma sizes round up, so a 5 x 3 frame has 15 luma samples and 3 x 2 = 6 in each chroma plane.
Frame empty_frame(int width, int height) {
    Frame f;
    f.width = width;
    f.height = height;
    f.y.resize(size_t(width) * height);
    f.cb.resize(size_t((width + 1) / 2) * ((height + 1) / 2));
    f.cr.resize(f.cb.size());
    return f;
}

PlaneDiff compare_plane(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    PlaneDiff d;
    double sse = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const int e = int(a[i]) - int(b[i]);
        d.max_abs = std::max(d.max_abs, std::abs(e));
        sse += double(e) * e;
    }
    // Equal planes have no squared error to divide by, hence the fixed 99. If every sample is off
    // by one, the result is about 48.1 dB.
    d.psnr = sse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(a.size()) / sse);
    return d;
}

}  // namespace

std::vector<Frame> read_yuv420p(const std::string& path, int width, int height) {
    const std::vector<uint8_t> data = read_file(path);
    const Frame shape = empty_frame(width, height);
    const size_t frame_size = shape.y.size() + 2 * shape.cb.size();
    std::vector<Frame> frames;
    // At 176 x 128 a frame takes 22528 + 2 * 5632 = 33792 bytes, so a 70000-byte file yields two
    // frames and the last 2416 bytes are ignored.
    for (size_t at = 0; at + frame_size <= data.size(); at += frame_size) {
        Frame f = shape;
        auto p = data.begin() + ptrdiff_t(at);
        std::copy_n(p, f.y.size(), f.y.begin());
        std::copy_n(p + ptrdiff_t(f.y.size()), f.cb.size(), f.cb.begin());
        std::copy_n(p + ptrdiff_t(f.y.size() + f.cb.size()), f.cr.size(), f.cr.begin());
        frames.push_back(std::move(f));
    }
    return frames;
}

std::vector<Frame> read_mpeg2dec_pgm(const std::string& path, int width, int height) {
    const std::vector<uint8_t> data = read_file(path);
    std::vector<Frame> frames;
    size_t at = 0;
    auto token = [&]() {
        while (at < data.size() && std::isspace(data[at])) ++at;
        std::string t;
        while (at < data.size() && !std::isspace(data[at])) t += char(data[at++]);
        return t;
    };
    while (at < data.size()) {
        // At the end of the data token() returns an empty string, which also ends the loop here.
        if (token() != "P5") break;
        const int pgm_w = std::atoi(token().c_str());
        const int pgm_h = std::atoi(token().c_str());
        token();  // maxval
        // Skip exactly one byte: the first samples may themselves have white space values such as
        // 10 or 32.
        ++at;     // the single white space before the raster
        if (at + size_t(pgm_w) * pgm_h > data.size()) break;
        const uint8_t* raster = data.data() + at;
        at += size_t(pgm_w) * pgm_h;
        // Luma height: the PGM holds luma lines, then half as many chroma lines.
        const int luma_h = pgm_h * 2 / 3;
        Frame f = empty_frame(width, height);
        const int cw = (width + 1) / 2, ch = (height + 1) / 2;
        for (int y = 0; y < height; ++y) std::copy_n(raster + y * pgm_w, width, f.y.begin() + y * width);
        for (int y = 0; y < ch; ++y) {
            // Chroma begins after the coded luma lines, not after the display height, so padding
            // lines are passed over.
            const uint8_t* line = raster + (luma_h + y) * pgm_w;
            std::copy_n(line, cw, f.cb.begin() + y * cw);
            // Cr starts at half the PGM width, not at cw: with 170 pixels shown of 176, cw is 85
            // but Cr begins at 88.
            std::copy_n(line + pgm_w / 2, cw, f.cr.begin() + y * cw);
        }
        frames.push_back(std::move(f));
    }
    return frames;
}

double FrameDiff::min_psnr() const { return std::min({y.psnr, cb.psnr, cr.psnr}); }
int FrameDiff::max_abs() const { return std::max({y.max_abs, cb.max_abs, cr.max_abs}); }

FrameDiff compare_frames(const Frame& a, const Frame& b) {
    // Checked first because the loops below take their bounds and stride from a alone.
    if (a.width != b.width || a.height != b.height) throw std::runtime_error("frame sizes differ");
    FrameDiff d;
    d.y = compare_plane(a.y, b.y);
    d.cb = compare_plane(a.cb, b.cb);
    d.cr = compare_plane(a.cr, b.cr);
    // Only whole blocks count: at height 1080 the last 8 lines are left out here, though the plane
    // figures include them.
    for (int by = 0; by + 16 <= a.height; by += 16)
        for (int bx = 0; bx + 16 <= a.width; bx += 16) {
            long sum = 0;
            for (int y = by; y < by + 16; ++y)
                for (int x = bx; x < bx + 16; ++x)
                    sum += std::abs(int(a.y[size_t(y) * a.width + x]) - int(b.y[size_t(y) * a.width + x]));
            d.worst_block_mad = std::max(d.worst_block_mad, double(sum) / 256.0);
        }
    return d;
}

}  // namespace corvista::mpeg2::testing
