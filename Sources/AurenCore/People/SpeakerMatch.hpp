#pragma once

#include <string>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/People/RecognitionTier.hpp"

namespace auren {

// One speaker of a run matched by voice to one known person.
struct SpeakerMatch {
    std::string speakerID;
    std::string profileID;
    std::string profileName;  // the person's name when matched
    double distance = 0;
    RecognitionTier tier = RecognitionTier::possible;

    bool operator==(const SpeakerMatch&) const = default;
};

void to_json(nlohmann::json& j, const SpeakerMatch& value);
void fromJSON(const JSONReader& reader, SpeakerMatch& value);

}  // namespace auren
