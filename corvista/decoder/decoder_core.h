// Internal state and steps of one decoder. Split over headers.cpp (sequence, GOP and picture
// layers), slice.cpp (slices, macroblocks, blocks), motion.cpp (vectors, prediction) and
// control.cpp (starting, frame sets, picture decoding).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "corvista/decoder/bitstream.h"
#include "corvista/decoder/decoder.h"
#include "corvista/decoder/dsp.h"
#include "corvista/decoder/vlc_lookup.h"

namespace corvista::mpeg2 {

struct QuantMatrices {
    std::array<uint8_t, 64> intra = vlc::kDefaultIntraMatrix;  // natural order
    std::array<uint8_t, 64> non_intra = default_non_intra();

    static std::array<uint8_t, 64> default_non_intra() {
        std::array<uint8_t, 64> m;
        m.fill(16);
        return m;
    }
};

// Weighting matrix times quantiser_scale for every q_scale_type and quantiser_scale_code,
// so that dequantisation is one multiply (at most 255 * 112, which fits 16 bits).
class QuantTables {
public:
    void build(const QuantMatrices& m);
    const uint16_t* intra(bool q_scale_type, int code) const { return intra_[q_scale_type][code]; }
    const uint16_t* non_intra(bool q_scale_type, int code) const {
        return non_intra_[q_scale_type][code];
    }
    static int quantiser_scale(bool q_scale_type, int code) {
        return q_scale_type ? vlc::kNonLinearQuantiserScale[code] : 2 * code;
    }

private:
    uint16_t intra_[2][32][64]{};
    uint16_t non_intra_[2][32][64]{};
};

struct PlaneView {
    uint8_t* data = nullptr;
    ptrdiff_t stride = 0;
    int width = 0;
    int height = 0;

    uint8_t* at(int x, int y) const { return data + ptrdiff_t(y) * stride + x; }
};

// A frame, or one field of it (every other line).
struct PictureView {
    PlaneView y, cb, cr;
};

struct FrameSet {
    std::unique_ptr<uint8_t[]> storage;
    uint8_t* y = nullptr;
    uint8_t* cb = nullptr;
    uint8_t* cr = nullptr;
};

// Motion types as coded in frame_motion_type / field_motion_type.
enum MotionType { kMotionField = 1, kMotionFrame = 2, kMotion16x8 = 2, kMotionDualPrime = 3 };

struct MacroblockModes {
    int flags = 0;             // vlc::kMb* flags
    int motion_type = 0;
    int vector_count = 1;
    bool field_vectors = false;  // vector format "field"
    bool dual_prime = false;
    bool field_dct = false;
};

enum class SliceEnd { Slice, Picture };

class DecoderCore {
public:
    explicit DecoderCore(ProcessorClass processor);

    // --- headers.cpp -----------------------------------------------------------------------
    PictureSearch find_next_picture();
    // The sequence header whose start code was just consumed, its extensions and user data.
    // Fills `seq` and `matrices` (starting from the current values).
    void parse_sequence_header(SequenceInfo& seq, QuantMatrices& matrices);
    void parse_gop_header();
    // False when the picture cannot be decoded (the search goes on).
    bool parse_picture_header();
    // Extension and user data loop after a header; `seq`/`matrices` receive sequence-level
    // extensions (the pending sequence while a sequence header is being parsed).
    void parse_extensions(SequenceInfo& seq, QuantMatrices& matrices, bool& picture_coding_seen);
    void parse_sequence_extension(SequenceInfo& seq);
    void parse_sequence_display_extension(SequenceInfo& seq);
    void parse_quant_matrix_extension(QuantMatrices& matrices);
    void parse_picture_coding_extension();
    void read_matrix(std::array<uint8_t, 64>& m);
    void select_quantiser(int code);
    void commit_sequence(const SequenceInfo& seq, const QuantMatrices& matrices);
    void deliver_user_data();

    // --- slice.cpp -------------------------------------------------------------------------
    SliceEnd decode_slice(int mb_count);
    bool decode_macroblock(int address);
    bool decode_skipped_macroblock(int address);
    int read_address_increment();  // 0 on an invalid code
    bool read_macroblock_modes(MacroblockModes& m);
    bool decode_blocks(int x, int y, int pattern);
    bool read_intra_block(int component);
    bool read_non_intra_block();
    bool read_coefficients(const CoefficientLookup& table, int position, bool intra);

    // --- motion.cpp ------------------------------------------------------------------------
    bool read_motion_vectors(int s);
    bool read_vector_component(int r, int s, int t);
    bool form_prediction(int x, int y);
    void predict(const PictureView& ref, uint8_t* dst_y, uint8_t* dst_cb, uint8_t* dst_cr,
                 ptrdiff_t luma_stride, ptrdiff_t chroma_stride, int x, int y, int mv_x, int mv_y,
                 int height, bool average);
    void predict_plane(const PlaneView& src, uint8_t* dst, ptrdiff_t dst_stride, int width,
                       int height, int x, int y, int mv_x, int mv_y, bool average);
    // The reference field `parity` for direction s of the current field picture.
    PictureView reference_field(int s, int parity) const;
    void reset_motion_predictors();

    // --- control.cpp -----------------------------------------------------------------------
    StartResult start_decoding();
    StartResult apply_sequence(const SequenceInfo& seq, const QuantMatrices& matrices);
    Geometry compute_geometry(const SequenceInfo& seq) const;
    bool allocate_frames(const Geometry& g);
    DecodedUnit decode_picture();
    PictureView frame_view(int set) const;
    PictureView field_view(int set, int parity) const;
    Planes planes_of(int set) const;
    void note_error(DecodeError e);
    // After each parsed unit: an overrun becomes DecodeError::Underrun and empties the ring.
    bool check_point();
    // After parsing (part of) a unit that ends at `end` (next_prefix_position() before it):
    // a parser that ran past the next start code is put back on it (UnitOverrun), one that
    // ran past the buffered data is an underrun. False in both cases.
    bool within_unit(uint64_t end);

    // --- state -----------------------------------------------------------------------------
    Bitstream bs;
    const VlcTables& vlc;
    ProcessorClass processor;
    const DspKernels& dsp;
    DecodeError error = DecodeError::None;
    DecodeStats stats;
    UserDataHook user_data_hook;
    std::unique_ptr<uint8_t[]> user_data;  // what the hook is given, made at the first unit

    SequenceInfo seq;
    SequenceInfo pending_seq;  // a sequence header that needs a restart
    QuantMatrices matrices;
    QuantMatrices pending_matrices;
    bool restart_pending = false;
    GopInfo gop;
    PictureInfo pic;
    QuantTables quant;
    const uint16_t* intra_quant = nullptr;
    const uint16_t* non_intra_quant = nullptr;

    bool started = false;
    StartResult refusal = StartResult::Started;  // Started: not refused
    Geometry geo;
    std::array<FrameSet, 3> sets;
    int set_a = 0;  // newest reference: target of I/P pictures, backward reference of B
    int set_b = 1;  // previous reference: forward reference, shown after an I or P picture
    int set_c = 2;  // B pictures
    bool second_field = false;    // the next field picture is the second of a pair
    int last_coding_type = 0;     // of the last decoded picture
    PictureView target;           // what the current picture writes into

    // Macroblock layer
    MacroblockModes mb;
    int last_flags = 0;              // macroblock_type flags of the previous macroblock
    int dc_pred[3] = {0, 0, 0};
    int pmv[2][2][2] = {};           // [r][s][t], vertical of field vectors in frame pictures x2
    int mv[2][2][2] = {};            // vectors of the current macroblock
    int field_select[2][2] = {};
    int dmvector[2] = {};
    alignas(16) int16_t block[64] = {};
};

}  // namespace corvista::mpeg2
