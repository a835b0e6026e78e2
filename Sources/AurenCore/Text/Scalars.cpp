/*
 * Decodes the one code point after or before a byte offset with ICU's macros, which move a cursor
 * whose travel gives the length.
 */
#include "AurenCore/Text/Scalars.hpp"

#include <unicode/utf8.h>

namespace auren::Scalars {

Scalar at(std::string_view utf8, std::size_t offset) {
    if (offset >= utf8.size()) return {};
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    auto i = static_cast<int32_t>(offset);
    UChar32 c = 0;
    U8_NEXT(bytes, i, static_cast<int32_t>(utf8.size()), c);
    return {c < 0 ? U'\uFFFD' : static_cast<char32_t>(c), static_cast<std::size_t>(i) - offset};
}

// U8_PREV moves the cursor back to the sequence's first byte: in "aé", from offset 3 to 1, so the
// length is 2.
Scalar before(std::string_view utf8, std::size_t offset) {
    if (offset == 0 || offset > utf8.size()) return {};
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    auto i = static_cast<int32_t>(offset);
    UChar32 c = 0;
    U8_PREV(bytes, 0, i, c);
    return {c < 0 ? U'\uFFFD' : static_cast<char32_t>(c), offset - static_cast<std::size_t>(i)};
}

}  // namespace auren::Scalars
