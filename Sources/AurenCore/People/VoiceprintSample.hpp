#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/People/FloatVector.hpp"
#include "AurenCore/People/RecordingCondition.hpp"

namespace auren {

// One voice sample of a known person, learned from one meeting. Identified
// by `id`, unique over the whole people store.
struct VoiceprintSample {
    std::string id;
    std::string sessionID;
    std::string sessionName;
    std::vector<std::string> speakerIDs;  // the meeting's speakers whose turns make the sample
    double speechSeconds = 0;
    FloatVector embedding;
    RecordingCondition condition = RecordingCondition::room;
    bool weak = false;  // less speech than the minimum sample length
    std::int64_t droppedOutlierTurns = 0;
    Date addedAt{};
    // "<labelling run id>:<edit journal size>" of the labels it was learned from.
    std::optional<std::string> generation;
    std::optional<std::string> inputDigest;

    // For logs: ids, counts and flags only, never names, times or vectors.
    std::string description() const;
    std::vector<std::pair<std::string, std::string>> debugFields() const;

    bool operator==(const VoiceprintSample&) const = default;
};

void to_json(nlohmann::json& j, const VoiceprintSample& value);
void fromJSON(const JSONReader& reader, VoiceprintSample& value);

}  // namespace auren
