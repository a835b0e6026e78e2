#pragma once

#include <cstddef>
#include <vector>

namespace auren {

// The decoder's alignment weights as the engine hands them over: one row per
// decoder token position (first row first), one column per audio frame;
// elements `strides[d]` elements apart along dimension d, in raw bytes of
// `type`.
struct AlignmentWeights {
    enum class Type { float16, float32, float64, int32 };

    std::vector<std::size_t> shape;
    std::vector<std::size_t> strides;
    Type type = Type::float32;
    std::vector<std::byte> bytes;

    bool operator==(const AlignmentWeights&) const = default;

    // Bytes an element of `type` takes.
    static std::size_t elementSize(Type type) noexcept {
        switch (type) {
        case Type::float16: return 2;
        case Type::float32: return 4;
        case Type::float64: return 8;
        case Type::int32: return 4;
        }
        return 4;
    }
};

}  // namespace auren
