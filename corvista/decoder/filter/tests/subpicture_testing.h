// Helpers of the sub-picture tests: run-length coded lines, sub-picture units and the DVD packs
// that carry them, and YUY2 pictures to blend into.
#pragma once

#include "corvista/decoder/filter/subpicture_decoder.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace corvista::testing {

// A run of a coded line: `count` pixels of pixel value `value`; count 0 is the code that fills
// the rest of the line.
struct CodedRun {
    std::uint32_t count = 0;
    std::uint8_t value = 0;
};

// The run-length code of lines, each starting on a byte.
inline std::vector<std::uint8_t> CodeLines(const std::vector<std::vector<CodedRun>>& lines)
{
    std::vector<std::uint8_t> bytes;
    bool high = true;
    const auto nibble = [&](unsigned value) {
        if (high)
            bytes.push_back(std::uint8_t(value << 4));
        else
            bytes.back() |= std::uint8_t(value & 15);
        high = !high;
    };
    for (const auto& line : lines) {
        for (const CodedRun& run : line) {
            const unsigned code = run.count << 2 | run.value;
            const int nibbles = run.count == 0 ? 4 : run.count < 4 ? 1 : run.count < 16 ? 2 : run.count < 64 ? 3 : 4;
            for (int n = nibbles - 1; n >= 0; --n)
                nibble(code >> (4 * n));
        }
        high = true;
    }
    return bytes;
}

// A sub-picture unit: both fields' pixel data, then a display control sequence with `commands`
// followed by SET_DAREA for `area` and SET_DSPXA, and, with `stopDelay`, a second sequence with
// STP_DSP.
struct UnitSpec {
    SubpictureDecoder::Area area;
    std::vector<std::uint8_t> field1;
    std::vector<std::uint8_t> field2;
    // STA_DSP, colours 3 2 1 0 = palette entries 3 2 1 0, all contrasts 15.
    std::vector<std::uint8_t> commands = {0x01, 0x03, 0x32, 0x10, 0x04, 0xFF, 0xFF};
    std::optional<std::uint16_t> stopDelay;
};

inline void PutBe16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    bytes[at] = std::uint8_t(value >> 8);
    bytes[at + 1] = std::uint8_t(value);
}

inline std::vector<std::uint8_t> MakeUnit(const UnitSpec& spec)
{
    std::vector<std::uint8_t> unit(4);
    unit.insert(unit.end(), spec.field1.begin(), spec.field1.end());
    unit.insert(unit.end(), spec.field2.begin(), spec.field2.end());
    const std::size_t table = unit.size();
    unit.resize(table + 4); // delay 0, next sequence
    unit.insert(unit.end(), spec.commands.begin(), spec.commands.end());
    const auto& a = spec.area;
    unit.insert(unit.end(), {0x05, std::uint8_t(a.xStart >> 4), std::uint8_t((a.xStart & 15) << 4 | a.xEnd >> 8),
                             std::uint8_t(a.xEnd), std::uint8_t(a.yStart >> 4),
                             std::uint8_t((a.yStart & 15) << 4 | a.yEnd >> 8), std::uint8_t(a.yEnd)});
    const std::size_t field2 = 4 + spec.field1.size();
    unit.insert(unit.end(), {0x06, 0x00, 0x04, std::uint8_t(field2 >> 8), std::uint8_t(field2), 0xFF});
    std::size_t next = table;
    if (spec.stopDelay) {
        next = unit.size();
        unit.insert(unit.end(), {std::uint8_t(*spec.stopDelay >> 8), std::uint8_t(*spec.stopDelay),
                                 std::uint8_t(next >> 8), std::uint8_t(next), 0x02, 0xFF});
    }
    PutBe16(unit, table + 2, std::uint32_t(next));
    PutBe16(unit, 0, std::uint32_t(unit.size()));
    PutBe16(unit, 2, std::uint32_t(table));
    return unit;
}

// A 2,048-byte DVD pack: pack header, a private stream 1 PES packet (PTS, sub-stream 0x20) with
// `payload`, and a padding packet behind it.
inline std::vector<std::uint8_t> SubpicturePack(const std::vector<std::uint8_t>& payload)
{
    std::vector<std::uint8_t> pack = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8};
    const std::size_t pesLength = 3 + 5 + 1 + payload.size();
    pack.insert(pack.end(), {0x00, 0x00, 0x01, 0xBD, std::uint8_t(pesLength >> 8), std::uint8_t(pesLength), 0x81, 0x80,
                             0x05, 0x21, 0x00, 0x01, 0x00, 0x01, 0x20});
    pack.insert(pack.end(), payload.begin(), payload.end());
    const std::size_t rest = 2048 - pack.size() - 6;
    pack.insert(pack.end(), {0x00, 0x00, 0x01, 0xBE, std::uint8_t(rest >> 8), std::uint8_t(rest)});
    pack.resize(2048, 0xFF);
    return pack;
}

// `unit` in packs of at most `piece` payload bytes.
inline std::vector<std::vector<std::uint8_t>> PacksOf(const std::vector<std::uint8_t>& unit, std::size_t piece = 2000)
{
    std::vector<std::vector<std::uint8_t>> packs;
    for (std::size_t at = 0; at < unit.size(); at += piece)
        packs.push_back(SubpicturePack(
            std::vector<std::uint8_t>(unit.begin() + std::ptrdiff_t(at),
                                      unit.begin() + std::ptrdiff_t(std::min(unit.size(), at + piece)))));
    return packs;
}

inline void Feed(SubpictureDecoder& decoder, const std::vector<std::uint8_t>& unit)
{
    for (const auto& pack : PacksOf(unit))
        decoder.Receive(pack);
}

// A YUY2 picture of one grey (Y, 128, Y, 128 ...) with lines of `stride` bytes.
struct Yuy2Picture {
    Yuy2Picture(int width, int height, std::ptrdiff_t stride, std::uint8_t y = 16)
        : width(width), height(height), stride(stride), bytes(std::size_t(stride) * std::size_t(height))
    {
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col) {
                bytes[std::size_t(row * stride + 2 * col)] = y;
                bytes[std::size_t(row * stride + 2 * col + 1)] = 128;
            }
    }
    std::uint8_t* Pixel(int col, int row) { return &bytes[std::size_t(row * stride + 2 * col)]; }
    // Luma and chroma byte of a pixel.
    std::pair<int, int> At(int col, int row) { return {Pixel(col, row)[0], Pixel(col, row)[1]}; }
    void Blend(SubpictureDecoder& decoder, std::optional<dshow::REFERENCE_TIME> start)
    {
        decoder.Blend(bytes.data(), stride, {width, height}, start);
    }
    // Lines without what lies beyond each line's pixels.
    std::vector<std::uint8_t> Lines() const
    {
        std::vector<std::uint8_t> lines;
        for (int row = 0; row < height; ++row)
            lines.insert(lines.end(), bytes.begin() + row * stride, bytes.begin() + row * stride + 2 * width);
        return lines;
    }

    int width;
    int height;
    std::ptrdiff_t stride;
    std::vector<std::uint8_t> bytes;
};

} // namespace corvista::testing
