/*
 * Generates MPEG-2 video streams from a seed and a set of options. Writer::run lays out the groups
 * of pictures in coded order, picture draws and writes the headers of a frame or field, and slice
 * draws macroblocks until one passes the checks, then writes it through BitWriter. The writer
 * tracks the motion vector, DC and quantiser state that a decoder would hold, so checks must run
 * before a macroblock is written and state must change in bitstream order. Coded blocks carry a DC
 * coefficient only. All choices share one random sequence, so an added or removed draw changes
 * everything after it for that seed.
 */
#include "syntax_writer.h"

#include <algorithm>
#include <cstring>
#include <array>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <utility>

#include "corvista/decoder/vlc_tables.h"

namespace corvista::mpeg2::testing {

// Appends the low bits of value, most significant first: put(5, 4) appends 0101. The shift limits
// bits to 32, and a count of 0 appends nothing.
void BitWriter::put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
        pending_ = (pending_ << 1) | ((value >> i) & 1);
        if (++pending_bits_ == 8) {
            bytes_.push_back(uint8_t(pending_));
            pending_ = 0;
            pending_bits_ = 0;
        }
    }
}

// Characters other than 0 and 1 are passed over, so code strings may contain spaces for grouping.
void BitWriter::put_code(const char* bits) {
    for (; *bits; ++bits)
        if (*bits == '0' || *bits == '1') put(*bits == '1', 1);
}

// Fills the current byte with zeros, as start codes must be byte aligned: three pending bits get
// five more. The four bytes can then go straight into bytes_, because nothing is pending any more.
void BitWriter::start_code(uint8_t code) {
    if (pending_bits_) put(0, 8 - pending_bits_);
    for (uint8_t b : {uint8_t(0), uint8_t(0), uint8_t(1), code}) bytes_.push_back(b);
}

// A last partial byte is filled with zeros, otherwise its bits would be lost.
std::vector<uint8_t> BitWriter::finish() {
    if (pending_bits_) put(0, 8 - pending_bits_);
    return bytes_;
}

namespace {

using namespace corvista::mpeg2::vlc;

// These constants are the bitstream codes themselves and are written as they are for picture type,
// structure and motion type.
constexpr int kI = 1, kP = 2, kB = 3;
constexpr int kTop = 1, kBottom = 2, kFrame = 3;
// Code 2 means frame motion in a frame picture and 16x8 motion in a field picture, so motion_type
// can only be read together with the picture structure.
constexpr int kField = 1, kFrameMotion = 2, k16x8 = 2, kDualPrime = 3;

class Rng {
public:
    // The state must not be zero, because shifts and xors would then keep it at zero. The seed has
    // 32 bits and cannot cancel the upper half of the constant.
    explicit Rng(uint32_t seed) : state_(0x9E3779B97F4A7C15ull ^ seed) { next(); }
    uint64_t next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1Dull;
    }
    // hi must not be below lo: with hi == lo - 1 the modulus would be zero.
    int range(int lo, int hi) { return lo + int(next() % uint64_t(hi - lo + 1)); }  // inclusive
    // A percentage of 0 never succeeds and 100 always does, but both still use up a draw.
    bool chance(int percent) { return range(0, 99) < percent; }
    // The vector must not be empty, since range(0, -1) has no result. choose_good_codes throws
    // before an empty list could get here.
    template <class T>
    const T& pick(const std::vector<T>& v) { return v[size_t(range(0, int(v.size()) - 1))]; }

private:
    uint64_t state_;
};

// Throws on an unknown value, because leaving out the code would shift the meaning of all bits
// that follow.
const char* code_for(std::span<const Code> table, int value) {
    for (const Code& c : table)
        if (c.value == value) return c.bits;
    throw std::logic_error("no code for value");
}

// Unlike code_for, a missing entry is normal here: the caller falls back to the escape code.
const char* coefficient_code(std::span<const CoefficientCode> table, int run, int level) {
    for (const CoefficientCode& c : table)
        if (c.run == run && c.level == level) return c.bits;
    return nullptr;
}

// Gives 0 for 0 and 3 for 5. The argument must not be negative, since the shift would settle at -1
// and the loop would not end.
int bit_length(int v) {
    int n = 0;
    for (; v; v >>= 1) ++n;
    return n;
}

// Components are in half samples: the lowest bit selects interpolation and the rest is the
// whole-sample offset.
struct Vec {
    int x = 0, y = 0;
};

// (v * m) // 2, halves away from zero.
int dual_prime_scale(int v, int m) {
    // 3 * 1 gives (3 + 1) >> 1 = 2, and -3 * 1 gives -3 >> 1 = -2.
    const int p = v * m;
    return (p + (p > 0)) >> 1;
}

// One macroblock's choices, made before anything is written so that they can be checked.
struct Macroblock {
    int flags = 0;
    // Stays 0 for macroblocks without vectors.
    int motion_type = 0;
    bool field_dct = false;
    int quant_code = 0;            // 0: unchanged
    // r is the first or second vector, s the direction: 0 forward, 1 backward.
    Vec v[2][2];                   // [r][s]
    int select[2][2] = {};         // field selects
    // Small correction to the derived dual-prime vectors, -1 to 1 in each component.
    Vec dmv;
    // One bit per block, 32 for the first luma block down to 1 for the last chroma block.
    int pattern = 0;
};

// Produces one stream per object: the random state, the bit buffer and first_frame_ are never
// reset, so run() is meant to be called once.
class Writer {
public:
    explicit Writer(const SyntaxStreamOptions& o) : o_(o), rng_(o.seed) {
        // A field picture holds half the macroblock rows of its frame, so interlaced sizes need an
        // even number of rows, hence a height divisible by 32.
        if (o.width % 16 || o.height % (o.progressive_sequence ? 16 : 32))
            throw std::invalid_argument("writer needs whole macroblocks (and field pairs)");
        mb_cols_ = o.width / 16;
        mb_rows_ = o.height / 16;
    }

    std::vector<uint8_t> run();

private:
    // --- headers ---
    void sequence_header();
    void gop_header(bool closed);
    void picture(int type, int structure, int temporal_reference, bool second_field);
    void extras();
    void write_matrix(const std::array<uint8_t, 64>& m);
    std::array<uint8_t, 64> random_matrix(bool intra);
    void choose_good_codes();

    // --- slices and macroblocks ---
    void slice(int row, int first, int end);
    bool choose_macroblock(Macroblock& mb, int x, int y);
    bool predictions_inside(const Macroblock& mb, int x, int y, int flags) const;
    bool inside(int x, int y, int h, Vec v, int plane_h) const;
    Vec random_vector(int s, int x, int y, int h, int plane_h);
    bool skip_possible(int x, int y) const;
    bool decodes_alike(const Macroblock& mb, bool concealment) const;
    void write_macroblock(const Macroblock& mb);
    void write_vectors(const Macroblock& mb, int s, bool concealment);
    void write_vector(int r, int s, Vec v, bool dual_prime, Vec dmv, bool frame_units);
    void write_vector_component(int f_code, int delta);
    void write_intra_block(int component);
    void write_non_intra_block();
    void write_address_increment(int increment);
    void skip_state();

    bool frame_picture() const { return structure_ == kFrame; }
    // 0 for a top field and also for a frame picture, 1 for a bottom field.
    int field_parity() const { return structure_ == kBottom; }

    // Held by reference, so the options must outlive the writer.
    const SyntaxStreamOptions& o_;
    Rng rng_;
    BitWriter bw_;
    int mb_cols_ = 0, mb_rows_ = 0;
    // Both matrices are kept in raster order and persist from picture to picture until a sequence
    // header or matrix extension replaces them.
    std::array<uint8_t, 64> intra_matrix_ = kDefaultIntraMatrix;
    std::array<uint8_t, 64> non_intra_matrix_{};

    // Picture
    int type_ = kI, structure_ = kFrame;
    bool top_field_first_ = false, frame_pred_frame_dct_ = false, concealment_ = false;
    bool q_scale_type_ = false, intra_vlc_format_ = false, alternate_scan_ = false;
    int dc_precision_ = 0;
    // Indexed by direction, then by horizontal or vertical component; 15 marks a direction that is
    // not in use.
    int f_code_[2][2] = {{15, 15}, {15, 15}};
    std::vector<int> good_codes_;
    // The code now in force. It lasts until a macroblock with kMbQuant or the next slice sets
    // another.
    int quant_code_ = 8;
    bool first_frame_ = true;        // no earlier reference frame exists yet
    bool opposite_parity_only_ = false;  // P field that may only use its frame's first field

    // Macroblock layer
    int pmv_[2][2][2] = {};
    // One predictor for each of luma, Cb and Cr, scaled to the picture's DC precision.
    int dc_pred_[3] = {};
    // Flags of the last written macroblock in the slice, which a skipped B macroblock inherits.
    // Skipping leaves them alone, so a run of skips keeps one set of directions.
    int previous_flags_ = 0;
};

std::vector<uint8_t> Writer::run() {
    non_intra_matrix_.fill(16);
    sequence_header();
    // Display order per GOP: [B x b] I (B x b, P) x k; the first GOP is closed and has no
    // leading B pictures, later ones are open.
    const int refs_after_i = (o_.gop_frames - 1) / (o_.b_frames + 1);
    for (int g = 0; g < o_.gops; ++g) {
        std::vector<int> display;
        if (g > 0)
            for (int i = 0; i < o_.b_frames; ++i) display.push_back(kB);
        display.push_back(kI);
        for (int k = 0; k < refs_after_i; ++k) {
            for (int i = 0; i < o_.b_frames; ++i) display.push_back(kB);
            display.push_back(kP);
        }
        // A repeated header draws new matrices and so also replaces those an earlier matrix
        // extension loaded.
        if (g > 0 && o_.custom_matrices && rng_.chance(50)) sequence_header();
        gop_header(g == 0);
        std::vector<int> pending_b;
        for (int d = 0; d < int(display.size()); ++d) {
            if (display[size_t(d)] == kB) {
                pending_b.push_back(d);
                continue;
            }
            // Codes one frame, either whole or as two fields of opposite parity that share a
            // temporal reference.
            auto code_frame = [&](int type, int temporal_reference) {
                const bool pair = !o_.progressive_sequence && rng_.chance(o_.field_pair_percent);
                if (!pair) {
                    picture(type, kFrame, temporal_reference, false);
                    return;
                }
                const int first = rng_.chance(50) ? kTop : kBottom;
                const int second_type = type == kI ? (rng_.chance(50) ? kP : kI) : type;
                picture(type, first, temporal_reference, false);
                picture(second_type, first == kTop ? kBottom : kTop, temporal_reference, true);
            };
            code_frame(display[size_t(d)], d);
            for (int b : pending_b) code_frame(kB, b);
            pending_b.clear();
        }
    }
    bw_.start_code(0xB7);  // sequence_end_code
    return bw_.finish();
}

// The bitstream carries the weights in zigzag order, even in pictures that use the alternate scan
// for coefficients.
void Writer::write_matrix(const std::array<uint8_t, 64>& m) {
    for (int j = 0; j < 64; ++j) bw_.put(m[kZigzagScan[size_t(j)]], 8);
}

std::array<uint8_t, 64> Writer::random_matrix(bool intra) {
    std::array<uint8_t, 64> m;
    // The range leaves out 0, which is not a legal weight.
    for (auto& w : m) w = uint8_t(rng_.range(8, 90));
    // Intra DC uses intra_dc_mult, not the matrix; the non-intra DC weight must keep DC-only
    // residuals whole (see choose_good_codes).
    m[0] = intra ? 8 : uint8_t(rng_.pick(std::vector<int>{8, 16, 32, 64}));
    return m;
}

void Writer::sequence_header() {
    bw_.start_code(0xB3);
    bw_.put(uint32_t(o_.width), 12);
    bw_.put(uint32_t(o_.height), 12);
    bw_.put(2, 4);          // 4:3
    bw_.put(3, 4);          // 25 Hz
    bw_.put(5000, 18);      // 2 Mbit/s
    bw_.put(1, 1);          // marker
    bw_.put(112, 10);       // vbv_buffer_size
    bw_.put(0, 1);          // constrained_parameters_flag
    const bool load = o_.custom_matrices;
    // When no matrix is loaded, a decoder returns to the default ones, so the members have to be
    // set back too.
    intra_matrix_ = load ? random_matrix(true) : kDefaultIntraMatrix;
    if (load) non_intra_matrix_ = random_matrix(false);
    else non_intra_matrix_.fill(16);
    bw_.put(load, 1);
    if (load) write_matrix(intra_matrix_);
    bw_.put(load, 1);
    if (load) write_matrix(non_intra_matrix_);

    bw_.start_code(0xB5);
    bw_.put(1, 4);                      // sequence extension
    bw_.put(o_.height > 1152 ? 0x44 : 0x48, 8);  // main profile, high or main level
    bw_.put(o_.progressive_sequence, 1);
    bw_.put(1, 2);                      // 4:2:0
    // These are the upper two bits of width and height. As they are zero, neither size may exceed
    // 4095.
    bw_.put(0, 2);
    bw_.put(0, 2);
    bw_.put(0, 12);
    bw_.put(1, 1);
    bw_.put(0, 8);
    bw_.put(0, 1);                      // low_delay
    bw_.put(0, 2);
    bw_.put(0, 5);
    if (o_.extra_extensions) {
        bw_.start_code(0xB5);
        bw_.put(2, 4);                  // sequence display extension
        bw_.put(1, 3);                  // PAL
        bw_.put(1, 1);                  // colour description
        bw_.put(0x050601, 24);
        bw_.put(uint32_t(o_.width), 14);
        bw_.put(1, 1);
        bw_.put(uint32_t(o_.height), 14);
        extras();
    }
}

// All bytes are 2 or greater, so the sequence 00 00 01 cannot arise within them.
void Writer::extras() {
    bw_.start_code(0xB2);  // user data, free of start-code prefixes
    for (int i = 0; i < rng_.range(1, 40); ++i) bw_.put(uint32_t(rng_.range(2, 255)), 8);
}

void Writer::gop_header(bool closed) {
    bw_.start_code(0xB8);
    bw_.put(1 << 12, 25);  // time code: marker bit set
    // Later groups are open, because their leading B frames refer to the last reference frame of
    // the group before.
    bw_.put(closed, 1);
    bw_.put(0, 1);         // broken_link
    if (o_.extra_extensions) extras();
}

void Writer::choose_good_codes() {
    // Codes whose quantiser_scale makes every DC-only non-intra residual a multiple of 8
    // before the IDCT's division by 8: (2L +- 1) * W[0] * scale / 32 with W[0] * scale % 256 == 0.
    good_codes_.clear();
    // With weight 16 and the linear scale, 32 * code must be a multiple of 256, which leaves codes
    // 8, 16 and 24. Code 0 is forbidden and is not tried.
    for (int code = 1; code < 32; ++code) {
        const int scale = q_scale_type_ ? kNonLinearQuantiserScale[size_t(code)] : 2 * code;
        // The upper limit keeps the step used by write_non_intra_block, product / 256, between 1
        // and 8.
        if (non_intra_matrix_[0] * scale % 256 == 0 && non_intra_matrix_[0] * scale <= 2048)
            good_codes_.push_back(code);
    }
    if (good_codes_.empty()) throw std::logic_error("no usable quantiser");
}

// Draws the picture's parameters first, since headers, checks and macroblocks all read them from
// the members, then writes the headers and covers each macroblock row with slices.
void Writer::picture(int type, int structure, int temporal_reference, bool second_field) {
    type_ = type;
    opposite_parity_only_ = first_frame_ && second_field && type == kP;
    structure_ = structure;
    const bool tools = o_.vary_coding_tools;
    // Also decides the field distances of dual-prime prediction in predictions_inside.
    top_field_first_ = structure == kFrame && !o_.progressive_sequence && rng_.chance(50);
    // Progressive sequences must have this flag set and field pictures must have it clear.
    frame_pred_frame_dct_ =
        structure == kFrame && (o_.progressive_sequence || o_.frame_pred_frame_dct_always || rng_.chance(25));
    concealment_ = o_.concealment_vectors && rng_.chance(type == kI ? 70 : 30);
    q_scale_type_ = tools && rng_.chance(50);
    intra_vlc_format_ = tools && rng_.chance(50);
    alternate_scan_ = tools && rng_.chance(50);
    dc_precision_ = tools ? rng_.range(0, 3) : 0;
    // Resets both directions, so that no range from the previous picture survives in a direction
    // this one does not use.
    for (auto& d : f_code_)
        for (int& f : d) f = 15;
    if (type != kI || concealment_) {
        f_code_[0][0] = rng_.range(1, 5);
        f_code_[0][1] = rng_.range(1, 5);
    }
    if (type == kB) {
        f_code_[1][0] = rng_.range(1, 5);
        f_code_[1][1] = rng_.range(1, 5);
    }

    bw_.start_code(0x00);
    bw_.put(uint32_t(temporal_reference), 10);
    bw_.put(uint32_t(type), 3);
    bw_.put(0xFFFF, 16);
    // The real ranges stand in the picture coding extension below; these older fields carry the
    // fixed value 7.
    if (type == kP || type == kB) bw_.put(7, 4);  // full_pel_forward_vector 0, forward_f_code 7
    if (type == kB) bw_.put(7, 4);
    bw_.put(0, 1);

    bw_.start_code(0xB5);
    bw_.put(8, 4);  // picture coding extension
    for (auto& d : f_code_)
        for (int f : d) bw_.put(uint32_t(f), 4);
    bw_.put(uint32_t(dc_precision_), 2);
    bw_.put(uint32_t(structure), 2);
    bw_.put(top_field_first_, 1);
    bw_.put(frame_pred_frame_dct_, 1);
    bw_.put(concealment_, 1);
    bw_.put(q_scale_type_, 1);
    bw_.put(intra_vlc_format_, 1);
    bw_.put(alternate_scan_, 1);
    bw_.put(0, 1);                          // repeat_first_field
    bw_.put(o_.progressive_sequence, 1);    // chroma_420_type
    bw_.put(o_.progressive_sequence, 1);    // progressive_frame
    bw_.put(0, 1);                          // composite_display_flag

    if (o_.quant_matrix_extensions && rng_.chance(40)) {
        // Loads one or both matrices; a matrix it does not load keeps its values.
        const bool load_intra = rng_.chance(60);
        // An extension that does not load the intra matrix always loads the other, so it is never
        // empty.
        const bool load_non_intra = !load_intra || rng_.chance(50);
        bw_.start_code(0xB5);
        bw_.put(3, 4);
        bw_.put(load_intra, 1);
        if (load_intra) {
            intra_matrix_ = random_matrix(true);
            write_matrix(intra_matrix_);
        }
        bw_.put(load_non_intra, 1);
        if (load_non_intra) {
            non_intra_matrix_ = random_matrix(false);
            write_matrix(non_intra_matrix_);
        }
        bw_.put(0, 2);  // no chroma matrices
    }
    if (o_.extra_extensions && rng_.chance(50)) {
        bw_.start_code(0xB5);
        bw_.put(4, 4);  // copyright extension: 84 bits
        bw_.put(0, 1);
        bw_.put(0x42, 8);
        bw_.put(1, 1);
        bw_.put(0, 7);
        bw_.put(1, 1);
        bw_.put(0x12345, 20);
        bw_.put(1, 1);
        bw_.put(0x23456, 22);
        bw_.put(1, 1);
        bw_.put(0x34567, 22);
        bw_.start_code(0xB5);
        bw_.put(7, 4);  // picture display extension with its number of frame centre offsets
        // A decoder works out this number from the sequence and picture flags, with
        // repeat_first_field 0 as written above. Another count would leave bits that it cannot
        // place.
        const int offsets = o_.progressive_sequence || structure != kFrame ? 1 : 2;
        for (int i = 0; i < offsets; ++i) {
            bw_.put(uint32_t(rng_.range(0, 0xFFFF)), 16);
            bw_.put(1, 1);
            bw_.put(uint32_t(rng_.range(0, 0xFFFF)), 16);
            bw_.put(1, 1);
        }
        extras();
    }

    // Has to follow the matrix extension and the draw of q_scale_type_, as both decide which codes
    // are usable. The slices then pick from the list.
    choose_good_codes();
    const int rows = structure == kFrame ? mb_rows_ : mb_rows_ / 2;
    for (int row = 0; row < rows; ++row) {
        // One to three slices per row, the later ones starting mid-row.
        std::vector<int> starts{0};
        const int extra = mb_cols_ > 2 ? rng_.range(0, 2) : 0;
        for (int i = 0; i < extra; ++i) starts.push_back(rng_.range(1, mb_cols_ - 1));
        std::sort(starts.begin(), starts.end());
        // A duplicate start would make a slice without macroblocks. In a row of 10 columns, draws
        // of 7 and 3 give the slices 0 to 3, 3 to 7 and 7 to 10, each end exclusive.
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        starts.push_back(mb_cols_);
        for (size_t i = 0; i + 1 < starts.size(); ++i) slice(row, starts[i], starts[i + 1]);
    }
    // Stays set after a first field, so that a following P field knows there is no earlier frame
    // to predict from.
    if (structure == kFrame || second_field) first_frame_ = false;
}

// Tests whether a block 16 wide and h high, moved by v, stays within the luma and chroma planes,
// so that no prediction reads beyond the reference. x, y and plane_h are in lines of the frame or
// the field, whichever is predicted from.
bool Writer::inside(int x, int y, int h, Vec v, int plane_h) const {
    const int w = 16, plane_w = mb_cols_ * 16;
    // The shift rounds down: -3 becomes offset -2 plus a half sample, which is -1.5. A half sample
    // needs one more column or row.
    const int ix = x + (v.x >> 1), iy = y + (v.y >> 1);
    if (ix < 0 || iy < 0 || ix + w + (v.x & 1) > plane_w || iy + h + (v.y & 1) > plane_h) return false;
    // Chroma halves the vector towards zero before it is split: -3 becomes -1, which is offset -1
    // plus a half sample. This differs from luma, so chroma has its own test.
    const int cx = v.x / 2, cy = v.y / 2;
    const int jx = x / 2 + (cx >> 1), jy = y / 2 + (cy >> 1);
    return jx >= 0 && jy >= 0 && jx + w / 2 + (cx & 1) <= plane_w / 2 &&
           jy + h / 2 + (cy & 1) <= plane_h / 2;
}

// The directions come in as flags and not from mb, because skip_possible passes an implied
// macroblock with the directions of the previous one.
bool Writer::predictions_inside(const Macroblock& mb, int x, int y, int flags) const {
    const int frame_h = mb_rows_ * 16, field_h = frame_h / 2;
    for (int s = 0; s < 2; ++s) {
        if (!(flags & (s == 0 ? kMbForward : kMbBackward))) continue;
        if (frame_picture()) {
            switch (mb.motion_type) {
                case kFrameMotion:
                    if (!inside(x, y, 16, mb.v[0][s], frame_h)) return false;
                    break;
                case kField:
                    // A field holds every second line, so the block starts at y / 2 and is 8 lines
                    // high.
                    for (int r = 0; r < 2; ++r)
                        if (!inside(x, y / 2, 8, mb.v[r][s], field_h)) return false;
                    break;
                case kDualPrime:
                    // Each field is predicted from the same parity with v and from the opposite
                    // parity with the derived vector d, so both must fit.
                    for (int f = 0; f < 2; ++f) {
                        const Vec v = mb.v[0][0];
                        // The factor follows the distance between the fields. A component of 3
                        // becomes 2 with factor 1 and 5 with factor 3, before the other
                        // corrections.
                        const int m = (f == 0) == top_field_first_ ? 1 : 3;
                        const Vec d{dual_prime_scale(v.x, m) + mb.dmv.x,
                                    dual_prime_scale(v.y, m) + (f == 0 ? -1 : 1) + mb.dmv.y};
                        if (!inside(x, y / 2, 8, v, field_h) || !inside(x, y / 2, 8, d, field_h)) return false;
                    }
                    break;
            }
        } else {
            switch (mb.motion_type) {
                case kField:
                    if (!inside(x, y, 16, mb.v[0][s], field_h)) return false;
                    break;
                case k16x8:
                    // The two vectors move the upper and lower halves of the macroblock, hence the
                    // start at y + 8 for the second.
                    if (!inside(x, y, 8, mb.v[0][s], field_h) || !inside(x, y + 8, 8, mb.v[1][s], field_h))
                        return false;
                    break;
                case kDualPrime: {
                    const Vec v = mb.v[0][0];
                    // In a field picture the opposite-parity reference is always one field away,
                    // so the factor is fixed at 1.
                    const Vec d{dual_prime_scale(v.x, 1) + mb.dmv.x,
                                dual_prime_scale(v.y, 1) + (field_parity() == 0 ? -1 : 1) + mb.dmv.y};
                    if (!inside(x, y, 16, v, field_h) || !inside(x, y, 16, d, field_h)) return false;
                    break;
                }
            }
        }
    }
    return true;
}

// Draws a vector that both the f_code range and the plane allow for luma. Chroma and derived
// vectors are checked later by predictions_inside.
Vec Writer::random_vector(int s, int x, int y, int h, int plane_h) {
    auto component = [&](int f_code, int lo, int hi) {
        const int f = 1 << (f_code - 1);
        // An f_code of 3 gives f = 4 and the range -64 to 63 in half samples.
        lo = std::max(lo, -16 * f);
        hi = std::min(hi, 16 * f - 1);
        if (rng_.chance(50)) {  // mostly small vectors, like real motion
            lo = std::max(lo, -12);
            hi = std::min(hi, 12);
        }
        return lo <= hi ? rng_.range(lo, hi) : 0;
    };
    // At x = 32 in a plane 64 wide, the horizontal limits are -64 and 2 * (64 - 16 - 32) = 32.
    const int plane_w = mb_cols_ * 16;
    return {component(f_code_[s][0], -2 * x, 2 * (plane_w - 16 - x)),
            component(f_code_[s][1], -2 * y, 2 * (plane_h - h - y))};
}

// Draws a complete macroblock and returns false if its vectors do not fit, in which case the
// caller draws again. It reads the predictors but does not change them, so a rejected attempt
// costs only random numbers.
bool Writer::choose_macroblock(Macroblock& mb, int x, int y) {
    static const std::vector<int> i_types{kMbIntra, kMbQuant | kMbIntra};
    static const std::vector<int> p_types{kMbForward | kMbPattern, kMbPattern, kMbForward,
                                          kMbQuant | kMbForward | kMbPattern, kMbQuant | kMbPattern};
    static const std::vector<int> b_types{
        kMbForward | kMbBackward, kMbForward | kMbBackward | kMbPattern, kMbBackward,
        kMbBackward | kMbPattern, kMbForward, kMbForward | kMbPattern,
        kMbQuant | kMbForward | kMbBackward | kMbPattern, kMbQuant | kMbForward | kMbPattern,
        kMbQuant | kMbBackward | kMbPattern};
    mb = Macroblock{};
    if (type_ == kI || rng_.chance(8) || (opposite_parity_only_ && rng_.chance(30))) {
        mb.flags = type_ == kI ? rng_.pick(i_types) : (rng_.chance(50) ? kMbIntra : kMbQuant | kMbIntra);
    } else {
        mb.flags = rng_.pick(type_ == kP ? p_types : b_types);
        // Without the forward flag a P macroblock is predicted with a zero vector from the field
        // of its own parity, which does not exist here.
        if (opposite_parity_only_ && !(mb.flags & kMbForward)) mb.flags |= kMbForward;
    }
    const bool intra = mb.flags & kMbIntra;
    const bool motion = mb.flags & (kMbForward | kMbBackward);
    const int field_h = mb_rows_ * 8, frame_h = mb_rows_ * 16;
    if (motion) {
        std::vector<int> kinds;
        if (frame_picture()) {
            // With frame_pred_frame_dct_ set the motion type is not transmitted and frame motion
            // is implied, so no other kind may be chosen.
            if (frame_pred_frame_dct_) kinds = {kFrameMotion};
            else kinds = {kFrameMotion, kField};
        } else {
            kinds = {kField, k16x8};
        }
        if (type_ == kP && o_.dual_prime && !(frame_picture() && frame_pred_frame_dct_) &&
            !opposite_parity_only_)
            kinds.push_back(kDualPrime);
        mb.motion_type = rng_.pick(kinds);
        for (int s = 0; s < 2; ++s) {
            if (!(mb.flags & (s == 0 ? kMbForward : kMbBackward))) continue;
            for (int r = 0; r < 2; ++r) {
                // A second field in the first frame can only refer to the field coded just before
                // it, the one of opposite parity.
                mb.select[r][s] = opposite_parity_only_ ? 1 - field_parity() : rng_.range(0, 1);
                if (frame_picture()) {
                    mb.v[r][s] = mb.motion_type == kFrameMotion ? random_vector(s, x, y, 16, frame_h)
                                                                : random_vector(s, x, y / 2, 8, field_h);
                } else {
                    mb.v[r][s] = random_vector(s, x, y + (mb.motion_type == k16x8 ? 8 * r : 0),
                                               mb.motion_type == k16x8 ? 8 : 16, field_h);
                }
            }
        }
        if (mb.motion_type == kDualPrime) mb.dmv = {rng_.range(-1, 1), rng_.range(-1, 1)};
        if (!predictions_inside(mb, x, y, mb.flags) || !decodes_alike(mb, false)) return false;
        // libmpeg2 does not wrap the vertical component of field vectors in frame pictures
        // into the f_code range; keep such vectors reachable without the wrap.
        if (frame_picture() && mb.motion_type != kFrameMotion)
            for (int s = 0; s < 2; ++s) {
                if (!(mb.flags & (s == 0 ? kMbForward : kMbBackward))) continue;
                const int f = 1 << (f_code_[s][1] - 1);
                for (int r = 0; r < (mb.motion_type == kField ? 2 : 1); ++r) {
                    // Uses the halved predictor just as write_vector does. With f = 1 the
                    // difference has to lie within -16 to 15.
                    const int delta = mb.v[r][s].y - (pmv_[r][s][1] >> 1);
                    if (delta < -16 * f || delta > 16 * f - 1) return false;
                }
            }
    } else if (intra && concealment_) {
        // Concealment vectors: only parsed, but kept plausible anyway.
        mb.motion_type = frame_picture() ? kFrameMotion : kField;
        mb.select[0][0] = rng_.range(0, 1);
        mb.v[0][0] = random_vector(0, x, y, 16, frame_picture() ? frame_h : field_h);
        if (!decodes_alike(mb, true)) return false;
    }
    // Must match the condition in write_macroblock under which the DCT type is written, otherwise
    // the choice would not reach the stream.
    if (frame_picture() && !frame_pred_frame_dct_ && (intra || (mb.flags & kMbPattern)))
        mb.field_dct = rng_.chance(50);
    if (mb.flags & kMbQuant) mb.quant_code = rng_.pick(good_codes_);
    // The pattern flag promises at least one coded block, so 0 is left out.
    if (mb.flags & kMbPattern) mb.pattern = rng_.range(1, 63);
    return true;
}

// ffmpeg takes the prediction unchanged when motion_code is 0, without bringing it into
// the f_code range; a frame vector predicted from a doubled field vector can be out of range.
// Avoid vectors that only the wrap would reach from such a prediction.
bool Writer::decodes_alike(const Macroblock& mb, bool concealment) const {
    if (!frame_picture() || (!concealment && mb.motion_type != kFrameMotion)) return true;
    for (int s = 0; s < 2; ++s) {
        if (!concealment && !(mb.flags & (s == 0 ? kMbForward : kMbBackward))) continue;
        if (concealment && s == 1) continue;
        for (int t = 0; t < 2; ++t) {
            const int f = 1 << (f_code_[s][t] - 1);
            const int prediction = pmv_[0][s][t];
            const int v = t == 0 ? mb.v[0][s].x : mb.v[0][s].y;
            // With f = 1, a prediction of 40 and a vector of 8 differ by -32, which wraps to a
            // difference of 0. A decoder that skips the wrap would keep 40, so the vector is
            // refused.
            if ((prediction < -16 * f || prediction > 16 * f - 1) && (v - prediction) % (32 * f) == 0)
                return false;
        }
    }
    return true;
}

// A skipped P macroblock copies the same position from the same parity, which requires that field
// to exist. A skipped B macroblock repeats the previous directions and vectors, so the previous
// one must not be intra.
bool Writer::skip_possible(int x, int y) const {
    if (type_ == kP) return !opposite_parity_only_;
    if (type_ != kB) return false;
    const int dirs = previous_flags_ & (kMbForward | kMbBackward);
    if (!dirs || (previous_flags_ & kMbIntra)) return false;
    Macroblock implied;
    implied.motion_type = frame_picture() ? kFrameMotion : kField;
    for (int s = 0; s < 2; ++s) {
        // The predictors were valid at another position, and may come from a doubled field vector,
        // so they are tested again at this one.
        implied.v[0][s] = {pmv_[0][s][0], pmv_[0][s][1]};
        implied.select[0][s] = field_parity();
    }
    return predictions_inside(implied, x, y, dirs);
}

// Applies what a skip does to a decoder's state: DC predictors are reset, and vectors only in P
// pictures. In B pictures they must stay, as the next skip uses them.
void Writer::skip_state() {
    std::fill(std::begin(dc_pred_), std::end(dc_pred_), 128 << dc_precision_);
    if (type_ == kP) std::memset(pmv_, 0, sizeof pmv_);
}

void Writer::write_address_increment(int increment) {
    // The table ends at 33 and each escape adds 33: an increment of 35 becomes one escape and the
    // code for 2.
    for (; increment > 33; increment -= 33) bw_.put_code("0000 0001 000");
    bw_.put_code(code_for(kAddressIncrement, increment));
}

// Writes the macroblocks from first up to but not including end. All predictors start afresh, so a
// slice can be decoded without the ones before it in the picture.
void Writer::slice(int row, int first, int end) {
    // The extension depends on the picture height, not on the row, so low rows carry it too. Row
    // 130 gives start code value 3 and extension 1: 1 * 128 + 3 - 1 = 130.
    if (o_.height > 2800) {
        // Rows beyond 127 need slice_vertical_position_extension.
        bw_.start_code(uint8_t((row & 127) + 1));
        bw_.put(uint32_t(row >> 7), 3);
    } else {
        bw_.start_code(uint8_t(row + 1));
    }
    quant_code_ = rng_.pick(good_codes_);
    bw_.put(uint32_t(quant_code_), 5);
    if (rng_.chance(20)) {
        bw_.put(1, 1);  // intra_slice_flag
        bw_.put(0, 1);  // intra_slice
        bw_.put(0, 7);
        bw_.put(1, 1);  // one byte of extra_information_slice
        bw_.put(0x5A, 8);
    }
    bw_.put(0, 1);
    // The reset value is mid-grey at the current precision: 128 with precision 0 and 1024 with
    // precision 3.
    std::fill(std::begin(dc_pred_), std::end(dc_pred_), 128 << dc_precision_);
    std::memset(pmv_, 0, sizeof pmv_);
    previous_flags_ = 0;

    // A slice that starts in column 5 therefore begins with the increment 5 - (-1) = 6.
    int last_coded = -1;  // the first increment gives the column within the row
    for (int col = first; col < end; ++col) {
        const int x = 16 * col, y = 16 * row;
        // The first and last macroblocks of a slice may not be skipped, because nothing in the
        // stream would mark where the slice begins or ends.
        const bool edge = col == first || col == end - 1;
        if (!edge && rng_.chance(o_.skip_percent) && skip_possible(x, y)) {
            skip_state();
            continue;
        }
        Macroblock mb;
        bool ok = false;
        for (int attempt = 0; attempt < 30 && !ok; ++attempt) ok = choose_macroblock(mb, x, y);
        // After 30 refused draws an intra macroblock is used, which needs no prediction. With
        // concealment its vector is zero.
        if (!ok) {  // intra always fits
            mb = Macroblock{};
            mb.flags = kMbIntra;
            if (concealment_) mb.motion_type = frame_picture() ? kFrameMotion : kField;
            if (frame_picture() && !frame_pred_frame_dct_) mb.field_dct = rng_.chance(50);
        }
        // Skipped macroblocks are not written themselves; they appear only as a larger increment
        // here.
        write_address_increment(col - last_coded);
        last_coded = col;
        write_macroblock(mb);
    }
}

// The order of the writes is the order of the syntax, and each condition repeats the one a decoder
// applies. The quantiser code must be stored before the blocks, since write_non_intra_block
// computes its levels from it.
void Writer::write_macroblock(const Macroblock& mb) {
    const std::span<const Code> types = type_ == kI   ? std::span<const Code>(kMacroblockTypeI)
                                        : type_ == kP ? std::span<const Code>(kMacroblockTypeP)
                                                      : std::span<const Code>(kMacroblockTypeB);
    bw_.put_code(code_for(types, mb.flags));
    const bool intra = mb.flags & kMbIntra;
    const bool motion = mb.flags & (kMbForward | kMbBackward);
    if (motion && !(frame_picture() && frame_pred_frame_dct_)) bw_.put(uint32_t(mb.motion_type), 2);
    if (frame_picture() && !frame_pred_frame_dct_ && (intra || (mb.flags & kMbPattern)))
        bw_.put(mb.field_dct, 1);
    if (mb.flags & kMbQuant) {
        quant_code_ = mb.quant_code;
        bw_.put(uint32_t(quant_code_), 5);
    }
    const bool concealment = intra && concealment_;
    if ((mb.flags & kMbForward) || concealment) write_vectors(mb, 0, concealment);
    if (mb.flags & kMbBackward) write_vectors(mb, 1, false);
    if (concealment) bw_.put(1, 1);
    if (mb.flags & kMbPattern) bw_.put_code(code_for(kCodedBlockPattern, mb.pattern));

    if (intra) {
        // An intra macroblock clears the vector predictors, except when concealment vectors have
        // just updated them.
        if (!concealment) std::memset(pmv_, 0, sizeof pmv_);
        // Blocks 0 to 3 are luma, and 4 and 5 map to components 1 and 2.
        for (int i = 0; i < 6; ++i) write_intra_block(i < 4 ? 0 : i - 3);
    } else {
        std::fill(std::begin(dc_pred_), std::end(dc_pred_), 128 << dc_precision_);
        if (type_ == kP && !(mb.flags & kMbForward)) std::memset(pmv_, 0, sizeof pmv_);
        // Pattern 36 is 32 + 4, so blocks 0 and 3 are written.
        for (int i = 0; i < 6; ++i)
            if (mb.pattern & (32 >> i)) write_non_intra_block();
    }
    previous_flags_ = mb.flags;
}

// Writes the vectors of one direction, with field selects where the syntax has them, and leaves
// the predictors as a decoder would have them.
void Writer::write_vectors(const Macroblock& mb, int s, bool concealment) {
    const int type = concealment ? (frame_picture() ? kFrameMotion : kField) : mb.motion_type;
    const bool frame = frame_picture();
    const int count = frame ? (type == kField ? 2 : 1) : (type == k16x8 ? 2 : 1);
    const bool field_vectors = frame ? type != kFrameMotion : true;
    const bool dual = type == kDualPrime;
    if (count == 1) {
        // Dual prime has no select, as it always uses both parities.
        if (field_vectors && !dual) bw_.put(uint32_t(mb.select[0][s]), 1);
        write_vector(0, s, mb.v[0][s], dual, mb.dmv, frame && field_vectors);
        // A single vector also becomes the second predictor, which a later macroblock with two
        // vectors will start from.
        pmv_[1][s][0] = pmv_[0][s][0];
        pmv_[1][s][1] = pmv_[0][s][1];
    } else {
        for (int r = 0; r < 2; ++r) {
            bw_.put(uint32_t(mb.select[r][s]), 1);
            write_vector(r, s, mb.v[r][s], false, {}, frame && field_vectors);
        }
    }
}

void Writer::write_vector(int r, int s, Vec v, bool dual_prime, Vec dmv, bool frame_units) {
    for (int t = 0; t < 2; ++t) {
        const int value = t == 0 ? v.x : v.y;
        const bool halve = t == 1 && frame_units;
        // Field vectors in a frame picture count field lines, while the predictor is kept in frame
        // lines. A predictor of 10 predicts 5; a value of 7 then sends 2 and is stored as 14.
        const int prediction = halve ? pmv_[r][s][1] >> 1 : pmv_[r][s][t];
        const int f = 1 << (f_code_[s][t] - 1);
        // The difference is brought into the f_code range, and the decoder wraps its sum the same
        // way. With f = 1, a difference of 20 is sent as 20 - 32 = -12.
        int delta = value - prediction;
        while (delta < -16 * f) delta += 32 * f;
        while (delta > 16 * f - 1) delta -= 32 * f;
        write_vector_component(f_code_[s][t], delta);
        if (dual_prime) bw_.put_code(code_for(kDualPrimeVector, t == 0 ? dmv.x : dmv.y));
        pmv_[r][s][t] = halve ? value * 2 : value;
    }
}

void Writer::write_vector_component(int f_code, int delta) {
    const int r_size = f_code - 1, f = 1 << r_size;
    if (delta == 0) {
        bw_.put_code(code_for(kMotionCode, 0));
        return;
    }
    // Splits the size into a code of 1 to 16 and r_size extra bits. With f_code 3, a delta of -7
    // gives magnitude 6 / 4 + 1 = 2 and residual 6 % 4 = 2, and back again (2 - 1) * 4 + 2 + 1 =
    // 7.
    const int magnitude = (std::abs(delta) - 1) / f + 1;
    const int residual = (std::abs(delta) - 1) % f;
    bw_.put_code(code_for(kMotionCode, magnitude));
    bw_.put(delta < 0, 1);
    if (r_size > 0) bw_.put(uint32_t(residual), r_size);
}

void Writer::write_intra_block(int component) {
    // A DC level whose reconstruction is exactly `level` at every intra_dc_precision.
    const int level = rng_.range(16, 235);
    const int dc = level << dc_precision_;
    // Each block is predicted from the previous one of its component, so the blocks must be
    // written in order.
    const int differential = dc - dc_pred_[component];
    dc_pred_[component] = dc;
    const int size = bit_length(std::abs(differential));
    bw_.put_code(code_for(component == 0 ? std::span<const Code>(kDcSizeLuma) : std::span<const Code>(kDcSizeChroma),
                          size));
    // Negative differences are stored with an offset, which leaves their top bit 0: -5 has size 3
    // and is sent as -5 + 8 - 1 = 2, binary 010.
    if (size > 0) bw_.put(uint32_t(differential > 0 ? differential : differential + (1 << size) - 1), size);
    // The end-of-block code belongs to the coefficient table that intra_vlc_format_ selects, so
    // the two must change together.
    bw_.put_code(intra_vlc_format_ ? "0110" : "10");  // end of block
}

// Writes a block with one DC coefficient of random size and sign, using the short code, the table
// code or the escape, so that all three forms occur.
void Writer::write_non_intra_block() {
    const int scale = q_scale_type_ ? kNonLinearQuantiserScale[size_t(quant_code_)] : 2 * quant_code_;
    // The division is exact, because the codes in use come from good_codes_.
    const int step = non_intra_matrix_[0] * scale / 256;  // residual = (2L + 1) * step
    // Keeps the residual at 40 or less. Step 1 allows level 19, which gives 39; step 3 allows
    // level 6, which gives 13 * 3 = 39.
    const int max_level = std::max(1, (40 / step - 1) / 2);
    const int magnitude = rng_.range(1, max_level);
    const bool negative = rng_.chance(50);
    if (magnitude == 1 && rng_.chance(70)) {
        bw_.put_code("1");  // first-coefficient code for run 0, level 1 ("11s" means that here)
        bw_.put(negative, 1);
    } else if (const char* code = coefficient_code(kCoefficientsB14, 0, magnitude);
               magnitude > 1 && code && rng_.chance(70)) {
        bw_.put_code(code);
        bw_.put(negative, 1);
    } else {
        bw_.put_code("0000 01");  // escape: run 0, 12-bit level
        bw_.put(0, 6);
        // The level is a 12-bit two's complement number, so -3 is sent as 4093.
        bw_.put(uint32_t(negative ? 4096 - magnitude : magnitude), 12);
    }
    // Non-intra blocks always use the first coefficient table, so this code does not depend on
    // intra_vlc_format_.
    bw_.put_code("10");  // end of block
}

}  // namespace

// The writer exists only within this call, so its reference to options stays valid. Sizes that are
// not whole macroblocks throw std::invalid_argument.
std::vector<uint8_t> write_syntax_stream(const SyntaxStreamOptions& options) {
    return Writer(options).run();
}

// Each entry has its own fixed seed, so the same options give the same bytes on each run.
std::vector<SyntaxStreamOptions> syntax_stream_catalogue() {
    std::vector<SyntaxStreamOptions> list;
    SyntaxStreamOptions frames;
    frames.name = "writer-frame-pictures";
    frames.field_pair_percent = 0;
    frames.seed = 11;
    list.push_back(frames);

    SyntaxStreamOptions fields;
    fields.name = "writer-field-pictures";
    fields.field_pair_percent = 100;
    fields.seed = 22;
    list.push_back(fields);

    SyntaxStreamOptions mixed;
    mixed.name = "writer-mixed-matrices";
    mixed.width = 240;
    mixed.height = 160;
    mixed.custom_matrices = true;
    mixed.quant_matrix_extensions = true;
    mixed.extra_extensions = true;
    mixed.seed = 33;
    list.push_back(mixed);

    SyntaxStreamOptions progressive;
    progressive.name = "writer-progressive-wide";
    progressive.width = 576;  // 36 macroblocks: skip runs need the address escape
    progressive.height = 48;
    progressive.progressive_sequence = true;
    progressive.skip_percent = 70;
    progressive.dual_prime = false;
    progressive.seed = 44;
    list.push_back(progressive);

    SyntaxStreamOptions tall;
    tall.name = "writer-tall";  // more than 2,800 lines: slices carry a vertical extension
    tall.width = 32;
    // 2816 is 176 macroblock rows, just above the 2800-line limit at which slice starts the
    // extension.
    tall.height = 2816;
    tall.progressive_sequence = true;
    tall.gops = 1;
    tall.gop_frames = 3;
    tall.b_frames = 1;
    tall.seed = 66;
    list.push_back(tall);

    SyntaxStreamOptions low_delay;
    low_delay.name = "writer-p-only-dual-prime";
    // Without B frames, six frames are coded as I P P P P P.
    low_delay.b_frames = 0;
    low_delay.gop_frames = 6;
    low_delay.seed = 55;
    list.push_back(low_delay);
    return list;
}

std::vector<SyntaxStreamOptions> small_syntax_streams() {
    std::vector<SyntaxStreamOptions> list;
    for (SyntaxStreamOptions o : syntax_stream_catalogue()) {
        o.name += "-small";
        o.width = std::min(o.width, 64);
        // Interlaced sizes must stay multiples of 32. The tall entry keeps its height, because a
        // smaller one would lose the slice extension.
        o.height = o.progressive_sequence ? (o.height > 2800 ? 2816 : 32) : 64;
        // One macroblock per row: it is both first and last in its slice, so nothing is skipped.
        if (o.height > 2800) o.width = 16;
        // A single group has no leading B frames and no repeated sequence header.
        o.gops = 1;
        list.push_back(o);
    }
    return list;
}

}  // namespace corvista::mpeg2::testing
