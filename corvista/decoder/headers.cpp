// Sequence, GOP and picture headers, their extensions and user data, quantiser matrices.
#include <algorithm>

#include "corvista/decoder/decoder_core.h"

namespace corvista::mpeg2 {
namespace {

constexpr uint32_t kPictureStartCode = 0x00000100;
constexpr uint32_t kUserDataStartCode = 0x000001B2;
constexpr uint32_t kSequenceHeaderCode = 0x000001B3;
constexpr uint32_t kExtensionStartCode = 0x000001B5;
constexpr uint32_t kGroupStartCode = 0x000001B8;

enum ExtensionId {
    kSequenceExtension = 1,
    kSequenceDisplayExtension = 2,
    kQuantMatrixExtension = 3,
    kPictureCodingExtension = 8,
};

bool same_picture_format(const SequenceInfo& a, const SequenceInfo& b) {
    return a.horizontal_size == b.horizontal_size && a.vertical_size == b.vertical_size &&
           a.progressive_sequence == b.progressive_sequence && a.chroma_format == b.chroma_format;
}

}  // namespace

void QuantTables::build(const QuantMatrices& m) {
    for (int t = 0; t < 2; ++t)
        for (int code = 0; code < 32; ++code) {
            const int scale = quantiser_scale(t != 0, code);
            for (int k = 0; k < 64; ++k) {
                intra_[t][code][k] = uint16_t(m.intra[k] * scale);
                non_intra_[t][code][k] = uint16_t(m.non_intra[k] * scale);
            }
        }
}

PictureSearch DecoderCore::find_next_picture() {
    for (;;) {
        if (!bs.next_start_code()) return PictureSearch::NoPicture;
        switch (bs.get(32)) {
            case kSequenceHeaderCode: {
                SequenceInfo s = seq;
                QuantMatrices m = matrices;
                parse_sequence_header(s, m);
                if (!check_point()) break;
                if (!s.has_sequence_extension || s.horizontal_size == 0 || s.vertical_size == 0 ||
                    s.chroma_format == 0) {
                    // A damaged header must not stop a running stream; the next one will do.
                    note_error(DecodeError::BadSequence);
                    break;
                }
                if (!same_picture_format(s, seq)) {
                    pending_seq = s;
                    pending_matrices = m;
                    restart_pending = true;
                    return PictureSearch::NewSequence;
                }
                commit_sequence(s, m);
                break;
            }
            case kGroupStartCode:
                parse_gop_header();
                check_point();
                break;
            case kPictureStartCode:
                if (parse_picture_header()) return PictureSearch::Picture;
                break;
            default:
                break;  // slices of a skipped picture, sequence end, anything else
        }
    }
}

void DecoderCore::read_matrix(std::array<uint8_t, 64>& m) {
    for (int j = 0; j < 64; ++j) m[vlc::kZigzagScan[j]] = uint8_t(bs.get(8));
}

void DecoderCore::parse_sequence_header(SequenceInfo& s, QuantMatrices& m) {
    const uint64_t end = bs.next_prefix_position();
    s.horizontal_size = int(bs.get(12));
    s.vertical_size = int(bs.get(12));
    s.aspect_ratio_code = int(bs.get(4));
    s.frame_rate_code = int(bs.get(4));
    s.bit_rate = bs.get(18);
    bs.skip(1);  // marker
    s.vbv_buffer_size = int(bs.get(10));
    bs.skip(1);  // constrained_parameters_flag
    // Only the sequence header resets a matrix it does not load.
    if (bs.get_bit()) {
        read_matrix(m.intra);
        ++stats.syntax.loaded_matrices;
    } else {
        m.intra = vlc::kDefaultIntraMatrix;
    }
    if (bs.get_bit()) {
        read_matrix(m.non_intra);
        ++stats.syntax.loaded_matrices;
    } else {
        m.non_intra = QuantMatrices::default_non_intra();
    }
    s.has_sequence_extension = false;
    s.display_horizontal_size = s.display_vertical_size = 0;
    if (!within_unit(end) && error == DecodeError::Underrun) return;
    bool unused = false;
    parse_extensions(s, m, unused);
}

void DecoderCore::parse_gop_header() {
    const uint64_t end = bs.next_prefix_position();
    gop.time_code = bs.get(25);
    gop.closed_gop = bs.get_bit();
    gop.broken_link = bs.get_bit();
    if (!within_unit(end) && error == DecodeError::Underrun) return;
    bool unused = false;
    parse_extensions(seq, matrices, unused);
}

bool DecoderCore::parse_picture_header() {
    const uint64_t end = bs.next_prefix_position();
    pic.temporal_reference = int(bs.get(10));
    pic.coding_type = int(bs.get(3));
    bs.skip(16);  // vbv_delay
    if (pic.coding_type == kPPicture || pic.coding_type == kBPicture) bs.skip(4);
    if (pic.coding_type == kBPicture) bs.skip(4);
    while (bs.get_bit()) bs.skip(8);  // extra_information_picture
    if (!within_unit(end) && error == DecodeError::Underrun) return false;

    bool coding_extension = false;
    const QuantMatrices before = matrices;
    parse_extensions(seq, matrices, coding_extension);
    if (!check_point()) return false;
    if (matrices.intra != before.intra || matrices.non_intra != before.non_intra)
        quant.build(matrices);

    bool usable = coding_extension && pic.coding_type >= kIPicture &&
                  pic.coding_type <= kBPicture && pic.picture_structure != 0;
    for (auto& direction : pic.f_code)
        for (int f : direction) usable = usable && f >= 1 && (f <= 9 || f == 15);
    if (!usable) {
        note_error(DecodeError::BadPicture);
        ++stats.skipped_pictures;
        return false;
    }
    SyntaxCounts& c = stats.syntax;
    c.field_pictures += pic.picture_structure != kFramePicture;
    c.intra_vlc_pictures += pic.intra_vlc_format;
    c.alternate_scan_pictures += pic.alternate_scan;
    c.non_linear_quantiser_pictures += pic.q_scale_type;
    c.high_dc_precision_pictures += pic.intra_dc_precision > 0;
    c.repeat_first_field_pictures += pic.repeat_first_field;
    bool large = false;
    for (auto& direction : pic.f_code)
        for (int f : direction) large = large || (f >= 4 && f <= 9);
    c.large_f_code_pictures += large;
    return true;
}

void DecoderCore::parse_extensions(SequenceInfo& s, QuantMatrices& m, bool& picture_coding_seen) {
    for (;;) {
        if (!bs.next_start_code()) return;
        const uint32_t code = bs.show32();
        if (code == kExtensionStartCode) {
            bs.skip(32);
            const uint64_t end = bs.next_prefix_position();
            switch (bs.get(4)) {
                case kSequenceExtension: parse_sequence_extension(s); break;
                case kSequenceDisplayExtension: parse_sequence_display_extension(s); break;
                case kQuantMatrixExtension: parse_quant_matrix_extension(m); break;
                case kPictureCodingExtension:
                    parse_picture_coding_extension();
                    picture_coding_seen = true;
                    break;
                default: break;  // copyright, picture display, scalable: the next search skips them
            }
            if (!within_unit(end) && error == DecodeError::Underrun) return;
        } else if (code == kUserDataStartCode) {
            bs.skip(32);
            deliver_user_data();
        } else {
            return;
        }
    }
}

void DecoderCore::parse_sequence_extension(SequenceInfo& s) {
    s.profile_and_level = int(bs.get(8));
    s.progressive_sequence = bs.get_bit();
    s.chroma_format = int(bs.get(2));
    s.horizontal_size = (s.horizontal_size & 0xFFF) | int(bs.get(2) << 12);
    s.vertical_size = (s.vertical_size & 0xFFF) | int(bs.get(2) << 12);
    s.bit_rate = (s.bit_rate & 0x3FFFF) | (bs.get(12) << 18);
    bs.skip(1);  // marker
    s.vbv_buffer_size = (s.vbv_buffer_size & 0x3FF) | int(bs.get(8) << 10);
    s.low_delay = bs.get_bit();
    bs.skip(7);  // frame_rate_extension_n, frame_rate_extension_d
    s.has_sequence_extension = true;
}

void DecoderCore::parse_sequence_display_extension(SequenceInfo& s) {
    s.video_format = int(bs.get(3));
    if (bs.get_bit()) bs.skip(24);  // colour_primaries, transfer_characteristics, matrix
    s.display_horizontal_size = int(bs.get(14));
    bs.skip(1);
    s.display_vertical_size = int(bs.get(14));
}

void DecoderCore::parse_quant_matrix_extension(QuantMatrices& m) {
    // A matrix that is not loaded here keeps its current values.
    ++stats.syntax.quant_matrix_extensions;
    if (bs.get_bit()) read_matrix(m.intra);
    if (bs.get_bit()) read_matrix(m.non_intra);
    // Chroma matrices exist only for 4:2:2 and 4:4:4; 4:2:0 chroma uses the ones above.
}

void DecoderCore::parse_picture_coding_extension() {
    for (auto& direction : pic.f_code)
        for (int& f : direction) f = int(bs.get(4));
    pic.intra_dc_precision = int(bs.get(2));
    pic.picture_structure = int(bs.get(2));
    pic.top_field_first = bs.get_bit();
    pic.frame_pred_frame_dct = bs.get_bit();
    pic.concealment_motion_vectors = bs.get_bit();
    pic.q_scale_type = bs.get_bit();
    pic.intra_vlc_format = bs.get_bit();
    pic.alternate_scan = bs.get_bit();
    pic.repeat_first_field = bs.get_bit();
    bs.skip(1);  // chroma_420_type
    pic.progressive_frame = bs.get_bit();
    if (bs.get_bit()) bs.skip(20);  // composite display information
}

void DecoderCore::deliver_user_data() {
    // Without a hook the next start-code search passes over the unit.
    if (!user_data_hook) return;
    if (!user_data) user_data = std::make_unique_for_overwrite<uint8_t[]>(Decoder::kMaxUserDataBytes);
    const size_t n = bs.copy_until_start_code(user_data.get(), Decoder::kMaxUserDataBytes);
    user_data_hook(std::span<const uint8_t>(user_data.get(), n));
}

void DecoderCore::select_quantiser(int code) {
    intra_quant = quant.intra(pic.q_scale_type, code);
    non_intra_quant = quant.non_intra(pic.q_scale_type, code);
}

void DecoderCore::commit_sequence(const SequenceInfo& s, const QuantMatrices& m) {
    seq = s;
    if (m.intra != matrices.intra || m.non_intra != matrices.non_intra || !intra_quant) {
        matrices = m;
        quant.build(matrices);
    }
    select_quantiser(1);
}

}  // namespace corvista::mpeg2
