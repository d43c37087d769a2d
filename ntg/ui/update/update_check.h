// ntg/ui/update: the update check without its window. Uses platform/inet and the engine's seams.
//
// The update window asks the maker's update page whether a newer version exists: the page
// carries a date stamp after "prog.zip=", which is compared with the installed version's. The
// request runs asynchronously while a countdown (30 seconds) runs on the window's one-second
// timer; whichever of answer and time-out comes first stops the other. The window implements
// UpdateView over its controls, forwards its button, timer and close events to UpdateCheck,
// and reads DownloadWanted when it has closed.
#pragma once

#include "ntg/engine/seams/seams.h"
#include "platform/inet/async_request.h"

#include <functional>
#include <string>
#include <string_view>

namespace ntg {

// What the page says, judged against the installed version's stamp.
struct UpdatePage {
    enum class Offer {
        None,         // no "prog.zip=" before the page's "<html>", or nothing after it
        NewVersion,   // the page's stamp is greater than the installed one
        NoNewVersion  // a stamp that is not greater
    };
    Offer offer = Offer::None;
    std::string version;  // the (up to) 8 characters after "prog.zip="
};

// The page is cut after its first "<html>" (case counts; the marker stays), so the stamp must
// stand before the HTML; the stamp is compared byte by byte as it stands, so a shorter one
// (a four-digit year) compares by its characters.
UpdatePage ParseUpdatePage(std::string_view body, std::string_view updateDate);

// The settings of "NTG.ini" that the check reads.
struct UpdateSettings {
    std::string UpdateUrl{};
    std::string UpdateDate{};  // the installed version's stamp, such as "20030111"
    std::string ProxyServer{}; // empty: no proxy at all, whatever the environment says
    std::string ProxyPort{};   // empty: "80"
    std::string ProxyUser{};
    std::string ProxyPassword{};
};

// The GET of the update page: agent "Mozilla/3.0 (compatible)", the image types and "*/*" as
// Accept, the proxy of the settings, at most 1 MiB of page.
inet::AsyncGet UpdateRequest(const UpdateSettings& settings);
inline constexpr std::size_t kUpdatePageLimit = std::size_t{1} << 20;

// The update window's controls, as the check drives them.
class UpdateView {
public:
    virtual ~UpdateView() = default;
    virtual void SetStatus(const std::string& text) = 0;        // lblStatus
    virtual void SetProgress(int position) = 0;                 // ProgressBar, 0..100
    virtual void SetButtonCaption(const std::string& text) = 0; // UpdBtn
    virtual void SetButtonEnabled(bool enabled) = 0;
    virtual void SetBusy(bool busy) = 0;                        // the hour-glass cursor
    // Starts or stops the one-second timer (Tim), whose every firing calls UpdateCheck::Tick.
    virtual void SetTimerActive(bool active) = 0;
    // Closes the window (after the user chose to download).
    virtual void Close() = 0;
};

class UpdateCheck {
public:
    using Translate = std::function<std::string(std::string_view key, std::string_view fallback)>;

    // `owner` delivers the answer on the window thread; `countdownSeconds` is the time-out.
    UpdateCheck(UpdateView& view, Prompter& prompter, inet::Dispatcher& owner, UpdateSettings settings,
                Translate translate = {}, int countdownSeconds = 30);
    UpdateCheck(const UpdateCheck&) = delete;
    UpdateCheck& operator=(const UpdateCheck&) = delete;

    // FormCreate: remembers the button's caption (already translated) and shows "....".
    void Created(std::string buttonCaption);
    // UpdBtnClick: "Checking....", progress 20, countdown and request started, button disabled.
    void Start();
    // TimTimer: progress 30, one second less in the button's caption; at 0 the request is
    // aborted and the "Timeout" error shown.
    void Tick();
    // FormClose: the request is aborted and the countdown stopped; no dialog follows.
    void Close();

    // The user chose to end the program and download the new version.
    bool DownloadWanted() const { return downloadWanted_; }
    // A request is under way.
    bool Waiting() const { return waiting_; }
    int SecondsLeft() const { return secondsLeft_; }

private:
    // HttpCliRequestDone.
    void Answer(const inet::HttpResponse& response);
    void Idle(int progress);
    std::string Text(std::string_view key, std::string_view fallback) const;

    UpdateView& view_;
    Prompter& prompter_;
    const UpdateSettings settings_;
    const Translate translate_;
    const int countdownSeconds_;
    std::string buttonCaption_;
    int secondsLeft_ = 0;
    bool waiting_ = false;
    bool downloadWanted_ = false;
    inet::AsyncHttpRequest request_;  // last: it goes first, so no answer reaches a dying check
};

} // namespace ntg
