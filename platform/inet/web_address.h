// Whether a text may be handed to a browser as a web page: addresses from files, settings or mail
// must not open local files, run programs or reach other schemes.
#pragma once

#include <string_view>

namespace inet {

// "http://" or "https://" (any case) followed by a host name or bracketed IPv6 address with an
// optional port, then an optional path; no blanks or control characters anywhere. User
// information before an '@' is accepted only when `userInfo` is true.
bool IsWebAddress(std::string_view address, bool userInfo = true);

}  // namespace inet
