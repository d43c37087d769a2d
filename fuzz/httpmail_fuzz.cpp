// Fuzz target for the HTTPMail client: the fuzzed bytes are the service's HTTP answers, one
// connection per request (cut at LoopbackPeer::kNextConnection): log-in with redirections and
// digest challenges, the folder list, the in-box list, a message and its move. Status lines,
// headers, chunked and sized bodies and the XML inside them are all the fuzzer's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/loopback_peer.h"
#include "platform/net/httpmail_client.h"

namespace {

// Whatever host a redirection names, every connection goes to the peer.
class LoopbackHotmail : public net::THotmail {
public:
    explicit LoopbackHotmail(const fuzz::LoopbackPeer& peer)
        : THotmail({.url = "http://127.0.0.1/svcs/hotmail/httpmail.asp"}), peer_(peer) {}

    bool Connect() override {
        const std::size_t scheme = Url.find("://");
        const std::size_t path = Url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
        Url = "http://127.0.0.1:" + peer_.Port() + (path == std::string::npos ? "/" : Url.substr(path));
        return THotmail::Connect();
    }

private:
    const fuzz::LoopbackPeer& peer_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::LoopbackPeer peer;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    peer.Begin(input);
    {
        LoopbackHotmail client(peer);
        client.Timeout = 5000;
        client.Url = "http://127.0.0.1:" + peer.Port() + "/svcs/hotmail/httpmail.asp";
        client.SetUsername("user@example.org");
        client.Password = "secret";
        if (client.Login()) {
            const net::TFolser* inbox = client.Folders.Find("inbox");
            const std::size_t messages = inbox ? std::min<std::size_t>(inbox->Messages.size(), 2) : 0;
            for (std::size_t i = 0; i < messages; ++i) {
                std::vector<std::string> lines;
                client.GetMessage(static_cast<int>(i), lines);
                client.MoveToDeleted(static_cast<int>(i));
            }
            client.ListMessages("deleteditems");
        }
        client.Logout();
    }
    peer.Finish();
    net::ParseHttpMailDate(input.substr(0, 64));
    return 0;
}
