#pragma once

#include <optional>
#include <string>

#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// The four numbers that decide a voice match; also the people store's
// calibrated set. Distances are voice-embedding distances, lower is closer.
struct RecognitionThresholds {
    double likelyMaxDistance = 0;    // the automatic-name threshold
    double likelyMinMargin = 0;      // how much farther the next-best person must be
    double possibleMaxDistance = 0;  // the suggestion threshold
    double minSampleSeconds = 0;     // least speech before a voice sample is taken

    // The first thing wrong with the set, as a lower-case phrase without a
    // full stop; absent when the numbers are usable.
    std::optional<std::string> problem() const;

    bool operator==(const RecognitionThresholds&) const = default;
};

void to_json(nlohmann::json& j, const RecognitionThresholds& value);
void fromJSON(const JSONReader& reader, RecognitionThresholds& value);

}  // namespace auren
