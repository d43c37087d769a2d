#include "corvista/launcher/snapshot_writer.h"

#include "corvista/decoder/filter/decoder_control.h"
#include "corvista/launcher/snapshot_bitmap.h"
#include "corvista/launcher/vq_object.h"
#include "platform/sys/files.h"

#include <new>

namespace vq {

namespace {

using Convention = SingleInstance<SnapshotWriter>;

VQ_Bool WriteSnapshotOp(VQ_SnapshotWriter* self, void* decoderControl, const char* path)
{
    return Self<SnapshotWriter>(self)->WriteSnapshot(static_cast<corvista::DecoderControl*>(decoderControl), path);
}

constexpr VQ_SnapshotWriterOps kOps = {Convention::kHead, &WriteSnapshotOp};

} // namespace

SnapshotWriter::SnapshotWriter() : abi{&kOps} {}

VQ_Object* SnapshotWriter::Create()
{
    return Convention::Create();
}

bool SnapshotWriter::WriteSnapshot(corvista::DecoderControl* decoder, const char* path)
{
    if (!decoder || !path || !*path)
        return false;
    std::uint8_t** planes = nullptr;
    FramePlanes frame;
    if (com::Failed(decoder->GetCurrentFrame(&planes, &frame.width, &frame.height, nullptr, nullptr)) || !planes)
        return false;
    frame.y = planes[0];
    frame.u = planes[1];
    frame.v = planes[2];
    try {
        const auto file = SnapshotBitmap(frame);
        // A temporary file renamed over the old one: a full disk or a failed write
        // leaves the old snapshot as it was, and is reported.
        return file && sys::AtomicWriteFile(path, *file);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace vq
