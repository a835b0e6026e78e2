#pragma once

#include <string>

#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// One voice, a system voice or a natural one, for lists, menus and the
// choice of a voice.
struct VoiceDescriptor {
    // A system voice's identifier, or a natural voice's "pocket:..." one.
    std::string id;
    // The display name the voice reports.
    std::string name;
    // The voice's language tag as the voice reports it ("en-US").
    std::string language;
    // "default", "enhanced", "premium" or "unknown" for system voices;
    // "natural" for natural voices.
    std::string quality;
    // A novelty voice.
    bool novelty = false;
    // A personal voice recorded by the user.
    bool personal = false;

    bool operator==(const VoiceDescriptor&) const = default;
};

// An object of exactly the six fields, every one required when read.
void to_json(nlohmann::json& j, const VoiceDescriptor& value);
void fromJSON(const JSONReader& reader, VoiceDescriptor& value);

}  // namespace auren
