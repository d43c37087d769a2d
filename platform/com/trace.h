// Trace lines of the component layer: why a class could not be created, a
// module not loaded, a registration not written.
#pragma once

#include <functional>
#include <string_view>

namespace com {

// Sends the layer's trace lines to `sink` (a program's trace window, a test);
// an empty sink restores the default, standard error. Each module keeps its own.
void SetTraceSink(std::function<void(std::string_view line)> sink);

void Trace(std::string_view line);

} // namespace com
