#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace auren {

// A random (version 4) UUID. Written upper-case everywhere:
// "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
struct UUID {
    std::array<std::uint8_t, 16> bytes{};

    static UUID random();
    // Reads the 8-4-4-4-12 hexadecimal form in either case.
    static std::optional<UUID> parse(std::string_view text);

    std::string uuidString() const;

    bool operator==(const UUID&) const = default;
};

// A new random UUID's upper-case text.
inline std::string newUUIDString() { return UUID::random().uuidString(); }

}  // namespace auren

// Hashes all sixteen bytes: ids read from files need not be random.
template <>
struct std::hash<auren::UUID> {
    std::size_t operator()(const auren::UUID& id) const noexcept {
        return std::hash<std::string_view>{}(
            std::string_view(reinterpret_cast<const char*>(id.bytes.data()), id.bytes.size()));
    }
};
