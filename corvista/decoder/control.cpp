// Decoding start, geometry and frame sets, and the decoding of one picture.
#include <algorithm>
#include <cstring>
#include <new>

#include "corvista/decoder/decoder_core.h"

namespace corvista::mpeg2 {
namespace {

// Prefix and code byte together, as get(32) reads them from where next_start_code() stops.
constexpr uint32_t kSequenceHeaderCode = 0x000001B3;
constexpr size_t kPlaneAlignment = 64;

}  // namespace

DecoderCore::DecoderCore(ProcessorClass processor_class)
    : vlc(vlc_tables()), processor(processor_class), dsp(kernels_for(processor_class)) {
    quant.build(matrices);
    select_quantiser(1);
}

// The current error is cleared when a start or a picture begins; the copy and the count in stats
// outlast that.
void DecoderCore::note_error(DecodeError e) {
    error = e;
    stats.last_error = e;
    ++stats.errors;
}

// Reads past the buffered data yield zeros instead of failing, so parsers must ask here before
// they trust what they parsed. On false the buffer and its time stamps are gone.
bool DecoderCore::check_point() {
    if (!bs.overrun()) return true;
    note_error(DecodeError::Underrun);
    bs.drop_after_overrun();
    return false;
}

bool DecoderCore::within_unit(uint64_t end) {
    if (bs.position() <= end) return true;
    // Data beyond `end` means another unit starts there. With end 800, position 816 and 4000 bits
    // written, reading resumes at 800. If only 800 bits were written, the input itself ran out and
    // check_point() handles it.
    if (end < bs.end_bits()) {
        note_error(DecodeError::UnitOverrun);
        bs.rewind_to(end);
        return false;
    }
    return check_point();
}

Geometry DecoderCore::compute_geometry(const SequenceInfo& s) const {
    Geometry g;
    g.mb_columns = (s.horizontal_size + 15) / 16;
    // Interlaced heights round up to 32 lines, so that each field has whole macroblock rows: 720
    // lines give 45 rows when progressive, otherwise 46 rows or 736 lines.
    g.mb_rows = s.progressive_sequence ? (s.vertical_size + 15) / 16
                                       : 2 * ((s.vertical_size + 31) / 32);
    g.coded_width = 16 * g.mb_columns;
    g.coded_height = 16 * g.mb_rows;
    return g;
}

bool DecoderCore::allocate_frames(const Geometry& g) {
    const size_t luma = size_t(g.coded_width) * size_t(g.coded_height);
    const size_t chroma = luma / 4;
    // Aligning each of the three plane starts can cost up to 63 bytes, which this padding covers.
    const size_t per_set = luma + 2 * chroma + 3 * kPlaneAlignment;
    // Filled aside, so that a failed allocation leaves the present sets as they were.
    std::array<FrameSet, 3> fresh;
    for (FrameSet& set : fresh) {
        set.storage.reset(new (std::nothrow) uint8_t[per_set + kPlaneAlignment]);
        if (!set.storage) return false;
        auto align = [](uint8_t* p) {
            return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + kPlaneAlignment - 1) &
                                              ~uintptr_t(kPlaneAlignment - 1));
        };
        set.y = align(set.storage.get());
        set.cb = align(set.y + luma);
        set.cr = align(set.cb + chroma);
        // Mid grey: what a picture shows where its reference was never decoded.
        std::memset(set.y, 128, luma);
        std::memset(set.cb, 128, chroma);
        std::memset(set.cr, 128, chroma);
    }
    sets = std::move(fresh);
    return true;
}

StartResult DecoderCore::start_decoding() {
    // A refusal is final here: once apply_sequence() has set it, later calls return it without
    // reading any input.
    if (refusal != StartResult::Started) return refusal;
    error = DecodeError::None;
    if (restart_pending) {
        restart_pending = false;
        return apply_sequence(pending_seq, pending_matrices);
    }
    for (;;) {
        if (!bs.next_start_code()) return StartResult::NoSequenceHeader;
        // The code is already consumed, so the next search continues behind it.
        if (bs.get(32) != kSequenceHeaderCode) continue;
        // Parsing works on copies; a header that is cut short or rejected leaves the active
        // sequence and matrices unchanged.
        SequenceInfo s = seq;
        QuantMatrices m = matrices;
        parse_sequence_header(s, m);
        if (!check_point()) return StartResult::NoSequenceHeader;
        if (s.horizontal_size == 0 || s.vertical_size == 0 ||
            (s.has_sequence_extension && s.chroma_format == 0)) {
            note_error(DecodeError::BadSequence);
            continue;
        }
        return apply_sequence(s, m);
    }
}

StartResult DecoderCore::apply_sequence(const SequenceInfo& s, const QuantMatrices& m) {
    // Cleared first, so that every early return leaves decoding stopped.
    started = false;
    if (!s.has_sequence_extension) refusal = StartResult::NotMpeg2;
    else if (s.chroma_format != 1) refusal = StartResult::NotFourTwoZero;
    if (refusal != StartResult::Started) {
        bs.reset();
        return refusal;
    }
    const Geometry g = compute_geometry(s);
    // Unlike the refusals, an oversized picture is not remembered, so a later call may still find
    // a usable header.
    if (g.coded_width > Decoder::kMaxCodedSize || g.coded_height > Decoder::kMaxCodedSize) {
        note_error(DecodeError::BadSequence);
        return StartResult::NoSequenceHeader;
    }
    // Frames survive a new sequence of equal coded size: widths 1918 and 1920 both give 1920, so
    // the old pictures stay available as references.
    if (g.coded_width != geo.coded_width || g.coded_height != geo.coded_height || !sets[0].storage) {
        if (!allocate_frames(g)) {
            refusal = StartResult::OutOfMemory;
            bs.reset();
            return refusal;
        }
    }
    // Set only once the frames exist, because the views derive their strides and heights from it.
    geo = g;
    commit_sequence(s, m);
    started = true;
    second_field = false;
    last_coding_type = 0;
    return StartResult::Started;
}

PictureView DecoderCore::frame_view(int set) const {
    const FrameSet& f = sets[size_t(set)];
    const int w = geo.coded_width, h = geo.coded_height;
    return {{f.y, w, w, h}, {f.cb, w / 2, w / 2, h / 2}, {f.cr, w / 2, w / 2, h / 2}};
}

PictureView DecoderCore::field_view(int set, int parity) const {
    PictureView v = frame_view(set);
    for (PlaneView* p : {&v.y, &v.cb, &v.cr}) {
        // For the bottom field of a 720x480 frame, luma starts 720 bytes in, with stride 1440 and
        // height 240; chroma starts 360 bytes in, with stride 720 and height 120.
        p->data += parity * p->stride;
        p->stride *= 2;
        p->height /= 2;
    }
    return v;
}

Planes DecoderCore::planes_of(int set) const {
    // Frames from an earlier start stay readable while decoding is stopped; the result is empty
    // only if none were ever allocated.
    if (!started && !sets[0].storage) return {};
    const FrameSet& f = sets[size_t(set)];
    return {f.y, f.cb, f.cr, geo.coded_width, geo.coded_height, geo.coded_width, geo.coded_width / 2};
}

DecodedUnit DecoderCore::decode_picture() {
    error = DecodeError::None;
    const bool field = pic.picture_structure != kFramePicture;
    // A frame picture cancels a half-finished pair, so the next field counts as a first field.
    if (!field) second_field = false;
    int target_set = set_c;
    if (pic.coding_type != kBPicture) {
        // The previous newest reference becomes the forward reference; the second field of a
        // pair goes into the frame its first field started.
        if (!second_field) std::swap(set_a, set_b);
        target_set = set_a;
    }
    const int bottom = pic.picture_structure == kBottomField;
    target = field ? field_view(target_set, bottom) : frame_view(target_set);

    // A field holds half the macroblock rows (rounded down, so that it never passes the plane).
    const int rows = field ? geo.mb_rows / 2 : geo.mb_rows;
    const int mb_count = rows * geo.mb_columns;
    if (started && mb_count > 0)
        while (decode_slice(mb_count) == SliceEnd::Slice) {
        }

    last_coding_type = pic.coding_type;
    ++stats.pictures;
    // Slice errors do not fail the picture: it is returned regardless, and they remain visible in
    // stats.
    error = DecodeError::None;
    if (!field) return DecodedUnit::Frame;
    // Toggled after decoding, since the choice of target above needs to know whether this field
    // was the second.
    second_field = !second_field;
    return bottom ? DecodedUnit::BottomField : DecodedUnit::TopField;
}

}  // namespace corvista::mpeg2
