// Motion vectors (ISO/IEC 13818-2 7.6.3) and motion-compensated prediction (7.6.4) for
// frame, field, 16 x 8 and dual-prime prediction in frame and field pictures.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "corvista/decoder/decoder_core.h"

namespace corvista::mpeg2 {
namespace {

// (v * m) // 2 with halves rounded away from zero (the dual-prime vector scaling).
int scale_dual_prime(int v, int m) {
    const int p = v * m;
    return (p + (p > 0)) >> 1;
}

}  // namespace

void DecoderCore::reset_motion_predictors() { std::memset(pmv, 0, sizeof pmv); }

bool DecoderCore::read_motion_vectors(int s) {
    if (mb.vector_count == 1) {
        if (mb.field_vectors && !mb.dual_prime) field_select[0][s] = bs.get_bit();
        if (!read_vector_component(0, s, 0) || !read_vector_component(0, s, 1)) return false;
        pmv[1][s][0] = pmv[0][s][0];
        pmv[1][s][1] = pmv[0][s][1];
        return true;
    }
    for (int r = 0; r < 2; ++r) {
        field_select[r][s] = bs.get_bit();
        if (!read_vector_component(r, s, 0) || !read_vector_component(r, s, 1)) return false;
    }
    return true;
}

bool DecoderCore::read_vector_component(int r, int s, int t) {
    const int f_code = pic.f_code[s][t];
    if (f_code < 1 || f_code > 9) {
        note_error(DecodeError::BadFCode);
        return false;
    }
    int code = vlc.motion_code.read(bs, -1);
    if (code < 0) {
        note_error(DecodeError::BadMotionCode);
        return false;
    }
    if (code != 0 && bs.get_bit()) code = -code;
    const int r_size = f_code - 1;
    const int residual = (r_size > 0 && code != 0) ? int(bs.get(r_size)) : 0;
    if (mb.dual_prime) dmvector[t] = vlc.dual_prime.read(bs, 0);

    const int f = 1 << r_size;
    int delta = code;
    if (f != 1 && code != 0) {
        delta = (std::abs(code) - 1) * f + residual + 1;
        if (code < 0) delta = -delta;
    }
    // Vertical field vectors in frame pictures are predicted from, and kept as, frame units.
    const bool frame_units = t == 1 && mb.field_vectors && pic.picture_structure == kFramePicture;
    const int prediction = frame_units ? pmv[r][s][1] >> 1 : pmv[r][s][t];
    int v = prediction + delta;
    if (v < -16 * f) v += 32 * f;
    else if (v > 16 * f - 1) v -= 32 * f;
    mv[r][s][t] = v;
    pmv[r][s][t] = frame_units ? v * 2 : v;
    return true;
}

PictureView DecoderCore::reference_field(int s, int parity) const {
    int set = s == 0 ? set_b : set_a;
    // The second field of a P picture may refer to the first field of its own frame.
    const int current = pic.picture_structure == kBottomField;
    if (s == 0 && pic.coding_type == kPPicture && second_field && parity != current) set = set_a;
    return field_view(set, parity);
}

bool DecoderCore::form_prediction(int x, int y) {
    const bool forward = (mb.flags & vlc::kMbForward) || pic.coding_type == kPPicture;
    const bool backward = mb.flags & vlc::kMbBackward;
    const bool frame = pic.picture_structure == kFramePicture;
    const ptrdiff_t ls = target.y.stride;
    const ptrdiff_t cs = target.cb.stride;
    uint8_t* const dy = target.y.at(x, y);
    uint8_t* const dcb = target.cb.at(x / 2, y / 2);
    uint8_t* const dcr = target.cr.at(x / 2, y / 2);

    bool average = false;
    for (int s = 0; s < 2; ++s) {
        if (!(s == 0 ? forward : backward)) continue;
        if (frame) {
            const int ref = s == 0 ? set_b : set_a;
            switch (mb.motion_type) {
                case kMotionFrame:
                    predict(frame_view(ref), dy, dcb, dcr, ls, cs, x, y, mv[0][s][0], mv[0][s][1], 16,
                            average);
                    break;
                case kMotionField:
                    for (int f = 0; f < 2; ++f)
                        predict(field_view(ref, field_select[f][s]), dy + f * ls, dcb + f * cs,
                                dcr + f * cs, 2 * ls, 2 * cs, x, y / 2, mv[f][s][0], mv[f][s][1], 8,
                                average);
                    break;
                case kMotionDualPrime:
                    for (int f = 0; f < 2; ++f) {
                        // Same-parity field with the decoded vector, averaged with the
                        // opposite-parity field with the derived one (7.6.3.6).
                        const int m = (f == 0) == pic.top_field_first ? 1 : 3;
                        const int e = f == 0 ? -1 : 1;
                        const int vx = mv[0][0][0], vy = mv[0][0][1];
                        predict(field_view(ref, f), dy + f * ls, dcb + f * cs, dcr + f * cs, 2 * ls,
                                2 * cs, x, y / 2, vx, vy, 8, false);
                        predict(field_view(ref, 1 - f), dy + f * ls, dcb + f * cs, dcr + f * cs,
                                2 * ls, 2 * cs, x, y / 2, scale_dual_prime(vx, m) + dmvector[0],
                                scale_dual_prime(vy, m) + e + dmvector[1], 8, true);
                    }
                    break;
                default:
                    note_error(DecodeError::BadPredictionType);
                    return false;
            }
        } else {
            const int parity = pic.picture_structure == kBottomField;
            switch (mb.motion_type) {
                case kMotionField:
                    predict(reference_field(s, field_select[0][s]), dy, dcb, dcr, ls, cs, x, y,
                            mv[0][s][0], mv[0][s][1], 16, average);
                    break;
                case kMotion16x8:
                    predict(reference_field(s, field_select[0][s]), dy, dcb, dcr, ls, cs, x, y,
                            mv[0][s][0], mv[0][s][1], 8, average);
                    predict(reference_field(s, field_select[1][s]), dy + 8 * ls, dcb + 4 * cs,
                            dcr + 4 * cs, ls, cs, x, y + 8, mv[1][s][0], mv[1][s][1], 8, average);
                    break;
                case kMotionDualPrime: {
                    const int vx = mv[0][0][0], vy = mv[0][0][1];
                    const int e = parity == 0 ? -1 : 1;
                    predict(reference_field(0, parity), dy, dcb, dcr, ls, cs, x, y, vx, vy, 16,
                            false);
                    predict(reference_field(0, 1 - parity), dy, dcb, dcr, ls, cs, x, y,
                            scale_dual_prime(vx, 1) + dmvector[0],
                            scale_dual_prime(vy, 1) + e + dmvector[1], 16, true);
                    break;
                }
                default:
                    note_error(DecodeError::BadPredictionType);
                    return false;
            }
        }
        average = true;
    }
    return true;
}

void DecoderCore::predict(const PictureView& ref, uint8_t* dst_y, uint8_t* dst_cb, uint8_t* dst_cr,
                          ptrdiff_t luma_stride, ptrdiff_t chroma_stride, int x, int y, int mv_x,
                          int mv_y, int height, bool average) {
    predict_plane(ref.y, dst_y, luma_stride, 16, height, x, y, mv_x, mv_y, average);
    // 4:2:0 chroma vectors: the luma vector halved, truncated towards zero.
    const int cx = mv_x / 2, cy = mv_y / 2;
    predict_plane(ref.cb, dst_cb, chroma_stride, 8, height / 2, x / 2, y / 2, cx, cy, average);
    predict_plane(ref.cr, dst_cr, chroma_stride, 8, height / 2, x / 2, y / 2, cx, cy, average);
}

void DecoderCore::predict_plane(const PlaneView& src, uint8_t* dst, ptrdiff_t dst_stride, int width,
                                int height, int x, int y, int mv_x, int mv_y, bool average) {
    const int half_x = mv_x & 1, half_y = mv_y & 1;
    const int sx = x + (mv_x >> 1), sy = y + (mv_y >> 1);
    const int need_w = width + half_x, need_h = height + half_y;
    const uint8_t* s;
    ptrdiff_t s_stride;
    constexpr int kEdgeStride = 17;
    uint8_t edge[kEdgeStride * 17];
    if (sx < 0 || sy < 0 || sx + need_w > src.width || sy + need_h > src.height) {
        // Edge emulation: samples outside the plane repeat its border.
        for (int r = 0; r < need_h; ++r) {
            const uint8_t* line = src.data + ptrdiff_t(std::clamp(sy + r, 0, src.height - 1)) * src.stride;
            for (int c = 0; c < need_w; ++c) edge[r * kEdgeStride + c] = line[std::clamp(sx + c, 0, src.width - 1)];
        }
        s = edge;
        s_stride = kEdgeStride;
    } else {
        s = src.at(sx, sy);
        s_stride = src.stride;
    }
    const McFn fn = (average ? dsp.avg : dsp.put)[width == 16 ? kMc16 : kMc8][mc_index(half_x, half_y)];
    fn(dst, dst_stride, s, s_stride, height);
}

}  // namespace corvista::mpeg2
