// Fuzz target for MIME: the fuzzed bytes are a whole message (header with folded lines and encoded
// words, multipart bodies in any nesting, transfer encodings, charsets), read the ways the engine
// reads a message: header fields decoded, every part's text, the addresses and the date.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mime/mime.h"
#include "platform/text/text.h"

namespace {

void Require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "mime: %s\n", what);
        std::abort();
    }
}

void ReadPart(const mime::Part& part, int depth) {
    Require(depth <= 1000, "nesting without bound");
    (void)part.TextUtf8();
    (void)mime::HeaderParameter(part.headers.Get("Content-Type").value_or(""), "boundary");
    (void)mime::HeaderParameter(part.headers.Get("Content-Disposition").value_or(""), "filename");
    (void)part.headers.Decoded("Content-Description");
    for (const mime::Part& child : part.children) {
        ReadPart(child, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = mime::SplitLines(bytes);
    const mime::Part message = mime::ParseMessage(lines);
    ReadPart(message, 0);
    (void)mime::LastTextBody(message);
    for (const std::string& line : mime::DecodedHeaderLines(lines)) {
        Require(text::IsValidUtf8(line), "a decoded header line is not UTF-8");
    }
    Require(text::IsValidUtf8(message.headers.Decoded("Subject")), "a decoded field is not UTF-8");
    (void)mime::ExtractAddress(message.headers.Decoded("From"));
    (void)mime::ExtractDisplayName(message.headers.Decoded("From"));
    (void)mime::ExtractAddressList(message.headers.Get("To").value_or(""));
    (void)mime::ParseDate(message.headers.Get("Date").value_or(""));

    // The same bytes as one header text, as a charset name and as encoded bodies.
    // Engine texts are UTF-8, whatever the message holds.
    Require(text::IsValidUtf8(mime::DecodeEncodedWords(bytes)), "decoded words are not UTF-8");
    const auto converted = mime::ToUtf8(bytes, message.charset.empty() ? "windows-1251" : message.charset);
    Require(!converted || text::IsValidUtf8(*converted), "a conversion gave no UTF-8");
    (void)mime::DecodeQuotedPrintable(bytes);
    (void)mime::DecodeQuotedPrintable(bytes, true);
    Require(mime::DecodeBase64(mime::EncodeBase64(bytes)) == bytes, "Base64 does not read back");
    return 0;
}
