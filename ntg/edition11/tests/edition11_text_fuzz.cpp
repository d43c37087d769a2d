// Fuzz target for the outside texts edition 1.1 takes apart itself: a desktop
// entry's command (up to the first NUL) and a stored message header (the rest).
#include "ntg/edition11/edition11_jobs.h"
#include "ntg/edition11/mail_client_check.h"
#include "platform/mime/mime.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto nul = input.find('\0');
    const std::string_view command = input.substr(0, nul);
    const std::string_view header = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);

    // The program file is a piece of the command, never a path.
    const std::string exe = ntg::edition11::ExeNameOfCommand(command);
    if (command.find(exe) == std::string_view::npos) Fail("program file not taken from the command");
    if (exe.find('/') != std::string::npos) Fail("program file with a folder");

    // One line more than the header, the marker among them, no line end inside a line.
    const auto lines = ntg::edition11::OwnHeaderNoticeLines(header);
    if (lines.size() != mime::SplitLines(header).size() + 1) Fail("notice line count");
    const std::size_t marker = lines.size() < 3 ? 0 : lines.size() - 3;
    if (lines[marker] != "X-Nettlegard: Filtered") Fail("marker not before the last two lines");
    for (const auto& line : lines)
        if (line.find_first_of("\r\n") != std::string::npos) Fail("line end inside a notice line");
    return 0;
}
