#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace auren {

// The element types a safetensors file may name, with their sizes.
enum class SafetensorsDType { f64, f32, f16, bf16, i64, i32, i16, i8, u64, u32, u16, u8, boolean };

// The dtype of its header text ("F32", "BF16", ...); none for an unknown one.
std::optional<SafetensorsDType> safetensorsDType(std::string_view text);
std::string_view safetensorsDTypeText(SafetensorsDType dtype);
std::size_t safetensorsDTypeSize(SafetensorsDType dtype);

// One tensor of a checked file: its bytes lie inside the file's data and
// hold exactly the elements its shape counts.
struct SafetensorsTensor {
    std::string name;
    SafetensorsDType dtype = SafetensorsDType::f32;
    std::vector<std::uint64_t> shape;
    std::span<const std::byte> bytes;

    std::uint64_t elementCount() const;
};

}  // namespace auren
