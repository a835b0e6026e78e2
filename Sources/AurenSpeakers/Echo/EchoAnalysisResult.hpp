#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenSpeakers/Echo/AcousticEchoMask.hpp"
#include "AurenSpeakers/Echo/EchoDelayFit.hpp"

namespace auren::EchoAnalysis {

enum class Verdict {
    // The call comes back in the microphone at a consistent delay: a delay
    // fit and a mask.
    echo,
    // The call was audible but no consistent delay within limits was found
    // (or the microphone is too short for one window): a delay fit, no mask.
    noEcho,
    // No call audio, an empty track, or silence in every window examined.
    noSystemAudio,
    // Longer than the echo check analyses and stores; set by the echo check.
    tooLong,
};

std::string_view rawValue(Verdict verdict);
std::optional<Verdict> verdictFromRawValue(std::string_view raw);
void to_json(nlohmann::json& j, const Verdict& value);
void fromJSON(const JSONReader& reader, Verdict& value);

// What the analysis found.
struct Result {
    Verdict verdict = Verdict::noSystemAudio;
    std::optional<DelayFit> delay;
    std::optional<AcousticEchoMask> mask;

    bool operator==(const Result&) const = default;
};

}  // namespace auren::EchoAnalysis
