#pragma once

#include <functional>
#include <ranges>
#include <string>
#include <string_view>

namespace auren {

// The pieces in order with `separator` between each two, none before the
// first or after the last (an empty piece still gets its separators). Each
// piece is what `projection` gives for an element (the element itself by
// default), anything a string can be appended from.
template <std::ranges::input_range Pieces, class Projection = std::identity>
std::string joined(Pieces&& pieces, std::string_view separator = {}, Projection projection = {}) {
    std::string out;
    bool first = true;
    for (auto&& piece : pieces) {
        if (!first) out += separator;
        first = false;
        out += std::invoke(projection, piece);
    }
    return out;
}

}  // namespace auren
