/*
 * Runs one update check: Start sends the request and the countdown begins, then an answer, a
 * countdown that reaches zero or Close ends it. `waiting_` ties these together: Start sets it,
 * each of the three endings clears it, and Tick does nothing without it. UpdateRequest and
 * ParseUpdatePage keep no state; they turn settings into a request and a page into a verdict.
 * Created must come before Start, because Tick and Idle build the button's caption from the one it
 * stores.
 */
#include "ntg/ui/update/update_check.h"

#include "platform/text/text.h"

namespace ntg {

UpdatePage ParseUpdatePage(std::string_view body, std::string_view updateDate) {
    constexpr std::string_view kMarker = "<html>", kStamp = "prog.zip=";
    if (auto html = body.find(kMarker); html != std::string_view::npos) body = body.substr(0, html + kMarker.size());
    UpdatePage page;
    auto stamp = body.find(kStamp);
    if (stamp == std::string_view::npos) return page;
    // A stamp that ends the body gives an empty version, which passes neither test below and
    // leaves the offer at None. "prog.zip=20030215<html>" gives "20030215", which beats "20030111"
    // at the sixth character, 2 against 1.
    page.version = body.substr(stamp + kStamp.size(), 8);
    if (page.version > updateDate) {
        page.offer = UpdatePage::Offer::NewVersion;
    } else if (!page.version.empty()) {
        page.offer = UpdatePage::Offer::NoNewVersion;
    }
    return page;
}

inet::AsyncGet UpdateRequest(const UpdateSettings& settings) {
    inet::AsyncGet get;
    get.url = settings.UpdateUrl;
    get.userAgent = "Mozilla/3.0 (compatible)";
    get.headers = {"Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*"};
    // The page is a few lines; an endless answer must not fill the memory.
    get.maxBodyBytes = kUpdatePageLimit;
    // Trimmed before the empty test, so a host of blanks alone also means a direct connection.
    const std::string host = text::Trim(settings.ProxyServer);
    get.proxy = host.empty() ? inet::Proxy::Direct()
                             : inet::Proxy::Http(host, settings.ProxyPort.empty() ? "80" : settings.ProxyPort,
                                                 settings.ProxyUser, settings.ProxyPassword);
    return get;
}

UpdateCheck::UpdateCheck(UpdateView& view, Prompter& prompter, inet::Dispatcher& owner, UpdateSettings settings,
                         Translate translate, int countdownSeconds)
    : view_(view), prompter_(prompter), settings_(std::move(settings)), translate_(std::move(translate)),
      countdownSeconds_(countdownSeconds), request_(owner) {}

// An empty `translate_` is allowed, as it is the constructor's default; calling it would throw, so
// the fallback is used instead.
std::string UpdateCheck::Text(std::string_view key, std::string_view fallback) const {
    return translate_ ? translate_(key, fallback) : std::string(fallback);
}

void UpdateCheck::Created(std::string buttonCaption) {
    buttonCaption_ = std::move(buttonCaption);
    view_.SetStatus("....");
}

void UpdateCheck::Start() {
    view_.SetStatus(Text("Checking", "Checking...."));
    view_.SetProgress(20);
    view_.SetTimerActive(true);
    secondsLeft_ = countdownSeconds_;
    view_.SetButtonEnabled(false);
    view_.SetBusy(true);
    // Set before Get, so that an answer, however soon it comes, clears the flag after this line
    // and not before it.
    waiting_ = true;
    request_.Get(UpdateRequest(settings_), [this](inet::HttpResponse response) { Answer(response); });
}

void UpdateCheck::Tick() {
    if (!waiting_) return;
    view_.SetProgress(30);
    --secondsLeft_;
    // With 30 seconds the first tick shows 29 and the thirtieth shows 0, then goes on to the
    // time-out.
    view_.SetButtonCaption(buttonCaption_ + " " + std::to_string(secondsLeft_) + " Sek.");
    if (secondsLeft_ > 0) return;
    // Aborted before the box: a modal box runs the window's events, and a late answer would
    // otherwise arrive under it with a second box.
    request_.Abort();
    // Cleared before the box opens, so a tick that still arrives under it returns at the top.
    waiting_ = false;
    view_.SetTimerActive(false);
    view_.SetBusy(false);
    prompter_.Error(Text("Timeout", "Connection with Update-Server failed!\r\n"
                                    "Please check your settings for the internet connection."),
                    "");
    Idle(0);
}

void UpdateCheck::Answer(const inet::HttpResponse& response) {
    view_.SetProgress(70);
    waiting_ = false;
    view_.SetTimerActive(false);
    view_.SetBusy(false);
    // An answer with another status, such as 404, is reported as a failed connection too.
    if (!response.completed || (response.status != 200 && response.status != 0)) {
        prompter_.Error(Text("Request4", "Connection with Update-Server failed!\r\n"
                                         "Please check your settings for the internet connection.."),
                        "");
        Idle(0);
        return;
    }
    view_.SetStatus(Text("Request1", "Ready!"));
    view_.SetProgress(100);
    const UpdatePage page = ParseUpdatePage(response.body, settings_.UpdateDate);
    if (page.offer == UpdatePage::Offer::NewVersion) {
        // The literal is split after \xB6 because the "c" that follows would be read as one more
        // hex digit.
        if (prompter_.YesNo(Text("Request2", "New Version available. \r\nM\xC3\xB6" "chten Sie beenden und downloaden?"),
                            "")) {
            downloadWanted_ = true;
            view_.Close();
        }
    } else if (page.offer == UpdatePage::Offer::NoNewVersion) {
        prompter_.Information(Text("Request3", "No new version avaiable"), "");
    }
    // Also reached after a yes and when the page had no stamp; the latter shows no box, just
    // "Ready!" and the button restored.
    Idle(-1);
}

// The button as before the check; `progress` -1 leaves the bar as it is.
void UpdateCheck::Idle(int progress) {
    if (progress >= 0) view_.SetProgress(progress);
    view_.SetButtonCaption(buttonCaption_);
    view_.SetButtonEnabled(true);
}

// May be called with no request under way, and more than once: the window calls it on closing and
// again in its destructor.
void UpdateCheck::Close() {
    request_.Abort();
    waiting_ = false;
    view_.SetTimerActive(false);
    view_.SetBusy(false);
}

} // namespace ntg
