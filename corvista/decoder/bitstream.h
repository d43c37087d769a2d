// The bitstream ring that input is appended to and that every parser of the decoder reads,
// and the table that ties input time stamps to stream offsets.
//
// Positions are absolute (bits or bytes since the decoder opened), so they never wrap; the
// ring keeps the last kRingBytes of them. Every read stays inside the ring: bits past the
// buffered data read as zeros, and a parser that consumed them sees overrun() at its next
// check point.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

namespace corvista::mpeg2 {

class TimeStampTable {
public:
    static constexpr size_t kEntries = 1024;
    static constexpr uint64_t kMatchWindow = 2048;  // bytes either side of the read position

    void clear() { read_ = write_ = 0; }
    // Records the start time of the input whose first byte went to stream offset `offset`.
    // When full, the oldest entry is given up.
    void store(uint64_t offset, int64_t start_time);
    // The first unconsumed entry within kMatchWindow of `read_byte` (positions below the
    // window's width count as kMatchWindow); it and every older entry are consumed.
    std::optional<int64_t> find(uint64_t read_byte);

private:
    struct Entry {
        uint64_t offset;
        int64_t start_time;
    };
    std::array<Entry, kEntries> entries_{};
    size_t read_ = 0;   // oldest unconsumed entry
    size_t write_ = 0;  // next entry to fill
};

class Bitstream {
public:
    static constexpr size_t kRingBytes = 512 * 1024;

    Bitstream();

    // Appends data and returns the stream offset of its first byte. When the data would not
    // fit beside what is buffered, the buffered data is dropped first (the input outran the
    // decoder); of data longer than the ring only its tail is kept.
    uint64_t write(const uint8_t* data, size_t length);

    // Drops all buffered data and the time stamps.
    void reset();

    uint64_t end_bits() const { return written_ * 8; }
    uint64_t position() const { return read_; }
    // Bits written and not yet read (0 after an overrun).
    uint64_t buffered_bits() const { return read_ < end_bits() ? end_bits() - read_ : 0; }
    // Bytes the ring can still take without dropping anything.
    size_t room() const { return kRingBytes - size_t(written_ - std::min(read_ / 8, written_)); }
    // A parser consumed more than was buffered.
    bool overrun() const { return read_ > end_bits(); }

    // The next n bits (1 <= n <= 32) without consuming them.
    uint32_t show(int n) const { return show32() >> (32 - n); }
    uint32_t show32() const {
        if (read_ + 32 <= end_bits()) return window32(ring_.get(), read_);
        return show32_near_end(read_);
    }
    uint32_t get(int n) {
        const uint32_t v = show(n);
        read_ += uint64_t(n);
        return v;
    }
    bool get_bit() { return get(1) != 0; }
    void skip(uint64_t n) { read_ += n; }
    void align() { read_ = (read_ + 7) & ~uint64_t(7); }

    // Aligns to a byte and moves to the next start-code prefix (0x00 0x00 0x01). When no
    // prefix is buffered, consumes everything except trailing bytes that may begin one, and
    // returns false.
    bool next_start_code();

    // Bit position of the next start-code prefix at or after the (byte-rounded) read
    // position, without consuming anything; end_bits() when none is buffered. Parsers use it
    // to keep a damaged unit from running into the next one.
    uint64_t next_prefix_position() const;
    // Moves the read position back (to a unit's end found by next_prefix_position).
    void rewind_to(uint64_t position) { read_ = std::min(read_, position); }

    // From the (byte-rounded) read position: whether the next picture is buffered whole, that is
    // a picture start code is followed, after its slices, by a picture, sequence, GOP or end
    // code; for a field picture the same holds for the next picture (its second field) too.
    bool whole_picture_buffered() const;

    // Copies bytes from the (aligned) read position up to the next start-code prefix or the
    // end of the buffered data, at most `capacity`; returns how many were copied. The rest of
    // a longer run stays unread.
    size_t copy_until_start_code(uint8_t* dst, size_t capacity);

    // After an overrun: drop what is left (the reader is past the end anyway).
    void drop_after_overrun() { reset(); }

    TimeStampTable& time_stamps() { return time_stamps_; }

private:
    friend class BitCursor;  // coefficients.cpp: the read position held in registers
    static constexpr size_t kMirror = 8;  // ring start mirrored behind its end for 64-bit reads

    uint8_t byte_at(uint64_t index) const {
        return index < written_ ? ring_[index & (kRingBytes - 1)] : 0;
    }
    // The 32 bits at `position`, which has 32 buffered bits after it.
    static uint32_t window32(const uint8_t* ring, uint64_t position) {
        uint64_t w;
        std::memcpy(&w, ring + ((position >> 3) & (kRingBytes - 1)), sizeof w);
        return uint32_t((__builtin_bswap64(w) << (position & 7)) >> 32);
    }
    uint32_t show32_near_end(uint64_t position) const;
    void store(const uint8_t* data, size_t length);

    std::unique_ptr<uint8_t[]> ring_;
    uint64_t read_ = 0;     // bits
    uint64_t written_ = 0;  // bytes
    TimeStampTable time_stamps_;
};

}  // namespace corvista::mpeg2
