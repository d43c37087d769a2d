/*
 * Forwards the public decoder calls to one DecoderCore, which holds the ring, headers and frame
 * sets. Input goes into the ring, StartDecoding() sets up a sequence, and NextPicture() and
 * DecodePicture() then work through it. A refused start makes writes discard their input until the
 * refusal is cleared. The plane getters choose a frame set by the type of the last decoded
 * picture.
 */
#include "corvista/decoder/decoder.h"

#include <algorithm>

#include "corvista/decoder/decoder_core.h"

namespace corvista::mpeg2 {
namespace {

constexpr size_t kMaxWrite = 64 * 1024;
constexpr size_t kEmptyBytes = 2048;

}  // namespace

static_assert(Decoder::kRingBytes == Bitstream::kRingBytes);

const char* RefusalMessage(StartResult r) {
    switch (r) {
        case StartResult::NotFourTwoZero: return "This decoder only support 4:2:0 mode.";
        case StartResult::NotMpeg2: return "This decoder only decodes MPEG-2 video.";
        case StartResult::OutOfMemory: return "Can not allocate memory.";
        // Started and NoSequenceHeader are not refusals.
        default: return nullptr;
    }
}

Decoder::Decoder(std::optional<ProcessorClass> processor)
    : core_(std::make_unique<DecoderCore>(processor ? *processor : ProbeProcessor())) {}

// Defined here because unique_ptr needs the complete DecoderCore to delete it, and the header only
// declares that class.
Decoder::~Decoder() = default;

uint64_t Decoder::WriteBitstream(std::span<const uint8_t> data) {
    if (core_->refusal != StartResult::Started) return core_->bs.end_bits() / 8;  // discarded
    return core_->bs.write(data.data(), data.size());
}

bool Decoder::HasEnoughData() const {
    // A vbv_buffer_size larger than the ring would never be reached.
    const uint64_t wanted = uint64_t(core_->seq.vbv_buffer_size) * 16384;
    const uint64_t cap = uint64_t(kRingBytes - kMaxWrite) * 8;
    const uint64_t buffered = core_->bs.buffered_bits();
    // Tested before the whole-picture check, so a picture too large to be buffered whole cannot
    // make the caller wait forever. The cap is 458,752 bytes, which leaves room for one 64 KiB
    // write.
    if (buffered >= cap) return true;
    // Streams may declare a smaller buffer than their pictures need: a picture that is not
    // whole yet would be cut short and the ring emptied.
    return buffered >= wanted && core_->bs.whole_picture_buffered();
}

bool Decoder::IsBitstreamEmpty() const { return core_->bs.buffered_bits() <= kEmptyBytes * 8; }

size_t Decoder::BufferedBytes() const { return size_t(core_->bs.buffered_bits() / 8); }

size_t Decoder::RingRoom() const { return core_->bs.room(); }

void Decoder::ResetBitstream() { core_->bs.reset(); }

uint64_t Decoder::ConsumedBits() const { return core_->bs.position(); }

void Decoder::StoreTimeStamp(uint64_t offset, int64_t start_time) {
    core_->bs.time_stamps().store(offset, start_time);
}

std::optional<int64_t> Decoder::FindTimeStamp() {
    // Time stamps are stored by byte offset, while the read position counts bits.
    return core_->bs.time_stamps().find(core_->bs.position() / 8);
}

void Decoder::FlushDecoder() {
    core_->bs.reset();
    core_->error = DecodeError::None;
    // The second field of an interrupted pair may never arrive, so the next picture must not be
    // taken for it.
    core_->second_field = false;
}

StartResult Decoder::StartDecoding() { return core_->start_decoding(); }

bool Decoder::IsRefused() const { return core_->refusal != StartResult::Started; }

void Decoder::ClearRefusal() { core_->refusal = StartResult::Started; }

PictureSearch Decoder::NextPicture() {
    DecoderCore& c = *core_;
    c.error = DecodeError::None;
    // Searching on with the old geometry would decode the new sequence into frames of the wrong
    // size, so the restart comes first. If it fails, no picture is reported.
    if (c.restart_pending) {
        // The caller did not restart after NewSequence: do it for it.
        if (c.start_decoding() != StartResult::Started) return PictureSearch::NoPicture;
    }
    if (!c.started) return PictureSearch::NoPicture;
    return c.find_next_picture();
}

DecodedUnit Decoder::DecodePicture() { return core_->decode_picture(); }

void Decoder::SkipPicture() {
    constexpr uint32_t kFirstSlice = 0x00000101, kLastSlice = 0x000001AF;
    Bitstream& bs = core_->bs;
    while (bs.next_start_code()) {
        const uint32_t code = bs.show32();
        // show32() only peeks, so a code that is not a slice stays unread for the next
        // NextPicture().
        if (code < kFirstSlice || code > kLastSlice) return;
        // Steps over the slice's start code; otherwise next_start_code() would stop at the same
        // one again.
        bs.skip(32);
    }
}

bool Decoder::IsPictureComplete() const { return !core_->second_field; }

bool Decoder::IsRepeatFirstFieldFrame() const {
    return core_->pic.picture_structure == kFramePicture && core_->pic.repeat_first_field;
}

// Goes by the last decoded picture, not the last parsed header, so a NextPicture() call in between
// does not change the choice. A new reference picture is held back in set_a, because B pictures
// shown before it may still follow.
Planes Decoder::DisplayPlanes() const {
    return core_->planes_of(core_->last_coding_type == kBPicture ? core_->set_c : core_->set_b);
}

Planes Decoder::DecodeTargetPlanes() const {
    return core_->planes_of(core_->last_coding_type == kBPicture ? core_->set_c : core_->set_a);
}

Planes Decoder::NewestReferencePlanes() const { return core_->planes_of(core_->set_a); }

int Decoder::PictureCodingType() const { return core_->pic.coding_type; }
ProcessorClass Decoder::ActiveProcessorClass() const { return core_->processor; }
const SequenceInfo& Decoder::Sequence() const { return core_->seq; }
const PictureInfo& Decoder::Picture() const { return core_->pic; }
const GopInfo& Decoder::Gop() const { return core_->gop; }
Geometry Decoder::DecoderGeometry() const { return core_->geo; }
const DecodeStats& Decoder::Stats() const { return core_->stats; }
void Decoder::SetUserDataHook(UserDataHook hook) { core_->user_data_hook = std::move(hook); }

}  // namespace corvista::mpeg2
