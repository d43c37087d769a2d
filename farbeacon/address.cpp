#include "farbeacon/address.h"

#include "platform/sys/online.h"

namespace farbeacon {

bool IsPublicAddress(std::string_view dotted)
{
    for (const std::string_view prefix : {"0.", "127.", "10.", "192.168.", "169.254.", "192.0.2."}) {
        if (dotted.starts_with(prefix))
            return false;
    }
    for (int second = 16; second <= 31; ++second) {
        if (dotted.starts_with("172." + std::to_string(second) + "."))
            return false;
    }
    return true;
}

std::string FirstPublicAddress(const std::vector<std::string>& addresses)
{
    for (const std::string& address : addresses) {
        if (IsPublicAddress(address))
            return address;
    }
    return {};
}

std::vector<std::string> SystemAddresses::LocalIPv4Addresses()
{
    return sys::LocalIPv4Addresses();
}

std::string GetLocalPublicIp(AddressSource& source)
{
    return FirstPublicAddress(source.LocalIPv4Addresses());
}

std::string EchoAnswerAddress(std::string_view body)
{
    constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";
    const std::size_t first = body.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos)
        return {};
    const std::string_view address = body.substr(first, body.find_last_not_of(kWhiteSpace) - first + 1);

    int parts = 0;
    std::size_t at = 0;
    while (true) {
        std::size_t digits = 0;
        int value = 0;
        while (at + digits < address.size() && digits < 4 && address[at + digits] >= '0' && address[at + digits] <= '9')
            value = value * 10 + (address[at + digits++] - '0');
        if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && address[at] == '0'))
            return {};
        at += digits;
        if (++parts == 4)
            break;
        if (at >= address.size() || address[at] != '.')
            return {};
        ++at;
    }
    return at == address.size() ? std::string(address) : std::string();
}

} // namespace farbeacon
