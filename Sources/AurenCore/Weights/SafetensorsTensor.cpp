/*
 * Maps element types to their header text and byte size through a single table, which the lookups
 * in both directions scan, and derives a tensor's element count from it.
 */
#include "AurenCore/Weights/SafetensorsTensor.hpp"

#include <array>
#include <utility>

namespace auren {

namespace {

struct SafetensorsDTypeRow {
    SafetensorsDType dtype;
    std::string_view text;
    std::size_t size;
};

// A new dtype needs a row here, or its text will not be recognised.
constexpr std::array<SafetensorsDTypeRow, 13> safetensorsDTypeRows{{
    {SafetensorsDType::f64, "F64", 8},  {SafetensorsDType::f32, "F32", 4},  {SafetensorsDType::f16, "F16", 2},
    {SafetensorsDType::bf16, "BF16", 2}, {SafetensorsDType::i64, "I64", 8},  {SafetensorsDType::i32, "I32", 4},
    {SafetensorsDType::i16, "I16", 2},  {SafetensorsDType::i8, "I8", 1},    {SafetensorsDType::u64, "U64", 8},
    {SafetensorsDType::u32, "U32", 4},  {SafetensorsDType::u16, "U16", 2},  {SafetensorsDType::u8, "U8", 1},
    {SafetensorsDType::boolean, "BOOL", 1},
}};

const SafetensorsDTypeRow& safetensorsDTypeRow(SafetensorsDType dtype) {
    for (const auto& row : safetensorsDTypeRows) {
        if (row.dtype == dtype) return row;
    }
    // Reached only for a value without a row; index 1 is F32, so that row must keep its place.
    return safetensorsDTypeRows[1];
}

}  // namespace

// The match is exact and case-sensitive: "f32" gives nothing.
std::optional<SafetensorsDType> safetensorsDType(std::string_view text) {
    for (const auto& row : safetensorsDTypeRows) {
        if (row.text == text) return row.dtype;
    }
    return std::nullopt;
}

std::string_view safetensorsDTypeText(SafetensorsDType dtype) { return safetensorsDTypeRow(dtype).text; }

std::size_t safetensorsDTypeSize(SafetensorsDType dtype) { return safetensorsDTypeRow(dtype).size; }

// Counted from the bytes rather than the shape: 24 bytes of F32 are 6 elements.
std::uint64_t SafetensorsTensor::elementCount() const { return bytes.size() / safetensorsDTypeSize(dtype); }

}  // namespace auren
