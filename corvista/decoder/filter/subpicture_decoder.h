// SubpictureDecoder: the DVD sub-picture state behind the decoder filter's "Subpicture In" pin.
// It collects the packs of a sub-picture unit, interprets the unit's display control sequences,
// run-length decodes its two interlaced fields and blends the result into YUY2 pictures with the
// palette, highlight and composition switch the DVD navigator sets. Not thread-safe: the pin
// holds the filter's receive lock around every call.
#pragma once

#include "corvista/decoder/convert.h"
#include "platform/dshow/types.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace corvista {

// A run of pixels of the run list: `code` is a pixel value 0..3 (background, pattern,
// emphasis 1, emphasis 2) or kTransparent.
struct SubpictureRun {
    std::uint32_t count = 0;
    std::uint8_t code = 0;
    friend bool operator==(const SubpictureRun&, const SubpictureRun&) = default;
};

class SubpictureDecoder {
public:
    static constexpr std::size_t kUnitCapacity = 65536;
    static constexpr std::size_t kMostRuns = 65536;
    static constexpr std::uint8_t kTransparent = 255;
    // A unit without STP_DSP is shown for at most this long (100-ns units).
    static constexpr dshow::REFERENCE_TIME kLongestDisplay = 50'000'000;

    // Display area of SET_DAREA, inclusive.
    struct Area {
        int xStart = 0;
        int yStart = 0;
        int xEnd = -1;
        int yEnd = -1;
        friend bool operator==(const Area&, const Area&) = default;
    };
    // Whether a unit is up: nothing to show, a unit waiting for its first timed picture, or
    // shown since a picture's start time.
    enum class Display { Nothing, Waiting, Shown };

    SubpictureDecoder();

    // One sample from the navigator (normally a 2,048-byte pack). A unit takes effect when its
    // last pack arrives; a malformed one is dropped and the previous unit stays.
    void Receive(std::span<const std::uint8_t> sample);

    // The navigator's properties. The palette holds 16 AM_DVD_YUV entries.
    void SetPalette(const dshow::AM_PROPERTY_SPPAL& palette);
    void SetHighlight(const dshow::AM_PROPERTY_SPHLI& highlight);
    void SetComposit(std::uint32_t composit) { composit_ = composit; }
    std::uint32_t Composit() const { return composit_; }

    // A new connection: nothing shown until a unit says so, sub-pictures composed.
    void Connected();
    // End of stream or flush: the display flag and the highlight are cleared, and a unit
    // still being collected is dropped.
    void EndStream();

    // Draws what is due at `start` (none: a picture without time stamp, such as a re-delivered
    // still) into a YUY2 picture of `area` pixels and lines, `stride` bytes a line.
    void Blend(std::uint8_t* picture, std::ptrdiff_t stride, mpeg2::Yuy2Area area,
               std::optional<dshow::REFERENCE_TIME> start);

    // State, for tests.
    bool DisplayFlag() const { return displayFlag_; }
    Display DisplayState() const { return display_; }
    const std::vector<SubpictureRun>& Runs() const { return runs_; }
    // Pixels a line of the run list (the display area's right edge + 1).
    int RunWidth() const { return runWidth_; }
    const Area& DisplayArea() const { return area_; }
    std::array<std::uint8_t, 4> ColourIndex() const { return colour_; }
    std::array<std::uint8_t, 4> Contrast() const { return contrast_; }
    std::array<std::uint8_t, 4> HighlightColourIndex() const { return highlightColour_; }
    std::array<std::uint8_t, 4> HighlightContrast() const { return highlightContrast_; }
    const dshow::AM_PROPERTY_SPHLI& Highlight() const { return highlight_; }
    std::size_t Fill() const { return fill_; }

private:
    // The state a unit sets; the previous one stays until a unit is complete and sound.
    struct UnitState {
        Area area;
        std::array<std::uint8_t, 4> colour{};
        std::array<std::uint8_t, 4> contrast{};
        bool displayFlag = false;
        std::uint32_t field1 = 0;
        std::uint32_t field2 = 0;
        std::optional<std::uint16_t> stopDelay; // of the first STP_DSP, in 1,024 / 90,000 s
    };

    void DecodeUnit();
    bool ParseSequences(std::span<const std::uint8_t> unit, std::uint32_t table, UnitState& state) const;
    void RecomputeColourWords();
    // Whether a picture at `start` shows the current unit in normal mode; moves the display state.
    bool DueAt(std::optional<dshow::REFERENCE_TIME> start);
    void DrawRuns(std::uint8_t* picture, std::ptrdiff_t stride, mpeg2::Yuy2Area area, bool highlightMode) const;

    std::vector<std::uint8_t> unit_; // kUnitCapacity bytes
    std::size_t fill_ = 0;

    Area area_;
    std::array<std::uint8_t, 4> colour_{};
    std::array<std::uint8_t, 4> contrast_{};
    std::array<std::uint8_t, 4> highlightColour_{};
    std::array<std::uint8_t, 4> highlightContrast_{};
    dshow::AM_PROPERTY_SPPAL palette_;
    dshow::AM_PROPERTY_SPHLI highlight_;
    std::uint32_t composit_ = 0;
    bool displayFlag_ = false;

    Display display_ = Display::Nothing;
    dshow::REFERENCE_TIME shownSince_ = 0;
    std::optional<dshow::REFERENCE_TIME> shownFor_; // from STP_DSP

    std::vector<SubpictureRun> runs_;
    int runWidth_ = 0;

    // Per pixel value: low byte Y, high byte the chroma, for even (U) and odd (V) pixels.
    struct ColourWords {
        std::array<std::uint16_t, 4> yu{};
        std::array<std::uint16_t, 4> yv{};
    };
    ColourWords normalWords_;
    ColourWords highlightWords_;
};

} // namespace corvista
