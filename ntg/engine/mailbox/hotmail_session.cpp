/*
 * Presents the in-box listing kept by the HTTPMail client as a numbered mailbox. Login fills that
 * listing, and the later operations look messages up in it, so without it they find nothing and
 * fail. Session numbers start at 1 while the client counts from 0, hence the "number - 1" in its
 * calls. Most results pass through Done, which turns success into ResultCode and copies the
 * client's status line.
 */
#include "ntg/engine/mailbox/hotmail_session.h"

#include <cstdio>
#include <ctime>
#include <numeric>

namespace ntg {
namespace {

constexpr const char* kInbox = "inbox";

// One header line's worth of text: CR and LF would start lines of their own.
std::string OneLine(std::string text) {
    // Each character is replaced on its own, so a CR LF pair becomes two blanks and the length
    // stays the same.
    for (char& c : text) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return text;
}

}  // namespace

std::string HeaderDate(std::chrono::sys_seconds when) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    // A time that cannot be converted gives an empty string.
    if (!localtime_r(&seconds, &local)) {
        return {};
    }
    const long offset_minutes = local.tm_gmtoff / 60;
    // The sign is printed apart from the digits, because division would leave it on both parts. An
    // offset of -12600 seconds is -210 minutes; its magnitude 210 gives 3 and 30, printed as
    // "-0330".
    const long magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %d %s %d %02d:%02d:%02d %c%02ld%02ld", kDays[local.tm_wday % 7],
                  local.tm_mday, kMonths[local.tm_mon % 12], local.tm_year + 1900, local.tm_hour, local.tm_min,
                  local.tm_sec, offset_minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return text;
}

TMyHotmail::TMyHotmail(const net::HttpMailSettings& settings) : client_(settings) {}

bool TMyHotmail::Done(bool ok) {
    ResultCode = ok ? 1 : 0;
    // The first header entry is the status line; with no response there is none, and front() on an
    // empty list would be undefined.
    ResultString = client_.Headers.empty() ? std::string() : client_.Headers.front();
    return ok;
}

const net::THotMailMsg* TMyHotmail::Message(int number) const {
    const net::TFolser* inbox = client_.Folders.Find(kInbox);
    // The lower bound is tested before the cast, since a negative number would turn into a huge
    // unsigned one.
    if (!inbox || number < 1 || static_cast<std::size_t>(number) > inbox->Messages.size()) {
        return nullptr;
    }
    return &inbox->Messages[static_cast<std::size_t>(number) - 1];
}

bool TMyHotmail::Login() {
    StatCount = 0;
    StatSize = 0;
    client_.SetUsername(Username);
    client_.Password = Password;
    return Done(client_.Login());
}

void TMyHotmail::Logout() { client_.Logout(); }

bool TMyHotmail::Reset() { return Done(false); }

bool TMyHotmail::NoOp() { return Done(false); }

bool TMyHotmail::Uidl(int /*number*/) { return Done(false); }

bool TMyHotmail::Stat() {
    // Zeroed first, so a failed call leaves no counts from an earlier one.
    StatCount = 0;
    StatSize = 0;
    const net::TFolser* inbox = client_.Folders.Find(kInbox);
    if (!inbox || !client_.SelectFolder(kInbox)) {
        return Done(false);
    }
    StatCount = static_cast<int>(inbox->Messages.size());
    // The 64-bit start value makes the whole sum 64-bit.
    StatSize = std::accumulate(inbox->Messages.begin(), inbox->Messages.end(), std::int64_t{0},
                               [](std::int64_t sum, const net::THotMailMsg& message) { return sum + message.Size; });
    return Done(true);
}

bool TMyHotmail::List(int number) {
    FullResult.clear();
    const net::TFolser* inbox = client_.Folders.Find(kInbox);
    if (!inbox) {
        return Done(false);
    }
    if (number == 0) {
        for (std::size_t i = 0; i < inbox->Messages.size(); ++i) {
            FullResult.push_back(std::to_string(i + 1) + " " + std::to_string(inbox->Messages[i].Size));
        }
        return Done(true);
    }
    const net::THotMailMsg* message = Message(number);
    if (!message) {
        return Done(false);
    }
    FullResult.push_back(std::to_string(number) + " " + std::to_string(message->Size));
    return Done(true);
}

// The client fetches and moves in the folder it listed last, which is the in-box once Login or
// Stat listed it; otherwise Message() finds nothing or the client refuses.
bool TMyHotmail::Retr(int number) {
    FullResult.clear();  // the client leaves the lines alone when the fetch fails
    return Done(Message(number) && client_.GetMessage(number - 1, FullResult));
}

bool TMyHotmail::Top(int number, int /*bodyLines*/) {
    FullResult.clear();
    const net::THotMailMsg* message = Message(number);
    if (!message) {
        return Done(false);
    }
    FullResult.push_back("From: " + OneLine(message->From));
    FullResult.push_back("Subject: " + OneLine(message->Subject));
    if (message->Date) {
        FullResult.push_back("Date: " + HeaderDate(*message->Date));
    }
    FullResult.emplace_back();
    // Nothing is sent here, so ResultString keeps the text of the previous operation instead of
    // going through Done.
    ResultCode = 1;
    return true;
}

// The lookup comes first, so a number outside the listing never reaches the client.
bool TMyHotmail::Dele(int number) { return Done(Message(number) && client_.MoveToDeleted(number - 1)); }

}  // namespace ntg
