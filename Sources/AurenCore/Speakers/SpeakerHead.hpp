/*
 * Declares a small versioned record and its JSON functions.
 */
#pragma once

#include <cstdint>
#include <string>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Base/Date.hpp"

namespace auren {

// speakers/head.json: names the session's current diarization run.
struct SpeakerHead {
    std::int64_t schemaVersion = 1;
    std::string runID;
    Date updatedAt{};

    // Compares `updatedAt` too, so two heads naming the same run at different times are unequal.
    bool operator==(const SpeakerHead&) const = default;
};

void to_json(nlohmann::json& j, const SpeakerHead& value);
void fromJSON(const JSONReader& reader, SpeakerHead& value);

}  // namespace auren
