// Fuzz target for the SMTP client's reading of replies: the fuzzed bytes are everything the server
// says (greeting, EHLO keywords, AUTH challenges, MAIL, RCPT, DATA and end-of-data replies),
// played by a loopback peer, while the client sends one message.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/support/loopback_peer.h"
#include "platform/net/smtp_client.h"

namespace {

// A reply taken as well-formed has a three-digit code.
void CheckReply(const net::SmtpClient& client, bool ok) {
    if (ok && (client.LastReply().code < 100 || client.LastReply().code > 999 || client.LastReply().lines.empty())) {
        std::fprintf(stderr, "accepted reply with code %d\n", client.LastReply().code);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::LoopbackPeer peer;
    peer.Begin(std::string_view(reinterpret_cast<const char*>(data), size));
    {
        net::SmtpClient client;
        client.SetTimeouts(std::chrono::seconds(5), std::chrono::seconds(5));
        bool ok = client.Connect("127.0.0.1", peer.Port());
        CheckReply(client, ok);
        ok = ok && client.Hello("fuzz.example.org");
        CheckReply(client, ok);
        if (ok && client.HasExtension("AUTH")) {
            ok = client.Authenticate("user", "secret");
            CheckReply(client, ok);
        }
        ok = ok && client.MailFrom("sender@example.org");
        CheckReply(client, ok);
        ok = ok && client.RcptTo("rcpt@example.org");
        CheckReply(client, ok);
        ok = ok && client.Data("Subject: test\r\n\r\n.leading dot\r\nlast line");
        CheckReply(client, ok);
        client.Quit();
    }
    peer.Finish();
    return 0;
}
