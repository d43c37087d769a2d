// A small MPEG-2 video stream writer for syntax no encoder at hand produces: field pictures,
// 16 x 8 and dual-prime prediction in field pictures, concealment vectors, quant matrix
// extensions, mid-row slices, long skip runs. Every residual is a DC coefficient chosen so
// that any accurate inverse DCT reconstructs whole numbers: decoders must agree exactly.
// Motion vectors are random but keep every prediction inside the reference picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvista::mpeg2::testing {

class BitWriter {
public:
    void put(uint32_t value, int bits);
    void put_code(const char* bits);  // '0'/'1' characters, spaces ignored
    // Pads to a byte with zeros, then writes 0x00 0x00 0x01 `code`.
    void start_code(uint8_t code);
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    // Pads the last byte with zeros.
    std::vector<uint8_t> finish();

private:
    std::vector<uint8_t> bytes_;
    uint32_t pending_ = 0;
    int pending_bits_ = 0;
};

struct SyntaxStreamOptions {
    std::string name;
    int width = 176;
    int height = 128;  // a multiple of 32 for interlaced sequences
    bool progressive_sequence = false;
    int gops = 2;
    int gop_frames = 7;            // display order I B B P B B P
    int b_frames = 2;              // between reference frames
    int field_pair_percent = 50;   // frames coded as two field pictures (interlaced only)
    bool frame_pred_frame_dct_always = false;
    bool dual_prime = true;
    bool concealment_vectors = true;
    bool custom_matrices = false;      // load matrices in the sequence header
    bool quant_matrix_extensions = false;
    bool extra_extensions = false;     // user data, display, copyright extensions
    bool vary_coding_tools = true;     // intra_vlc_format, q_scale_type, alternate_scan, dc precision
    int skip_percent = 25;
    uint32_t seed = 1;
};

std::vector<uint8_t> write_syntax_stream(const SyntaxStreamOptions& options);

// The streams of the exact conformance tier.
std::vector<SyntaxStreamOptions> syntax_stream_catalogue();

// The same syntax on small pictures, one GOP each: quick seeds for fuzzing.
std::vector<SyntaxStreamOptions> small_syntax_streams();

}  // namespace corvista::mpeg2::testing
