#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "AurenDiarization/Engine/SourceTensor.hpp"

namespace auren::SourceElements {

// The largest array the readers build, in elements: far above the largest
// upstream weight, far below what a forged shape could ask for.
inline constexpr std::int64_t maximumCount = std::int64_t{1} << 26;
// The most dimensions an array may have.
inline constexpr std::size_t maximumRank = 8;

// Bytes per element of a type.
std::size_t width(SourceTensor::Element element) noexcept;

// The product of `shape`, or nothing when an extent is negative or the
// product passes `maximumCount`.
std::optional<std::int64_t> checkedCount(const std::int64_t* shape, std::size_t rank) noexcept;

// Appends the element at `bytes` (little-endian, `width(element)` bytes) to
// the tensor's values.
void append(SourceTensor& tensor, const unsigned char* bytes);

// An IEEE half-precision or bfloat16 bit pattern as a float.
float halfToFloat(std::uint16_t bits) noexcept;

}  // namespace auren::SourceElements
