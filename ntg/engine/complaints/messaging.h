// Display text of a fetched message: its header lines with encoded words decoded, and the text of
// its last text part, both as UTF-8.
#pragma once

#include "platform/mime/mime.h"

#include <string>
#include <vector>

namespace ntg {

struct TMessaging {
    // One entry per raw line (a header fetched with Top(n, 0), or a whole message), each with its
    // RFC 2047 encoded words decoded.
    static std::vector<std::string> DecodedHeaderLines(const std::vector<std::string>& rawLines);
    // The body of the last part whose primary type is "text", converted from its charset; empty
    // when there is none.
    static std::string DecodedTextBody(const mime::Part& message);
};

}  // namespace ntg
