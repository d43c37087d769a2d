// Edition 1.1 connects once, at start: when a test connection to a known host
// fails, it brings up the phonebook's first entry, and at the end it takes
// down what it brought up. The jobs themselves never dial.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace sys {
class Phonebook;
}

namespace ntg::edition11 {

// The host of the start-up test: "misc.ini" [Connection] "TestHost"; empty
// (the default) skips the test, so a fresh installation contacts nobody at start.
std::string ConnectionTestHost(const std::filesystem::path& miscIni);

class DialupApi {
public:
    // `phonebook` may be null (no dial-up on this system).
    explicit DialupApi(std::shared_ptr<sys::Phonebook> phonebook,
                       std::chrono::milliseconds limit = std::chrono::seconds(5));

    // A TCP connection to `host` (a name or address, port 80 unless given as
    // "host:port"); when it cannot be made, the phonebook's first entry is
    // brought up. Returns within the limit whatever happens: a slow name
    // look-up or dial goes on in the background and is then left alone. An
    // empty host skips the test. The result is not needed: the program starts anyway.
    void EnsureOnline(const std::string& host);
    // Takes down the entry that EnsureOnline brought up, if any.
    void AutodialHangup();

private:
    struct State;
    std::shared_ptr<sys::Phonebook> phonebook_;
    std::chrono::milliseconds limit_;
    std::shared_ptr<State> state_;
};

} // namespace ntg::edition11
