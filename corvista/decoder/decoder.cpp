#include "corvista/decoder/decoder.h"

#include <algorithm>

#include "corvista/decoder/decoder_core.h"

namespace corvista::mpeg2 {
namespace {

constexpr size_t kMaxWrite = 64 * 1024;
constexpr size_t kEmptyBytes = 2048;

}  // namespace

static_assert(Decoder::kRingBytes == Bitstream::kRingBytes);

const char* refusal_message(StartResult r) {
    switch (r) {
        case StartResult::NotFourTwoZero: return "This decoder only support 4:2:0 mode.";
        case StartResult::NotMpeg2: return "This decoder only decodes MPEG-2 video.";
        case StartResult::OutOfMemory: return "Can not allocate memory.";
        default: return nullptr;
    }
}

Decoder::Decoder(std::optional<ProcessorClass> processor)
    : core_(std::make_unique<DecoderCore>(processor ? *processor : probe_processor())) {}

Decoder::~Decoder() = default;

uint64_t Decoder::write_bitstream(std::span<const uint8_t> data) {
    if (core_->refusal != StartResult::Started) return core_->bs.end_bits() / 8;  // discarded
    return core_->bs.write(data.data(), data.size());
}

bool Decoder::has_enough_data() const {
    // A vbv_buffer_size larger than the ring would never be reached.
    const uint64_t wanted = uint64_t(core_->seq.vbv_buffer_size) * 16384;
    const uint64_t cap = uint64_t(kRingBytes - kMaxWrite) * 8;
    return core_->bs.buffered_bits() >= std::min(wanted, cap);
}

bool Decoder::is_bitstream_empty() const { return core_->bs.buffered_bits() <= kEmptyBytes * 8; }

size_t Decoder::buffered_bytes() const { return size_t(core_->bs.buffered_bits() / 8); }

size_t Decoder::ring_room() const { return core_->bs.room(); }

void Decoder::reset_bitstream() { core_->bs.reset(); }

uint64_t Decoder::consumed_bits() const { return core_->bs.position(); }

void Decoder::store_time_stamp(uint64_t offset, int64_t start_time) {
    core_->bs.time_stamps().store(offset, start_time);
}

std::optional<int64_t> Decoder::find_time_stamp() {
    return core_->bs.time_stamps().find(core_->bs.position() / 8);
}

void Decoder::flush() {
    core_->bs.reset();
    core_->error = DecodeError::None;
    core_->second_field = false;
}

StartResult Decoder::start_decoding() { return core_->start_decoding(); }

bool Decoder::refused() const { return core_->refusal != StartResult::Started; }

void Decoder::clear_refusal() { core_->refusal = StartResult::Started; }

PictureSearch Decoder::next_picture() {
    DecoderCore& c = *core_;
    c.error = DecodeError::None;
    if (c.restart_pending) {
        // The caller did not restart after NewSequence: do it for it.
        if (c.start_decoding() != StartResult::Started) return PictureSearch::NoPicture;
    }
    if (!c.started) return PictureSearch::NoPicture;
    return c.find_next_picture();
}

DecodedUnit Decoder::decode_picture() { return core_->decode_picture(); }

bool Decoder::is_picture_complete() const { return !core_->second_field; }

bool Decoder::is_repeat_first_field_frame() const {
    return core_->pic.picture_structure == kFramePicture && core_->pic.repeat_first_field;
}

Planes Decoder::display_planes() const {
    return core_->planes_of(core_->last_coding_type == kBPicture ? core_->set_c : core_->set_b);
}

Planes Decoder::decode_target_planes() const {
    return core_->planes_of(core_->last_coding_type == kBPicture ? core_->set_c : core_->set_a);
}

Planes Decoder::newest_reference_planes() const { return core_->planes_of(core_->set_a); }

ProcessorClass Decoder::processor_class() const { return core_->processor; }
const SequenceInfo& Decoder::sequence() const { return core_->seq; }
const PictureInfo& Decoder::picture() const { return core_->pic; }
const GopInfo& Decoder::gop() const { return core_->gop; }
Geometry Decoder::geometry() const { return core_->geo; }
const DecodeStats& Decoder::stats() const { return core_->stats; }
void Decoder::set_user_data_hook(UserDataHook hook) { core_->user_data_hook = std::move(hook); }

}  // namespace corvista::mpeg2
