/*
 * Drives a Decoder over a whole elementary stream and passes finished frames to a sink. feed()
 * fills the decoder's ring and calls step() only when the next piece has no room, and finish()
 * steps until nothing moves any more, so pictures still buffered appear only after finish(). Each
 * step() starts a sequence or handles one picture. The planes of a reference frame stay in the
 * decoder while reference_meta_ keeps its description until it is shown. decode_stream() wraps the
 * sequence of calls and collects copies.
 */
#include "corvista/decoder/stream_decoder.h"

#include <algorithm>

namespace corvista::mpeg2 {
namespace {

// Must not exceed the ring size, or a full piece would never find room in feed().
constexpr size_t kChunk = 64 * 1024;

}  // namespace

StreamDecoder::StreamDecoder(FrameSink sink, std::optional<ProcessorClass> processor)
    : decoder_(processor), sink_(std::move(sink)) {}

void StreamDecoder::feed(std::span<const uint8_t> data) {
    while (!data.empty()) {
        const size_t n = std::min(data.size(), kChunk);
        if (decoder_.RingRoom() >= n) {
            decoder_.WriteBitstream(data.first(n));
            data = data.subspan(n);
            continue;
        }
        // The ring is full, so it holds at least one whole picture: decode one unit. A unit
        // that consumes nothing means a picture larger than the ring, which is dropped.
        if (!step()) decoder_.ResetBitstream();
    }
}

void StreamDecoder::finish() {
    while (step()) {
    }
    show_last_reference();
}

// Returns true when it got anywhere and false when the buffered data allows nothing more; the
// loops in feed() and finish() rely on that to end.
bool StreamDecoder::step() {
    const uint64_t before = decoder_.ConsumedBits();
    if (!started_) {
        const StartResult r = decoder_.StartDecoding();
        if (r == StartResult::Started) {
            started_ = true;
            in_field_pair_ = skipping_pair_ = false;
            return true;
        }
        // A missing sequence header only means that more data is needed, so it is not recorded as
        // a refusal.
        if (r != StartResult::NoSequenceHeader) refusal_ = r;
        return decoder_.ConsumedBits() != before;
    }

    switch (decoder_.NextPicture()) {
        case PictureSearch::NoPicture: return decoder_.ConsumedBits() != before;
        case PictureSearch::NewSequence:
            // Show what the old sequence still holds before its buffers go.
            show_last_reference();
            started_ = false;
            return true;
        case PictureSearch::Picture: break;
    }

    const PictureInfo& p = decoder_.Picture();
    const Meta meta{p.coding_type, p.temporal_reference, p.top_field_first, p.repeat_first_field,
                    p.progressive_frame};
    const bool field = p.picture_structure != kFramePicture;
    if (!in_field_pair_) {
        const bool closed = decoder_.Gop().closed_gop;
        skipping_pair_ = references_ == 0 ? p.coding_type != kIPicture
                                          : p.coding_type == kBPicture && references_ < 2 && !closed;
    }
    if (skipping_pair_) {
        // The first field of a skipped pair sets the flag and the second clears it, which counts
        // the pair as one dropped frame.
        in_field_pair_ = field && !in_field_pair_;
        if (!in_field_pair_) ++frames_dropped_;
        return true;
    }

    decoder_.DecodePicture();
    if (!decoder_.IsPictureComplete()) {
        in_field_pair_ = true;
        first_field_meta_ = meta;
        return true;
    }
    const Meta frame_meta = in_field_pair_ ? first_field_meta_ : meta;
    in_field_pair_ = false;
    if (frame_meta.coding_type == kBPicture) {
        show(decoder_.DisplayPlanes(), frame_meta);
    } else {
        // Must come before reference_meta_ is replaced, as the planes shown belong to the previous
        // reference.
        if (references_ > 0) show(decoder_.DisplayPlanes(), reference_meta_);
        reference_meta_ = frame_meta;
        ++references_;
    }
    return true;
}

void StreamDecoder::show_last_reference() {
    if (references_ > 0) show(decoder_.NewestReferencePlanes(), reference_meta_);
    references_ = 0;
}

void StreamDecoder::show(const Planes& planes, const Meta& meta) {
    const SequenceInfo& s = decoder_.Sequence();
    FrameView v;
    v.y = planes.y;
    v.cb = planes.cb;
    v.cr = planes.cr;
    v.y_stride = planes.y_stride;
    v.c_stride = planes.c_stride;
    v.width = std::min(s.horizontal_size, planes.width);
    v.height = std::min(s.vertical_size, planes.height);
    v.coding_type = meta.coding_type;
    v.temporal_reference = meta.temporal_reference;
    v.top_field_first = meta.top_field_first;
    v.repeat_first_field = meta.repeat_first_field;
    v.progressive_frame = meta.progressive_frame;
    ++frames_shown_;
    if (sink_) sink_(v);
}

Frame copy_frame(const FrameView& v) {
    Frame f;
    f.width = v.width;
    f.height = v.height;
    f.coding_type = v.coding_type;
    f.temporal_reference = v.temporal_reference;
    // Drops the padding between rows: row y starts at y * stride in the source and at y * w in the
    // copy.
    auto copy = [](const uint8_t* src, int stride, int w, int h, std::vector<uint8_t>& out) {
        out.resize(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            std::copy_n(src + ptrdiff_t(y) * stride, w, out.begin() + ptrdiff_t(y) * w);
    };
    copy(v.y, v.y_stride, v.width, v.height, f.y);
    copy(v.cb, v.c_stride, v.chroma_width(), v.chroma_height(), f.cb);
    copy(v.cr, v.c_stride, v.chroma_width(), v.chroma_height(), f.cr);
    return f;
}

DecodedStream decode_stream(std::span<const uint8_t> data, std::optional<ProcessorClass> processor) {
    DecodedStream out;
    StreamDecoder d([&](const FrameView& v) { out.frames.push_back(copy_frame(v)); }, processor);
    d.feed(data);
    d.finish();
    out.stats = d.decoder().Stats();
    out.refusal = d.refusal();
    return out;
}

}  // namespace corvista::mpeg2
