// mpeg2-compare STREAM REFERENCE: decodes STREAM and prints per-frame differences against a
// reference decoder's output (.yuv raw yuv420p, .pgm libmpeg2 pgmpipe). A debugging aid.
#include <cstdio>
#include <string>

#include "yuv_frames.h"

using namespace corvista::mpeg2;
using namespace corvista::mpeg2::testing;

// Decodes the stream once, then measures it against each reference in turn. The exit status is 2
// for missing arguments, 1 when nothing was decoded and 0 otherwise, even if frames differ.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: mpeg2-compare STREAM REFERENCE...\n");
        return 2;
    }
    const auto stream = read_file(argv[1]);
    const DecodedStream ours = decode_stream(stream);
    if (ours.frames.empty()) {
        std::fprintf(stderr, "no frames decoded\n");
        return 1;
    }
    // The first frame's size is used to read each reference, so it has to hold for the whole
    // stream.
    const int w = ours.frames[0].width, h = ours.frames[0].height;
    std::printf("ours: %zu frames %dx%d, %llu errors (last %u)\n", ours.frames.size(), w, h,
                (unsigned long long)ours.stats.errors, unsigned(ours.stats.last_error));
    for (int r = 2; r < argc; ++r) {
        const std::string ref = argv[r];
        // The length test comes first because size() - 4 would wrap around for a shorter name and
        // make substr throw.
        const auto frames = ref.size() > 4 && ref.substr(ref.size() - 4) == ".pgm" ? read_mpeg2dec_pgm(ref, w, h)
                                                                                   : read_yuv420p(ref, w, h);
        std::printf("%s: %zu frames\n", ref.c_str(), frames.size());
        // Only frames present on both sides are compared; a surplus shows in the printed counts.
        for (size_t i = 0; i < std::min(frames.size(), ours.frames.size()); ++i) {
            const FrameDiff d = compare_frames(ours.frames[i], frames[i]);
            std::printf("  %3zu type %d  max %3d  psnr Y %6.2f Cb %6.2f Cr %6.2f  worst MAD %.2f\n", i,
                        ours.frames[i].coding_type, d.max_abs(), d.y.psnr, d.cb.psnr, d.cr.psnr,
                        d.worst_block_mad);
        }
    }
    return 0;
}
