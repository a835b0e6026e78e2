#pragma once

#include <string_view>

namespace auren::HTMLReader {

// The walk over a parsed page that collects its readable text.
struct Walker {
    // Whether an element's inline `style` attribute hides it (its display is
    // `none` by the attribute alone).
    static bool hidesElement(std::string_view style);
};

}  // namespace auren::HTMLReader
