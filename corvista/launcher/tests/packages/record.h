// What the test packages saw, one JSON object a line, appended to the file
// named by $VQ_TEST_RECORD (nothing is written without it). Lines of one
// process keep their order across packages:
//   {"object":"AppInstance","call":"IsFirstInstance","result":true}
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vqtest {

// The text as a JSON string, quotes included; bytes below 0x20 as \u00XX.
std::string JsonString(std::string_view text);

// One line, written when the event goes out of scope.
class Event {
public:
    Event(std::string_view object, std::string_view call);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    Event& Text(std::string_view key, std::string_view value);
    Event& Number(std::string_view key, std::int64_t value);
    Event& Truth(std::string_view key, bool value);

private:
    std::string line_;
};

// The record file, or empty.
std::string RecordPath();

} // namespace vqtest
