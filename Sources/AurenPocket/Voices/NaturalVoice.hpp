#pragma once

#include <string>
#include <string_view>

#include "AurenPocket/Voices/NaturalVoicePack.hpp"

namespace auren {

// The terms under which a voice's reference recording may be used.
enum class NaturalVoiceLicense { cc0, ccBy4, ccByNC4 };

// One natural voice of a pack.
struct NaturalVoice {
    // The engine word that begins every natural-voice identifier.
    static constexpr std::string_view engine = "pocket";

    NaturalVoicePack pack = NaturalVoicePack::english;
    // The voice's name in the engine's voice collection (and its voice-state
    // file "constants_bin/<name>.safetensors"): lower-case ASCII letters,
    // digits and "_".
    std::string name;
    std::string displayName;
    std::string source;
    NaturalVoiceLicense license = NaturalVoiceLicense::cc0;

    bool operator==(const NaturalVoice&) const = default;
};

}  // namespace auren
