#pragma once

#include <cstddef>
#include <string_view>

namespace auren::Graphemes {

// The number of user-perceived characters (extended grapheme clusters) of
// UTF-8 text. Text limits such as "at most 100 characters" count these.
std::size_t count(std::string_view utf8);

}  // namespace auren::Graphemes
