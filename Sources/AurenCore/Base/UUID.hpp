#pragma once

#include <array>
#include <cstdint>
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
