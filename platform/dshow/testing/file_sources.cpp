/*
 * Turns media files into scripts for a ScriptedSource, so tests can play real streams with known
 * sample boundaries and times. Both Open functions follow the same path: read the whole file into
 * memory, parse it with the readers of mpeg_streams, build a list of steps that own copies of
 * their bytes, and hand that list with the pin descriptions to ScriptedSource::Create. Parsing
 * comes before creation, so refused input gives a null pointer and a text, not a half-built
 * source. Palette, Highlight and Composit make property steps that a test can place among the
 * packs through Options::events.
 */
#include "platform/dshow/testing/file_sources.h"

#include "platform/dshow/testing/mpeg_streams.h"

#include <algorithm>
#include <cstring>

namespace dshow::testing {

namespace {

// Copies the object representation, padding included, so T must be trivially copyable.
template <class T>
std::vector<std::uint8_t> BytesOf(const T& value)
{
    std::vector<std::uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

ScriptedSource::Step Property(std::uint32_t id, std::vector<std::uint8_t> data)
{
    return ScriptedSource::SetProperty{PackSource::kSubPicture, AM_KSPROPSETID_DvdSubPic, id, std::move(data)};
}

// Reports a failure and gives the empty pointer in one expression; a null `error` drops the text.
ComPtr<ScriptedSource> Failed(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
    return nullptr;
}

} // namespace

ComPtr<ScriptedSource> ElementaryStreamSource::Open(const std::string& path, const Options& options,
                                                    std::string* error)
{
    std::string problem;
    const auto bytes = ReadFileBytes(path, &problem);
    if (!bytes)
        return Failed(error, problem);
    const auto sequence = ReadVideoSequence(*bytes, &problem);
    if (!sequence)
        return Failed(error, path + ": " + problem);
    // A size of zero would keep addPieces from advancing, and a negative one would turn huge in
    // the cast to size_t.
    if (options.sampleSize <= 0)
        return Failed(error, "the sample size must be positive");
    const auto sampleSize = static_cast<std::size_t>(options.sampleSize);

    std::vector<ScriptedSource::Step> script;
    // Cuts a byte range into samples of at most sampleSize bytes and stamps just the first piece.
    // With sampleSize 2048, a picture of 5,000 bytes becomes samples of 2,048, 2,048 and 904
    // bytes. A zero length adds nothing.
    const auto addPieces = [&](std::size_t offset, std::size_t length, std::optional<REFERENCE_TIME> start) {
        for (std::size_t done = 0; done < length; done += sampleSize) {
            ScriptedSource::Sample sample;
            const auto first = bytes->begin() + static_cast<std::ptrdiff_t>(offset + done);
            sample.bytes.assign(first, first + static_cast<std::ptrdiff_t>(std::min(sampleSize, length - done)));
            if (done == 0 && start) {
                sample.start = start;
                sample.syncPoint = true;
            }
            script.push_back(std::move(sample));
        }
    };
    if (options.stamps == Stamps::PerPicture) {
        const std::vector<PictureUnit> units = SplitPictures(*bytes);
        std::size_t covered = 0;
        for (const PictureUnit& unit : units) {
            // Stays empty for the second field of a frame, whose time already went out with the
            // first field.
            std::optional<REFERENCE_TIME> start;
            if (unit.newFrame)
                start = sequence->FrameTime(unit.displayIndex);
            addPieces(unit.offset, unit.length, start);
            covered = unit.offset + unit.length;
        }
        // Without any picture this sends the whole file unstamped; otherwise the last unit already
        // reaches the end and nothing is left to add.
        addPieces(covered, bytes->size() - covered, std::nullopt);
    } else {
        addPieces(0, bytes->size(), std::nullopt);
    }
    script.push_back(ScriptedSource::EndOfStream{});

    const std::size_t name = path.find_last_of('/');
    return ScriptedSource::Create(name == std::string::npos ? path : path.substr(name + 1),
                                  {ScriptedSource::PinSpec{"Output", Mpeg2VideoType(MEDIATYPE_Video, *sequence), 2,
                                                           options.sampleSize}},
                                  std::move(script));
}

ComPtr<ScriptedSource> PackSource::Open(const std::string& path, const Options& options, std::string* error)
{
    std::string problem;
    const auto bytes = ReadFileBytes(path, &problem);
    if (!bytes)
        return Failed(error, problem);
    const auto packs = SplitProgramStream(*bytes, &problem);
    if (!packs)
        return Failed(error, path + ": " + problem);

    // The video type comes from the elementary stream the video packs carry.
    std::vector<std::uint8_t> video;
    // Time zero for both pins, so sub-pictures keep their distance to the video.
    std::optional<std::int64_t> firstPts;
    for (const ProgramPack& pack : *packs) {
        if (pack.streamId != 0xE0)
            continue;
        if (!firstPts && pack.pts)
            firstPts = pack.pts;
        const auto payload = bytes->begin() + static_cast<std::ptrdiff_t>(pack.payloadOffset);
        video.insert(video.end(), payload, payload + static_cast<std::ptrdiff_t>(pack.payloadLength));
    }
    const auto sequence = ReadVideoSequence(video, &problem);
    if (!sequence)
        return Failed(error, path + ": video: " + problem);

    std::vector<ScriptedSource::Step> script;
    std::optional<CMediaType> pendingType[2];
    auto event = options.events.begin();
    // Plays the events due at or before a pack. The iterator stops at the first event with a
    // larger index, so the list must be sorted: with indexes 5 then 2, the second waits until pack
    // 5. A type change becomes no step; it is held for its pin, and a later one replaces it if no
    // sample came between.
    const auto playEventsBefore = [&](std::size_t packIndex) {
        for (; event != options.events.end() && event->first <= packIndex; ++event) {
            if (const auto* change = std::get_if<TypeChange>(&event->second))
                pendingType[change->pin == kSubPicture ? 1 : 0] = change->type;
            else
                script.push_back(std::get<ScriptedSource::Step>(event->second));
        }
    };
    for (std::size_t index = 0; index < packs->size(); ++index) {
        // Runs before the stream is chosen, so event indexes count skipped packs too.
        playEventsBefore(index);
        const ProgramPack& pack = (*packs)[index];
        std::size_t pin = 0;
        if (pack.streamId == 0xE0)
            pin = kVideo;
        else if (pack.streamId == 0xBD && pack.subStreamId == options.subpictureStream)
            pin = kSubPicture;
        else
            continue;
        ScriptedSource::Sample sample;
        sample.pin = pin;
        const auto first = bytes->begin() + static_cast<std::ptrdiff_t>(pack.offset);
        sample.bytes.assign(first, first + static_cast<std::ptrdiff_t>(kPackSize));
        if (pack.pts && firstPts) {
            // 90 kHz ticks become 100 ns units by 10,000,000 / 90,000 = 1000 / 9: 3,600 ticks
            // after the first video PTS give 400,000 units, or 40 ms. A pack stamped before that
            // PTS gets a negative time.
            sample.start = (*pack.pts - *firstPts) * 1000 / 9;
            sample.syncPoint = true;
        }
        // Emptying the slot ties the type to this one sample.
        sample.type = std::exchange(pendingType[pin], std::nullopt);
        script.push_back(std::move(sample));
    }
    // Plays the events left over after the last pack; a type change among them finds no sample to
    // ride on.
    playEventsBefore(SIZE_MAX);
    script.push_back(ScriptedSource::EndOfStream{});

    CMediaType subpicture(MEDIATYPE_DVD_ENCRYPTED_PACK, MEDIASUBTYPE_DVD_SUBPICTURE, FORMAT_None);
    subpicture.SetVariableSize();
    std::vector<ScriptedSource::PinSpec> pins{
        {"Video", Mpeg2VideoType(MEDIATYPE_DVD_ENCRYPTED_PACK, *sequence), 2, static_cast<std::int32_t>(kPackSize)},
        {"SubPicture", subpicture, 2, static_cast<std::int32_t>(kPackSize)},
    };
    return ScriptedSource::Create("DVD Navigator", std::move(pins), std::move(script));
}

ScriptedSource::Step PackSource::Palette(const AM_PROPERTY_SPPAL& palette)
{
    return Property(AM_PROPERTY_DVDSUBPIC_PALETTE, BytesOf(palette));
}

ScriptedSource::Step PackSource::Highlight(const AM_PROPERTY_SPHLI& highlight)
{
    return Property(AM_PROPERTY_DVDSUBPIC_HLI, BytesOf(highlight));
}

ScriptedSource::Step PackSource::Composit(std::uint32_t enabled)
{
    return Property(AM_PROPERTY_DVDSUBPIC_COMPOSIT, BytesOf(enabled));
}

} // namespace dshow::testing
