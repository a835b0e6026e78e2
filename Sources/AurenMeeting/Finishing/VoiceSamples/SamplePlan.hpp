#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/People/VoiceprintSample.hpp"
#include "AurenSpeakers/Projection/ProjectedTurn.hpp"

namespace auren {

// What must happen to one person's voice sample from one meeting: learn it
// (again) from the turns of the meeting speakers linked to the person, or
// remove it. Made by VoiceProfileService::plan; only in memory.
struct SamplePlan {
    enum class Action { remove = 0, extract = 1 };

    std::string profileID;
    // The person's first sample (in the person's order) learned from this meeting.
    std::optional<VoiceprintSample> existing;
    std::vector<std::string> speakerIDs;  // the linked meeting speakers, in the projection's speaker order
    std::vector<ProjectedTurn> turns;     // their candidate turns, in the projection's order
    std::string digest;                   // the input digest of `speakerIDs` on the projection
    Action action = Action::remove;
    // When no sample can be computed from `turns` after all, `existing` stays.
    bool keepWhenUnlearnable = false;

    bool operator==(const SamplePlan&) const = default;
};

}  // namespace auren
