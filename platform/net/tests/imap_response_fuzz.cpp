// Fuzz entry point for the IMAP answer parser: arbitrary bytes as an untagged answer must never
// crash it, and any text, wrapped the ways a server or this client writes strings, must come back
// unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/net/imap_client.h"

namespace {

void Expect(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "IMAP parser: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // As an answer of its own.
    for (std::string_view item : {"BODY[]", "RFC822.SIZE", "FLAGS", "RFC822.HEADER"}) {
        for (std::int64_t number : {1, 2, 12}) {
            const auto value = net::ImapFetchItem(bytes, number, item);
            Expect(!value || value->size() <= bytes.size(), "a value longer than the answer");
        }
    }

    // As the text of a literal among other items.
    const std::string literal = "* 7 FETCH (UID 3 FLAGS (\\Seen $Junk) BODY[] {" + std::to_string(size) + "}\r\n" +
                                std::string(bytes) + " RFC822.SIZE 9)";
    Expect(net::ImapFetchItem(literal, 7, "body[]") == std::string(bytes), "literal text changed");
    Expect(net::ImapFetchItem(literal, 7, "RFC822.SIZE") == std::string("9"), "item after a literal lost");

    // As this client writes a string: quoted or literal, never when it holds CR, LF or NUL.
    const auto wire = net::ImapString(bytes);
    Expect(wire.has_value() == (bytes.find_first_of(std::string_view("\r\n\0", 3)) == bytes.npos),
           "refused the wrong strings");
    if (wire) {
        Expect(net::ImapFetchItem("* 1 FETCH (X " + *wire + ")", 1, "X") == std::string(bytes),
               "string does not read back");
    }
    return 0;
}
