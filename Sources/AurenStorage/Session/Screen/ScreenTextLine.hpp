#pragma once

#include <string>

#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// One recognised line of text of a screen keyframe, with its box as
// fractions of the image's width and height (stored as the text recognition
// delivers them; a valid file has each between 0 and 1).
struct ScreenTextLine {
    std::string text{};
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    float confidence = 0;  // 0 to 1

    bool operator==(const ScreenTextLine&) const = default;
};

void to_json(nlohmann::json& j, const ScreenTextLine& value);
void fromJSON(const JSONReader& reader, ScreenTextLine& value);

}  // namespace auren
