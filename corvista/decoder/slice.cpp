// Slices, macroblocks and blocks: the layers below the picture header.
#include <algorithm>
#include <cstring>

#include "corvista/decoder/decoder_core.h"

namespace corvista::mpeg2 {
namespace {

// The low byte of a slice start code is the macroblock row plus one, so 0x01 to 0xAF covers 175
// rows, or 2,800 lines; decode_slice() reads extra row bits for taller pictures.
constexpr uint32_t kFirstSliceCode = 0x00000101;
constexpr uint32_t kLastSliceCode = 0x000001AF;
constexpr int kMaxAddressIncrement = 1 << 20;  // far beyond any picture; ends escape runs

}  // namespace

// Decodes one slice, starting from the next start code. SliceEnd::Picture means that no further
// slice is to be expected: the data ran out, another kind of start code follows or the last
// macroblock is done. SliceEnd::Slice is also the answer to damage, so that decoding can resume at
// the next slice.
SliceEnd DecoderCore::decode_slice(int mb_count) {
    if (!bs.next_start_code()) {
        note_error(DecodeError::Underrun);
        return SliceEnd::Picture;
    }
    const uint32_t code = bs.show32();
    // Any other start code ends the picture and is left for the picture search, so that the
    // next picture is not lost when this one misses slices.
    if (code < kFirstSliceCode || code > kLastSliceCode) return SliceEnd::Picture;
    bs.skip(32);
    // Damage must not run into the next slice: every step stays before the next start code.
    const uint64_t slice_end = bs.next_prefix_position();
    // Used once within_unit() has failed: running out of data ends the picture, anything else
    // gives up this slice alone.
    auto ended = [&] { return error == DecodeError::Underrun ? SliceEnd::Picture : SliceEnd::Slice; };

    int row = int(code & 0xFF) - 1;
    // The three extra bits count in steps of 128 rows: start code 0x05 with extension 1 gives row
    // 4 + 128 = 132.
    if (seq.vertical_size > 2800) row += int(bs.get(3)) << 7;
    select_quantiser(int(bs.get(5)));
    while (bs.get_bit()) bs.skip(8);  // intra_slice_flag with its byte, extra_information_slice
    const int increment = read_address_increment();
    if (!within_unit(slice_end)) return ended();

    const int columns = geo.mb_columns;
    // The increment counts from the position just before the row, so 1 means the first column: row
    // 2 of a picture 45 macroblocks wide with increment 3 gives 90 + 3 - 1 = 92.
    int address = row * columns + increment - 1;
    // Zero is the failure value of read_address_increment(), and an increment above the column
    // count would leave the slice's own row.
    if (increment == 0 || increment > columns || address >= mb_count) {
        note_error(DecodeError::BadAddressIncrement);
        return SliceEnd::Slice;
    }

    stats.syntax.mid_row_slices += increment > 1;
    // The middle of the DC range at the picture's precision: 128 for precision 0, 1,024 for
    // precision 3. Predictors never carry over from one slice to the next.
    const int dc_reset = 128 << pic.intra_dc_precision;
    std::fill(std::begin(dc_pred), std::end(dc_pred), dc_reset);
    reset_motion_predictors();
    last_flags = 0;

    for (;;) {
        const bool ok = decode_macroblock(address);
        // Tested before ok, because a macroblock that failed for lack of data must end the picture
        // and not just the slice.
        if (!within_unit(slice_end)) return ended();
        if (!ok) return SliceEnd::Slice;
        if (++address >= mb_count) return SliceEnd::Picture;
        if (bs.show(23) == 0) return SliceEnd::Slice;  // a start code follows

        const int skip_to = read_address_increment();
        if (!within_unit(slice_end)) return ended();
        if (skip_to == 0) {
            note_error(DecodeError::BadAddressIncrement);
            return SliceEnd::Slice;
        }
        // address has already moved on by one, so an increment of 1 skips nothing and 3 skips two
        // macroblocks. The bound is tested on each round because a run of escapes can ask for far
        // more macroblocks than the picture has.
        for (int i = 1; i < skip_to; ++i) {
            if (address >= mb_count || pic.coding_type == kIPicture) {
                note_error(DecodeError::BadAddressIncrement);
                return SliceEnd::Slice;
            }
            if (!decode_skipped_macroblock(address++)) return SliceEnd::Slice;
        }
        // Skipping may stop exactly at the picture's end, but a coded macroblock still has to
        // follow the skipped ones.
        if (address >= mb_count) {
            note_error(DecodeError::BadAddressIncrement);
            return SliceEnd::Slice;
        }
    }
}

// Adds 33 for each escape to the final code: two escapes and a 5 give 71. Stuffing adds nothing. A
// valid increment is at least 1, which leaves 0 free to report a bad code or an endless escape
// run.
int DecoderCore::read_address_increment() {
    int total = 0;
    for (;;) {
        const int v = vlc.address_increment.read(bs, 0);
        if (v == vlc::kAddressStuffing) continue;
        if (v == vlc::kAddressEscape) {
            ++stats.syntax.address_escapes;
            total += 33;
            if (total > kMaxAddressIncrement) return 0;
            continue;
        }
        return v == 0 ? 0 : total + v;
    }
}

// Reads the type, the prediction type and the DCT type, in stream order, and derives the vector
// layout from them. On false the error has been noted and m is only partly filled.
bool DecoderCore::read_macroblock_modes(MacroblockModes& m) {
    m = MacroblockModes{};
    m.flags = vlc.macroblock_type[pic.coding_type].read(bs, -1);
    if (m.flags < 0) {
        note_error(DecodeError::BadMacroblockType);
        return false;
    }
    const bool frame = pic.picture_structure == kFramePicture;
    if (m.flags & (vlc::kMbForward | vlc::kMbBackward)) {
        // With frame_pred_frame_dct set, the stream carries no prediction type and frame
        // prediction is implied. A value of 0 read from the stream is not a valid type.
        m.motion_type = (frame && pic.frame_pred_frame_dct) ? kMotionFrame : int(bs.get(2));
        if (m.motion_type == 0) {
            note_error(DecodeError::BadPredictionType);
            return false;
        }
    } else {
        // Intra with concealment vectors, and P macroblocks without motion (zero vector).
        m.motion_type = frame ? kMotionFrame : kMotionField;
    }
    // Two vectors per direction occur for field prediction in a frame picture, one for each field,
    // and for 16x8 prediction in a field picture, one for each half.
    if (frame) {
        m.vector_count = m.motion_type == kMotionField ? 2 : 1;
        m.field_vectors = m.motion_type != kMotionFrame;
    } else {
        m.vector_count = m.motion_type == kMotion16x8 ? 2 : 1;
        m.field_vectors = true;
    }
    m.dual_prime = m.motion_type == kMotionDualPrime;
    if (m.dual_prime && (pic.coding_type != kPPicture || (m.flags & vlc::kMbBackward))) {
        note_error(DecodeError::BadPredictionType);
        return false;
    }
    // The bit is present only if the picture leaves the choice open and the macroblock has
    // coefficients; otherwise field_dct keeps its false from the reset above.
    if (frame && !pic.frame_pred_frame_dct && (m.flags & (vlc::kMbIntra | vlc::kMbPattern)))
        m.field_dct = bs.get_bit();

    SyntaxCounts& c = stats.syntax;
    c.field_dct += m.field_dct;
    if (m.flags & vlc::kMbIntra) {
        ++c.intra_macroblocks;
        c.concealment_vectors += pic.concealment_motion_vectors;
    } else if (m.flags & (vlc::kMbForward | vlc::kMbBackward)) {
        c.bidirectional += (m.flags & vlc::kMbForward) && (m.flags & vlc::kMbBackward);
        if (m.dual_prime) ++c.dual_prime;
        else if (frame) ++(m.motion_type == kMotionFrame ? c.frame_prediction : c.field_prediction);
        else ++(m.motion_type == kMotion16x8 ? c.prediction_16x8 : c.field_prediction);
    }
    return true;
}

// The reads follow the order of the stream, and each depends on the flags found by
// read_macroblock_modes(). Prediction is formed before the blocks, as their residual is added onto
// it.
bool DecoderCore::decode_macroblock(int address) {
    const int x = 16 * (address % geo.mb_columns);
    const int y = 16 * (address / geo.mb_columns);
    if (!read_macroblock_modes(mb)) return false;
    const bool intra = mb.flags & vlc::kMbIntra;
    // Such a macroblock carries a forward vector although it is not predicted itself.
    const bool concealment = intra && pic.concealment_motion_vectors;

    if (mb.flags & vlc::kMbQuant) select_quantiser(int(bs.get(5)));
    if ((mb.flags & vlc::kMbForward) || concealment)
        if (!read_motion_vectors(0)) return false;
    if (mb.flags & vlc::kMbBackward)
        if (!read_motion_vectors(1)) return false;
    if (concealment) bs.skip(1);  // marker bit

    // One bit per block, the first block in bit 32. Intra macroblocks code all six; others without
    // a pattern code none and consist of prediction alone.
    int pattern = intra ? 63 : 0;
    if (mb.flags & vlc::kMbPattern) {
        pattern = vlc.coded_block_pattern.read(bs, -1);
        if (pattern < 0) {
            note_error(DecodeError::BadBlockPattern);
            return false;
        }
    }
    last_flags = mb.flags;

    if (intra) {
        // With concealment vectors the motion predictors stay as they are for the next macroblock
        // to build on.
        if (!concealment) reset_motion_predictors();
    } else {
        std::fill(std::begin(dc_pred), std::end(dc_pred), 128 << pic.intra_dc_precision);
        if (pic.coding_type == kPPicture && !(mb.flags & vlc::kMbForward)) {
            // No motion: zero vector from the same-parity field or the frame.
            reset_motion_predictors();
            std::memset(mv, 0, sizeof mv);
            field_select[0][0] = pic.picture_structure == kBottomField;
        }
        if (!form_prediction(x, y)) return false;
    }
    return decode_blocks(x, y, pattern);
}

// Reads no bits: modes and vectors follow from the picture type and, in B pictures, from the
// previous macroblock. The DC predictors are reset as after any non-intra macroblock.
bool DecoderCore::decode_skipped_macroblock(int address) {
    const int x = 16 * (address % geo.mb_columns);
    const int y = 16 * (address / geo.mb_columns);
    const bool frame = pic.picture_structure == kFramePicture;
    const int parity = pic.picture_structure == kBottomField;
    std::fill(std::begin(dc_pred), std::end(dc_pred), 128 << pic.intra_dc_precision);
    ++stats.syntax.skipped_macroblocks;

    mb = MacroblockModes{};
    mb.motion_type = frame ? kMotionFrame : kMotionField;
    mb.field_vectors = !frame;
    if (pic.coding_type == kPPicture) {
        reset_motion_predictors();
        std::memset(mv, 0, sizeof mv);
        mb.flags = vlc::kMbForward;
    } else {
        // B pictures repeat the previous macroblock's directions and vectors.
        mb.flags = last_flags & (vlc::kMbForward | vlc::kMbBackward);
        // After an intra macroblock there is no direction to repeat, so a skip here can only be
        // damage.
        if (mb.flags == 0 || (last_flags & vlc::kMbIntra)) {
            note_error(DecodeError::BadAddressIncrement);
            return false;
        }
        for (int s = 0; s < 2; ++s)
            for (int t = 0; t < 2; ++t) mv[0][s][t] = pmv[0][s][t];
    }
    field_select[0][0] = field_select[0][1] = parity;
    return form_prediction(x, y);
}

// Intra blocks overwrite the target, others are added to the prediction already there. Blocks
// absent from the pattern leave the picture untouched: pattern 33 codes only the first luma block
// and Cr.
bool DecoderCore::decode_blocks(int x, int y, int pattern) {
    const bool intra = mb.flags & vlc::kMbIntra;
    const ptrdiff_t luma_stride = target.y.stride;
    uint8_t* const luma = target.y.at(x, y);
    for (int i = 0; i < 6; ++i) {
        if (!(pattern & (32 >> i))) continue;
        std::memset(block, 0, sizeof block);
        const bool ok = intra ? read_intra_block(i < 4 ? 0 : i - 3) : read_non_intra_block();
        if (!ok) {
            note_error(DecodeError::BadCoefficients);
            return false;
        }
        uint8_t* dst;
        ptrdiff_t stride;
        if (i < 4) {
            const int column = 8 * (i & 1);
            // With field DCT, blocks 0 and 1 hold the even lines and 2 and 3 the odd ones, so
            // block 2 starts one line down and takes every second line. Otherwise it starts eight
            // lines down.
            if (mb.field_dct) {
                stride = 2 * luma_stride;
                dst = luma + column + (i >> 1) * luma_stride;
            } else {
                stride = luma_stride;
                dst = luma + column + (i >> 1) * 8 * luma_stride;
            }
        } else {
            const PlaneView& plane = i == 4 ? target.cb : target.cr;
            stride = plane.stride;
            dst = plane.at(x / 2, y / 2);
        }
        dsp.idct(block);
        (intra ? dsp.put_block : dsp.add_block)(block, dst, stride);
    }
    return true;
}

bool DecoderCore::read_intra_block(int component) {
    const int size = component == 0 ? vlc.dc_size_luma.read(bs, -1) : vlc.dc_size_chroma.read(bs, -1);
    if (size < 0) return false;
    int differential = 0;
    if (size > 0) {
        const int bits = int(bs.get(size));
        // The lower half of the codes stands for negative values: with size 3, bits 101 give 5 and
        // bits 010 give 2 - 8 + 1 = -5.
        differential = bits < (1 << (size - 1)) ? bits - (1 << size) + 1 : bits;
    }
    dc_pred[component] += differential;
    // The predictor is kept at the coded precision and only the coefficient is scaled: 128 at
    // precision 0 and 1,024 at precision 3 both become 1,024.
    const int64_t dc = int64_t(dc_pred[component]) * (8 >> pic.intra_dc_precision);
    block[0] = int16_t(std::clamp<int64_t>(dc, -2048, 2047));
    return read_coefficients(pic.intra_vlc_format ? vlc.b15 : vlc.b14, 1, true);
}

// There is no separate DC here, so coefficients start at index 0, not 1, and the table does not
// depend on intra_vlc_format.
bool DecoderCore::read_non_intra_block() { return read_coefficients(vlc.b14, 0, false); }

}  // namespace corvista::mpeg2
