// Command-line MPEG-2 video decoder: elementary stream in, raw planar 4:2:0 frames out
// (Y, then Cb, then Cr of each frame) in display order, or packed YUY2 frames as the decoder
// filter delivers them.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "corvista/decoder/convert.h"
#include "corvista/decoder/stream_decoder.h"

using namespace corvista::mpeg2;

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: corvista-mpeg2dec [--cpu plain|sse2|avx2] [--stats] [--null]\n"
                 "                         [--yuy2 progressive|blend [--brightness N]] INPUT [OUTPUT]\n"
                 "Decodes an MPEG-2 video elementary stream (INPUT '-' reads standard input)\n"
                 "to raw yuv420p frames in display order (OUTPUT '-' or none: standard output).\n"
                 "--yuy2 converts each frame to packed YUY2 instead, line by line as it is\n"
                 "(progressive) or with the deinterlacing blend, luma shifted by N (-128..127).\n"
                 "--null decodes (and converts) and writes nothing (speed measurements).\n");
    return 2;
}

// Writes w bytes of each row and steps by stride, so any padding between w and stride stays out of
// the output. The first short write ends the plane.
bool write_plane(std::FILE* out, const uint8_t* p, int stride, int w, int h) {
    for (int y = 0; y < h; ++y)
        if (std::fwrite(p + ptrdiff_t(y) * stride, 1, size_t(w), out) != size_t(w)) return false;
    return true;
}

// The whole text must be one decimal number: from_chars takes neither leading blanks nor a plus
// sign, and the end test refuses "12x". An empty text fails as well. The range is tested on the
// int before narrowing, so 128 gives nullopt and doesn't wrap to -128.
std::optional<int8_t> parse_brightness(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < -128 || value > 127)
        return std::nullopt;
    return int8_t(value);
}

const char* refusal_text(StartResult r) {
    switch (r) {
        case StartResult::NotFourTwoZero: return "only 4:2:0 streams are decoded";
        case StartResult::NotMpeg2: return "not an MPEG-2 video stream (MPEG-1 is not decoded)";
        case StartResult::OutOfMemory: return "cannot allocate the frame buffers";
        default: return "stream refused";
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<ProcessorClass> cpu;
    bool print_stats = false;
    bool discard = false;
    std::optional<std::string> yuy2;
    int8_t brightness = 0;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but stands last fails the i + 1 < argc test, falls through
        // to the '-' test further down and ends in the usage text.
        if (arg == "--cpu" && i + 1 < argc) {
            cpu = parse_processor_class(argv[++i]);
            if (!cpu) return usage();
        } else if (arg == "--stats") {
            print_stats = true;
        } else if (arg == "--null") {
            discard = true;
        } else if (arg == "--yuy2" && i + 1 < argc) {
            yuy2 = argv[++i];
            if (*yuy2 != "progressive" && *yuy2 != "blend") return usage();
        } else if (arg == "--brightness" && i + 1 < argc) {
            const auto value = parse_brightness(argv[++i]);
            if (!value) return usage();
            brightness = *value;
        } else if (arg.size() > 1 && arg[0] == '-' ) {
            return usage();
        } else {
            // A lone "-" is only one character long, so the option test lets it through and it
            // lands here as a name for standard input or output.
            files.push_back(arg);
        }
    }
    if (files.empty() || files.size() > 2) return usage();
    // Tested after the loop so that --brightness may stand before --yuy2.
    if (brightness != 0 && !yuy2) return usage();

    std::FILE* in = files[0] == "-" ? stdin : std::fopen(files[0].c_str(), "rb");
    if (!in) {
        std::fprintf(stderr, "corvista-mpeg2dec: cannot open %s: %s\n", files[0].c_str(), std::strerror(errno));
        return 1;
    }
    const bool to_stdout = files.size() < 2 || files[1] == "-";
    // With --null an OUTPUT name is accepted but never opened, so an existing file of that name
    // keeps its contents.
    std::FILE* out = discard ? nullptr : to_stdout ? stdout : std::fopen(files[1].c_str(), "wb");
    if (!out && !discard) {
        // files[1] exists here: with a single name out is stdout, which isn't null.
        std::fprintf(stderr, "corvista-mpeg2dec: cannot create %s: %s\n", files[1].c_str(), std::strerror(errno));
        return 1;
    }

    // The routine is chosen for the decoder's processor class once it exists.
    ConvertFn convert = nullptr;
    // The value is used in two parts: the sign picks the conversion routine once, the magnitude
    // goes along with every call.
    const Brightness offset = BrightnessFromValue(brightness);
    std::vector<uint8_t> packed;
    bool write_failed = false;
    // The callback captures by reference, so it sees the value convert is given after this
    // constructor. That assignment has to come before the first feed, or early frames would go out
    // as planes.
    StreamDecoder decoder(
        [&](const FrameView& f) {
            if (convert) {
                // YUY2 takes two bytes per pixel: a 720 x 576 frame has rows of 1,440 bytes and
                // fills 829,440 bytes. The buffer is kept between frames, so frames of the same
                // size don't allocate again.
                const ptrdiff_t stride = 2 * ptrdiff_t(f.width);
                packed.resize(size_t(stride) * size_t(f.height));
                convert({f.y, f.cb, f.cr, f.y_stride, f.c_stride, f.width, f.height, f.height, packed.data(), stride,
                         offset.magnitude});
                // A failed write is remembered and the short circuit skips all later writes.
                // Decoding still runs to the end of the input, so the statistics cover the whole
                // stream.
                if (!discard)
                    write_failed = write_failed || std::fwrite(packed.data(), 1, packed.size(), out) != packed.size();
                return;
            }
            if (discard) return;
            // The planes must go out in the order Y, Cb, Cr. A failure in one skips the rest of
            // this frame and every later one.
            write_failed = write_failed || !write_plane(out, f.y, f.y_stride, f.width, f.height) ||
                           !write_plane(out, f.cb, f.c_stride, f.chroma_width(), f.chroma_height()) ||
                           !write_plane(out, f.cr, f.c_stride, f.chroma_width(), f.chroma_height());
        },
        cpu);
    if (yuy2) {
        // The processor class is asked of the decoder, not taken from cpu, which is empty when
        // --cpu wasn't given.
        const ConvertKernels& kernels = convert_kernels_for(decoder.decoder().ActiveProcessorClass());
        convert = (*yuy2 == "blend" ? kernels.blending : kernels.progressive)[offset.sign];
    }
    std::vector<uint8_t> buffer(64 * 1024);
    size_t n;
    // fread returns 0 both at the end of the input and on an error. A short last block is still
    // fed, with n as its length.
    while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
        decoder.feed(std::span<const uint8_t>(buffer.data(), n));
    // Tells a read error from the end of the input; it must be asked before the stream is closed.
    const bool read_failed = std::ferror(in);
    // Runs after a read error too, and before the flush below, so that frames the callback still
    // receives here reach the output.
    decoder.finish();
    if (in != stdin) std::fclose(in);
    // Output is buffered, so a full disk may show only at the flush or the close. stdout is
    // flushed but not closed, and with --null there is nothing to do.
    if (out && (std::fflush(out) != 0 || (out != stdout && std::fclose(out) != 0))) write_failed = true;

    // The statistics go to stderr, apart from frames on stdout, and are printed before the failure
    // checks, so a failed run reports them too.
    const DecodeStats& s = decoder.decoder().Stats();
    if (print_stats)
        std::fprintf(stderr, "kernels %s, pictures %llu, frames shown %llu, dropped %llu, errors %llu (last %u)\n",
                     std::string(processor_class_name(decoder.decoder().ActiveProcessorClass())).c_str(),
                     (unsigned long long)s.pictures, (unsigned long long)decoder.frames_shown(),
                     (unsigned long long)decoder.frames_dropped(), (unsigned long long)s.errors,
                     unsigned(s.last_error));
    if (print_stats) {
        const SyntaxCounts& c = s.syntax;
        std::fprintf(stderr,
                     "syntax: field pictures %llu, intra vlc %llu, alternate scan %llu, non-linear %llu, "
                     "dc precision >8 %llu, repeat first field %llu, large f_code %llu, quant matrix ext %llu, "
                     "loaded matrices %llu, mid-row slices %llu, address escapes %llu, skipped %llu, intra %llu, "
                     "frame mc %llu, field mc %llu, 16x8 %llu, dual prime %llu, bidirectional %llu, "
                     "field dct %llu, concealment %llu, coefficient escapes %llu\n",
                     (unsigned long long)c.field_pictures, (unsigned long long)c.intra_vlc_pictures,
                     (unsigned long long)c.alternate_scan_pictures, (unsigned long long)c.non_linear_quantiser_pictures,
                     (unsigned long long)c.high_dc_precision_pictures, (unsigned long long)c.repeat_first_field_pictures,
                     (unsigned long long)c.large_f_code_pictures, (unsigned long long)c.quant_matrix_extensions,
                     (unsigned long long)c.loaded_matrices, (unsigned long long)c.mid_row_slices,
                     (unsigned long long)c.address_escapes, (unsigned long long)c.skipped_macroblocks,
                     (unsigned long long)c.intra_macroblocks, (unsigned long long)c.frame_prediction,
                     (unsigned long long)c.field_prediction, (unsigned long long)c.prediction_16x8,
                     (unsigned long long)c.dual_prime, (unsigned long long)c.bidirectional,
                     (unsigned long long)c.field_dct, (unsigned long long)c.concealment_vectors,
                     (unsigned long long)c.coefficient_escapes);
    }
    // The first failure found decides the message: reading, then writing, then a refused stream.
    // Each exits with 1, wrong usage with 2. Errors counted in the statistics don't change the
    // exit code.
    if (read_failed) {
        std::fprintf(stderr, "corvista-mpeg2dec: read error\n");
        return 1;
    }
    if (write_failed) {
        std::fprintf(stderr, "corvista-mpeg2dec: write error\n");
        return 1;
    }
    if (auto r = decoder.refusal()) {
        std::fprintf(stderr, "corvista-mpeg2dec: %s\n", refusal_text(*r));
        return 1;
    }
    return 0;
}
