// The mark ORed into the top-right corner of every delivered picture (OverlayLogo). It is all
// zeros: ORing it changes nothing, so no mark is drawn until one is chosen for the product.
#include "corvista/decoder/convert.h"

namespace corvista::mpeg2 {

const LogoBitmap& logo_bitmap() {
    static constexpr LogoBitmap kLogo{};
    return kLogo;
}

}  // namespace corvista::mpeg2
