// The snapshot file: a picture of the decoder's 4:2:0 planes as an uncompressed
// 32-bit bottom-up Windows bitmap, colours by the player's own integer formula.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vq {

// The decoder's picture: Y of width x height with lines of width bytes, U and V
// of width/2 x height/2 with lines of width/2 bytes.
struct FramePlanes {
    const std::uint8_t* y = nullptr;
    const std::uint8_t* u = nullptr;
    const std::uint8_t* v = nullptr;
    int width = 0;
    int height = 0;
};

// The file header (14 bytes) and the information header (40 bytes).
inline constexpr std::size_t kBitmapHeaderBytes = 54;

struct Bgr0 {
    std::uint8_t blue, green, red, zero;
    friend bool operator==(const Bgr0&, const Bgr0&) = default;
};

// One pixel by the player's formula: Y below 16 counts as 16, the products keep
// their upper 16 bits (rounded down, also below zero), each colour is clamped
// to 0..255.
Bgr0 ConvertPixel(int y, int u, int v);

// Fills `pixels` (width x height x 4 bytes) with the picture's rows from the
// bottom row up, each pixel blue, green, red, 0; a pixel takes the U and V of
// its 2 x 2 block (the last column or row of an odd size those of the block
// before it; a frame one pixel wide or high has none and is grey).
void ConvertToBitmapPixels(const FramePlanes& frame, std::uint8_t* pixels);

// The whole file; nullopt for a frame without planes, without pixels, or too
// large for the format's 32-bit file size.
std::optional<std::string> SnapshotBitmap(const FramePlanes& frame);

} // namespace vq
