#pragma once

#include <map>
#include <optional>
#include <string>

#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// The three choices of a natural-voice render, with the key/value form a
// reading's manifest stores and a render reads back: "check" ("on" or
// "off", always), "fallbackVoice" (when set), "spokenForm" ("on", when on).
struct NaturalRenderSettings {
    // The system voice for paragraphs the natural voice cannot read; none
    // lets the renderer choose.
    std::optional<std::string> fallbackVoice;
    bool checked = true;
    bool spokenForm = false;

    bool operator==(const NaturalRenderSettings&) const = default;

    std::map<std::string, std::string> values() const;
    // Exact comparison: check is off only for "off", spoken form on only for
    // "on"; other keys are ignored. An empty map gives the defaults.
    static NaturalRenderSettings fromValues(const std::map<std::string, std::string>& values);
};

// {"fallbackVoice" (only when set), "checked", "spokenForm"}; the two
// booleans are required when read.
void to_json(nlohmann::json& j, const NaturalRenderSettings& value);
void fromJSON(const JSONReader& reader, NaturalRenderSettings& value);

}  // namespace auren
