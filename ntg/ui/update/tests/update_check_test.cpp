// The update check without network: the page's verdict, the request it sends, and the
// countdown, whose end aborts the request before its box so that no answer follows.
#include "ntg/ui/update/update_check.h"

#include "ntg/engine/seams/headless.h"
#include "ntg/ui/update/tests/update_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ntg {
namespace {

using ::testing::ElementsAre;
using Offer = UpdatePage::Offer;

// Runs each body against the installed stamp "20030111" and checks both the offer and the
// extracted text, so that a right verdict from a wrong stamp is noticed.
TEST(ParseUpdatePage, JudgesTheStampBeforeTheHtml) {
    struct Case {
        const char* body;
        Offer offer;
        const char* version;
    };
    // Stamps compare as text, not as numbers: "2004" is newer than "20030111" because '4' exceeds
    // '3' at the fourth character, while "2003" is a mere prefix of it and so counts as older. At
    // most 8 bytes are taken, which turns "2099<html>" into "2099<htm". A stamp behind the first
    // "<html>" is not seen, and of two stamps the first counts.
    const Case cases[] = {
        {"prog.zip=20040101\r\n<html><body>new</body></html>", Offer::NewVersion, "20040101"},
        {"prog.zip=20030111\r\n<html>", Offer::NoNewVersion, "20030111"},
        {"prog.zip=20030110\r\n<html>", Offer::NoNewVersion, "20030110"},
        {"prog.zip=2004", Offer::NewVersion, "2004"},  // a year alone compares as it stands
        {"prog.zip=2003", Offer::NoNewVersion, "2003"},
        {"prog.zip=2099<html>", Offer::NewVersion, "2099<htm"},  // the marker stays in the text
        {"prog.zip=20990101 prog.zip=20000101", Offer::NewVersion, "20990101"},
        {"<html>prog.zip=20990101", Offer::None, ""},
        {"x<html>y<html>prog.zip=20990101", Offer::None, ""},
        {"<HTML>prog.zip=20990101", Offer::NewVersion, "20990101"},  // only "<html>" marks the page
        {"PROG.ZIP=20990101", Offer::None, ""},
        {"prog.zip=", Offer::None, ""},
        {"a page without a stamp", Offer::None, ""},
        {"", Offer::None, ""},
    };
    for (const Case& c : cases) {
        const UpdatePage page = ParseUpdatePage(c.body, "20030111");
        EXPECT_EQ(page.offer, c.offer) << c.body;
        EXPECT_EQ(page.version, c.version) << c.body;
    }
    // Bytes compare unsigned, as the stamps of the original did.
    EXPECT_EQ(ParseUpdatePage("prog.zip=\xC3\xA9", "2003").offer, Offer::NewVersion);
}

// Follows one settings object through three stages: no proxy, a proxy name of blanks only, which
// counts as none, and a full proxy with login.
TEST(UpdateRequest, SendsTheAgentTheTypesAndTheProxyOfTheSettings) {
    UpdateSettings settings{.UpdateUrl = "http://updates.example.org/ntg.htm", .UpdateDate = "20030111"};
    inet::AsyncGet get = UpdateRequest(settings);
    EXPECT_EQ(get.url, "http://updates.example.org/ntg.htm");
    EXPECT_EQ(get.userAgent, "Mozilla/3.0 (compatible)");
    EXPECT_THAT(get.headers, ElementsAre("Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*"));
    // The limit is 1,048,576 bytes, one mebibyte.
    EXPECT_EQ(get.maxBodyBytes, std::size_t{1} << 20);
    EXPECT_EQ(get.proxy.kind, inet::Proxy::Kind::None);  // not even one from the environment

    settings.ProxyServer = "  ";
    EXPECT_EQ(UpdateRequest(settings).proxy.kind, inet::Proxy::Kind::None);

    settings.ProxyServer = "proxy.example.org";
    settings.ProxyUser = "alice";
    settings.ProxyPassword = "secret";
    get = UpdateRequest(settings);
    EXPECT_EQ(get.proxy.kind, inet::Proxy::Kind::Http);
    EXPECT_EQ(get.proxy.host, "proxy.example.org");
    // ProxyPort is still empty here, and the request then falls back to port 80; the last step
    // shows that a given port replaces it.
    EXPECT_EQ(get.proxy.port, "80");
    EXPECT_EQ(get.proxy.user, "alice");
    EXPECT_EQ(get.proxy.password, "secret");
    settings.ProxyPort = "3128";
    EXPECT_EQ(UpdateRequest(settings).proxy.port, "3128");
}

// A check whose answer is never taken from the dispatcher: only the countdown can end it.
struct Unanswered {
    inet::QueuedDispatcher dispatcher;
    testing::RecordingUpdateView view;
    RecordingPrompter prompter;
    // Declared last because it is built from the three members above: they exist before it and are
    // destroyed after it.
    UpdateCheck check{view, prompter, dispatcher,
                      UpdateSettings{.UpdateUrl = "http://127.0.0.1:1/", .UpdateDate = "20030111"},
                      [](std::string_view key, std::string_view fallback) {
                          // Only the key "Checking" has a translation, so "Suche...." in the
                          // events proves the lookup was used, while the box keeps its fallback
                          // text.
                          return key == "Checking" ? std::string("Suche....") : std::string(fallback);
                      },
                      3};
};

// Plays a whole countdown of 3 by hand, comparing every call on the view in order, then checks
// that nothing follows the end and that a new check can start.
TEST(UpdateCheck, CountdownKeepsTheTranslatedCaptionAndEndsInTheTimeoutBox) {
    Unanswered rig;
    // The literal is split because a hex escape takes every hex digit that follows, and the "fe"
    // of "fen" would be read as part of it.
    rig.check.Created("Auf Updates pr\xC3\xBC" "fen");
    rig.check.Start();
    EXPECT_TRUE(rig.check.Waiting());
    rig.check.Tick();
    rig.check.Tick();
    EXPECT_TRUE(rig.prompter.Boxes().empty());
    // The captions run 2, 1, 0: this third tick still shows 0 and then ends the check within the
    // same call.
    rig.check.Tick();
    EXPECT_FALSE(rig.check.Waiting());
    // The last five events restore the window: timer stopped, busy state lifted, progress at 0,
    // the translated caption without its seconds, and the button enabled.
    EXPECT_THAT(rig.view.events,
                ElementsAre("status ....", "status Suche....", "progress 20", "timer on", "button off", "busy",
                            "progress 30", "caption Auf Updates pr\xC3\xBC" "fen 2 Sek.",
                            "progress 30", "caption Auf Updates pr\xC3\xBC" "fen 1 Sek.",
                            "progress 30", "caption Auf Updates pr\xC3\xBC" "fen 0 Sek.",
                            "timer off", "not busy", "progress 0", "caption Auf Updates pr\xC3\xBC" "fen",
                            "button on"));
    ASSERT_EQ(rig.prompter.Boxes().size(), 1u);
    EXPECT_EQ(rig.prompter.Boxes()[0].kind, RecordingPrompter::Kind::Error);
    EXPECT_EQ(rig.prompter.Boxes()[0].text,
              "Connection with Update-Server failed!\r\nPlease check your settings for the internet connection.");

    // The refused connection's answer, if it came at all, was dropped with the request.
    rig.dispatcher.WaitAndRun(std::chrono::milliseconds(200));
    // A tick that arrives after the end must do nothing: the box count stays at 1 and the events
    // stay at the 17 listed above.
    rig.check.Tick();
    EXPECT_EQ(rig.prompter.Boxes().size(), 1u);
    EXPECT_EQ(rig.view.events.size(), 17u);

    // The window may check again.
    rig.check.Start();
    EXPECT_TRUE(rig.check.Waiting());
    // The new check begins with the full 3 seconds, not with the 0 the first one ended on.
    EXPECT_EQ(rig.check.SecondsLeft(), 3);
}

TEST(UpdateCheck, ClosingEndsTheCheckWithoutABox) {
    Unanswered rig;
    rig.check.Created("UpdateCheck");
    rig.check.Start();
    rig.check.Close();
    EXPECT_FALSE(rig.check.Waiting());
    EXPECT_FALSE(rig.view.timer);
    rig.dispatcher.WaitAndRun(std::chrono::milliseconds(200));
    // Five ticks are more than the countdown of 3, so a countdown that survived Close would have
    // shown its timeout box by now.
    for (int i = 0; i < 5; ++i) rig.check.Tick();
    EXPECT_TRUE(rig.prompter.Boxes().empty());
    EXPECT_FALSE(rig.check.DownloadWanted());
}

} // namespace
} // namespace ntg
