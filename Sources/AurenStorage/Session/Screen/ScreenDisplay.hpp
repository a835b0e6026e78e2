#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// One display of a meeting: the system's identifier, its number within the
// meeting (1 to 64, kept across capture restarts) and whether it was the main
// display when it was numbered.
struct ScreenDisplay {
    std::uint32_t id = 0;
    std::int64_t number = 0;
    bool isMain = false;

    // The display's name for people: "Display 2"; "Main display"; or, when
    // the main display changed during the meeting, "Display 3, main".
    std::string label(bool severalMain) const;

    bool operator==(const ScreenDisplay&) const = default;
};

void to_json(nlohmann::json& j, const ScreenDisplay& value);
void fromJSON(const JSONReader& reader, ScreenDisplay& value);

}  // namespace auren

template <>
struct std::hash<auren::ScreenDisplay> {
    std::size_t operator()(const auren::ScreenDisplay& display) const noexcept {
        const std::size_t a = std::hash<std::uint32_t>{}(display.id);
        const std::size_t b = std::hash<std::int64_t>{}(display.number);
        return (a * 31 + b) * 2 + (display.isMain ? 1 : 0);
    }
};
