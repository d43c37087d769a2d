// Fuzz entry point for the judging of the update page: the first 8 bytes are the installed
// stamp, the rest is the page. The version found is at most 8 bytes of the page, taken after
// "prog.zip=" before the end of the first "<html>", and the offer agrees with it.
#include "ntg/ui/update/update_check.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string_view date = input.substr(0, 8), body = input.substr(date.size());
    const ntg::UpdatePage page = ntg::ParseUpdatePage(body, date);
    using Offer = ntg::UpdatePage::Offer;
    if (page.version.size() > 8) std::abort();
    if (!page.version.empty() && body.find("prog.zip=" + page.version) == std::string_view::npos) std::abort();
    const bool newer = std::string_view(page.version) > date;
    if ((page.offer == Offer::NewVersion) != newer) std::abort();
    if (page.offer == Offer::NoNewVersion && page.version.empty()) std::abort();
    if (page.offer == Offer::None && !page.version.empty()) std::abort();
    return 0;
}
