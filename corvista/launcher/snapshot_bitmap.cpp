/*
 * Turns a frame's Y, U and V planes into the bytes of a bitmap file. SnapshotBitmap checks the
 * frame, writes the headers and has ConvertToBitmapPixels fill in the rows, which ConvertRow
 * converts one at a time. ConvertPixel uses the same helpers for a single pixel, so both give the
 * same colours.
 */
#include "corvista/launcher/snapshot_bitmap.h"

#include <algorithm>

namespace vq {

namespace {

// Makes both scaled differences 0 and with them all colour terms, which leaves grey.
constexpr int kNeutralChroma = 128;

// The colour terms one U, V pair gives the pixels of its block.
struct ChromaTerms {
    int red, green, blue;
};

// A signed product of which only the upper 16 bits are kept; >> rounds down.
constexpr int High16(int a, int b)
{
    return (a * b) >> 16;
}

inline ChromaTerms TermsOf(int u, int v)
{
    const int uScaled = (u - 128) * 8;
    const int vScaled = (v - 128) * 8;
    // The two green products are rounded separately, and joining them would change results: u =
    // 129, v = 127 gives -1 + 0 = -1, while shifting their sum would give 0.
    return {High16(vScaled, 13123), High16(uScaled, -3218) + High16(vScaled, -6686), High16(uScaled, 16591)};
}

inline int LumaTerm(int y)
{
    // Y = 235 gives 219 * 8 * 9576 = 16777152, which shifts down to 255; Y = 255 gives 279.
    return High16(std::max(y - 16, 0) * 8, 9576);
}

inline std::uint8_t Clamp(int value)
{
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

inline void Put(std::uint8_t* out, int luma, const ChromaTerms& terms)
{
    // Clamped only after the sum, so that a negative term can still bring a luma above 255 back
    // into range: 279 - 30 gives 249.
    out[0] = Clamp(luma + terms.blue);
    out[1] = Clamp(luma + terms.green);
    out[2] = Clamp(luma + terms.red);
    out[3] = 0;
}

// One picture row; u and v are null for a frame without chroma.
void ConvertRow(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, int width, int chromaWidth,
                std::uint8_t* out)
{
    // Two pixels per chroma sample: plain code the compiler vectorises.
    for (int c = 0; c < chromaWidth; ++c) {
        const ChromaTerms terms = TermsOf(u[c], v[c]);
        Put(out + 8 * c, LumaTerm(y[2 * c]), terms);
        Put(out + 8 * c + 4, LumaTerm(y[2 * c + 1]), terms);
    }
    // The index is used only with chroma present, as u and v are null otherwise.
    const ChromaTerms tail = chromaWidth > 0 ? TermsOf(u[chromaWidth - 1], v[chromaWidth - 1])
                                             : TermsOf(kNeutralChroma, kNeutralChroma);
    // Covers the last pixel of an odd width, or the whole row without chroma. For width 5 the loop
    // above writes pixels 0 to 3, and pixel 4 reuses chroma sample 1.
    for (int x = 2 * chromaWidth; x < width; ++x)
        Put(out + 4 * x, LumaTerm(y[x]), tail);
}

void PutLittleEndian(std::uint8_t* out, std::uint32_t value, int bytes)
{
    // Shifting makes the result independent of the host's byte order; 54 in four bytes becomes 36
    // 00 00 00 in hex. `bytes` may be at most 4.
    for (int i = 0; i < bytes; ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace

Bgr0 ConvertPixel(int y, int u, int v)
{
    std::uint8_t out[4];
    Put(out, LumaTerm(y), TermsOf(u, v));
    return {out[0], out[1], out[2], out[3]};
}

void ConvertToBitmapPixels(const FramePlanes& frame, std::uint8_t* pixels)
{
    const int chromaWidth = frame.width / 2;
    const int chromaHeight = frame.height / 2;
    const std::size_t rowBytes = static_cast<std::size_t>(frame.width) * 4;
    for (int r = 0; r < frame.height; ++r) {
        const std::uint8_t* u = nullptr;
        const std::uint8_t* v = nullptr;
        if (chromaWidth > 0 && chromaHeight > 0) {
            // For height 5 there are two chroma rows: picture rows 0 to 4 use 0, 0, 1, 1 and, by
            // the limit, 1 again.
            const std::size_t offset = static_cast<std::size_t>(std::min(r / 2, chromaHeight - 1)) * chromaWidth;
            u = frame.u + offset;
            v = frame.v + offset;
        }
        ConvertRow(frame.y + static_cast<std::size_t>(r) * frame.width, u, v, frame.width, u ? chromaWidth : 0,
                   pixels + static_cast<std::size_t>(frame.height - 1 - r) * rowBytes);
    }
}

std::optional<std::string> SnapshotBitmap(const FramePlanes& frame)
{
    if (!frame.y || !frame.u || !frame.v || frame.width <= 0 || frame.height <= 0)
        return std::nullopt;
    // Computed in 64 bits, where the product of two positive ints and 4 cannot overflow, so the
    // size check comes before narrowing. A 2 x 2 frame gives 16 bytes of pixels and a file of 70.
    const std::uint64_t pixelBytes = std::uint64_t{static_cast<std::uint32_t>(frame.width)} *
                                     static_cast<std::uint32_t>(frame.height) * 4;
    if (pixelBytes > 0xFFFFFFFFu - kBitmapHeaderBytes)
        return std::nullopt;
    const auto fileBytes = static_cast<std::uint32_t>(pixelBytes + kBitmapHeaderBytes);

    // The zero fill also supplies the header fields not written below.
    std::string file(fileBytes, '\0');
    auto* out = reinterpret_cast<std::uint8_t*>(file.data());
    out[0] = 'B';
    out[1] = 'M';
    PutLittleEndian(out + 2, fileBytes, 4);
    PutLittleEndian(out + 10, kBitmapHeaderBytes, 4);
    PutLittleEndian(out + 14, 40, 4);
    PutLittleEndian(out + 18, static_cast<std::uint32_t>(frame.width), 4);
    PutLittleEndian(out + 22, static_cast<std::uint32_t>(frame.height), 4); // positive: bottom-up
    PutLittleEndian(out + 26, 1, 2);
    PutLittleEndian(out + 28, 32, 2);
    // Compression BI_RGB, image size, resolutions and colour counts stay 0.
    ConvertToBitmapPixels(frame, out + kBitmapHeaderBytes);
    return file;
}

} // namespace vq
