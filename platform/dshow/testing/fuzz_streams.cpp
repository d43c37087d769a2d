// libFuzzer entry for the stream readers of the test sources: DVD packs, MPEG-2
// sequence headers and picture units. What they accept must stay inside the input.
#include "platform/dshow/testing/mpeg_streams.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

using namespace dshow;
using namespace dshow::testing;

// Calls abort instead of assert, so a broken rule also stops the fuzzer in builds with NDEBUG.
void Require(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

// Gives the same bytes to the three readers in turn; refused input is a normal result.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> input(data, size);

    if (const auto packs = SplitProgramStream(input)) {
        Require(packs->size() == size / kPackSize);
        for (const ProgramPack& pack : *packs) {
            Require(pack.offset % kPackSize == 0);
            // Tests against the end of the pack, which is stricter than the end of the input.
            Require(pack.payloadOffset + pack.payloadLength <= pack.offset + kPackSize);
        }
    }

    if (const auto sequence = ReadVideoSequence(input)) {
        Require(sequence->header.size() >= 12 && sequence->header[3] == 0xB3);
        Require(sequence->width > 0 && sequence->height > 0 && sequence->rateNumerator > 0);
        const CMediaType type = Mpeg2VideoType(MEDIATYPE_Video, *sequence);
        // Reads the header back out of the media type to show that the round trip keeps its
        // length.
        const auto header = Mpeg2SequenceHeader(type);
        Require(header.size() == sequence->header.size());
    }

    const auto units = SplitPictures(input);
    std::size_t covered = 0;
    for (const PictureUnit& unit : units) {
        // Units must join without gap or overlap from offset 0, because ElementaryStreamSource
        // replays the file from them.
        Require(unit.offset == covered);
        covered += unit.length;
    }
    Require(units.empty() || covered == size);
    return 0;
}
