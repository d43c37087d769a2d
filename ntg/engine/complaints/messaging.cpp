#include "ntg/engine/complaints/messaging.h"

namespace ntg {

std::vector<std::string> TMessaging::DecodedHeaderLines(const std::vector<std::string>& rawLines) {
    return mime::DecodedHeaderLines(rawLines);
}

std::string TMessaging::DecodedTextBody(const mime::Part& message) {
    return mime::LastTextBody(message);
}

}  // namespace ntg
