// Test sources that play files through a ScriptedSource:
// ElementaryStreamSource, an MPEG-2 video elementary stream on one pin, and
// PackSource, the stand-in for the DVD navigator, a DVD program stream on the pins
// "Video" and "SubPicture".
#pragma once

#include "platform/dshow/testing/scripted_source.h"

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace dshow::testing {

class ElementaryStreamSource {
public:
    enum class Stamps {
        None,       // samples of `sampleSize` bytes without times
        PerPicture, // each frame's data starts a sample; that sample gets the frame's
                    // display time (GOP start + temporal_reference, frame 0 at 0) as its
                    // start time (no stop time) and is a sync point
    };
    struct Options {
        std::int32_t sampleSize = 2048; // the largest sample
        Stamps stamps = Stamps::None;
    };

    // One pin, "Output": MEDIATYPE_Video / MEDIASUBTYPE_MPEG2_VIDEO with an MPEG2VIDEOINFO
    // from the first sequence header (Mpeg2VideoType); the whole file, then end of stream.
    // Empty (with `error`) when the file cannot be read or has no sequence header.
    static ComPtr<ScriptedSource> Open(const std::string& path, const Options& options,
                                       std::string* error = nullptr);
};

class PackSource {
public:
    static constexpr std::size_t kVideo = 0;      // pin "Video"
    static constexpr std::size_t kSubPicture = 1; // pin "SubPicture"

    // The media type the next sample of `pin` carries.
    struct TypeChange {
        std::size_t pin = kVideo;
        CMediaType type;
    };
    using Event = std::variant<ScriptedSource::Step, TypeChange>;

    struct Options {
        std::uint8_t subpictureStream = 0x20; // the sub-picture sub-stream (0x20-0x3F) to play
        // Events before the pack of that index in the file (0-based; past the last
        // pack: before the end of stream), in order.
        std::vector<std::pair<std::size_t, Event>> events;
    };

    // "Video": every pack with a video PES (stream 0xE0) as MEDIATYPE_DVD_ENCRYPTED_PACK /
    // MEDIASUBTYPE_MPEG2_VIDEO with an MPEG2VIDEOINFO of the first sequence header.
    // "SubPicture": the packs of private stream 1 with the chosen sub-stream, as
    // MEDIATYPE_DVD_ENCRYPTED_PACK / MEDIASUBTYPE_DVD_SUBPICTURE (FORMAT_None).
    // Whole 2,048-byte packs in file order; a pack whose PES has a PTS starts at
    // (PTS - first video PTS) * 1000 / 9 (no stop time) and is a sync point. Ends with
    // an end of stream on both pins. Empty (with `error`) when the file cannot be
    // read, is not a program stream or has no video sequence header.
    static ComPtr<ScriptedSource> Open(const std::string& path, const Options& options,
                                       std::string* error = nullptr);

    // Property steps for the pin connected to "SubPicture" (AM_KSPROPSETID_DvdSubPic).
    static ScriptedSource::Step Palette(const AM_PROPERTY_SPPAL& palette);
    static ScriptedSource::Step Highlight(const AM_PROPERTY_SPHLI& highlight);
    static ScriptedSource::Step Composit(std::uint32_t enabled);
};

} // namespace dshow::testing
