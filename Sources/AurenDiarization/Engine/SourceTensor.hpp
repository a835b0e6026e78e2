#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace auren {

// One array read from an upstream weight file (a torch checkpoint or a NumPy
// archive), laid out densely in row-major order. Floating-point arrays keep
// their values in `floats`, integer and Boolean ones in `integers`.
struct SourceTensor {
    enum class Element { float16, bfloat16, float32, float64, int8, uint8, int16, int32, int64, boolean };

    Element element = Element::float32;
    std::vector<std::int64_t> shape;
    std::vector<float> floats;
    std::vector<std::int64_t> integers;

    bool isFloating() const noexcept {
        return element == Element::float16 || element == Element::bfloat16 || element == Element::float32 ||
               element == Element::float64;
    }
    // The number of elements the shape describes.
    std::int64_t count() const noexcept {
        std::int64_t total = 1;
        for (const auto extent : shape) total *= extent;
        return total;
    }
    bool operator==(const SourceTensor&) const = default;
};

}  // namespace auren
