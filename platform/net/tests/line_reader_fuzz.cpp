// Fuzz entry point for the input side of TcpClient: arbitrary bytes, written through a socket pair in
// pieces of varying size, are read back with ReadLine and ReadBytes and compared with a plain splitter.
//
// Input: byte 0 seeds the sizes of the written pieces, byte 1 the sequence of reads; the rest is the
// stream. A mismatch aborts with a description.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

#include "platform/net/tcp_client.h"

namespace {

void Mismatch(const char* what, std::size_t at) {
    std::fprintf(stderr, "line reader mismatch: %s at stream offset %zu\n", what, at);
    std::abort();
}

// A small fixed generator, so an input always runs the same way.
struct Sequence {
    std::uint32_t state;
    std::uint32_t Next() {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    Sequence pieces{data[0] + 1u};
    Sequence reads{data[1] + 7u};
    const std::string_view stream(reinterpret_cast<const char*>(data) + 2, size - 2);

    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
        return 0;
    }
    std::thread writer([&] {
        for (std::size_t at = 0; at < stream.size();) {
            const std::size_t piece = std::min<std::size_t>(1 + pieces.Next() % 48, stream.size() - at);
            const ssize_t sent = ::send(ends[1], stream.data() + at, piece, MSG_NOSIGNAL);
            if (sent <= 0) {
                break;
            }
            at += static_cast<std::size_t>(sent);
        }
        ::close(ends[1]);
    });

    net::TcpClient client;
    client.SetTimeout(std::chrono::seconds(10));
    client.Attach(ends[0]);
    std::size_t at = 0;
    std::string got;
    for (bool more = true; more;) {
        const std::uint32_t choice = reads.Next();
        if (choice % 4 != 0) {
            const std::size_t end = stream.find("\r\n", at);
            more = client.ReadLine(got);
            if (more != (end != std::string_view::npos)) {
                Mismatch("ReadLine result", at);
            }
            if (more && got != stream.substr(at, end - at)) {
                Mismatch("ReadLine text", at);
            }
            if (!more && !got.empty()) {
                Mismatch("failed ReadLine kept text", at);
            }
            at = more ? end + 2 : stream.size();
        } else {
            const std::size_t count = choice % 23;
            more = client.ReadBytes(count, got);
            if (more != (at + count <= stream.size())) {
                Mismatch("ReadBytes result", at);
            }
            if (got != stream.substr(at, count)) {
                Mismatch("ReadBytes data", at);
            }
            at = more ? at + count : stream.size();
        }
        if (!more && client.LastError() != net::Error::Closed) {
            Mismatch("error other than Closed", at);
        }
    }
    client.Close();
    writer.join();
    return 0;
}
