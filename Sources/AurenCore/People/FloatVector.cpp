/*
 * Writes a float vector as one base64 string and reads it back, using shifts so that the byte
 * order is the same on every host.
 */
#include "AurenCore/People/FloatVector.hpp"

#include <bit>
#include <cstdint>

#include "AurenCore/Base/Base64.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const FloatVector& value) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(value.values.size() * 4);
    for (const float f : value.values) {
        const auto bits = std::bit_cast<std::uint32_t>(f);
        // Lowest byte first: 1.0f has the bits 0x3F800000 and is written as 00 00 80 3F.
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
    }
    j = Base64::encode(bytes);
}

void fromJSON(const JSONReader& reader, FloatVector& value) {
    const auto text = reader.decode<std::string>();
    const auto bytes = Base64::decode(text);
    // Checked before `value` is cleared; a multiple of four also keeps `i + 3` within the bytes
    // below.
    if (!bytes || bytes->size() % 4 != 0) reader.fail("Expected base64 of little-endian Float32 values.");
    value.values.clear();
    value.values.reserve(bytes->size() / 4);
    for (std::size_t i = 0; i < bytes->size(); i += 4) {
        const std::uint32_t bits = std::uint32_t{(*bytes)[i]} | (std::uint32_t{(*bytes)[i + 1]} << 8) |
                                   (std::uint32_t{(*bytes)[i + 2]} << 16) | (std::uint32_t{(*bytes)[i + 3]} << 24);
        value.values.push_back(std::bit_cast<float>(bits));
    }
}

}  // namespace auren
