// A fake of the Qex web-mail service on loopback, for the web-mail session's tests: the log-in
// form, retry links, the welcome page with message links and the inbox's delete form, message
// pages with a header block or header rows, "keep as new" links and log-out, each behind a
// cookie of its own per log-in. Its switches make it misbehave the ways the session must survive.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/inet/tests/http_server.h"

namespace ntg::testing {

struct FakeMessage {
    std::vector<std::pair<std::string, std::string>> header;  // field name (without ":") and value
    bool rows = false;    // shown as table rows instead of the header block
    bool cp1251 = false;  // the page is Windows-1251 without a charset
};

struct FakeWebmailOptions {
    std::string prefix{};        // the folder the service lives in, such as "/qex+mail"
    bool postForm = false;       // the log-in form says method="post"
    bool retryFirst = false;     // the first log-in of each account answers with a retry link
    bool endlessForms = false;   // the log-in form only ever answers with another form
    int countOffset = 0;         // added to the number of new messages the welcome text tells
    bool contentLength = true;   // false: every page ends when the connection closes
};

class FakeWebmail {
public:
    explicit FakeWebmail(FakeWebmailOptions options = {});

    void AddAccount(const std::string& user, const std::string& password, std::vector<FakeMessage> messages);
    // The message page of `id` (from 1) arrives cut this many times before it arrives whole.
    void FailMessagePage(int id, int times) {
        std::lock_guard lock(mutex_);
        failures_[id] = times;
    }

    // The address to give the session: the server's URL and the prefix.
    std::string BaseUrl() const { return server_.Url() + options_.prefix; }
    // The ids (from 1) of the account's messages that are still there.
    std::vector<int> Remaining(const std::string& user);
    // Requests as sent, the prefix included.
    std::vector<inet::testing::HttpRequest> Requests() const { return server_.Requests(); }
    void ClearRequests() { server_.ClearRequests(); }

private:
    struct Account {
        std::string password;
        std::vector<FakeMessage> messages;
        std::set<int> deleted;
        bool retried = false;
    };
    inet::testing::HttpReply Answer(const inet::testing::HttpRequest& request);
    inet::testing::HttpReply LoginPage(const std::string& action) const;
    inet::testing::HttpReply Inbox(const std::string& user);
    std::vector<int> Listed(const Account& account) const;

    FakeWebmailOptions options_;
    std::mutex mutex_;  // the server's threads and the test read and change the state below
    std::map<std::string, Account> accounts_;
    std::map<std::string, std::string> sessions_;  // cookie value -> user
    std::map<int, int> failures_;
    int nextSession_ = 1;
    inet::testing::HttpServer server_;  // last: it calls Answer until it is gone
};

// The name=value pairs of a form-encoded text, decoded.
std::multimap<std::string, std::string> DecodeForm(std::string_view form);

}  // namespace ntg::testing
