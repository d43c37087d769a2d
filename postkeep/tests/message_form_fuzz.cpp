// Fuzz entry point for the message texts the collector stores and the local
// server sends: any text a remote server hands over, made into the transfer
// form a server sends (lines starting with "." stuffed), must come out of RETR
// and TOP with exactly one end line, and storing it again changes nothing.
#include "postkeep/mailbox.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

// What a POP3 server sends for a text: a "." more at the start of each CR LF line.
std::string AsServerSends(std::string_view text)
{
    std::string out;
    bool lineStart = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (lineStart && text[i] == '.')
            out += '.';
        out += text[i];
        lineStart = text[i] == '\n' && i > 0 && text[i - 1] == '\r';
    }
    return out;
}

// The position of the first line "." (CR LF ended), or npos.
std::size_t FirstEndLine(std::string_view text)
{
    if (text.starts_with(".\r\n"))
        return 0;
    const std::size_t pos = text.find("\r\n.\r\n");
    return pos == std::string_view::npos ? pos : pos + 2;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string sent = AsServerSends(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string stored = postkeep::ToStoredForm(sent);
    if (postkeep::ToStoredForm(stored) != stored)
        std::abort();
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const bool pairedCr = stored[i] == '\r' && i + 1 < stored.size() && stored[i + 1] == '\n';
        const bool pairedLf = stored[i] == '\n' && i > 0 && stored[i - 1] == '\r';
        if ((stored[i] == '\r' && !pairedCr) || (stored[i] == '\n' && !pairedLf))
            std::abort();
    }
    // Any file, also one copied in by hand, gives an answer with one end line only, and reading
    // it in pieces (as RETR streams a file) gives the same answer as reading it whole.
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    const std::string rawRetr = postkeep::RetrText(raw);
    if (FirstEndLine(rawRetr) != rawRetr.size() - 3)
        std::abort();
    const std::size_t pieceSize = size > 0 ? 1 + data[0] % 7 : 1;
    for (const std::optional<int> bodyLines : {std::optional<int>(), std::optional<int>(2)}) {
        postkeep::MessageAnswer answer(bodyLines);
        std::string pieces;
        for (std::size_t pos = 0; pos < raw.size(); pos += pieceSize)
            answer.Add(raw.substr(pos, pieceSize), pieces);
        answer.Finish(pieces);
        if (pieces != (bodyLines ? postkeep::TopText(raw, *bodyLines) : rawRetr))
            std::abort();
    }

    const std::string retr = postkeep::RetrText(sent);
    if (retr != stored + ".\r\n" || FirstEndLine(retr) != retr.size() - 3)
        std::abort();
    for (const int lines : {0, 1, 3, 1 << 20}) {
        const std::string top = postkeep::TopText(sent, lines);
        // TOP is RETR cut after a whole line, with its own end line.
        if (FirstEndLine(top) != top.size() - 3 || !retr.starts_with(std::string_view(top).substr(0, top.size() - 3)))
            std::abort();
        if (lines == 1 << 20 && top != retr)
            std::abort();
    }
    return 0;
}
