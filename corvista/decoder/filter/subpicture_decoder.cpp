#include "corvista/decoder/filter/subpicture_decoder.h"

#include <algorithm>
#include <cstring>

namespace corvista {

using dshow::REFERENCE_TIME;

namespace {

constexpr std::size_t kShortestSample = 260;
constexpr std::size_t kStartCodeSearch = 256; // the start code begins in the first 256 bytes
constexpr std::uint8_t kPrivateStream1[] = {0x00, 0x00, 0x01, 0xBD};

enum Command : std::uint8_t {
    kForceStartDisplay = 0,
    kStartDisplay = 1,
    kStopDisplay = 2,
    kSetColour = 3,
    kSetContrast = 4,
    kSetDisplayArea = 5,
    kSetFieldOffsets = 6,
    kEndOfSequence = 0xFF,
};
constexpr std::size_t kParameterBytes[] = {0, 0, 0, 2, 2, 6, 4};

std::uint32_t Be16(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return std::uint32_t(bytes[at]) << 8 | bytes[at + 1];
}

// Four nibbles of two parameter bytes: index 3 in the high nibble of the first, 0 in the low
// nibble of the second.
std::array<std::uint8_t, 4> NibblesOf(std::uint8_t b1, std::uint8_t b2)
{
    return {std::uint8_t(b2 & 15), std::uint8_t(b2 >> 4), std::uint8_t(b1 & 15), std::uint8_t(b1 >> 4)};
}

// The nibbles of one field's pixel data, high nibble first.
class FieldReader {
public:
    explicit FieldReader(std::span<const std::uint8_t> data) : data_(data) {}

    bool UsedUp() const { return nibble_ >= 2 * data_.size(); }
    std::optional<std::uint8_t> Next()
    {
        if (UsedUp())
            return std::nullopt;
        const std::uint8_t byte = data_[nibble_ / 2];
        const std::uint8_t value = nibble_ % 2 ? byte & 15 : byte >> 4;
        ++nibble_;
        return value;
    }
    // Lines start on a byte.
    void AlignToByte() { nibble_ += nibble_ % 2; }

private:
    std::span<const std::uint8_t> data_;
    std::size_t nibble_ = 0;
};

// Appends runs, joining a run to the last one when their codes agree. False once the list
// would need more than its capacity.
class RunListBuilder {
public:
    explicit RunListBuilder(std::vector<SubpictureRun>& runs) : runs_(runs) { runs_.clear(); }

    bool Append(std::uint32_t count, std::uint8_t code)
    {
        if (count == 0)
            return true;
        if (!runs_.empty() && runs_.back().code == code) {
            runs_.back().count += count;
            return true;
        }
        if (runs_.size() == SubpictureDecoder::kMostRuns)
            return false;
        runs_.push_back({count, code});
        return true;
    }

private:
    std::vector<SubpictureRun>& runs_;
};

// One line of the display area from `field`, as a line of xEnd + 1 pixels of the run list.
// Runs are drawn through xEnd; one that passes it is cut there, and so ends the line. A field
// that runs out pads its line with transparent pixels, so that later lines stay in place.
bool DecodeLine(FieldReader& field, const SubpictureDecoder::Area& area, RunListBuilder& runs)
{
    constexpr std::uint8_t kTransparent = SubpictureDecoder::kTransparent;
    const std::uint32_t width = std::uint32_t(area.xEnd) + 1;
    if (field.UsedUp())
        return runs.Append(width, kTransparent);
    if (!runs.Append(std::uint32_t(area.xStart), kTransparent))
        return false;
    std::uint32_t x = std::uint32_t(area.xStart);
    std::uint32_t value = 0;
    int nibbles = 0;
    while (x < width) {
        const std::optional<std::uint8_t> nibble = field.Next();
        if (!nibble)
            return runs.Append(width - x, kTransparent);
        value = value << 4 | *nibble;
        ++nibbles;
        // A code is complete once its value cannot be the start of a longer one.
        static constexpr std::uint32_t kShortest[] = {0, 4, 16, 64, 256};
        std::uint32_t count = 0;
        if (value >= kShortest[nibbles]) {
            count = value >> 2;
        } else if (nibbles < 4) {
            continue;
        } else if (value < 4) {
            count = width - x; // the end-of-line code fills the line
        } else {
            value = 0; // not a code: skipped
            nibbles = 0;
            continue;
        }
        const std::uint8_t code = value & 3;
        value = 0;
        nibbles = 0;
        count = std::min(count, width - x);
        if (!runs.Append(count, code))
            return false;
        x += count;
    }
    field.AlignToByte();
    return true;
}

} // namespace

SubpictureDecoder::SubpictureDecoder() : unit_(kUnitCapacity)
{
    RecomputeColourWords();
}

// --- Collecting units -------------------------------------------------------------------------

void SubpictureDecoder::Receive(std::span<const std::uint8_t> sample)
{
    if (sample.size() < kShortestSample)
        return;
    const auto searched = sample.first(kStartCodeSearch + sizeof kPrivateStream1 - 1);
    const auto found =
        std::search(searched.begin(), searched.end(), std::begin(kPrivateStream1), std::end(kPrivateStream1));
    if (found == searched.end())
        return;
    const std::size_t pes = std::size_t(found - searched.begin());
    // After the PES header comes the sub-stream number, then the unit's bytes.
    if (pes + 8 >= sample.size())
        return;
    const std::size_t begin = pes + 10 + sample[pes + 8];
    // A packet with a length ends there: a padding packet may follow in the same pack.
    const std::size_t length = Be16(sample, pes + 4);
    const std::size_t end = length == 0 ? sample.size() : std::min(sample.size(), pes + 6 + length);
    if (begin >= end)
        return;
    const std::size_t bytes = end - begin;
    if (fill_ + bytes > kUnitCapacity) {
        fill_ = 0;
        return;
    }
    std::memcpy(unit_.data() + fill_, sample.data() + begin, bytes);
    fill_ += bytes;
    if (fill_ < 2 || fill_ < Be16(unit_, 0))
        return;
    DecodeUnit();
    fill_ = 0;
}

void SubpictureDecoder::DecodeUnit()
{
    const std::span<const std::uint8_t> unit(unit_.data(), Be16(unit_, 0));
    if (unit.size() < 4)
        return;
    const std::uint32_t table = Be16(unit, 2);
    if (table < 4 || table + 4 > unit.size())
        return;
    UnitState state;
    state.area = area_;
    state.colour = colour_;
    state.contrast = contrast_;
    state.displayFlag = displayFlag_;
    if (!ParseSequences(unit, table, state))
        return;
    const Area& area = state.area;
    if (area.xStart > area.xEnd || area.yStart > area.yEnd)
        return;

    // Field 2 may be empty: a one-line area has no line in it.
    if (state.field1 != 0 && state.field1 < state.field2 && state.field2 <= table) {
        FieldReader fields[2] = {FieldReader(unit.subspan(state.field1, state.field2 - state.field1)),
                                 FieldReader(unit.subspan(state.field2, table - state.field2))};
        std::vector<SubpictureRun> runs;
        RunListBuilder builder(runs);
        const std::uint32_t width = std::uint32_t(area.xEnd) + 1;
        if (!builder.Append(std::uint32_t(area.yStart) * width, kTransparent))
            return;
        for (int y = area.yStart; y <= area.yEnd; ++y)
            if (!DecodeLine(fields[(y - area.yStart) % 2], area, builder))
                return; // more runs than the list holds: the previous unit stays
        runs_ = std::move(runs);
        runWidth_ = int(width);
    }

    area_ = state.area;
    colour_ = state.colour;
    contrast_ = state.contrast;
    displayFlag_ = state.displayFlag;
    shownFor_.reset();
    if (state.stopDelay)
        shownFor_ = REFERENCE_TIME{*state.stopDelay} * 1024 * 10'000'000 / 90'000;
    display_ = Display::Waiting;
    RecomputeColourWords();
}

bool SubpictureDecoder::ParseSequences(std::span<const std::uint8_t> unit, std::uint32_t table,
                                       UnitState& state) const
{
    // Every sequence's commands take effect at once; only STP_DSP's delay is kept. A chain
    // ends at a sequence that names itself, or one that does not lie further on in the unit.
    std::uint32_t offset = table;
    for (;;) {
        const std::uint32_t delay = Be16(unit, offset);
        const std::uint32_t next = Be16(unit, offset + 2);
        std::size_t at = offset + 4;
        while (at < unit.size()) {
            const std::uint8_t command = unit[at++];
            if (command == kEndOfSequence || command > kSetFieldOffsets)
                break;
            const std::size_t parameters = kParameterBytes[command];
            if (at + parameters > unit.size())
                return false; // a command cut by the end of the unit: the unit is damaged
            const auto p = unit.subspan(at, parameters);
            at += parameters;
            switch (command) {
            case kForceStartDisplay:
            case kStartDisplay:
                state.displayFlag = true;
                break;
            case kStopDisplay:
                if (!state.stopDelay)
                    state.stopDelay = std::uint16_t(delay);
                break;
            case kSetColour:
                state.colour = NibblesOf(p[0], p[1]);
                break;
            case kSetContrast:
                state.contrast = NibblesOf(p[0], p[1]);
                break;
            case kSetDisplayArea:
                state.area = {.xStart = p[0] << 4 | p[1] >> 4,
                              .yStart = p[3] << 4 | p[4] >> 4,
                              .xEnd = (p[1] & 15) << 8 | p[2],
                              .yEnd = (p[4] & 15) << 8 | p[5]};
                break;
            case kSetFieldOffsets:
                state.field1 = Be16(p, 0);
                state.field2 = Be16(p, 2);
                break;
            }
        }
        if (next <= offset || next + 4 > unit.size())
            return true;
        offset = next;
    }
}

// --- Properties and stream events --------------------------------------------------------------

void SubpictureDecoder::SetPalette(const dshow::AM_PROPERTY_SPPAL& palette)
{
    palette_ = palette;
    RecomputeColourWords();
}

void SubpictureDecoder::SetHighlight(const dshow::AM_PROPERTY_SPHLI& highlight)
{
    highlight_ = highlight;
    const dshow::AM_COLCON& colcon = highlight.ColCon;
    highlightColour_ = NibblesOf(colcon.emph1col_emph2col, colcon.backcol_patcol);
    highlightContrast_ = NibblesOf(colcon.emph1con_emph2con, colcon.backcon_patcon);
    RecomputeColourWords();
}

void SubpictureDecoder::Connected()
{
    displayFlag_ = false;
    composit_ = 1;
}

void SubpictureDecoder::EndStream()
{
    displayFlag_ = false;
    highlight_ = {};
    fill_ = 0;
}

void SubpictureDecoder::RecomputeColourWords()
{
    const auto words = [&](const std::array<std::uint8_t, 4>& indices, ColourWords& out) {
        for (std::size_t k = 0; k < 4; ++k) {
            const dshow::AM_DVD_YUV& entry = palette_.sppal[indices[k]];
            out.yu[k] = std::uint16_t(entry.Y | entry.U << 8);
            out.yv[k] = std::uint16_t(entry.Y | entry.V << 8);
        }
    };
    words(colour_, normalWords_);
    words(highlightColour_, highlightWords_);
}

// --- Blending ----------------------------------------------------------------------------------

void SubpictureDecoder::Blend(std::uint8_t* picture, std::ptrdiff_t stride, mpeg2::Yuy2Area area,
                              std::optional<REFERENCE_TIME> start)
{
    // Menu buttons are drawn whatever the display flag, switch and clock say.
    const bool highlightMode = highlight_.HLISS != 0;
    if (!highlightMode && !DueAt(start))
        return;
    if (picture && area.pixels > 0 && area.lines > 0)
        DrawRuns(picture, stride, area, highlightMode);
}

bool SubpictureDecoder::DueAt(std::optional<REFERENCE_TIME> start)
{
    if (!displayFlag_ || composit_ == 0 || display_ == Display::Nothing)
        return false;
    // A picture without a time stamp shows the unit without moving its clock.
    if (!start)
        return true;
    if (display_ == Display::Waiting || *start < shownSince_) {
        // Shown from now on; times that went back (a new segment) start the display again.
        display_ = Display::Shown;
        shownSince_ = *start;
    }
    REFERENCE_TIME shown = 0;
    const bool expired = __builtin_sub_overflow(*start, shownSince_, &shown) ||
                         (shownFor_ ? shown >= *shownFor_ : shown > kLongestDisplay);
    if (expired)
        display_ = Display::Nothing;
    return !expired;
}

void SubpictureDecoder::DrawRuns(std::uint8_t* picture, std::ptrdiff_t stride, mpeg2::Yuy2Area area,
                                 bool highlightMode) const
{
    if (runWidth_ <= 0)
        return;
    const std::uint64_t width = std::uint64_t(runWidth_);
    const std::uint64_t lines = std::uint64_t(area.lines);
    const std::uint64_t pixels = std::min<std::uint64_t>(width, std::uint64_t(area.pixels));
    const dshow::AM_PROPERTY_SPHLI& hl = highlight_;
    std::uint64_t pos = 0;
    for (const SubpictureRun& run : runs_) {
        const std::uint64_t end = pos + run.count;
        if (run.code == kTransparent) {
            pos = end;
            continue;
        }
        // A run may go on over the end of a line (runs of one code join): line by line.
        while (pos < end) {
            const std::uint64_t row = pos / width;
            if (row >= lines)
                return;
            const std::uint64_t lineEnd = std::min(end, (row + 1) * width);
            const std::uint64_t first = pos % width;
            const std::uint64_t last = std::min(lineEnd - row * width, pixels); // exclusive
            const bool highlightRow = highlightMode && row >= hl.StartY && row <= hl.StopY;
            std::uint8_t* line = picture + std::ptrdiff_t(row) * stride;
            for (std::uint64_t col = first; col < last; ++col) {
                const bool inside = highlightRow && col >= hl.StartX && col <= hl.StopX;
                const unsigned m = inside ? highlightContrast_[run.code] : contrast_[run.code];
                if (m == 0)
                    continue;
                const ColourWords& words = inside ? highlightWords_ : normalWords_;
                const std::uint16_t word = col % 2 ? words.yv[run.code] : words.yu[run.code];
                std::uint8_t* pixel = line + 2 * col;
                if (m == 15) {
                    pixel[0] = std::uint8_t(word & 255);
                    pixel[1] = std::uint8_t(word >> 8);
                } else {
                    pixel[0] = std::uint8_t((m * (word & 255u) + (15 - m) * pixel[0]) / 15);
                    pixel[1] = std::uint8_t((m * (word >> 8) + (15 - m) * pixel[1]) / 15);
                }
            }
            pos = lineEnd;
        }
    }
}

} // namespace corvista
