// Thousands of mutated and truncated streams, decoded under AddressSanitizer and UBSan: no
// crash, no read outside a buffer, no hang, and never more frames than the input has pictures.
// The mutations are deterministic, so a failure reproduces by its round number.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "corvista/decoder/stream_decoder.h"
#include "crafted_streams.h"
#include "syntax_writer.h"

namespace corvista::mpeg2 {
namespace {

std::vector<std::vector<uint8_t>> seeds() {
    std::vector<std::vector<uint8_t>> out;
    // Small pictures keep each round fast; every syntax kind of the writer is there.
    for (const testing::SyntaxStreamOptions& o : testing::small_syntax_streams())
        out.push_back(testing::write_syntax_stream(o));
    testing::SequenceFields four_two_two;
    four_two_two.chroma_format = 2;
    out.push_back(testing::flat_stream(32, 32, 2, 90, four_two_two));
    out.push_back(testing::flat_stream(48, 16, 3, 30));
    return out;
}

size_t picture_start_codes(const std::vector<uint8_t>& s) {
    size_t n = 0;
    for (size_t i = 0; i + 3 < s.size(); ++i) n += s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1 && s[i + 3] == 0;
    return n;
}

std::vector<uint8_t> mutate(const std::vector<std::vector<uint8_t>>& pool, std::mt19937& rng) {
    std::vector<uint8_t> s = pool[rng() % pool.size()];
    auto pos = [&]() { return s.empty() ? size_t(0) : size_t(rng() % s.size()); };
    const int edits = 1 + int(rng() % 6);
    for (int e = 0; e < edits && !s.empty(); ++e) {
        switch (rng() % 8) {
            case 0:  // bit flips
                for (int i = 0; i < 1 + int(rng() % 8); ++i) s[pos()] ^= uint8_t(1u << (rng() % 8));
                break;
            case 1:  // random bytes
                for (int i = 0; i < 1 + int(rng() % 4); ++i) s[pos()] = uint8_t(rng());
                break;
            case 2:  // truncate
                s.resize(pos());
                break;
            case 3: {  // a start code where none belongs
                const size_t at = pos();
                const uint8_t codes[] = {0x00, 0x01, 0xAF, 0xB3, 0xB5, 0xB7, 0xB8, 0xB2, uint8_t(rng())};
                s.insert(s.begin() + ptrdiff_t(at), {0, 0, 1, codes[rng() % std::size(codes)]});
                break;
            }
            case 4: {  // cut out a range
                const size_t a = pos(), n = std::min(s.size() - a, size_t(rng() % 2000));
                s.erase(s.begin() + ptrdiff_t(a), s.begin() + ptrdiff_t(a + n));
                break;
            }
            case 5: {  // repeat a range
                const size_t a = pos(), n = std::min(s.size() - a, size_t(rng() % 3000));
                std::vector<uint8_t> piece(s.begin() + ptrdiff_t(a), s.begin() + ptrdiff_t(a + n));
                const size_t to = pos();
                s.insert(s.begin() + ptrdiff_t(to), piece.begin(), piece.end());
                break;
            }
            case 6: {  // splice with another seed
                const std::vector<uint8_t>& other = pool[rng() % pool.size()];
                const size_t from = other.empty() ? 0 : rng() % other.size();
                s.resize(pos());
                s.insert(s.end(), other.begin() + ptrdiff_t(from), other.end());
                break;
            }
            default: {  // zero runs, which look like stuffing and start-code prefixes
                const size_t a = pos();
                std::fill_n(s.begin() + ptrdiff_t(a), std::min(s.size() - a, size_t(rng() % 40)), 0);
                break;
            }
        }
    }
    return s;
}

// Drives the decoder the way a streaming filter does: writes, decodes while enough data is
// buffered, then drains; each loop stops when a pass consumed nothing.
size_t drive_like_a_filter(const std::vector<uint8_t>& s, std::mt19937& rng) {
    Decoder d;
    size_t frames = 0;
    bool started = false;
    auto pass = [&]() {
        const uint64_t before = d.ConsumedBits();
        if (!started) {
            started = d.StartDecoding() == StartResult::Started;
        } else if (d.NextPicture() == PictureSearch::Picture) {
            d.DecodePicture();
            frames += d.IsPictureComplete();
            const Planes p = d.DisplayPlanes();
            if (p.y) {
                EXPECT_LE(p.width, Decoder::kMaxCodedSize);
            }
        }
        return d.ConsumedBits() != before;
    };
    for (size_t at = 0; at < s.size();) {
        const size_t n = std::min(s.size() - at, size_t(1 + rng() % 20000));
        d.WriteBitstream(std::span<const uint8_t>(s).subspan(at, n));
        at += n;
        while (d.HasEnoughData() && pass()) {
        }
    }
    while (!d.IsBitstreamEmpty() && pass()) {
    }
    return frames;
}

// MPEG2_FUZZ_ROUNDS and MPEG2_FUZZ_SEED lengthen or vary a local run.
int env_or(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v ? std::atoi(v) : fallback;
}

TEST(FuzzSmoke, MutatedStreamsDecodeSafely) {
    const auto pool = seeds();
    std::mt19937 rng(uint32_t(env_or("MPEG2_FUZZ_SEED", 20241217)));
    const int rounds = env_or("MPEG2_FUZZ_ROUNDS", 2500);
    for (int round = 0; round < rounds; ++round) {
        const std::vector<uint8_t> s = mutate(pool, rng);
        SCOPED_TRACE("round " + std::to_string(round));
        const DecodedStream out = decode_stream(s);
        ASSERT_LE(out.frames.size(), picture_start_codes(s));
        for (const Frame& f : out.frames) {
            ASSERT_GT(f.width, 0);
            ASSERT_LE(f.width, Decoder::kMaxCodedSize);
            ASSERT_EQ(f.y.size(), size_t(f.width) * size_t(f.height));
        }
        if (round % 4 == 0) {
            ASSERT_LE(drive_like_a_filter(s, rng), picture_start_codes(s));
        }
    }
}

TEST(FuzzSmoke, EveryTruncationOfAStreamDecodesSafely) {
    const std::vector<uint8_t> s = testing::write_syntax_stream([] {
        testing::SyntaxStreamOptions o;
        o.width = 48;
        o.height = 32;
        o.gops = 1;
        o.gop_frames = 4;
        o.b_frames = 1;
        o.field_pair_percent = 50;
        return o;
    }());
    const size_t full = decode_stream(s).frames.size();
    for (size_t n = 0; n < s.size(); n += 7) {
        const DecodedStream out = decode_stream(std::span<const uint8_t>(s).first(n));
        ASSERT_LE(out.frames.size(), full) << n;
    }
}

}  // namespace
}  // namespace corvista::mpeg2
