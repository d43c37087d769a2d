// The test of an account's servers, as the account page of the settings window
// and the account wizard run it: log in to the mailbox and out again, then,
// unless the built-in sender is used, greet the SMTP server and log in there.
// The report says for each whether it worked, in the user's language.
#pragma once

#include "ntg/engine/mailbox/mailbox_session.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ntg {

class Translator;

struct ServerTest {
    // The mailbox.
    std::string protocol{};    // the session factory's code ("POP3", "IMAP", "Qex", "HOTM")
    std::string protocolName{}; // what "<Proto>" becomes in the report
    std::string host{};
    std::string port{};        // decimal text
    std::string user{};
    std::string password{};    // clear text; never shown
    MailboxAuth auth = MailboxAuth::Any;
    int timeoutMs = 300000;

    // The SMTP server; none with the built-in sender. It logs in when a user
    // name or password is set.
    struct Smtp {
        std::string host{};
        std::string port = "25";
        std::string user{};
        std::string password{};  // clear text; never shown
        std::chrono::milliseconds timeout{10000};
    };
    std::optional<Smtp> smtp{};
};

struct ServerTestReport {
    bool mailboxOk = false;
    std::optional<bool> smtpOk;  // none when SMTP was not tested
    // "TEST <Proto> SERVER OK" or "... ERROR", then CR LF and "TEST SMTP SERVER OK" or "... ERR".
    std::string text;
};

using SessionMaker = std::function<std::unique_ptr<MailboxSession>(std::string_view protocol)>;

// Runs the test. `sessions` makes the mailbox session (empty: the session
// factory); a protocol code without a session kind fails the mailbox test.
ServerTestReport RunServerTest(const ServerTest& test, const Translator& translator,
                               const SessionMaker& sessions = {});

} // namespace ntg
