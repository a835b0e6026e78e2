#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenStorage/Session/Screen/ScreenDisplay.hpp"
#include "AurenStorage/Session/Screen/ScreenTextLine.hpp"

namespace auren {

// One kept snapshot of a display: the picture stood on the screen from
// `start` until at least `end` (seconds on the meeting timeline); its JPEG is
// screen/<id>.jpg.
struct ScreenKeyframe {
    std::string id{};  // a UUID (the writer makes upper-case ones)
    double start = 0;
    double end = 0;
    std::optional<std::vector<ScreenTextLine>> lines{};  // absent until recognised; empty: no text
    std::optional<ScreenDisplay> display{};              // absent in files of schema version 1
    std::optional<std::int64_t> bytes{};                 // JPEG size; absent in files of schema version 1

    // The keyframe's display; a keyframe without one counts as display 0,
    // number 1, main.
    ScreenDisplay source() const { return display.value_or(ScreenDisplay{0, 1, true}); }

    bool operator==(const ScreenKeyframe&) const = default;
};

void to_json(nlohmann::json& j, const ScreenKeyframe& value);
void fromJSON(const JSONReader& reader, ScreenKeyframe& value);

}  // namespace auren
