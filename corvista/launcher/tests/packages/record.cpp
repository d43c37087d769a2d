#include "corvista/launcher/tests/packages/record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace vqtest {

std::string JsonString(std::string_view text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + '"';
}

std::string RecordPath()
{
    const char* path = std::getenv("VQ_TEST_RECORD");
    return path ? path : "";
}

Event::Event(std::string_view object, std::string_view call)
    : line_("{\"object\":" + JsonString(object) + ",\"call\":" + JsonString(call))
{
}

Event& Event::Text(std::string_view key, std::string_view value)
{
    line_ += "," + JsonString(key) + ":" + JsonString(value);
    return *this;
}

Event& Event::Number(std::string_view key, std::int64_t value)
{
    line_ += "," + JsonString(key) + ":" + std::to_string(value);
    return *this;
}

Event& Event::Truth(std::string_view key, bool value)
{
    line_ += "," + JsonString(key) + ":" + (value ? "true" : "false");
    return *this;
}

Event::~Event()
{
    const std::string path = RecordPath();
    if (path.empty())
        return;
    line_ += "}\n";
    // One write per line, appended: lines of several threads never mix.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    [[maybe_unused]] const ssize_t written = ::write(fd, line_.data(), line_.size());
    ::close(fd);
}

} // namespace vqtest
