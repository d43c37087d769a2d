// Decodes a whole MPEG-2 video elementary stream into frames in display order: the small
// driver behind the command-line decoder, the conformance tests and the fuzz targets.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "corvista/decoder/decoder.h"

namespace corvista::mpeg2 {

// One output frame, cropped to the sequence's horizontal_size x vertical_size; chroma planes
// are ((width + 1) / 2) x ((height + 1) / 2).
struct FrameView {
    const uint8_t* y = nullptr;
    const uint8_t* cb = nullptr;
    const uint8_t* cr = nullptr;
    int y_stride = 0;
    int c_stride = 0;
    int width = 0;
    int height = 0;
    int coding_type = 0;          // of the frame (its first field for a field pair)
    int temporal_reference = 0;
    bool top_field_first = false;
    bool repeat_first_field = false;
    bool progressive_frame = false;

    int chroma_width() const { return (width + 1) / 2; }
    int chroma_height() const { return (height + 1) / 2; }
};

// Shows every frame once, in display order, like a player with enough time: I and P pictures
// when the next reference picture is decoded (the last one at finish()), B pictures at once.
// Nothing is shown before the first I picture, and B pictures that would need a reference
// from before the stream's start are dropped unless their GOP is closed.
class StreamDecoder {
public:
    using FrameSink = std::function<void(const FrameView&)>;

    explicit StreamDecoder(FrameSink sink, std::optional<ProcessorClass> processor = std::nullopt);

    // Appends input and decodes what is safely complete.
    void feed(std::span<const uint8_t> data);
    // The input has ended: decodes the rest and shows the last reference picture.
    void finish();

    Decoder& decoder() { return decoder_; }
    // Set when the stream was refused (not 4:2:0, not MPEG-2, out of memory).
    std::optional<StartResult> refusal() const { return refusal_; }
    uint64_t frames_shown() const { return frames_shown_; }
    uint64_t frames_dropped() const { return frames_dropped_; }

private:
    struct Meta {
        int coding_type = 0;
        int temporal_reference = 0;
        bool top_field_first = false;
        bool repeat_first_field = false;
        bool progressive_frame = false;
    };

    bool step();
    void show(const Planes& planes, const Meta& meta);
    void show_last_reference();

    Decoder decoder_;
    FrameSink sink_;
    std::optional<StartResult> refusal_;
    bool started_ = false;
    int references_ = 0;       // reference frames decoded since the start
    Meta reference_meta_;      // of the newest reference frame, not yet shown
    Meta first_field_meta_;
    bool in_field_pair_ = false;
    bool skipping_pair_ = false;
    uint64_t frames_shown_ = 0;
    uint64_t frames_dropped_ = 0;
};

// Owned copy of a frame (tests and tools).
struct Frame {
    int width = 0;
    int height = 0;
    int coding_type = 0;
    int temporal_reference = 0;
    std::vector<uint8_t> y, cb, cr;  // tightly packed
};

Frame copy_frame(const FrameView& view);

struct DecodedStream {
    std::vector<Frame> frames;
    DecodeStats stats;
    std::optional<StartResult> refusal;
};

DecodedStream decode_stream(std::span<const uint8_t> data,
                            std::optional<ProcessorClass> processor = std::nullopt);

}  // namespace corvista::mpeg2
