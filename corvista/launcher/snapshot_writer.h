// SnapshotWriter (class 26653318, single instance): saves the picture the video
// decoder shows as a bitmap file, for the playback engines' Snapshot.
#pragma once

#include "corvista/launcher/vq_abi.h"

#include <cstdint>

namespace corvista {
class DecoderControl;
}

namespace vq {

class SnapshotWriter {
public:
    VQ_SnapshotWriter abi;
    std::uint32_t refs = 0;

    SnapshotWriter();
    bool Init() { return true; }

    static VQ_Object* Create();

    // The decoder's current frame into the file at `path`, replaced whole or not
    // at all: false (the old file kept) when there is no decoder, path or frame,
    // or the file cannot be written completely.
    bool WriteSnapshot(corvista::DecoderControl* decoder, const char* path);
};

} // namespace vq
