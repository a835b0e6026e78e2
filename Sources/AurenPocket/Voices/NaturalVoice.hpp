#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "AurenPocket/Voices/NaturalVoicePack.hpp"

namespace auren {

// The terms under which a voice's reference recording may be used.
enum class NaturalVoiceLicense { cc0, ccBy4, ccByNC4 };

// The encoded form: "CC0", "CC BY 4.0" or "CC BY-NC 4.0".
std::string_view naturalVoiceLicenseRawValue(NaturalVoiceLicense license);
// Exactly one of the three encoded forms; nothing for any other text.
std::optional<NaturalVoiceLicense> naturalVoiceLicense(std::string_view rawValue);
// False only for the non-commercial licence: such a voice is not offered.
bool naturalVoiceLicenseAllowsCommercialUse(NaturalVoiceLicense license);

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

    // "pocket:" + the pack's language code + ":" + name ("pocket:en:alba").
    std::string id() const;
    // "Natural — " + displayName + " (" + the pack's language name + ")".
    std::string title() const;

    bool operator==(const NaturalVoice&) const = default;
};

}  // namespace auren
