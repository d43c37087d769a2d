/*
 * Parses MPEG-2 video and DVD program streams held in memory, without decoding pictures. The video
 * readers hop from one 00 00 01 prefix to the next with NextStartCode and read header fields
 * through BitReader, whose callers test the remaining length first. ReadVideoSequence yields the
 * size, rate and raw header that Mpeg2VideoType packs into a media type, while SplitPictures cuts
 * the same stream into units that cover it without gaps. SplitProgramStream walks fixed-size packs
 * and records offsets into the caller's buffer instead of copying payloads, so that buffer must
 * outlive their use. Failures come back as nullopt with an optional text.
 */
#include "platform/dshow/testing/mpeg_streams.h"

#include <fstream>
#include <iterator>
#include <numeric>

namespace dshow::testing {

namespace {

// Start code values, the byte that follows the 00 00 01 prefix.
constexpr std::uint8_t kPictureCode = 0x00;
constexpr std::uint8_t kSequenceHeaderCode = 0xB3;
constexpr std::uint8_t kExtensionCode = 0xB5;
constexpr std::uint8_t kGroupCode = 0xB8;

// The position of the next 00 00 01 prefix at or after `from`, or the size.
std::size_t NextStartCode(std::span<const std::uint8_t> bytes, std::size_t from)
{
    // Adding on the left keeps the test free of unsigned wraparound when fewer than three bytes
    // remain or `from` lies past the end.
    for (std::size_t i = from; i + 3 <= bytes.size(); ++i) {
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1)
            return i;
    }
    return bytes.size();
}

// Reads big-endian bit fields, highest bit of each byte first. Read does no range check, so a
// caller must ask Has for the bits beforehand.
class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool Has(std::size_t bits) const { return position_ + bits <= bytes_.size() * 8; }
    void Skip(std::size_t bits) { position_ += bits; }
    std::uint32_t Read(int bits)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < bits; ++i, ++position_)
            value = value << 1 | ((bytes_[position_ / 8] >> (7 - position_ % 8)) & 1);
        return value;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

// Takes bits 6 to 4 of the profile and level byte, where a smaller number means a higher profile.
// The byte 0x48 gives 4 here, Main profile, and 8 in LevelOf, Main level.
std::uint32_t ProfileOf(std::uint32_t indication)
{
    switch ((indication >> 4) & 7) {
    case 5:
        return AM_MPEG2Profile_Simple;
    case 4:
        return AM_MPEG2Profile_Main;
    case 3:
        return AM_MPEG2Profile_SNRScalable;
    case 2:
        return AM_MPEG2Profile_SpatiallyScalable;
    case 1:
        return AM_MPEG2Profile_High;
    default:
        return 0;
    }
}

std::uint32_t LevelOf(std::uint32_t indication)
{
    switch (indication & 15) {
    case 10:
        return AM_MPEG2Level_Low;
    case 8:
        return AM_MPEG2Level_Main;
    case 6:
        return AM_MPEG2Level_High1440;
    case 4:
        return AM_MPEG2Level_High;
    default:
        return 0;
    }
}

// A null `error` drops the text, so readers can be called for their result alone.
bool Fail(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
    return false;
}

} // namespace

// Adding half the divisor rounds to nearest: at 30000/1001 the exact 333,666.67 becomes 333,667.
// The rate must be set first, since the default numerator of 0 cannot divide.
REFERENCE_TIME VideoSequence::FramePeriod() const
{
    return (kUnitsPerSecond * rateDenominator + rateNumerator / 2) / rateNumerator;
}

// Computed from the index instead of by adding periods, so rounding does not pile up: at
// 30000/1001 frame 3 starts at 1,001,000, while three rounded periods would give 1,001,001.
REFERENCE_TIME VideoSequence::FrameTime(std::int64_t index) const
{
    return index * kUnitsPerSecond * rateDenominator / rateNumerator;
}

std::optional<VideoSequence> ReadVideoSequence(std::span<const std::uint8_t> stream, std::string* error)
{
    // Passes over other start codes, and over a prefix at the very end that has no code byte after
    // it.
    std::size_t start = NextStartCode(stream, 0);
    while (start < stream.size() && (start + 3 >= stream.size() || stream[start + 3] != kSequenceHeaderCode))
        start = NextStartCode(stream, start + 3);
    // Twelve bytes are the start code and the 64 bits of fixed fields. The test also catches a
    // search that found nothing, as `start` is then the stream size.
    if (start + 12 > stream.size()) {
        Fail(error, "no sequence header");
        return std::nullopt;
    }
    // The header with its extensions ends at the first other start code.
    std::size_t end = NextStartCode(stream, start + 4);
    while (end + 3 < stream.size() && stream[end + 3] == kExtensionCode)
        end = NextStartCode(stream, end + 4);

    VideoSequence sequence;
    sequence.header.assign(stream.begin() + start, stream.begin() + end);
    BitReader header(stream.subspan(start + 4, end - start - 4));
    // Can still fail after the length test above, when another start code follows within the first
    // bytes of the header.
    if (!header.Has(32)) {
        Fail(error, "sequence header cut short");
        return std::nullopt;
    }
    // The bytes 2D 02 40 give 0x2D0 = 720 for the width and 0x240 = 576 for the height.
    sequence.width = static_cast<std::int32_t>(header.Read(12));
    sequence.height = static_cast<std::int32_t>(header.Read(12));
    const std::uint32_t aspect = header.Read(4);
    const std::uint32_t rateCode = header.Read(4);
    // Indexed by the frame rate code; entry 0 fills the place of the forbidden code, which is
    // refused before the table is used.
    static constexpr std::int64_t kRates[][2] = {{0, 1},     {24000, 1001}, {24, 1}, {25, 1},     {30000, 1001},
                                                 {30, 1},    {50, 1},       {60000, 1001}, {60, 1}};
    if (rateCode == 0 || rateCode > 8 || sequence.width == 0 || sequence.height == 0) {
        Fail(error, "sequence header with a forbidden size or frame rate");
        return std::nullopt;
    }
    // The rest must be there too: bit rate, buffer size, flags and the matrices loaded.
    bool complete = header.Has(32);
    if (complete) {
        // Bit rate 18, marker 1, buffer size 10 and constrained flag 1 make 30 bits; the load
        // flags of the two matrices follow.
        header.Read(30);
        for (int matrix = 0; matrix < 2 && complete; ++matrix) {
            // Asked again per matrix, because the second flag sits behind the 64 bytes of the
            // first matrix when that one is loaded.
            complete = header.Has(1);
            if (complete && header.Read(1) == 1) {
                complete = header.Has(64 * 8);
                if (complete)
                    header.Skip(64 * 8);
            }
        }
    }
    if (!complete) {
        Fail(error, "sequence header cut short");
        return std::nullopt;
    }
    sequence.rateNumerator = kRates[rateCode][0];
    sequence.rateDenominator = kRates[rateCode][1];

    // The sequence extension: size extensions, profile and level, frame rate extension.
    for (std::size_t code = NextStartCode(stream, start + 4); code < end; code = NextStartCode(stream, code + 4)) {
        BitReader extension(stream.subspan(code + 4, NextStartCode(stream, code + 4) - code - 4));
        // The fields read below add up to 48 bits. Identifier 1 marks the sequence extension;
        // others, such as the display extension, are passed over.
        if (!extension.Has(48) || extension.Read(4) != 1)
            continue;
        const std::uint32_t indication = extension.Read(8);
        sequence.profile = ProfileOf(indication);
        sequence.level = LevelOf(indication);
        extension.Read(3); // progressive_sequence, chroma_format
        // The extension supplies bits 12 and 13 of the size: low bits of 904 with an extension of
        // 1 make 5,000.
        sequence.width |= static_cast<std::int32_t>(extension.Read(2) << 12);
        sequence.height |= static_cast<std::int32_t>(extension.Read(2) << 12);
        extension.Read(12 + 1 + 8 + 1); // bit rate extension, marker, vbv, low_delay
        // Both factors are stored less one, so zeros leave the rate unchanged. A base rate of 25
        // with stored values 1 and 0 becomes 50/1.
        const std::int64_t rateN = extension.Read(2) + 1;
        const std::int64_t rateD = extension.Read(5) + 1;
        sequence.rateNumerator *= rateN;
        sequence.rateDenominator *= rateD;
        break;
    }

    // Done after the extension, because the square-sample case needs the full size: 720 by 576 has
    // the divisor 144 and gives 5:4.
    switch (aspect) {
    case 2:
        sequence.aspectX = 4, sequence.aspectY = 3;
        break;
    case 3:
        sequence.aspectX = 16, sequence.aspectY = 9;
        break;
    case 4:
        sequence.aspectX = 221, sequence.aspectY = 100;
        break;
    default: { // square samples
        const auto divisor = std::gcd(sequence.width, sequence.height);
        sequence.aspectX = static_cast<std::uint32_t>(sequence.width / divisor);
        sequence.aspectY = static_cast<std::uint32_t>(sequence.height / divisor);
    }
    }
    return sequence;
}

// Fills the format block from the parsed values and stores it together with the raw header bytes,
// which Mpeg2SequenceHeader can read back.
CMediaType Mpeg2VideoType(const Guid& majorType, const VideoSequence& sequence)
{
    CMediaType type(majorType, MEDIASUBTYPE_MPEG2_VIDEO);
    type.SetVariableSize();
    type.SetTemporalCompression(true);
    MPEG2VIDEOINFO info;
    info.hdr.AvgTimePerFrame = sequence.FramePeriod();
    info.hdr.dwPictAspectRatioX = sequence.aspectX;
    info.hdr.dwPictAspectRatioY = sequence.aspectY;
    info.hdr.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.hdr.bmiHeader.biWidth = sequence.width;
    info.hdr.bmiHeader.biHeight = sequence.height;
    info.dwProfile = sequence.profile;
    info.dwLevel = sequence.level;
    SetMpeg2VideoInfo(type, info, sequence.header);
    return type;
}

// Makes one pass and closes a unit when the next picture shows where it ends. With a sequence
// header at 0, pictures at 28 and 5,000, a GOP header at 9,000 and its picture at 9,008, the units
// start at 0, 5,000 and 9,000. Without a picture the result is empty.
std::vector<PictureUnit> SplitPictures(std::span<const std::uint8_t> stream)
{
    std::vector<PictureUnit> units;
    std::size_t unitStart = 0;     // where the next unit's headers begin
    bool headersSeen = false;      // a sequence or GOP header since the last picture
    std::int64_t framesBefore = 0; // frames in the GOPs before the current one
    std::int64_t gopBase = 0;
    std::int64_t framesInGop = 0;
    std::optional<std::uint32_t> lastReference;
    for (std::size_t code = NextStartCode(stream, 0); code + 3 < stream.size();
         code = NextStartCode(stream, code + 3)) {
        const std::uint8_t kind = stream[code + 3];
        if (kind == kSequenceHeaderCode || kind == kGroupCode) {
            // Just the first header after a picture opens the next unit; a GOP header behind a
            // sequence header must not move the start.
            if (!headersSeen && !units.empty())
                unitStart = code;
            headersSeen = true;
            if (kind == kGroupCode) {
                // temporal_reference restarts in a new GOP, so the frames counted so far become
                // its base: after 12 frames, reference 0 means frame 12.
                framesBefore += framesInGop;
                gopBase = framesBefore;
                framesInGop = 0;
                // Without the reset, a GOP whose first reference equals the last one before it
                // would lose a new frame.
                lastReference.reset();
            }
        } else if (kind == kPictureCode && code + 5 < stream.size()) {
            // Ten bits across two bytes: 01 40 gives 4 + 1 = 5.
            const std::uint32_t reference = stream[code + 4] << 2 | stream[code + 5] >> 6;
            if (!headersSeen && !units.empty())
                unitStart = code;
            if (!units.empty())
                units.back().length = unitStart - units.back().offset;
            // Two field pictures of one frame follow each other with the same reference, so the
            // second is not counted again.
            const bool newFrame = reference != lastReference;
            if (newFrame)
                ++framesInGop;
            lastReference = reference;
            // The length stays 0 until the next picture or the end of the stream sets it. The
            // first unit starts at 0 to take in leading bytes.
            units.push_back({units.empty() ? 0 : unitStart, 0, gopBase + reference, newFrame});
            headersSeen = false;
        }
    }
    if (!units.empty())
        units.back().length = stream.size() - units.back().offset;
    return units;
}

// Checks and records one entry per pack, so entry n describes the pack at n * 2048. The first
// damaged pack refuses the whole file; an empty file gives an empty list.
std::optional<std::vector<ProgramPack>> SplitProgramStream(std::span<const std::uint8_t> file, std::string* error)
{
    if (file.size() % kPackSize != 0) {
        Fail(error, "not a whole number of 2,048-byte packs");
        return std::nullopt;
    }
    std::vector<ProgramPack> packs;
    for (std::size_t offset = 0; offset < file.size(); offset += kPackSize) {
        const std::span<const std::uint8_t> pack = file.subspan(offset, kPackSize);
        const std::string where = " in the pack at offset " + std::to_string(offset);
        if (pack[0] != 0 || pack[1] != 0 || pack[2] != 1 || pack[3] != 0xBA || (pack[4] & 0xC0) != 0x40) {
            Fail(error, "no MPEG-2 pack header" + where);
            return std::nullopt;
        }
        ProgramPack entry;
        entry.offset = offset;
        // The pack header takes 14 bytes, plus the stuffing counted in the low three bits of its
        // last byte.
        std::size_t position = 14 + (pack[13] & 7);
        while (position + 6 <= kPackSize) {
            if (pack[position] != 0 || pack[position + 1] != 0 || pack[position + 2] != 1) {
                Fail(error, "no PES start code" + where);
                return std::nullopt;
            }
            const std::uint8_t streamId = pack[position + 3];
            // The length field counts from behind itself: a packet at 14 with length 2,028 ends at
            // 14 + 6 + 2,028 = 2,048 and just fits.
            const std::size_t end = position + 6 + (pack[position + 4] << 8 | pack[position + 5]);
            if (end > kPackSize) {
                Fail(error, "a PES packet runs past its pack" + where);
                return std::nullopt;
            }
            // System header, padding and navigation data carry no stream.
            if (streamId == 0xBB || streamId == 0xBE || streamId == 0xBF) {
                // Marks a navigation pack, yet a packet with a real stream later in the pack
                // overwrites the mark. A pack of padding keeps 0.
                if (entry.streamId == 0 && streamId == 0xBF)
                    entry.streamId = streamId;
                position = end;
                continue;
            }
            // The first half of the test must come first, since it proves that the header length
            // byte lies inside the packet.
            if (position + 9 > end || position + 9 + pack[position + 8] > end) {
                Fail(error, "a PES header runs past its packet" + where);
                return std::nullopt;
            }
            const std::size_t headerLength = pack[position + 8];
            entry.streamId = streamId;
            if ((pack[position + 7] & 0x80) && headerLength >= 5) {
                const std::uint8_t* pts = &pack[position + 9];
                // Joins 3 + 8 + 7 + 8 + 7 = 33 bits and drops the marker bits between them, which
                // is why 64-bit values are needed. The bytes 21 00 05 BF 21 give 65,536 + 24,448 +
                // 16 = 90,000, one second.
                entry.pts = std::int64_t{(pts[0] >> 1) & 7} << 30 | std::int64_t{pts[1]} << 22 |
                            std::int64_t{pts[2] >> 1} << 15 | std::int64_t{pts[3]} << 7 | pts[4] >> 1;
            }
            entry.payloadOffset = offset + position + 9 + headerLength;
            entry.payloadLength = end - (position + 9 + headerLength);
            if (streamId == 0xBD && entry.payloadLength > 0)
                entry.subStreamId = file[entry.payloadOffset];
            // The first packet with a stream stands for the pack; what follows it is not examined.
            break;
        }
        packs.push_back(entry);
    }
    return packs;
}

std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path, std::string* error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        Fail(error, "cannot open " + path);
        return std::nullopt;
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        Fail(error, "cannot read " + path);
        return std::nullopt;
    }
    return bytes;
}

} // namespace dshow::testing
