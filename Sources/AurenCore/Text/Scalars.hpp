#pragma once

#include <cstddef>
#include <string_view>

// Stepping through UTF-8 text one code point at a time, by byte offset, for
// rules that test single characters around a position (a comma after a
// match, an opening quote before it). An ill-formed sequence reads as one
// U+FFFD covering the bytes ICU would take for it.
namespace auren::Scalars {

struct Scalar {
    char32_t value = 0;
    std::size_t length = 0;  // bytes; 0 only at the end (or start) of the text
};

// The code point that starts at byte `offset`; length 0 at or past the end.
Scalar at(std::string_view utf8, std::size_t offset);

// The code point that ends at byte `offset`; length 0 at the start.
Scalar before(std::string_view utf8, std::size_t offset);

// Whether any code point of the text satisfies `test`.
template <class Test>
bool any(std::string_view utf8, Test test) {
    for (std::size_t i = 0; i < utf8.size();) {
        const Scalar scalar = at(utf8, i);
        if (test(scalar.value)) return true;
        i += scalar.length;
    }
    return false;
}

}  // namespace auren::Scalars
