// Small hand-made MPEG-2 streams for the header and control tests.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "corvista/decoder/vlc_tables.h"
#include "syntax_writer.h"

namespace corvista::mpeg2::testing {

// What a test may vary in the sequence header and its extension; the defaults describe a 16x16
// progressive 4:2:0 stream. The writers below append one syntax unit each to the caller's
// BitWriter and do not check the order, so the caller keeps it: sequence header, optional GOP
// header, picture header, then the slices. flat_stream does this for whole streams.
struct SequenceFields {
    int width = 16;
    int height = 16;
    bool progressive = true;
    int chroma_format = 1;
    int vbv_buffer_size = 112;
    bool extension = true;
    // Null writes a load flag of 0 and no matrix. The struct does not own the arrays; they must
    // live until write_sequence_header has run.
    const std::array<uint8_t, 64>* intra_matrix = nullptr;      // transmitted order
    const std::array<uint8_t, 64>* non_intra_matrix = nullptr;  // transmitted order
};

inline void write_sequence_header(BitWriter& w, const SequenceFields& s) {
    w.start_code(0xB3);
    // Only the low 12 bits fit here; the two above them go into the extension. Width 4256 (0x10A0)
    // writes 0x0A0 here and 1 there.
    w.put(uint32_t(s.width) & 0xFFF, 12);
    w.put(uint32_t(s.height) & 0xFFF, 12);
    w.put(2, 4);
    w.put(3, 4);
    w.put(5000, 18);
    w.put(1, 1);
    // Split like the sizes: 1500 writes 476 here and 1 into the eight extension bits.
    w.put(uint32_t(s.vbv_buffer_size) & 0x3FF, 10);
    w.put(0, 1);
    for (const auto* m : {s.intra_matrix, s.non_intra_matrix}) {
        w.put(m != nullptr, 1);
        if (m)
            for (uint8_t v : *m) w.put(v, 8);
    }
    if (!s.extension) return;
    w.start_code(0xB5);
    w.put(1, 4);
    w.put(0x48, 8);
    w.put(s.progressive, 1);
    w.put(uint32_t(s.chroma_format), 2);
    w.put(uint32_t(s.width) >> 12, 2);
    w.put(uint32_t(s.height) >> 12, 2);
    w.put(0, 12);
    w.put(1, 1);
    w.put(uint32_t(s.vbv_buffer_size) >> 10, 8);
    w.put(0, 1);
    w.put(0, 7);
}

inline void write_gop_header(BitWriter& w) {
    w.start_code(0xB8);
    w.put(1 << 12, 25);
    w.put(1, 1);
    w.put(0, 1);
}

struct PictureFields {
    int type = 1;
    int structure = 3;
    // 15 marks a vector range as unused, which suits the default intra picture.
    int f_code = 15;  // all four
    bool coding_extension = true;
};

inline void write_picture_header(BitWriter& w, const PictureFields& p) {
    w.start_code(0x00);
    w.put(0, 10);
    w.put(uint32_t(p.type), 3);
    w.put(0xFFFF, 16);
    if (p.type >= 2) w.put(7, 4);
    if (p.type == 3) w.put(7, 4);
    w.put(0, 1);
    if (!p.coding_extension) return;
    w.start_code(0xB5);
    w.put(8, 4);
    for (int i = 0; i < 4; ++i) w.put(uint32_t(p.f_code), 4);
    w.put(0, 2);                           // intra_dc_precision 8 bits
    w.put(uint32_t(p.structure), 2);
    w.put(0, 1);                           // top_field_first
    w.put(p.structure == 3, 1);            // frame_pred_frame_dct: no dct_type in frames
    w.put(0, 5);                           // concealment .. repeat_first_field
    w.put(1, 1);                           // chroma_420_type
    w.put(1, 1);                           // progressive_frame
    w.put(0, 1);
}

// An intra slice for one macroblock row whose every block is DC-only at `level` (the DC
// predictor starts at 128: the first block codes the difference, the rest code 0).
inline void write_flat_intra_row(BitWriter& w, int row, int columns, int level = 128) {
    // Slice codes count from 1, because code 0x00 starts a picture. They end at 0xAF, so row must
    // stay below 175.
    w.start_code(uint8_t(row + 1));
    w.put(8, 5);
    w.put(0, 1);
    for (int c = 0; c < columns; ++c) {
        w.put_code("1");  // address increment 1
        w.put_code("1");  // intra
        for (int b = 0; b < 6; ++b) {
            const bool luma = b < 4;
            // Each component has its own DC predictor, reset at the slice start. Blocks 0, 4 and 5
            // of the first macroblock therefore carry the whole step, and every later block codes
            // 0. Level 90 gives -38 three times.
            const int diff = c == 0 && (b == 0 || !luma) ? level - 128 : 0;
            int size = 0;
            // Counts the bits of the magnitude: 38 is 100110, so size is 6. A difference of 0
            // keeps size 0 and sends no bits after the size code.
            for (int m = diff < 0 ? -diff : diff; m; m >>= 1) ++size;
            for (const vlc::Code& code : luma ? std::span<const vlc::Code>(vlc::kDcSizeLuma)
                                              : std::span<const vlc::Code>(vlc::kDcSizeChroma))
                if (code.value == size) w.put_code(code.bits);
            // A negative difference is sent as diff + 2^size - 1, so its leading bit is 0: -38
            // becomes 25, or 011001, while +38 stays 100110.
            if (size) w.put(uint32_t(diff > 0 ? diff : diff + (1 << size) - 1), size);
            w.put_code("10");  // end of block
        }
    }
}

// A complete progressive I-picture stream of flat grey (or `level`) frames.
inline std::vector<uint8_t> flat_stream(int width, int height, int frames, int level = 128,
                                        SequenceFields fields = {}) {
    BitWriter w;
    fields.width = width;
    fields.height = height;
    write_sequence_header(w, fields);
    write_gop_header(w);
    for (int f = 0; f < frames; ++f) {
        write_picture_header(w, {});
        // Sizes round up to whole macroblocks: a height of 30 gives two rows.
        for (int row = 0; row < (height + 15) / 16; ++row) write_flat_intra_row(w, row, (width + 15) / 16, level);
    }
    w.start_code(0xB7);
    return w.finish();
}

}  // namespace corvista::mpeg2::testing
