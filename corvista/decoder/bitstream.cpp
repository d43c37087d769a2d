/*
 * Moves input through the ring: write() appends at written_ while parsers advance read_. New input
 * takes precedence over unread data, so a caller that must keep the latter checks room() first.
 * The scans examine buffered bytes alone and either move the read position or just report what
 * lies ahead. reset() brings both counters together and empties the time-stamp table, whose
 * offsets count the same bytes as written_.
 */
#include "corvista/decoder/bitstream.h"

#include <algorithm>

namespace corvista::mpeg2 {

void TimeStampTable::store(uint64_t offset, int64_t start_time) {
    entries_[write_] = {offset, start_time};
    write_ = (write_ + 1) % kEntries;
    // One slot stays unused, since equal indices mean an empty table: at most 1023 entries are
    // held.
    if (write_ == read_) read_ = (read_ + 1) % kEntries;  // full: forget the oldest
}

std::optional<int64_t> TimeStampTable::find(uint64_t read_byte) {
    // At read byte 100 the centre is 2048, so offsets 0 to 4096 match. The test below adds the
    // window on both sides because an unsigned subtraction could wrap.
    const uint64_t centre = std::max(read_byte, kMatchWindow);
    for (size_t i = read_; i != write_; i = (i + 1) % kEntries) {
        const Entry& e = entries_[i];
        if (e.offset + kMatchWindow >= centre && e.offset <= centre + kMatchWindow) {
            read_ = (i + 1) % kEntries;
            return e.start_time;
        }
    }
    return std::nullopt;
}

Bitstream::Bitstream() : ring_(new uint8_t[kRingBytes + kMirror]()) {}

void Bitstream::reset() {
    // An overrun may have left read_ past the end, and positions must not go back. With 10 bytes
    // written and read_ at 83, read_ becomes 88 and written_ 11.
    read_ = std::max(read_, end_bits());
    read_ = (read_ + 7) & ~uint64_t(7);
    written_ = read_ / 8;
    time_stamps_.clear();
}

void Bitstream::store(const uint8_t* data, size_t length) {
    while (length > 0) {
        const size_t at = size_t(written_ & (kRingBytes - 1));
        const size_t n = std::min(length, kRingBytes - at);
        std::memcpy(ring_.get() + at, data, n);
        // window32() loads 8 bytes starting as late as the ring's last byte. For at = 3 and n =
        // 10, 5 bytes are repeated behind the end.
        if (at < kMirror) std::memcpy(ring_.get() + kRingBytes + at, data, std::min(n, kMirror - at));
        written_ += n;
        data += n;
        length -= n;
    }
}

uint64_t Bitstream::write(const uint8_t* data, size_t length) {
    if (length > kRingBytes) {
        // Only the tail can be kept; the head counts as written and lost.
        reset();
        written_ += length - kRingBytes;
        read_ = written_ * 8;
        data += length - kRingBytes;
        length = kRingBytes;
    }
    if (length > room()) reset();
    const uint64_t offset = written_;
    store(data, length);
    return offset;
}

uint32_t Bitstream::show32_near_end(uint64_t position) const {
    const uint64_t first = position >> 3;
    uint64_t window = 0;
    // Five bytes hold 32 bits from any bit offset 0 to 7; the shifts then drop the bits before the
    // position and the surplus after them.
    for (int i = 0; i < 5; ++i) window = (window << 8) | byte_at(first + uint64_t(i));
    return uint32_t((window << (position & 7)) >> 8);
}

bool Bitstream::next_start_code() {
    align();
    uint64_t at = read_ / 8;
    while (at + 3 <= written_) {
        const uint8_t b2 = byte_at(at + 2);
        if (b2 > 1) {
            at += 3;  // no prefix can end at at+2, so none starts at at, at+1 or at+2
        } else if (b2 == 1 && byte_at(at) == 0 && byte_at(at + 1) == 0) {
            read_ = at * 8;
            return true;
        } else {
            ++at;
        }
    }
    // Keep a tail that may be the start of a prefix completed by the next write.
    while (at < written_ && byte_at(at) != 0) ++at;
    // At most two bytes are left here. A tail of 00 or 00 00 stays for the next write; 00 05
    // cannot begin a prefix and is consumed.
    if (at + 1 < written_ && byte_at(at + 1) != 0) at = written_;
    read_ = std::max(read_, at * 8);
    return false;
}

uint64_t Bitstream::next_prefix_position() const {
    uint64_t at = (read_ + 7) / 8;
    while (at + 3 <= written_) {
        const uint8_t b2 = byte_at(at + 2);
        if (b2 > 1) at += 3;
        else if (b2 == 1 && byte_at(at) == 0 && byte_at(at + 1) == 0) return at * 8;
        else ++at;
    }
    return end_bits();
}

bool Bitstream::whole_picture_buffered() const {
    constexpr uint8_t kPicture = 0x00, kExtension = 0xB5, kSequence = 0xB3, kEnd = 0xB7, kGop = 0xB8;
    constexpr uint8_t kPictureCodingExtension = 8, kFramePicture = 3;
    int pictures = 0;  // picture start codes passed
    int needed = 1;    // pictures that must be whole
    uint64_t at = (read_ + 7) / 8;
    while (at + 4 <= written_) {
        const uint8_t b2 = byte_at(at + 2);
        if (b2 > 1) {
            at += 3;
            continue;
        }
        if (b2 != 1 || byte_at(at) != 0 || byte_at(at + 1) != 0) {
            ++at;
            continue;
        }
        const uint8_t code = byte_at(at + 3);
        if (code == kPicture || code == kSequence || code == kEnd || code == kGop) {
            // Tested before counting, so a picture code can end one picture and, if more are
            // needed, start the next.
            if (pictures >= needed) return true;
            if (code == kPicture) ++pictures;
        } else if (code == kExtension && pictures == 1 && at + 7 <= written_ &&
                   byte_at(at + 4) >> 4 == kPictureCodingExtension &&
                   (byte_at(at + 6) & 3) != kFramePicture) {
            needed = 2;  // a first field: its pair is decoded with it
        }
        // Steps over the code byte too, so that a picture code's 0x00 is not taken for the first
        // zero of another prefix.
        at += 4;
    }
    return false;
}

size_t Bitstream::copy_until_start_code(uint8_t* dst, size_t capacity) {
    align();
    size_t n = 0;
    uint64_t at = read_ / 8;
    while (n < capacity && at < written_) {
        if (at + 3 <= written_ && byte_at(at) == 0 && byte_at(at + 1) == 0 && byte_at(at + 2) == 1)
            break;
        dst[n++] = byte_at(at++);
    }
    read_ = at * 8;
    return n;
}

}  // namespace corvista::mpeg2
