/*
 * Writes a Guid in the one text form that ParseGuid reads back.
 */
#include "platform/com/guid.h"

#include <cstdio>

namespace com {

std::string FormatGuid(const Guid& guid)
{
    // 2 braces, 32 digits, 4 dashes and the closing zero make 39.
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(guid.data1), static_cast<unsigned>(guid.data2),
                  static_cast<unsigned>(guid.data3), guid.data4[0], guid.data4[1], guid.data4[2], guid.data4[3],
                  guid.data4[4], guid.data4[5], guid.data4[6], guid.data4[7]);
    return text;
}

} // namespace com
