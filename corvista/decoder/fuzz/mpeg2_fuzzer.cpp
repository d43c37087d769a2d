// libFuzzer entry: any bytes as an MPEG-2 video elementary stream, decoded to the end.
#include <cstddef>
#include <cstdint>

#include "corvista/decoder/stream_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace corvista::mpeg2;
    uint32_t checksum = 0;  // touch every shown frame, so that bad planes would be read
    StreamDecoder decoder(
        [&](const FrameView& f) {
            for (int y = 0; y < f.height; ++y) checksum += f.y[ptrdiff_t(y) * f.y_stride + f.width - 1];
            for (int y = 0; y < f.chroma_height(); ++y)
                checksum += f.cb[ptrdiff_t(y) * f.c_stride] + f.cr[ptrdiff_t(y) * f.c_stride + f.chroma_width() - 1];
        },
        ProcessorClass::Plain);
    decoder.feed({data, size});
    decoder.finish();
    return checksum == 0xFFFFFFFFu ? -1 : 0;  // keeps the reads; never true in practice
}
