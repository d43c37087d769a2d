// Reading the streams the test sources play: MPEG-2 video elementary streams (the
// first sequence header, the pictures and their display order) and DVD program
// streams (2,048-byte packs, each with one PES packet of one stream).
#pragma once

#include "platform/dshow/media_type.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dshow::testing {

// The first sequence header of an MPEG-2 video stream and its extension.
struct VideoSequence {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t aspectX = 0; // picture aspect ratio
    std::uint32_t aspectY = 0;
    std::int64_t rateNumerator = 0; // frames per second as a fraction
    std::int64_t rateDenominator = 1;
    std::uint32_t profile = 0; // AM_MPEG2Profile_*, 0 when not known
    std::uint32_t level = 0;   // AM_MPEG2Level_*, 0 when not known
    // The sequence header and the extensions after it, from its start code on.
    std::vector<std::uint8_t> header;

    // One frame in 100 ns units, rounded.
    REFERENCE_TIME FramePeriod() const;
    // The start of frame `index` (display order), truncated to 100 ns units.
    REFERENCE_TIME FrameTime(std::int64_t index) const;
};

// The first sequence header in `stream`; nullopt (with `error`) when there is none
// or it is damaged.
std::optional<VideoSequence> ReadVideoSequence(std::span<const std::uint8_t> stream, std::string* error = nullptr);

// MEDIASUBTYPE_MPEG2_VIDEO of major type `majorType` with an MPEG2VIDEOINFO block:
// size, picture aspect ratio, frame period and the header bytes.
CMediaType Mpeg2VideoType(const Guid& majorType, const VideoSequence& sequence);

// A coded picture with the headers before it (sequence, GOP): where it starts in the
// stream, how long it is, and the frame it shows in display order (GOP start plus
// temporal_reference). The second field of a frame has `newFrame` false.
struct PictureUnit {
    std::size_t offset = 0;
    std::size_t length = 0;
    std::int64_t displayIndex = 0;
    bool newFrame = true;
};

// The picture units of `stream`; bytes before the first one belong to it.
std::vector<PictureUnit> SplitPictures(std::span<const std::uint8_t> stream);

// One 2,048-byte pack of a DVD program stream and the PES packet it carries.
struct ProgramPack {
    std::size_t offset = 0;
    std::uint8_t streamId = 0;    // 0xE0 video, 0xBD private 1, 0xBF navigation, ...; 0 when none
    std::uint8_t subStreamId = 0; // private stream 1: the first payload byte (0x20-0x3F sub-pictures)
    std::optional<std::int64_t> pts; // 90 kHz
    std::size_t payloadOffset = 0;   // the PES payload, from the start of the file
    std::size_t payloadLength = 0;
};

inline constexpr std::size_t kPackSize = 2048;

// The packs of `file`; nullopt (with `error`) when it is not a whole number of MPEG-2
// packs or a PES packet runs past its pack.
std::optional<std::vector<ProgramPack>> SplitProgramStream(std::span<const std::uint8_t> file,
                                                           std::string* error = nullptr);

// The whole file; nullopt (with `error`) when it cannot be read.
std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path, std::string* error = nullptr);

} // namespace dshow::testing
