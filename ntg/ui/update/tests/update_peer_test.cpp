// The update check against a real HTTP server (Python's http.server) and tinyproxy: the answer
// and its dialog, a missing and a moved page, a silent server, a proxy with and without the
// right password, an oversized page, and closing while the request runs.
#include "ntg/ui/update/update_check.h"

#include "ntg/engine/seams/headless.h"
#include "ntg/ui/update/tests/update_test_support.h"
#include "tests/peers/http_server.h"
#include "tests/peers/tinyproxy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace ntg {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using Kind = RecordingPrompter::Kind;

// Ends in two full stops, whereas the countdown's text ends in one; that difference lets the tests
// tell a failed request from a timeout.
const std::string kRequest4 =
    "Connection with Update-Server failed!\r\nPlease check your settings for the internet connection..";

// One use of the update window: a check, driven as the window's event loop and one-second
// timer would drive it.
struct Window {
    inet::QueuedDispatcher dispatcher;
    testing::RecordingUpdateView view;
    RecordingPrompter prompter;
    // Declared last, so the check is destroyed first, while the dispatcher, view and prompter it
    // was built from still exist.
    std::unique_ptr<UpdateCheck> check;

    explicit Window(UpdateSettings settings, int countdownSeconds = 30, bool answerYes = true) {
        // Sets the reply the prompter gives to a question box, here the offer to download.
        prompter.answer = answerYes;
        // No translation is supplied, so the texts expected in these tests are the check's own
        // fallbacks.
        check = std::make_unique<UpdateCheck>(view, prompter, dispatcher, std::move(settings),
                                              UpdateCheck::Translate{}, countdownSeconds);
        check->Created("UpdateCheck");
    }
    // Clicks the button and runs events until the check has ended.
    void Check() {
        check->Start();
        // A tick is given only when a whole second passed without an event, so an answer that is
        // being delivered does not use up the countdown. The limit of 60 rounds lies above the
        // default countdown of 30; a check that never ends fails the expectation below instead of
        // hanging the test.
        for (int seconds = 0; check->Waiting() && seconds < 60; ++seconds) {
            if (!dispatcher.WaitAndRun(std::chrono::seconds(1)) && view.timer) check->Tick();
        }
        EXPECT_FALSE(check->Waiting());
    }
    std::vector<RecordingPrompter::Box> Boxes() const { return prompter.Boxes(); }
};

// All tests here share the installed stamp "20030111": a page with "20040215" is newer, one with
// "20030111" is not.
UpdateSettings At(const std::string& url) { return {.UpdateUrl = url, .UpdateDate = "20030111"}; }

peers::HttpPage Page(std::string path, std::string body, int status = 200) {
    return {.path = std::move(path), .status = status, .body = std::move(body)};
}

// Covers the successful path to its end: the question, the download flag, the closing of the
// window, and the request as the server received it. A second window answers "No" to the same
// page.
TEST(UpdatePeer, ANewerStampOffersTheDownloadAndYesClosesTheWindow) {
    peers::HttpServer server({.pages = {Page("/ntg/update.htm", "prog.zip=20040215\r\n<html><body>Nettlegard</body></html>")}});
    Window window(At(server.Url() + "/ntg/update.htm"));
    window.Check();
    ASSERT_EQ(window.Boxes().size(), 1u);
    EXPECT_EQ(window.Boxes()[0].kind, Kind::YesNo);
    // The literal is split after the escape because the 'c' of "chten" is a hex digit and would be
    // taken into it.
    EXPECT_EQ(window.Boxes()[0].text, "New Version available. \r\nM\xC3\xB6" "chten Sie beenden und downloaden?");
    EXPECT_TRUE(window.check->DownloadWanted());
    EXPECT_THAT(window.view.events, Contains("close"));
    EXPECT_THAT(window.view.events, Contains("status Ready!"));
    EXPECT_THAT(window.view.events, Contains("progress 100"));

    const auto requests = server.Requests(1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/ntg/update.htm");
    EXPECT_EQ(requests[0].Header("User-Agent"), "Mozilla/3.0 (compatible)");
    EXPECT_EQ(requests[0].Header("Accept"), "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*");

    // "No" keeps the program: nothing wanted, the window stays.
    Window declining(At(server.Url() + "/ntg/update.htm"), 30, false);
    declining.Check();
    EXPECT_FALSE(declining.check->DownloadWanted());
    EXPECT_THAT(declining.view.events, ::testing::Not(Contains("close")));
}

// Both windows use one server, so its request list covers them together: the missing page at index
// 0, then the old address and its redirect target.
TEST(UpdatePeer, AMissingPageFailsAndAMovedOneIsFollowedAndJudged) {
    peers::HttpServer server({.pages = {
                                  {.path = "/old.htm", .status = 301, .headers = {{"Location", "/new.htm"}}},
                                  Page("/new.htm", "prog.zip=20030111\r\n<html>"),
                              }});
    Window missing(At(server.Url() + "/missing.htm"));
    missing.Check();
    ASSERT_EQ(missing.Boxes().size(), 1u);
    EXPECT_EQ(missing.Boxes()[0].kind, Kind::Error);
    EXPECT_EQ(missing.Boxes()[0].text, kRequest4);
    // After a failure the last thing done to the view is enabling the button, so the user can try
    // again.
    EXPECT_EQ(missing.view.events.back(), "button on");

    Window moved(At(server.Url() + "/old.htm"));
    moved.Check();
    // The stamp behind the redirect equals the installed one, which gives the information box
    // instead of the question.
    ASSERT_EQ(moved.Boxes().size(), 1u);
    EXPECT_EQ(moved.Boxes()[0].kind, Kind::Information);
    EXPECT_EQ(moved.Boxes()[0].text, "No new version avaiable");
    const auto requests = server.Requests(3);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].target, "/old.htm");
    EXPECT_EQ(requests[2].target, "/new.htm");
}

TEST(UpdatePeer, ASilentServerTimesOutAndTheRequestIsAborted) {
    peers::HttpServer silent({.silent = true});
    // With a countdown of 2 the first idle second shows "1 Sek." and the second one ends the
    // check.
    Window window(At(silent.Url() + "/update.htm"), 2);
    window.Check();
    ASSERT_EQ(window.Boxes().size(), 1u);
    EXPECT_EQ(window.Boxes()[0].kind, Kind::Error);
    EXPECT_EQ(window.Boxes()[0].text,
              "Connection with Update-Server failed!\r\nPlease check your settings for the internet connection.");
    EXPECT_THAT(window.view.events, Contains("caption UpdateCheck 1 Sek."));
    // The remaining seconds were appended to the caption while waiting; the end puts the plain
    // text back.
    EXPECT_EQ(window.view.caption, "UpdateCheck");
    ASSERT_EQ(silent.Requests(1).size(), 1u);
    EXPECT_TRUE(silent.AllClosed());  // the connection was given up, not left waiting
    // Nothing arrives later.
    window.dispatcher.WaitAndRun(std::chrono::milliseconds(500));
    EXPECT_EQ(window.Boxes().size(), 1u);
}

// Runs the same page through the proxy twice, changing only the password, and compares the request
// counts on both sides. Port 80 on this machine must be free and open to the test's user.
TEST(UpdatePeer, TheProxyWithTheRightPasswordDeliversAndAWrongOneFails) {
    // The proxy on port 80, which an empty ProxyPort means; the page elsewhere.
    peers::HttpServer server({.port = 8080, .pages = {Page("/update.htm", "prog.zip=20030111\r\n<html>")}});
    peers::Tinyproxy proxy({.port = 80, .logins = {{"alice", "s3cret.pw"}}});
    UpdateSettings settings = At(server.Url() + "/update.htm");
    settings.ProxyServer = "127.0.0.1";
    settings.ProxyUser = "alice";
    settings.ProxyPassword = "s3cret.pw";
    Window right(settings);
    right.Check();
    ASSERT_EQ(right.Boxes().size(), 1u);
    EXPECT_EQ(right.Boxes()[0].text, "No new version avaiable");
    ASSERT_EQ(proxy.Requests(1).size(), 1u);
    // The request line carries the full address, the form an HTTP client uses towards a proxy; a
    // direct request would name only "/update.htm".
    EXPECT_THAT(proxy.Requests()[0], HasSubstr("GET http://127.0.0.1:8080/update.htm"));
    ASSERT_EQ(server.Requests(1).size(), 1u);

    settings.ProxyPassword = "wrong";
    Window wrong(settings);
    wrong.Check();
    ASSERT_EQ(wrong.Boxes().size(), 1u);
    EXPECT_EQ(wrong.Boxes()[0].text, kRequest4);
    // The proxy has now seen both requests, while the page server's count stays at the one from
    // the first window.
    EXPECT_EQ(proxy.Requests(2).size(), 2u);
    EXPECT_EQ(server.Requests().size(), 1u);  // refused at the proxy
    EXPECT_THAT(proxy.Log(), ::testing::Not(HasSubstr("s3cret.pw")));
}

TEST(UpdatePeer, APageOfTwoMebibytesFails) {
    // 2 << 20 is 2,097,152 filler bytes, twice the request's limit of 1 << 20. The stamp at the
    // front would count as newer, so the failure box shows that an oversized page is rejected as a
    // whole, not judged by the part that fitted.
    std::string page = "prog.zip=20990101\r\n<html>" + std::string(2 << 20, 'x');
    peers::HttpServer server({.pages = {Page("/update.htm", page)}});
    Window window(At(server.Url() + "/update.htm"));
    window.Check();
    ASSERT_EQ(window.Boxes().size(), 1u);
    EXPECT_EQ(window.Boxes()[0].text, kRequest4);
    EXPECT_FALSE(window.check->DownloadWanted());
}

// Closes the window while the server still holds the connection open, then lets the time of the
// countdown pass.
TEST(UpdatePeer, ClosingDuringTheRequestShowsNoDialogAfterwards) {
    peers::HttpServer silent({.silent = true});
    Window window(At(silent.Url() + "/update.htm"), 2);
    window.check->Start();
    // Makes sure the request has reached the server before Close, so that there is an open
    // connection to give up.
    ASSERT_EQ(silent.Requests(1).size(), 1u);
    window.check->Close();
    EXPECT_TRUE(silent.AllClosed());
    // Three rounds outlast the countdown of 2. As in Window::Check, a tick is given only while the
    // view's timer is on, so a timer left running would lead to the timeout box.
    for (int i = 0; i < 3; ++i) {
        window.dispatcher.WaitAndRun(std::chrono::seconds(1));
        if (window.view.timer) window.check->Tick();
    }
    EXPECT_TRUE(window.Boxes().empty());
    EXPECT_FALSE(window.view.timer);
}

} // namespace
} // namespace ntg
