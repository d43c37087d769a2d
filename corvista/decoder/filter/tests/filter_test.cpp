// The decoder filter's shell: pins and their ids, the input types it takes, the output type and
// buffer it offers, the caption and sub-picture pins, and a graph from an MPEG-2 file to a
// renderer.
#include "filter_testing.h"

#include "corvista/decoder/filter/caption_pin.h"
#include "corvista/decoder/filter/subpicture_pin.h"

#include <chrono>
#include <set>
#include <string>

namespace corvista::testing {
namespace {

using namespace std::chrono_literals;

// The table is read by pin number, so its order is part of what is checked: GetPin(0) must be the
// video input and GetPin(3) the caption output. Code that reaches pins through constants such as
// kVideoIn relies on these positions.
TEST(DecoderFilter, HasFourPinsInTheirOrderWithUniqueIds)
{
    const auto filter = CVideoDecoderFilter::Create();
    EXPECT_EQ(filter->GetPinCount(), 4);
    struct Expected {
        const char* name;
        PIN_DIRECTION direction;
        const char* id;
    };
    // The ids of the two video pins are shorter than their names, while the other two pins use one
    // string for both. By DirectShow convention a name that starts with a tilde keeps the graph
    // from rendering that pin automatically, so the tilde must stay.
    const Expected expected[] = {{"Video In", PINDIR_INPUT, "In"},
                                 {"Subpicture In", PINDIR_INPUT, "Subpicture In"},
                                 {"Video Out", PINDIR_OUTPUT, "Out"},
                                 {"~Closed Caption Out", PINDIR_OUTPUT, "~Closed Caption Out"}};
    std::set<std::string> ids;
    for (int n = 0; n < 4; ++n) {
        CBasePin* pin = filter->GetPin(n);
        // The check has to end the test on null, because the next lines call through the pin.
        ASSERT_NE(pin, nullptr) << n;
        PIN_INFO info;
        ASSERT_EQ(pin->QueryPinInfo(&info), com::S_OK);
        EXPECT_EQ(info.name, expected[n].name);
        EXPECT_EQ(info.direction, expected[n].direction);
        EXPECT_EQ(info.filter.Get(), static_cast<IBaseFilter*>(filter.Get()));
        std::string id;
        ASSERT_EQ(pin->QueryId(&id), com::S_OK);
        EXPECT_EQ(id, expected[n].id);
        ids.insert(id);
        // A look-up by id finds this pin and no other.
        ComPtr<IPin> found;
        ASSERT_EQ(filter->FindPin(id, found.Put()), com::S_OK);
        EXPECT_EQ(found.Get(), static_cast<IPin*>(pin)) << id;
    }
    // A repeated id would collapse in the set and leave fewer than four entries.
    EXPECT_EQ(ids.size(), 4u);
    // Positions just past either end of 0 to 3 give null, so a caller may probe with GetPin until
    // it gets none.
    EXPECT_EQ(filter->GetPin(4), nullptr);
    EXPECT_EQ(filter->GetPin(-1), nullptr);
}

// COM requires that asking any interface of an object for IUnknown gives the same pointer. The
// test takes that pointer once as the identity, then goes out to each interface and back to
// compare.
TEST(DecoderFilter, AnswersItsInterfacesAsOneObject)
{
    const auto filter = CVideoDecoderFilter::Create();
    ComPtr<com::IUnknown> identity;
    ASSERT_EQ(filter->QueryInterface(com::IID_IUnknown, identity.PutVoid()), com::S_OK);
    for (const Guid& iid : {IID_IBaseFilter, IID_IMediaFilter, IID_IPersist, IID_IAMovieSetup, IID_DecoderControl}) {
        ComPtr<com::IUnknown> part;
        ASSERT_EQ(filter->QueryInterface(iid, part.PutVoid()), com::S_OK) << com::FormatGuid(iid);
        ComPtr<com::IUnknown> back;
        ASSERT_EQ(part->QueryInterface(com::IID_IUnknown, back.PutVoid()), com::S_OK);
        EXPECT_EQ(back.Get(), identity.Get()) << com::FormatGuid(iid);
    }
    // Goes from IBaseFilter to the filter's own control interface and back, since a query that
    // works in one direction must also work in the other.
    const auto control = ComPtr<IBaseFilter>(filter.Get()).As<DecoderControl>();
    ASSERT_TRUE(control);
    EXPECT_TRUE(control.As<IBaseFilter>());
    Guid clsid;
    ASSERT_EQ(filter->GetClassID(&clsid), com::S_OK);
    EXPECT_EQ(clsid, CLSID_CorvistaVideoDecoder);
}

// The output type for an input picture size and aspect ratio.
TEST(DecoderFilter, OutputTypeIsYuy2OfTheInputSizeWithItsAspectRatio)
{
    struct Case {
        std::int32_t width, height;
        std::uint32_t aspectX, aspectY;
        std::uint32_t wantX, wantY;
    };
    // The wanted ratio is the width against width * aspectY / aspectX; the coded height plays no
    // part. For 16:9 at width 720 that is 720 * 9 / 16 = 405, and for 4:3 it is 720 * 3 / 4 = 540,
    // although the picture has 480 lines.
    const Case cases[] = {
        {720, 480, 4, 3, 720, 540},
        {720, 480, 16, 9, 720, 405},
        {720, -576, 16, 9, 720, 405}, // a negative height counts by its size
        {352, 288, 0, 0, 0, 0},       // no ratio given: none announced
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.width) + "x" + std::to_string(test.height));
        ConnectedFilter connected(Mpeg2Input(test.width, test.height, test.aspectX, test.aspectY));
        CMediaType type;
        ASSERT_EQ(connected.filter->GetMediaType(0, &type), com::S_OK);
        EXPECT_EQ(type.Type(), MEDIATYPE_Video);
        EXPECT_EQ(type.Subtype(), MEDIASUBTYPE_YUY2);
        EXPECT_EQ(type.FormatType(), FORMAT_VideoInfo2);
        EXPECT_FALSE(type.IsTemporalCompressed());
        // The length must be exactly that of a VIDEOINFOHEADER2 before the byte comparison below
        // reads that many bytes from the block.
        ASSERT_EQ(type.FormatLength(), 112u);
        // The output type announces a positive height even when the input's is negative: -576
        // comes out as 576.
        const std::int32_t height = std::abs(test.height);
        VIDEOINFOHEADER2 want;
        want.dwPictAspectRatioX = test.wantX;
        want.dwPictAspectRatioY = test.wantY;
        want.bmiHeader.biSize = 40;
        want.bmiHeader.biWidth = test.width;
        want.bmiHeader.biHeight = height;
        want.bmiHeader.biPlanes = 1;
        // YUY2 stores two pixels in four bytes, hence 16 bits a pixel and the factor 2 in the
        // image size below.
        want.bmiHeader.biBitCount = 16;
        want.bmiHeader.biCompression = MakeFourCC('Y', 'U', 'Y', '2');
        want.bmiHeader.biSizeImage = static_cast<std::uint32_t>(test.width * height * 2);
        // Every other byte of the block is zero.
        EXPECT_EQ(std::memcmp(type.FormatBytes().data(), &want, sizeof want), 0);
        EXPECT_EQ(type.GetSampleSize(), want.bmiHeader.biSizeImage);
        CMediaType next;
        // The end of the list is a success code, so a caller that tests only for failure would go
        // on with an unfilled type. The exact value matters here.
        EXPECT_EQ(connected.filter->GetMediaType(1, &next), VFW_S_NO_MORE_ITEMS);
    }
    // A literal check on the formula used in the loop: 720 * 480 * 2 = 691200. The temporary
    // ConnectedFilter lives until the end of the whole expression, so the filter is still
    // connected while OutputFormat asks it.
    EXPECT_EQ(OutputFormat(*ConnectedFilter(Mpeg2Input(720, 480, 4, 3)).filter.Get()).bmiHeader.biSizeImage, 691200u);
}

// Output size and buffer size both derive from the input picture, so without an input there is
// nothing to answer. Position 1 still reports the end of the list, which shows that a position
// past the only type is answered without regard to the connection.
TEST(DecoderFilter, OffersNoOutputTypeOrBufferBeforeTheInputIsConnected)
{
    const auto filter = CVideoDecoderFilter::Create();
    CMediaType type;
    EXPECT_EQ(filter->GetMediaType(0, &type), com::E_UNEXPECTED);
    EXPECT_EQ(filter->GetMediaType(1, &type), VFW_S_NO_MORE_ITEMS);
    const ComPtr<CMemAllocator> allocator = CMemAllocator::Create();
    ALLOCATOR_PROPERTIES request;
    EXPECT_EQ(filter->DecideBufferSize(allocator.Get(), &request), com::E_UNEXPECTED);
}

TEST(DecoderFilter, TakesMpeg2VideoAsElementaryStreamOrDvdPacks)
{
    struct Case {
        const char* what;
        CMediaType type;
        bool packs;
    };
    // The subtype is MPEG-2 but the format block is a plain VIDEOINFOHEADER2, which is also taken.
    // Width 4096 is the upper limit, as the refusal of 4097 in RefusesOtherInputTypes shows, and
    // height -1 is the smallest size with a negative sign.
    CMediaType videoInfo2(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_VideoInfo2);
    VIDEOINFOHEADER2 header;
    header.bmiHeader.biWidth = 4096;
    header.bmiHeader.biHeight = -1;
    videoInfo2.SetFormat(header);
    const Case cases[] = {
        {"elementary stream", Mpeg2Input(720, 480, 4, 3), false},
        {"DVD packs", Mpeg2Input(720, 576, 16, 9, MEDIATYPE_DVD_ENCRYPTED_PACK), true},
        {"VIDEOINFOHEADER2 of the largest size", videoInfo2, false},
        {"one pixel", Mpeg2Input(1, 1, 1, 1), false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // This filter is never connected, so the answer of CheckInputType cannot depend on a
        // connection. ConnectedFilter below makes its own filter for the checks that need one.
        const auto filter = CVideoDecoderFilter::Create();
        EXPECT_EQ(filter->CheckInputType(test.type), com::S_OK);
        ConnectedFilter connected(test.type);
        // The major type makes the difference: both Mpeg2Input streams of MEDIATYPE_Video and the
        // VIDEOINFOHEADER2 one leave pack mode off, and MEDIATYPE_DVD_ENCRYPTED_PACK turns it on.
        EXPECT_EQ(connected.filter->PackMode(), test.packs);
        CMediaType connection;
        ASSERT_EQ(connected.filter->GetPin(CVideoDecoderFilter::kVideoIn)->ConnectionMediaType(&connection), com::S_OK);
        EXPECT_EQ(connection, test.type);
    }
}

TEST(DecoderFilter, RefusesOtherInputTypes)
{
    // Builds a type whose block holds a valid 720 x 480 picture, so that a refusal comes from the
    // kind of type or the block length and not from the size. The type is taken by value, which
    // leaves the shared `video` unchanged. The copy stops at the shorter of the two lengths: a
    // block of 111 bytes gets 111, one of 200 gets the 112 of the header.
    const auto withFormat = [](CMediaType type, const Guid& formatType, std::size_t length) {
        type.SetFormatType(formatType);
        const auto bytes = type.AllocFormatBuffer(length);
        VIDEOINFOHEADER2 header;
        header.bmiHeader.biWidth = 720;
        header.bmiHeader.biHeight = 480;
        std::memcpy(bytes.data(), &header, std::min(length, sizeof header));
        return type;
    };
    const CMediaType video(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO);
    struct Case {
        const char* what;
        CMediaType type;
    };
    // The rows first vary the kind of type, then the block, then the picture size. Heights are
    // limited by magnitude, so -5000 fails like 5000. The most negative 32-bit height has no
    // positive counterpart in 32 bits, so a check that simply negates it would overflow.
    const Case cases[] = {
        {"byte stream", withFormat(CMediaType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_VIDEO), FORMAT_MPEG2Video, 200)},
        {"MPEG-1 video", withFormat(CMediaType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG1Video), FORMAT_MPEG2Video, 200)},
        {"YUY2 video", withFormat(CMediaType(MEDIATYPE_Video, MEDIASUBTYPE_YUY2), FORMAT_VideoInfo2, 112)},
        {"another format type", withFormat(video, FORMAT_None, 200)},
        {"no format type", withFormat(video, GUID_NULL, 200)},
        {"a block one byte short", withFormat(video, FORMAT_VideoInfo2, 111)},
        {"no block", CMediaType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_MPEG2Video)},
        {"width 0", Mpeg2Input(0, 480, 4, 3)},
        {"width 5000", Mpeg2Input(5000, 480, 4, 3)},
        {"width 4097", Mpeg2Input(4097, 480, 4, 3)},
        {"negative width", Mpeg2Input(-720, 480, 4, 3)},
        {"height 0", Mpeg2Input(720, 0, 4, 3)},
        {"height 5000", Mpeg2Input(720, 5000, 4, 3)},
        {"height -5000", Mpeg2Input(720, -5000, 4, 3)},
        {"the most negative height", Mpeg2Input(720, std::numeric_limits<std::int32_t>::min(), 4, 3)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const auto filter = CVideoDecoderFilter::Create();
        EXPECT_EQ(filter->CheckInputType(test.type), com::E_INVALIDARG);
        // The pin reports a refusal as S_FALSE, not as the error of CheckInputType. S_FALSE counts
        // as success in COM, so callers must compare with S_OK.
        EXPECT_EQ(filter->GetPin(CVideoDecoderFilter::kVideoIn)->QueryAccept(test.type), com::S_FALSE);
        // A source that offers only this type does not connect.
        ComPtr<FilterGraph> graph = FilterGraph::Create();
        const auto source = ScriptedSource::Create("Source", test.type, {});
        ASSERT_EQ(graph->AddFilter(source.Get(), "Source"), com::S_OK);
        ASSERT_EQ(graph->AddFilter(filter.Get(), "Decoder"), com::S_OK);
        EXPECT_EQ(graph->ConnectDirect(source->OutputPin(), filter->GetPin(CVideoDecoderFilter::kVideoIn), nullptr),
                  VFW_E_TYPE_NOT_ACCEPTED);
    }
}

// CheckTransform looks at major type, subtype, format type and a block of at least 112 bytes. The
// blocks here are allocated but given no picture size, and one call passes an empty input type, so
// neither the dimensions nor the input may decide the answer.
TEST(DecoderFilter, ChecksOnlyTheKindOfOutputType)
{
    const auto filter = CVideoDecoderFilter::Create();
    const CMediaType input = Mpeg2Input(720, 480, 4, 3);
    const auto yuy2 = [](const Guid& formatType, std::size_t length) {
        CMediaType type(MEDIATYPE_Video, MEDIASUBTYPE_YUY2, formatType);
        type.AllocFormatBuffer(length);
        return type;
    };
    EXPECT_EQ(filter->CheckTransform(input, yuy2(FORMAT_VideoInfo2, 112)), com::S_OK);
    EXPECT_EQ(filter->CheckTransform(CMediaType(), yuy2(FORMAT_VideoInfo2, 200)), com::S_OK);
    EXPECT_EQ(filter->CheckTransform(input, yuy2(FORMAT_VideoInfo2, 111)), VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_EQ(filter->CheckTransform(input, yuy2(FORMAT_MPEG2Video, 200)), VFW_E_TYPE_NOT_ACCEPTED);
    CMediaType other = yuy2(FORMAT_VideoInfo2, 112);
    other.SetSubtype(MEDIASUBTYPE_MPEG2_VIDEO);
    EXPECT_EQ(filter->CheckTransform(input, other), VFW_E_TYPE_NOT_ACCEPTED);
    // Starts again from an accepted type, so that the next refusal is due to the major type alone
    // and not to the subtype changed above.
    other = yuy2(FORMAT_VideoInfo2, 112);
    other.SetType(MEDIATYPE_Stream);
    EXPECT_EQ(filter->CheckTransform(input, other), VFW_E_TYPE_NOT_ACCEPTED);
}

TEST(DecoderFilter, AsksForOneBufferOfOnePicture)
{
    ConnectedFilter connected(Mpeg2Input(720, 480, 4, 3));
    CVideoDecoderFilter& filter = *connected.filter.Get();
    const ComPtr<CMemAllocator> allocator = CMemAllocator::Create();
    // The fields are count, size, alignment and prefix. The filter replaces the first two, 3 and
    // 100, with 1 and 691200, and passes on the alignment of 16 and the prefix of 8.
    ALLOCATOR_PROPERTIES request{3, 100, 16, 8};
    ASSERT_EQ(filter.DecideBufferSize(allocator.Get(), &request), com::S_OK);
    ALLOCATOR_PROPERTIES granted;
    ASSERT_EQ(allocator->GetProperties(&granted), com::S_OK);
    EXPECT_EQ(granted.cBuffers, 1);
    // At least, not exactly: an allocator may grant more than it was asked for.
    EXPECT_GE(granted.cbBuffer, 691200);
    EXPECT_EQ(granted.cbAlign, 16);
    EXPECT_EQ(granted.cbPrefix, 8);

    // This allocator reports success but grants 691199 bytes, one too few for the picture. The
    // filter therefore has to compare the granted size with the needed one instead of relying on
    // the return code. The recorded request also gives the exact size asked for, free of any
    // rounding.
    const ComPtr<StingyAllocator> stingy(new StingyAllocator);
    EXPECT_EQ(filter.DecideBufferSize(stingy.Get(), &request), com::E_FAIL);
    EXPECT_EQ(stingy->asked.cbBuffer, 691200);

    // A refusal of the allocator is the answer.
    ASSERT_EQ(allocator->Commit(), com::S_OK);
    EXPECT_EQ(filter.DecideBufferSize(allocator.Get(), &request), VFW_E_ALREADY_COMMITTED);
    allocator->Decommit();
}

TEST(DecoderFilter, AbsorbsQualityMessages)
{
    const auto filter = CVideoDecoderFilter::Create();
    Quality late;
    // Reference times count units of 100 nanoseconds, so this is half a second late.
    late.Late = 5'000'000;
    EXPECT_EQ(filter->AlterQuality(late), com::S_OK);
    // Nothing is connected upstream, so S_OK must come from the decoder itself: the message ends
    // there and is not handed on.
    EXPECT_EQ(filter->GetPin(CVideoDecoderFilter::kVideoOut)->Notify(filter.Get(), late), com::S_OK);
}

TEST(DecoderFilter, SubpicturePinTakesDvdSubpicturesOnly)
{
    const auto filter = CVideoDecoderFilter::Create();
    CBasePin* pin = filter->GetPin(CVideoDecoderFilter::kSubpictureIn);
    const CMediaType subpictures(MEDIATYPE_DVD_ENCRYPTED_PACK, MEDIASUBTYPE_DVD_SUBPICTURE);
    EXPECT_EQ(pin->CheckMediaType(subpictures), com::S_OK);
    // Near misses: the right major type with the wrong subtype, the right subtype with the wrong
    // major type, an empty type, and the DVD pack video type that the video input does accept.
    for (const CMediaType& other : {CMediaType(MEDIATYPE_DVD_ENCRYPTED_PACK, MEDIASUBTYPE_MPEG2_VIDEO),
                                    CMediaType(MEDIATYPE_Video, MEDIASUBTYPE_DVD_SUBPICTURE), CMediaType(),
                                    Mpeg2Input(720, 480, 4, 3, MEDIATYPE_DVD_ENCRYPTED_PACK)})
        EXPECT_EQ(pin->CheckMediaType(other), com::E_INVALIDARG);

    ComPtr<FilterGraph> graph = FilterGraph::Create();
    const auto source = ScriptedSource::Create("Navigator", subpictures, {});
    ASSERT_EQ(graph->AddFilter(source.Get(), "Navigator"), com::S_OK);
    ASSERT_EQ(graph->AddFilter(filter.Get(), "Decoder"), com::S_OK);
    // The value goes from 0 to 1 through the connection alone. The graph never runs and the source
    // has no samples, so nothing is being displayed yet.
    EXPECT_EQ(filter->SubpicturePin()->Composit(), 0u);
    ASSERT_EQ(graph->ConnectDirect(source->OutputPin(), pin, nullptr), com::S_OK);
    EXPECT_EQ(filter->SubpicturePin()->Composit(), 1u);
    EXPECT_FALSE(filter->SubpicturePin()->Displaying());
    // The sub-picture connection is no video input.
    EXPECT_FALSE(filter->GetPin(CVideoDecoderFilter::kVideoIn)->IsConnected());
    CMediaType type;
    // The output type depends on the video input only; a connected sub-picture pin does not make
    // one available.
    EXPECT_EQ(filter->GetMediaType(0, &type), com::E_UNEXPECTED);
}

TEST(DecoderFilter, CaptionPinOffersLine21PacketsWhileVideoIsConnected)
{
    const auto filter = CVideoDecoderFilter::Create();
    CBasePin* pin = filter->GetPin(CVideoDecoderFilter::kClosedCaptionOut);
    CMediaType offered;
    // The pin lists its type even with no video connected; it is the connection that is refused
    // further down.
    ASSERT_EQ(pin->GetMediaType(0, &offered), com::S_OK);
    EXPECT_EQ(offered.Type(), MEDIATYPE_AUXLine21Data);
    EXPECT_EQ(offered.Subtype(), MEDIASUBTYPE_Line21_GOPPacket);
    EXPECT_EQ(offered.FormatLength(), 0u);
    CMediaType next;
    EXPECT_EQ(pin->GetMediaType(1, &next), VFW_S_NO_MORE_ITEMS);

    CaptureRenderer::Options options;
    options.accepts = CaptureRenderer::Line21();
    const auto line21 = CaptureRenderer::Create("Line 21 Decoder", options);
    ComPtr<FilterGraph> graph = FilterGraph::Create();
    ASSERT_EQ(graph->AddFilter(filter.Get(), "Decoder"), com::S_OK);
    ASSERT_EQ(graph->AddFilter(line21.Get(), "Line 21 Decoder"), com::S_OK);
    // The same call succeeds below once the video input is connected, so the refusal is due to the
    // missing video and not to the renderer. It must also leave the pin unconnected, or the second
    // attempt could not work.
    EXPECT_EQ(graph->ConnectDirect(pin, line21->InputPin(), nullptr), VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_FALSE(pin->IsConnected());

    const auto source = ScriptedSource::Create("Source", Mpeg2Input(720, 480, 4, 3), {});
    ASSERT_EQ(graph->AddFilter(source.Get(), "Source"), com::S_OK);
    ASSERT_EQ(graph->ConnectDirect(source->OutputPin(), filter->GetPin(CVideoDecoderFilter::kVideoIn), nullptr),
              com::S_OK);
    ASSERT_EQ(graph->ConnectDirect(pin, line21->InputPin(), nullptr), com::S_OK);
    ALLOCATOR_PROPERTIES granted;
    ASSERT_EQ(filter->CaptionPin()->Allocator()->GetProperties(&granted), com::S_OK);
    EXPECT_EQ(granted.cBuffers, 1);
    // 131072 bytes is 128 * 1024. The size is fixed and does not follow the picture, unlike that
    // of the video output.
    EXPECT_GE(granted.cbBuffer, 131072);
    EXPECT_EQ(pin->QueryAccept(CMediaType(MEDIATYPE_Video, MEDIASUBTYPE_YUY2, FORMAT_VideoInfo2)), com::S_FALSE);

    // As on the video output, a grant one byte short, here 131071, has to be turned into a failure
    // even though the allocator reports success.
    const ComPtr<StingyAllocator> stingy(new StingyAllocator);
    ALLOCATOR_PROPERTIES request;
    EXPECT_EQ(filter->CaptionPin()->DecideBufferSize(stingy.Get(), &request), com::E_FAIL);
    EXPECT_EQ(stingy->asked.cbBuffer, 131072);
    EXPECT_EQ(stingy->asked.cBuffers, 1);
}

// An MPEG-2 file through the decoder into a renderer: the output connection carries the
// filter's type and one buffer of one picture, and the graph runs to its end.
TEST(DecoderFilter, ConnectsAnElementaryStreamToARenderer)
{
    struct Case {
        const char* stream;
        std::int32_t width, height;
        std::uint32_t aspectX, aspectY;
    };
    // The last two numbers are the announced ratio, again width against scaled width: 720 : 540 is
    // 4:3 and 720 : 405 is 16:9. The 576 lines of the second stream do not enter into it.
    for (const Case& test : {Case{"ntsc", 720, 480, 720, 540}, Case{"pal", 720, 576, 720, 405}}) {
        SCOPED_TRACE(test.stream);
        std::string error;
        const auto source = dshow::testing::ElementaryStreamSource::Open(
            std::string(DVD_STREAM_DIR) + "/" + test.stream + ".m2v", {}, &error);
        ASSERT_TRUE(source) << error;
        const auto filter = CVideoDecoderFilter::Create();
        const auto renderer = CaptureRenderer::Create("Renderer");
        ComPtr<FilterGraph> graph = FilterGraph::Create();
        ASSERT_EQ(graph->AddFilter(source.Get(), "Source"), com::S_OK);
        ASSERT_EQ(graph->AddFilter(filter.Get(), "Decoder"), com::S_OK);
        ASSERT_EQ(graph->AddFilter(renderer.Get(), "Renderer"), com::S_OK);
        // The input has to be connected first, because the filter has no output type to offer the
        // renderer until then.
        ASSERT_EQ(graph->ConnectDirect(source->OutputPin(), filter->GetPin(CVideoDecoderFilter::kVideoIn), nullptr),
                  com::S_OK);
        ASSERT_EQ(graph->ConnectDirect(filter->GetPin(CVideoDecoderFilter::kVideoOut), renderer->InputPin(), nullptr),
                  com::S_OK);

        // Read from the renderer's side, so this is the type the two pins agreed on and not merely
        // the one the filter offers. The copy must outlive `format`, which points into its block.
        const CMediaType type = renderer->CurrentType();
        const auto* format = type.FormatAs<VIDEOINFOHEADER2>();
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(format->bmiHeader.biWidth, test.width);
        EXPECT_EQ(format->bmiHeader.biHeight, test.height);
        EXPECT_EQ(format->dwPictAspectRatioX, test.aspectX);
        EXPECT_EQ(format->dwPictAspectRatioY, test.aspectY);
        ALLOCATOR_PROPERTIES granted;
        ASSERT_EQ(filter->OutputPin()->Allocator()->GetProperties(&granted), com::S_OK);
        EXPECT_EQ(granted.cBuffers, 1);
        // Exact here: 691200 bytes for the 480-line stream and 829440 for the 576-line one.
        EXPECT_EQ(granted.cbBuffer, test.width * test.height * 2);

        ASSERT_EQ(graph->Run(), com::S_OK);
        std::int32_t code = 0;
        // The wait is limited to ten seconds, so a stream that never ends fails the test instead
        // of hanging it. The event code is checked separately, since a graph can also finish
        // because of an error.
        ASSERT_EQ(graph->WaitForCompletion(10'000, &code), com::S_OK);
        EXPECT_EQ(code, EC_COMPLETE);
        EXPECT_EQ(graph->Stop(), com::S_OK);
    }
}

} // namespace
} // namespace corvista::testing
