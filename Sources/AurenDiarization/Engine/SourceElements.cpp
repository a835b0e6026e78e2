/*
 * Decodes single array elements from raw bytes into a tensor's values and checks array sizes.
 * Floating-point types are widened or narrowed to float and go to `floats`, the others to
 * `integers` as 64-bit values; the shape is left to the caller.
 */
#include "AurenDiarization/Engine/SourceElements.hpp"

#include <bit>
#include <cmath>
#include <cstring>

namespace auren::SourceElements {

namespace {

// Copying with memcpy lets the bytes start at any address, as a direct cast could break alignment
// rules.
template <class T>
T sourceElementLoad(const unsigned char* bytes) noexcept {
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

}  // namespace

std::size_t width(SourceTensor::Element element) noexcept {
    using E = SourceTensor::Element;
    switch (element) {
        case E::float16:
        case E::bfloat16:
        case E::int16: return 2;
        case E::float32:
        case E::int32: return 4;
        case E::float64:
        case E::int64: return 8;
        case E::int8:
        case E::uint8:
        case E::boolean: return 1;
    }
    return 1;
}

std::optional<std::int64_t> checkedCount(const std::int64_t* shape, std::size_t rank) noexcept {
    std::int64_t total = 1;
    for (std::size_t index = 0; index < rank; ++index) {
        const auto extent = shape[index];
        // Checking each extent before multiplying keeps the product within 2^52, so it cannot
        // overflow. Rank 0 gives 1, and a zero extent gives 0 while later extents are still
        // checked.
        if (extent < 0 || extent > maximumCount) return std::nullopt;
        total *= extent;
        if (total > maximumCount) return std::nullopt;
    }
    return total;
}

float halfToFloat(std::uint16_t bits) noexcept {
    const std::uint32_t sign = (bits & 0x8000u) << 16;
    const std::uint32_t exponent = (bits >> 10) & 0x1Fu;
    const std::uint32_t mantissa = bits & 0x3FFu;
    if (exponent == 0) {
        // Subnormals have no implicit leading one and are worth mantissa · 2^-24; zero takes this
        // path too and keeps its sign.
        const float magnitude = std::ldexp(static_cast<float>(mantissa), -24);
        return sign != 0 ? -magnitude : magnitude;
    }
    std::uint32_t word;
    if (exponent == 31) {
        // Infinities and NaNs keep their mantissa bits.
        word = sign | 0x7F800000u | (mantissa << 13);
    } else {
        // 112 is the difference of the exponent biases, 127 - 15: 0x3C00 has exponent 15, which
        // becomes 127, giving 1.0.
        word = sign | ((exponent + 112) << 23) | (mantissa << 13);
    }
    return std::bit_cast<float>(word);
}

void append(SourceTensor& tensor, const unsigned char* bytes) {
    using E = SourceTensor::Element;
    switch (tensor.element) {
        case E::float16: tensor.floats.push_back(halfToFloat(sourceElementLoad<std::uint16_t>(bytes))); return;
        // A bfloat16 is the upper half of a float's bits: 0x3F80 becomes 0x3F800000, which is 1.0.
        case E::bfloat16:
            tensor.floats.push_back(
                std::bit_cast<float>(static_cast<std::uint32_t>(sourceElementLoad<std::uint16_t>(bytes)) << 16));
            return;
        case E::float32: tensor.floats.push_back(sourceElementLoad<float>(bytes)); return;
        case E::float64: {
            // A double beyond the float range becomes an infinity explicitly.
            const double value = sourceElementLoad<double>(bytes);
            // Converting an out-of-range finite double to float is undefined in C++, hence the
            // test first; NaN and infinities convert as they are.
            if (std::isfinite(value) && std::fabs(value) > 3.4028234663852886e38) {
                tensor.floats.push_back(value > 0 ? INFINITY : -INFINITY);
            } else {
                tensor.floats.push_back(static_cast<float>(value));
            }
            return;
        }
        case E::int8: tensor.integers.push_back(sourceElementLoad<std::int8_t>(bytes)); return;
        case E::uint8: tensor.integers.push_back(sourceElementLoad<std::uint8_t>(bytes)); return;
        case E::boolean: tensor.integers.push_back(bytes[0] != 0 ? 1 : 0); return;
        case E::int16: tensor.integers.push_back(sourceElementLoad<std::int16_t>(bytes)); return;
        case E::int32: tensor.integers.push_back(sourceElementLoad<std::int32_t>(bytes)); return;
        case E::int64: tensor.integers.push_back(sourceElementLoad<std::int64_t>(bytes)); return;
    }
}

}  // namespace auren::SourceElements
