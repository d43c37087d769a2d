// The request to the IP-echo service, as the publishing cycle drives it: started, asked whether it
// still runs, cancelled, and read in chunks once its answer is complete. Its outcome arrives as a
// state event on the window thread: 11, an error (ResponseCode and ResponseText say which), or
// 12, the answer is complete (GetChunk reads its body).
#pragma once

#include "platform/inet/async_request.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace farbeacon {

class EchoRequest {
public:
    static constexpr int kStateError = 11;
    static constexpr int kStateResponseCompleted = 12;

    virtual ~EchoRequest() = default;

    // Starts the GET and returns at once.
    virtual void Execute(const std::string& url) = 0;
    // From Execute until the body was read to its end (GetChunk gave nothing) or Cancel; after
    // an error until Cancel.
    virtual bool IsRunning() const = 0;
    // Ends the request; no state event follows.
    virtual void Cancel() = 0;
    // The next at most `maxBytes` bytes of the body; empty at its end.
    virtual std::string GetChunk(std::size_t maxBytes) = 0;
    // After state 11: the error's number and text.
    virtual long ResponseCode() const = 0;
    virtual std::string ResponseText() const = 0;

    // Receives the state events.
    std::function<void(int state)> OnStateChanged;
};

// The failure texts a request hands on in place of an answer.
inline constexpr long kNameNotResolved = 12007;
inline constexpr std::string_view kNameNotResolvedText = "Name nicht aufgelöst";
inline constexpr long kCannotConnect = 12029;
inline constexpr std::string_view kCannotConnectText = "Verbindung kann nicht hergestellt werden";
inline constexpr long kTimedOut = 12002;
inline constexpr std::string_view kTimedOutText = "Zeitüberschreitung der Anfrage";
inline constexpr long kConnectionFailed = 12030;

// The echo request over the suite's asynchronous GET: the transfer runs on a worker thread, so
// the window never waits for it, and the answer arrives through `owner` on the window thread.
// Only an answer of status 200 counts as complete; any other status is an error with that
// number. Proxies come from the environment, as for every curl program.
class HttpEchoRequest : public EchoRequest {
public:
    // A service that has not answered by then has failed.
    static constexpr std::chrono::seconds kTimeout{30};
    // An address is a few bytes; a larger answer is refused.
    static constexpr std::size_t kMaxAnswerBytes = 64 * 1024;

    explicit HttpEchoRequest(inet::Dispatcher& owner);

    void Execute(const std::string& url) override;
    bool IsRunning() const override { return running_; }
    void Cancel() override;
    std::string GetChunk(std::size_t maxBytes) override;
    long ResponseCode() const override { return code_; }
    std::string ResponseText() const override { return text_; }

private:
    void Answered(inet::HttpResponse response);

    inet::AsyncHttpRequest request_;
    bool running_ = false;
    std::string body_;
    std::size_t read_ = 0;
    long code_ = 0;
    std::string text_;
};

} // namespace farbeacon
