// The DVD navigator on the authored test discs (tests/data/dvd/make-test-dvds.sh): its
// tables, domains, menus, streams and the packs and sub-picture feed it delivers.
#include "platform/dshow/dvd/dvd_navigator.h"
#include "platform/dshow/dvd/dvd_packs.h"
#include "platform/dshow/graph.h"
#include "platform/dshow/testing/capture_renderer.h"
#include "platform/dshow/testing/posted_messages.h"
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace dshow::dvd {
namespace {

using namespace std::chrono_literals;
using testing::CaptureRenderer;

std::string Disc(const char* name)
{
    return std::string(DVD_DISC_DIR) + "/" + name;
}

CMediaType PackType(const Guid& subtype)
{
    CMediaType type;
    type.SetType(MEDIATYPE_DVD_ENCRYPTED_PACK);
    type.SetSubtype(subtype);
    return type;
}

// A graph of the navigator and three capturing renderers; the one on "SubPicture" stands in
// for the decoder's sub-picture pin and records the properties set on it.
class Rig {
public:
    explicit Rig(std::chrono::milliseconds videoHold = 0ms)
    {
        EXPECT_EQ(graph_->AddFilter(navigator_.Get(), kNavigatorName), com::S_OK);
        control = navigator_.As<IDvdControl2>();
        info = navigator_.As<IDvdInfo2>();
        hold_ = videoHold;
    }
    ~Rig() { graph_->Stop(); }

    // Sets the disc, adds three renderers and lets the graph render the three pins: each
    // reaches the renderer of its type.
    void Open(const std::string& path)
    {
        ASSERT_EQ(control->SetDVDDirectory(path), com::S_OK);
        CaptureRenderer::Options options;
        options.accepts = PackType(MEDIASUBTYPE_MPEG2_VIDEO);
        options.hold = hold_;
        video = CaptureRenderer::Create("Video Capture", options);
        options.hold = 0ms;
        options.accepts = PackType(MEDIASUBTYPE_DOLBY_AC3);
        audio = CaptureRenderer::Create("Audio Capture", options);
        options.accepts = PackType(MEDIASUBTYPE_DVD_SUBPICTURE);
        subpicture = CaptureRenderer::Create("Sub-picture Capture", options);
        for (const auto& renderer : {subpicture, audio, video})
            ASSERT_EQ(graph_->AddFilter(renderer.Get(), ""), com::S_OK);
        Render(kVideoPin, video);
        Render(kAudioPin, audio);
        Render(kSubpicturePin, subpicture);
    }

    FilterGraph* Graph() const { return graph_.Get(); }

    HRESULT Run() { return graph_->Run(); }
    HRESULT Stop() { return graph_->Stop(); }

    // Waits for the event `code` (with `param1` when given) among those not yet seen.
    bool WaitFor(std::int32_t code, std::optional<std::intptr_t> param1 = std::nullopt,
                 std::chrono::milliseconds timeout = 10s)
    {
        const auto until = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            for (; seen_ < events.size(); ++seen_) {
                if (events[seen_].code == code && (!param1 || events[seen_].param1 == *param1)) {
                    ++seen_;
                    return true;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left <= 0ms)
                return false;
            GraphEvent event;
            if (graph_->GetEvent(&event, static_cast<std::uint32_t>(left.count())) == com::S_OK)
                events.push_back(event);
        }
    }

    // Takes the events that came so far.
    void Drain()
    {
        GraphEvent event;
        while (graph_->GetEvent(&event, 0) == com::S_OK)
            events.push_back(event);
    }

    DVD_DOMAIN Domain()
    {
        DVD_DOMAIN domain{};
        EXPECT_EQ(info->GetCurrentDomain(&domain), com::S_OK);
        return domain;
    }

    // The highlights set on the sub-picture pin so far.
    std::vector<AM_PROPERTY_SPHLI> Highlights() const
    {
        std::vector<AM_PROPERTY_SPHLI> result;
        for (const auto& event : subpicture->Events()) {
            if (event.kind == CaptureRenderer::EventKind::Property && event.propertyId == AM_PROPERTY_DVDSUBPIC_HLI &&
                event.data.size() == sizeof(AM_PROPERTY_SPHLI)) {
                AM_PROPERTY_SPHLI hli;
                std::memcpy(&hli, event.data.data(), sizeof hli);
                result.push_back(hli);
            }
        }
        return result;
    }

    std::vector<std::vector<std::uint8_t>> Properties(std::uint32_t id) const
    {
        std::vector<std::vector<std::uint8_t>> result;
        for (const auto& event : subpicture->Events()) {
            if (event.kind == CaptureRenderer::EventKind::Property && event.propertySet == AM_KSPROPSETID_DvdSubPic &&
                event.propertyId == id)
                result.push_back(event.data);
        }
        return result;
    }

    ComPtr<IDvdControl2> control;
    ComPtr<IDvdInfo2> info;
    ComPtr<CaptureRenderer> video;
    ComPtr<CaptureRenderer> audio;
    ComPtr<CaptureRenderer> subpicture;
    std::vector<GraphEvent> events;

private:
    void Render(const char* pinName, const ComPtr<CaptureRenderer>& renderer)
    {
        ComPtr<IPin> pin;
        ASSERT_EQ(navigator_->FindPin(pinName, pin.Put()), com::S_OK);
        ASSERT_EQ(graph_->Render(pin.Get()), com::S_OK) << pinName;
        ComPtr<IPin> peer;
        ASSERT_EQ(pin->ConnectedTo(peer.Put()), com::S_OK);
        EXPECT_EQ(peer.Get(), renderer->InputPin()) << pinName;
    }

    ComPtr<FilterGraph> graph_ = FilterGraph::Create();
    ComPtr<IBaseFilter> navigator_ = CreateDvdNavigator();
    std::chrono::milliseconds hold_{0};
    std::size_t seen_ = 0;
};

class DvdNavigatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registry_ = std::filesystem::temp_directory_path() /
                    ("dvd-navigator-test-" + std::to_string(getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(registry_);
        setenv("NETTLEGARD_REGISTRY", registry_.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(registry_); }

    void SetSystemRegion(std::uint32_t region)
    {
        auto key = registry::Key::Open(registry::Hive::LocalMachine, kRegionKey, true);
        ASSERT_TRUE(key);
        ASSERT_TRUE(key->SetDword(kRegionValue, region));
    }

    std::filesystem::path registry_;
};

TEST_F(DvdNavigatorTest, ReadsTheVolumeTablesOfFolderParentAndNothingElse)
{
    Rig rig;
    std::uint32_t titles = 0;
    EXPECT_NE(rig.info->GetDVDVolumeInfo(nullptr, nullptr, nullptr, &titles), com::S_OK); // no disc
    std::uint64_t id = 0;
    EXPECT_NE(rig.info->GetDiscID("", &id), com::S_OK);
    EXPECT_NE(rig.control->SetDVDDirectory(std::string(DVD_DISC_DIR)), com::S_OK); // no disc there
    EXPECT_NE(rig.control->SetDVDDirectory(Disc("missing")), com::S_OK);

    ASSERT_EQ(rig.control->SetDVDDirectory(Disc("discA")), com::S_OK);
    std::uint32_t volumes = 0, volume = 0, side = 0;
    ASSERT_EQ(rig.info->GetDVDVolumeInfo(&volumes, &volume, &side, &titles), com::S_OK);
    EXPECT_EQ(titles, 2u);
    EXPECT_EQ(volumes, 1u);
    EXPECT_EQ(volume, 1u);
    std::uint32_t chapters = 0;
    ASSERT_EQ(rig.info->GetNumberOfChapters(1, &chapters), com::S_OK);
    EXPECT_EQ(chapters, 4u);
    ASSERT_EQ(rig.info->GetNumberOfChapters(2, &chapters), com::S_OK);
    EXPECT_EQ(chapters, 2u);
    EXPECT_NE(rig.info->GetNumberOfChapters(3, &chapters), com::S_OK);

    // The disc id: stable, the same through the VIDEO_TS folder, another disc's differs.
    ASSERT_EQ(rig.info->GetDiscID("", &id), com::S_OK);
    std::uint64_t again = 0, throughFolder = 0, otherDisc = 0;
    ASSERT_EQ(rig.info->GetDiscID(Disc("discA"), &again), com::S_OK);
    ASSERT_EQ(rig.info->GetDiscID(Disc("discA/VIDEO_TS"), &throughFolder), com::S_OK);
    ASSERT_EQ(rig.info->GetDiscID(Disc("discB"), &otherDisc), com::S_OK);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(id, again);
    EXPECT_EQ(id, throughFolder);
    EXPECT_NE(id, otherDisc);

    ASSERT_EQ(rig.control->SetDVDDirectory(Disc("discB/VIDEO_TS")), com::S_OK);
    ASSERT_EQ(rig.info->GetDVDVolumeInfo(nullptr, nullptr, nullptr, &titles), com::S_OK);
    EXPECT_EQ(titles, 3u);
    for (auto [title, expected] : {std::pair{1u, 4u}, {2u, 2u}, {3u, 4u}}) {
        ASSERT_EQ(rig.info->GetNumberOfChapters(title, &chapters), com::S_OK);
        EXPECT_EQ(chapters, expected) << "title " << title;
    }
}

TEST_F(DvdNavigatorTest, MenuButtonsMoveByArrowsAndFeedTheHighlight)
{
    Rig rig;
    rig.Open(Disc("discA"));
    EXPECT_EQ(rig.Domain(), DVD_DOMAIN_Stop);
    EXPECT_EQ(rig.control->PlayTitle(1, DVD_CMD_FLAG_Block, nullptr), VFW_E_DVD_INVALIDDOMAIN);

    ASSERT_EQ(rig.Run(), com::S_OK);
    ASSERT_TRUE(rig.WaitFor(EC_DVD_DOMAIN_CHANGE, DVD_DOMAIN_VideoManagerMenu));
    ASSERT_TRUE(rig.WaitFor(EC_DVD_STILL_ON));
    EXPECT_EQ(rig.Domain(), DVD_DOMAIN_VideoManagerMenu);

    // The palette and the first button's highlight reached the sub-picture pin.
    const auto palettes = rig.Properties(AM_PROPERTY_DVDSUBPIC_PALETTE);
    ASSERT_FALSE(palettes.empty());
    EXPECT_EQ(palettes.back().size(), sizeof(AM_PROPERTY_SPPAL));
    ASSERT_FALSE(rig.Highlights().empty());
    AM_PROPERTY_SPHLI hli = rig.Highlights().back();
    EXPECT_NE(hli.HLISS, 0);
    EXPECT_EQ(hli.StartX, 100);
    EXPECT_EQ(hli.StartY, 200);
    EXPECT_GT(hli.StopX, 250);
    EXPECT_GT(hli.StopY, 260);
    const auto composits = rig.Properties(AM_PROPERTY_DVDSUBPIC_COMPOSIT);
    ASSERT_FALSE(composits.empty());
    EXPECT_EQ(composits.back(), (std::vector<std::uint8_t>{1, 0, 0, 0}));

    std::uint32_t buttons = 0, current = 0;
    ASSERT_EQ(rig.info->GetCurrentButton(&buttons, &current), com::S_OK);
    EXPECT_EQ(buttons, 2u);
    EXPECT_EQ(current, 1u);

    // Right moves to button 2 and on to button 1 again; each move is a new highlight.
    for (std::uint32_t expected : {2u, 1u}) {
        ASSERT_EQ(rig.control->SelectRelativeButton(DVD_Relative_Right), com::S_OK);
        ASSERT_TRUE(rig.WaitFor(EC_DVD_BUTTON_CHANGE, 2));
        ASSERT_EQ(rig.info->GetCurrentButton(&buttons, &current), com::S_OK);
        EXPECT_EQ(current, expected);
        hli = rig.Highlights().back();
        EXPECT_EQ(hli.StartX, expected == 2 ? 420 : 100);
    }
    ASSERT_EQ(rig.control->SelectRelativeButton(DVD_Relative_Left), com::S_OK);
    ASSERT_TRUE(rig.WaitFor(EC_DVD_BUTTON_CHANGE, 2));
    for (const auto& event : rig.events) // the still went on while the buttons moved
        EXPECT_NE(event.code, EC_DVD_STILL_OFF);

    // Button 2 plays title 2.
    ASSERT_EQ(rig.control->ActivateButton(), com::S_OK);
    ASSERT_TRUE(rig.WaitFor(EC_DVD_STILL_OFF));
    ASSERT_TRUE(rig.WaitFor(EC_DVD_DOMAIN_CHANGE, DVD_DOMAIN_Title));
    ASSERT_TRUE(rig.WaitFor(EC_DVD_TITLE_CHANGE, 2));
    EXPECT_EQ(rig.Highlights().back().HLISS, 0); // no buttons in the title
}

TEST_F(DvdNavigatorTest, PinsDeliverWholePacksOfTheChosenStreams)
{
    Rig rig;
    rig.Open(Disc("discB")); // starts in title 1
    ASSERT_EQ(rig.Run(), com::S_OK);
    ASSERT_TRUE(rig.WaitFor(EC_DVD_DOMAIN_CHANGE, DVD_DOMAIN_Title));
    ASSERT_TRUE(rig.WaitFor(EC_DVD_TITLE_CHANGE, 1));
    ASSERT_TRUE(rig.subpicture->WaitForSamples(1, 20s)); // one unit of each sub-picture stream
    ASSERT_TRUE(rig.audio->WaitForSamples(50, 20s));
    ASSERT_TRUE(rig.video->WaitForSamples(200, 20s));
    rig.Stop();

    const struct {
        const ComPtr<CaptureRenderer>& renderer;
        PackStream stream;
    } pins[] = {{rig.video, PackStream::Video}, {rig.audio, PackStream::Ac3}, {rig.subpicture, PackStream::Subpicture}};
    for (const auto& pin : pins) {
        bool timed = false;
        for (const auto& sample : pin.renderer->Samples()) {
            ASSERT_EQ(sample.bytes.size(), kPackSize);
            const PackInfo info = ClassifyPack(sample.bytes);
            EXPECT_EQ(info.stream, pin.stream);
            EXPECT_EQ(info.number, 0);
            timed = timed || sample.timeResult != VFW_E_SAMPLE_TIME_NOT_SET;
        }
        EXPECT_TRUE(timed);
    }
    EXPECT_EQ(rig.Domain(), DVD_DOMAIN_Stop);
}

TEST_F(DvdNavigatorTest, AudioAndSubpictureLanguagesAndSwitching)
{
    Rig rig(100ms); // video packs held a while, so that the title plays long enough
    rig.Open(Disc("discB"));
    ASSERT_EQ(rig.Run(), com::S_OK);
    ASSERT_TRUE(rig.WaitFor(EC_DVD_TITLE_CHANGE, 1));
    ASSERT_TRUE(rig.audio->WaitForSamples(5, 10s));

    std::uint32_t available = 0, current = 9;
    ASSERT_EQ(rig.info->GetCurrentAudio(&available, &current), com::S_OK);
    EXPECT_EQ(available, 2u);
    EXPECT_EQ(current, 0u);
    bool disabled = false;
    ASSERT_EQ(rig.info->GetCurrentSubpicture(&available, &current, &disabled), com::S_OK);
    EXPECT_EQ(available, 2u);
    EXPECT_EQ(current, 0u);
    EXPECT_TRUE(disabled);
    LCID language = 0;
    ASSERT_EQ(rig.info->GetAudioLanguage(0, &language), com::S_OK);
    EXPECT_EQ(language, 0x0409u);
    ASSERT_EQ(rig.info->GetAudioLanguage(1, &language), com::S_OK);
    EXPECT_EQ(language, 0x0407u);
    EXPECT_NE(rig.info->GetAudioLanguage(2, &language), com::S_OK);
    ASSERT_EQ(rig.info->GetSubpictureLanguage(1, &language), com::S_OK);
    EXPECT_EQ(language, 0x0407u);
    EXPECT_EQ(rig.control->SelectAudioStream(2, DVD_CMD_FLAG_Block, nullptr), com::E_INVALIDARG);
    EXPECT_EQ(rig.control->SelectAngle(2, DVD_CMD_FLAG_Block, nullptr), com::E_INVALIDARG);

    ASSERT_EQ(rig.control->SelectAudioStream(1, DVD_CMD_FLAG_Block, nullptr), com::S_OK);
    ASSERT_EQ(rig.control->SelectSubpictureStream(1, DVD_CMD_FLAG_Block, nullptr), com::S_OK);
    ASSERT_EQ(rig.control->SetSubpictureState(true, DVD_CMD_FLAG_Block, nullptr), com::S_OK);
    ASSERT_TRUE(rig.WaitFor(EC_DVD_AUDIO_STREAM_CHANGE, 1));
    ASSERT_TRUE(rig.WaitFor(EC_DVD_SUBPICTURE_STREAM_CHANGE, 1));
    ASSERT_EQ(rig.info->GetCurrentAudio(&available, &current), com::S_OK);
    EXPECT_EQ(current, 1u);
    ASSERT_EQ(rig.info->GetCurrentSubpicture(&available, &current, &disabled), com::S_OK);
    EXPECT_EQ(current, 1u);
    EXPECT_FALSE(disabled);
    std::uint32_t angles = 0, angle = 0;
    ASSERT_EQ(rig.info->GetCurrentAngle(&angles, &angle), com::S_OK);
    EXPECT_EQ(angles, 1u);
    EXPECT_EQ(angle, 1u);
    const auto composits = rig.Properties(AM_PROPERTY_DVDSUBPIC_COMPOSIT);
    ASSERT_FALSE(composits.empty());
    EXPECT_EQ(composits.back(), (std::vector<std::uint8_t>{1, 0, 0, 0}));

    // From now on the audio pin gets the second track.
    const std::size_t before = rig.audio->Samples().size();
    ASSERT_TRUE(rig.audio->WaitForSamples(before + 20, 20s));
    const auto samples = rig.audio->Samples();
    EXPECT_TRUE(IsAudioOf(ClassifyPack(samples.back().bytes), 1));
    EXPECT_TRUE(IsAudioOf(ClassifyPack(samples.front().bytes), 0));
}

TEST_F(DvdNavigatorTest, TitlesChaptersAndTimes)
{
    Rig rig(100ms);
    rig.Open(Disc("discA"));
    ASSERT_EQ(rig.Run(), com::S_OK);
    ASSERT_TRUE(rig.WaitFor(EC_DVD_STILL_ON));
    DVD_PLAYBACK_LOCATION2 location;
    EXPECT_EQ(rig.info->GetCurrentLocation(&location), VFW_E_DVD_INVALIDDOMAIN); // in the menu

    ASSERT_EQ(rig.control->PlayTitle(2, DVD_CMD_FLAG_Block, nullptr), com::S_OK);
    ASSERT_TRUE(rig.WaitFor(EC_DVD_TITLE_CHANGE, 2));
    DVD_HMSF_TIMECODE total;
    std::uint32_t flags = 0;
    ASSERT_EQ(rig.info->GetTotalTitleTime(&total, &flags), com::S_OK);
    EXPECT_EQ(total.bHours * 3600 + total.bMinutes * 60 + total.bSeconds, 12);
    EXPECT_EQ(flags, DVD_TC_FLAG_25fps);

    ASSERT_EQ(rig.control->PlayChapterInTitle(1, 3, DVD_CMD_FLAG_Block, nullptr), com::S_OK);
    ASSERT_TRUE(rig.WaitFor(EC_DVD_CHAPTER_START, 3));
    ASSERT_EQ(rig.info->GetCurrentLocation(&location), com::S_OK);
    EXPECT_EQ(location.TitleNum, 1u);
    EXPECT_EQ(location.ChapterNum, 3u);
    EXPECT_GE(location.TimeCode.bSeconds, 12);
    ASSERT_EQ(rig.info->GetTotalTitleTime(&total, &flags), com::S_OK);
    EXPECT_EQ(total.bSeconds, 20);

    DVD_HMSF_TIMECODE at{0, 0, 6, 0};
    ASSERT_EQ(rig.control->PlayAtTime(&at, DVD_CMD_FLAG_Block, nullptr), com::S_OK);
    ASSERT_EQ(rig.info->GetCurrentLocation(&location), com::S_OK);
    EXPECT_EQ(location.ChapterNum, 2u);
    EXPECT_GE(location.TimeCode.bSeconds, 6);
    EXPECT_LT(location.TimeCode.bSeconds, 8);

    // A jump flushed the pins.
    const auto kinds = rig.video->EventKinds();
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), CaptureRenderer::EventKind::BeginFlush), kinds.end());

    ASSERT_EQ(rig.control->ShowMenu(DVD_MENU_Title, DVD_CMD_FLAG_Block, nullptr), com::S_OK);
    ASSERT_TRUE(rig.WaitFor(EC_DVD_DOMAIN_CHANGE, DVD_DOMAIN_VideoManagerMenu));
}

TEST_F(DvdNavigatorTest, StopDomainBeforeRunAndAfterStop)
{
    Rig rig;
    rig.Open(Disc("discB"));
    EXPECT_EQ(rig.Domain(), DVD_DOMAIN_Stop);
    ASSERT_EQ(rig.Run(), com::S_OK);
    ASSERT_TRUE(rig.WaitFor(EC_DVD_DOMAIN_CHANGE, DVD_DOMAIN_Title));
    ASSERT_EQ(rig.control->ShowMenu(DVD_MENU_Root, DVD_CMD_FLAG_Block, nullptr), com::S_OK);
    ASSERT_TRUE(rig.WaitFor(EC_DVD_DOMAIN_CHANGE, DVD_DOMAIN_VideoTitleSetMenu));
    ASSERT_EQ(rig.Stop(), com::S_OK);
    EXPECT_EQ(rig.Domain(), DVD_DOMAIN_Stop);
    EXPECT_EQ(rig.control->ShowMenu(DVD_MENU_Root, DVD_CMD_FLAG_None, nullptr), VFW_E_DVD_INVALIDDOMAIN);
    std::uint32_t available = 0, current = 0;
    EXPECT_EQ(rig.info->GetCurrentAudio(&available, &current), VFW_E_DVD_INVALIDDOMAIN);

    // A new start plays the disc from its first-play program again.
    rig.Drain();
    ASSERT_EQ(rig.Run(), com::S_OK);
    ASSERT_TRUE(rig.WaitFor(EC_DVD_DOMAIN_CHANGE, DVD_DOMAIN_Title));
    ASSERT_TRUE(rig.WaitFor(EC_DVD_TITLE_CHANGE, 1));
}

TEST_F(DvdNavigatorTest, RegionMismatchRaisesErrorFourAndDeliversNothing)
{
    SetSystemRegion(2); // the disc plays in region 1 only
    {
        Rig rig;
        rig.Open(Disc("region"));
        ASSERT_EQ(rig.Run(), com::S_OK);
        ASSERT_TRUE(rig.WaitFor(EC_DVD_ERROR, DVD_ERROR_InvalidDiscRegion));
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(rig.video->SampleCount() + rig.audio->SampleCount() + rig.subpicture->SampleCount(), 0u);
        EXPECT_EQ(rig.Domain(), DVD_DOMAIN_Stop);
    }
    {
        Rig rig; // disc A has no region mask
        rig.Open(Disc("discA"));
        ASSERT_EQ(rig.Run(), com::S_OK);
        ASSERT_TRUE(rig.WaitFor(EC_DVD_DOMAIN_CHANGE, DVD_DOMAIN_VideoManagerMenu));
    }
    SetSystemRegion(1);
    Rig rig;
    rig.Open(Disc("region"));
    ASSERT_EQ(rig.Run(), com::S_OK);
    ASSERT_TRUE(rig.WaitFor(EC_DVD_DOMAIN_CHANGE, DVD_DOMAIN_VideoManagerMenu));
    rig.Drain();
    for (const auto& event : rig.events)
        EXPECT_NE(event.code, EC_DVD_ERROR);
}

TEST_F(DvdNavigatorTest, DiscWithoutFirstPlayProgramTellsSo)
{
    Rig rig;
    rig.Open(Disc("nofp"));
    ASSERT_EQ(rig.Run(), com::S_OK);
    ASSERT_TRUE(rig.WaitFor(EC_DVD_NO_FP_PGC));
    ASSERT_EQ(rig.control->PlayTitle(1, DVD_CMD_FLAG_Block, nullptr), com::S_OK);
    ASSERT_TRUE(rig.WaitFor(EC_DVD_TITLE_CHANGE, 1));

    Rig withFirstPlay;
    withFirstPlay.Open(Disc("discA"));
    ASSERT_EQ(withFirstPlay.Run(), com::S_OK);
    ASSERT_TRUE(withFirstPlay.WaitFor(EC_DVD_STILL_ON));
    for (const auto& event : withFirstPlay.events)
        EXPECT_NE(event.code, EC_DVD_NO_FP_PGC);
}

TEST_F(DvdNavigatorTest, AStillEndsTheVideoStreamButNotThePlayback)
{
    testing::PostedMessages posted; // outlives the graph, which posts to it from its own threads
    Rig rig;
    rig.Open(Disc("discA"));
    ASSERT_EQ(rig.Graph()->SetNotifyWindow(&posted, 1038, 5), com::S_OK);
    ASSERT_EQ(rig.Run(), com::S_OK);
    ASSERT_TRUE(rig.WaitFor(EC_DVD_STILL_ON));
    ASSERT_TRUE(rig.video->WaitForEndOfStream(10s)); // the menu's picture was drained
    std::int32_t code = 0;
    EXPECT_EQ(rig.Graph()->WaitForCompletion(300, &code), E_ABORT);
    EXPECT_FALSE(posted.Taken().empty());

    // The menu's button plays a title; the video stream goes on after its end.
    ASSERT_EQ(rig.control->ActivateButton(), com::S_OK);
    ASSERT_TRUE(rig.WaitFor(EC_DVD_DOMAIN_CHANGE, DVD_DOMAIN_Title));
    const std::uint64_t before = rig.video->SampleCount();
    ASSERT_TRUE(rig.video->WaitForSamples(before + 10, 10s));
    rig.Drain();
    for (const auto& event : rig.events)
        EXPECT_NE(event.code, EC_COMPLETE);
    EXPECT_FALSE(posted.Taken().empty());
}

TEST_F(DvdNavigatorTest, CutDiscGivesAReadWarningAndEndsTheStream)
{
    Rig rig;
    rig.Open(Disc("cut"));
    ASSERT_EQ(rig.Run(), com::S_OK);
    ASSERT_TRUE(rig.WaitFor(EC_DVD_STILL_ON));
    ASSERT_EQ(rig.control->PlayTitle(1, DVD_CMD_FLAG_None, nullptr), com::S_OK);
    ASSERT_TRUE(rig.WaitFor(EC_DVD_WARNING, DVD_WARNING_Read, 20s));
    ASSERT_TRUE(rig.audio->WaitForEndOfStream(5s));
    EXPECT_EQ(rig.Domain(), DVD_DOMAIN_Stop);
}

TEST_F(DvdNavigatorTest, ParentalLevelAndMenuLanguageAreKept)
{
    Rig rig;
    std::uint32_t level = 0;
    std::uint8_t country[2] = {1, 1};
    ASSERT_EQ(rig.info->GetPlayerParentalLevel(&level, country), com::S_OK);
    EXPECT_EQ(level, 8u);
    EXPECT_EQ(rig.control->SelectParentalLevel(3), com::S_OK);
    EXPECT_EQ(rig.control->SelectParentalLevel(9), com::E_INVALIDARG);
    ASSERT_EQ(rig.info->GetPlayerParentalLevel(&level, country), com::S_OK);
    EXPECT_EQ(level, 3u);
    EXPECT_EQ(country[0], 0);

    EXPECT_EQ(rig.control->SelectDefaultMenuLanguage(0x0407), com::S_OK);
    LCID language = 0;
    ASSERT_EQ(rig.info->GetDefaultMenuLanguage(&language), com::S_OK);
    EXPECT_EQ(language, 0x0407u);
    rig.Open(Disc("discA"));
    LCID languages[4] = {};
    std::uint32_t count = 0;
    ASSERT_EQ(rig.info->GetMenuLanguages(languages, 4, &count), com::S_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(languages[0], 0x0409u); // dvdauthor's menus are English
}

} // namespace
} // namespace dshow::dvd
