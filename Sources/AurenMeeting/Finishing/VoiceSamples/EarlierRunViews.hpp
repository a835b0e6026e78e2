#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/People/VoiceprintSample.hpp"
#include "AurenSpeakers/Echo/AcousticEchoMask.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"

namespace auren {

// What voice sample planning knows of the earlier runs of a meeting that its
// samples were learned from (VoiceProfileService::earlierRunViews). Only in
// memory.
struct EarlierRunViews {
    // The echo mask the current projection was made with.
    std::optional<AcousticEchoMask> mask;
    // Earlier runs of another labelling than the head's, seen through `mask`
    // (only made when there is one). A key without a projection: the run or
    // its transcript is gone or damaged.
    std::map<std::string, std::optional<SpeakerProjection>> views;
    // Earlier runs whose labelling the head run carries.
    std::set<std::string> sameLabelling;
    // Each same-labelling run whose transcript reads, projected with `mask`
    // and then without one (only without when there is no mask).
    std::map<std::string, std::vector<SpeakerProjection>> retargeted;

    // The run a sample was learned from: its generation up to the last colon;
    // nothing when the generation is absent or has no colon.
    static std::optional<std::string> sourceRun(const VoiceprintSample& sample);

    bool operator==(const EarlierRunViews&) const = default;
};

}  // namespace auren
