#include "farbeacon/echo_request.h"

namespace farbeacon {

HttpEchoRequest::HttpEchoRequest(inet::Dispatcher& owner) : request_(owner) {}

void HttpEchoRequest::Execute(const std::string& url)
{
    running_ = true;
    body_.clear();
    read_ = 0;
    code_ = 0;
    text_.clear();
    inet::AsyncGet get;
    get.url = url;
    get.timeout = kTimeout;
    get.maxBodyBytes = kMaxAnswerBytes;
    request_.Get(std::move(get), [this](inet::HttpResponse response) { Answered(std::move(response)); });
}

void HttpEchoRequest::Cancel()
{
    request_.Abort();
    running_ = false;
    body_.clear();
    read_ = 0;
}

std::string HttpEchoRequest::GetChunk(std::size_t maxBytes)
{
    if (read_ >= body_.size()) {
        running_ = false;
        return {};
    }
    std::string chunk = body_.substr(read_, maxBytes);
    read_ += chunk.size();
    return chunk;
}

void HttpEchoRequest::Answered(inet::HttpResponse response)
{
    int state = kStateError;
    if (!response.completed) {
        switch (response.failure) {
        case inet::HttpFailure::NameNotResolved:
            code_ = kNameNotResolved;
            text_ = kNameNotResolvedText;
            break;
        case inet::HttpFailure::CannotConnect:
            code_ = kCannotConnect;
            text_ = kCannotConnectText;
            break;
        case inet::HttpFailure::TimedOut:
            code_ = kTimedOut;
            text_ = kTimedOutText;
            break;
        default:
            code_ = kConnectionFailed;
            text_ = "Die Anfrage ist gescheitert (" + response.error + ")";
        }
    } else if (response.status != 200) {
        code_ = response.status;
        text_ = "Antwort des Servers mit HTTP-Status " + std::to_string(response.status);
    } else {
        body_ = std::move(response.body);
        state = kStateResponseCompleted;
    }
    if (OnStateChanged)
        OnStateChanged(state);
}

} // namespace farbeacon
