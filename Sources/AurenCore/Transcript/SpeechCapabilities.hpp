#pragma once

#include <string>
#include <vector>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Transcript/SpeechBackend.hpp"

namespace auren {

// What the speech engine offers for one backend, as the system check reports it.
struct SpeechCapabilities {
    SpeechBackend backend = SpeechBackend::speech;
    bool isAvailable = false;
    std::vector<std::string> supportedLocales;
    std::vector<std::string> installedLocales;

    bool operator==(const SpeechCapabilities&) const = default;
};

void to_json(nlohmann::json& j, const SpeechCapabilities& value);
void fromJSON(const JSONReader& reader, SpeechCapabilities& value);

}  // namespace auren
