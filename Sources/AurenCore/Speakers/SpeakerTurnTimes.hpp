#pragma once

#include <string>
#include <vector>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Speakers/WordSpan.hpp"
#include "AurenCore/Speakers/WordTimingQuality.hpp"

namespace auren {

// The timing part of one turn, saved so that it can be restored.
struct SpeakerTurnTimes {
    std::string turnID;
    std::vector<WordSpan> spans;
    double start = 0;
    double end = 0;
    WordTimingQuality timing = WordTimingQuality::measured;

    bool operator==(const SpeakerTurnTimes&) const = default;
};

void to_json(nlohmann::json& j, const SpeakerTurnTimes& value);
void fromJSON(const JSONReader& reader, SpeakerTurnTimes& value);

}  // namespace auren
