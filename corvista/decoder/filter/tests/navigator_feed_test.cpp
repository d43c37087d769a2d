// The DVD navigator feeding the video decoder filter from an authored disc: the packs' media
// type is taken, the menu's still picture comes out once the navigator drains at the still,
// and the title's pictures follow when a button is pressed. The graph builds that chain
// itself as the player has it do.
#include "corvista/decoder/filter/video_decoder_filter.h"
#include "platform/dshow/dvd/dvd_navigator.h"
#include "platform/dshow/graph.h"
#include "platform/dshow/testing/capture_renderer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace corvista {
namespace {

using namespace std::chrono_literals;
using namespace dshow;

// Plays an authored disc through navigator, decoder and capture renderers in one filter graph, and
// judges the result by graph events and captured samples. One test connects the pins by hand and
// goes on from the menu into a title; the other lets Render choose the connections and checks who
// ended up joined to whom. WaitForEvent takes events off the graph's queue and drops those that do
// not match, so waits must follow the order in which the events occur. It returns false when the
// time is up.
bool WaitForEvent(FilterGraph& graph, std::int32_t code, std::intptr_t param1, std::chrono::milliseconds timeout)
{
    // One deadline covers the whole wait, so a run of unrelated events cannot prolong it.
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The cast cuts to whole milliseconds, so less than one millisecond left counts as none.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        GraphEvent event;
        // The test for time left comes first because the cast below is unsigned: -5 ms would turn
        // into a wait of 4294967291 ms.
        if (left <= 0ms || graph.GetEvent(&event, static_cast<std::uint32_t>(left.count())) != com::S_OK)
            return false;
        if (event.code == code && event.param1 == param1)
            return true;
    }
}

TEST(NavigatorFeed, MenuStillAndTitlePicturesAreDecoded)
{
    const auto graph = FilterGraph::Create();
    const auto navigator = dvd::CreateDvdNavigator();
    const auto decoder = CVideoDecoderFilter::Create();
    const auto renderer = dshow::testing::CaptureRenderer::Create("Renderer");
    ASSERT_EQ(graph->AddFilter(navigator.Get(), dvd::kNavigatorName), com::S_OK);
    ASSERT_EQ(graph->AddFilter(decoder.Get(), CVideoDecoderFilter::kName), com::S_OK);
    ASSERT_EQ(graph->AddFilter(renderer.Get(), "Renderer"), com::S_OK);
    const auto control = navigator.As<IDvdControl2>();
    // The disc is chosen before any pin is connected and before the graph runs.
    ASSERT_EQ(control->SetDVDDirectory(std::string(DVD_DISC_DIR) + "/discA"), com::S_OK);

    ComPtr<IPin> video, subpicture;
    ASSERT_EQ(navigator->FindPin(dvd::kVideoPin, video.Put()), com::S_OK);
    ASSERT_EQ(navigator->FindPin(dvd::kSubpicturePin, subpicture.Put()), com::S_OK);
    ASSERT_EQ(graph->ConnectDirect(video.Get(), decoder->GetPin(CVideoDecoderFilter::kVideoIn), nullptr), com::S_OK);
    ASSERT_EQ(graph->ConnectDirect(subpicture.Get(), decoder->GetPin(CVideoDecoderFilter::kSubpictureIn), nullptr),
              com::S_OK);
    ASSERT_EQ(graph->ConnectDirect(decoder->GetPin(CVideoDecoderFilter::kVideoOut), renderer->InputPin(), nullptr),
              com::S_OK);
    ASSERT_EQ(graph->SetSyncSource(nullptr), com::S_OK); // pictures as fast as they come

    ASSERT_EQ(graph->Run(), com::S_OK);
    ASSERT_TRUE(WaitForEvent(*graph.Get(), EC_DVD_STILL_ON, 0, 10s)); // a still with buttons
    // The still event comes from the navigator and says nothing about the renderer, so the
    // picture's arrival is waited for separately.
    ASSERT_TRUE(renderer->WaitForSamples(1, 10s));
    const auto menu = renderer->Samples().front();
    EXPECT_EQ(menu.width, 720);
    EXPECT_EQ(menu.height, 576);

    // Pressed only after the wait for a still with buttons, since before that there might be no
    // button to activate.
    ASSERT_EQ(navigator.As<IDvdControl2>()->ActivateButton(), com::S_OK); // button 1: title 1
    // For this event the first parameter is the number of the new title.
    ASSERT_TRUE(WaitForEvent(*graph.Get(), EC_DVD_TITLE_CHANGE, 1, 10s));
    // The target is counted from the samples already there, because the menu's still can be
    // delivered more than once while it stands. With 3 samples so far, the wait is for 103.
    ASSERT_TRUE(renderer->WaitForSamples(renderer->SampleCount() + 100, 30s));
    EXPECT_EQ(graph->Stop(), com::S_OK);
}

// Follows the pin to its peer and returns the name of the filter that owns the peer. An
// unconnected pin gives an empty string, which the test below also uses as an expected result.
std::string PeerFilterName(IPin* pin)
{
    ComPtr<IPin> peer;
    if (com::Failed(pin->ConnectedTo(peer.Put())))
        return "";
    PIN_INFO info;
    peer->QueryPinInfo(&info);
    FILTER_INFO filter;
    info.filter->QueryFilterInfo(&filter);
    return filter.name;
}

TEST(NavigatorFeed, RenderBuildsTheDecoderChainAndLeavesTheCaptionsToTheCaller)
{
    const auto graph = FilterGraph::Create();
    const auto navigator = dvd::CreateDvdNavigator();
    const auto decoder = CVideoDecoderFilter::Create();
    const auto pictures = dshow::testing::CaptureRenderer::Create("Pictures");
    dshow::testing::CaptureRenderer::Options captionOptions;
    captionOptions.accepts = dshow::testing::CaptureRenderer::Line21();
    const auto captions = dshow::testing::CaptureRenderer::Create("Captions", captionOptions);
    ASSERT_EQ(graph->AddFilter(navigator.Get(), dvd::kNavigatorName), com::S_OK);
    ASSERT_EQ(graph->AddFilter(captions.Get(), "Captions"), com::S_OK);
    ASSERT_EQ(graph->AddFilter(pictures.Get(), "Pictures"), com::S_OK);
    ASSERT_EQ(graph->AddFilter(decoder.Get(), CVideoDecoderFilter::kName), com::S_OK);
    ASSERT_EQ(navigator.As<IDvdControl2>()->SetDVDDirectory(std::string(DVD_DISC_DIR) + "/discA"), com::S_OK);

    ComPtr<IPin> video, audio, subpicture;
    ASSERT_EQ(navigator->FindPin(dvd::kVideoPin, video.Put()), com::S_OK);
    ASSERT_EQ(navigator->FindPin(dvd::kAudioPin, audio.Put()), com::S_OK);
    ASSERT_EQ(navigator->FindPin(dvd::kSubpicturePin, subpicture.Put()), com::S_OK);
    // Only the navigator's pin is named; the graph has to find the decoder among its filters and
    // carry on from its output to a renderer. The two checks below look at both ends of that
    // chain.
    ASSERT_EQ(graph->Render(video.Get()), com::S_OK);
    EXPECT_EQ(PeerFilterName(video.Get()), CVideoDecoderFilter::kName);
    EXPECT_EQ(PeerFilterName(decoder->GetPin(CVideoDecoderFilter::kVideoOut)), "Pictures");
    EXPECT_EQ(graph->Render(audio.Get()), VFW_E_CANNOT_RENDER); // nothing takes AC-3 here
    // The video chain already uses the decoder, so this must connect to a further input of the
    // same filter.
    ASSERT_EQ(graph->Render(subpicture.Get()), com::S_OK);
    EXPECT_EQ(PeerFilterName(subpicture.Get()), CVideoDecoderFilter::kName);

    // The caption output is rendered only when asked for by name.
    ComPtr<IPin> captionOut;
    // In DirectShow a leading tilde in a pin's name keeps the graph from rendering that pin by
    // itself while it builds a chain.
    ASSERT_EQ(decoder->FindPin("~Closed Caption Out", captionOut.Put()), com::S_OK);
    // Still unconnected after the Render calls above, although a renderer that accepts captions
    // has been in the graph all along.
    EXPECT_EQ(PeerFilterName(captionOut.Get()), "");
    ASSERT_EQ(graph->Render(captionOut.Get()), com::S_OK);
    EXPECT_EQ(PeerFilterName(captionOut.Get()), "Captions");

    // Without a clock no picture waits for its presentation time.
    ASSERT_EQ(graph->SetSyncSource(nullptr), com::S_OK);
    ASSERT_EQ(graph->Run(), com::S_OK);
    ASSERT_TRUE(WaitForEvent(*graph.Get(), EC_DVD_STILL_ON, 0, 10s));
    // The still has to come through the chain that Render built, with the subpicture and caption
    // pins connected as well.
    ASSERT_TRUE(pictures->WaitForSamples(1, 10s));
    EXPECT_EQ(graph->Stop(), com::S_OK);
}

} // namespace
} // namespace corvista
