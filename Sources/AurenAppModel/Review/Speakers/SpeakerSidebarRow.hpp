#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/People/SpeakerMatch.hpp"
#include "AurenSpeakers/Projection/ProjectedSpeaker.hpp"

namespace auren {

// What one row of the speakers sidebar shows of one speaker, made ready by
// the review window. Compared field by field.
struct SpeakerSidebarRow {
    ProjectedSpeaker speaker{ProjectedSpeaker::Parts{}};
    std::vector<std::string> previews;  // up to two short texts of the speaker's turns
    bool isSelf = false;                // linked to the person marked as the user
    // The person whose recognised voice named the speaker automatically.
    std::optional<std::string> automaticProfileID;
    std::optional<SpeakerMatch> suggestion;  // the person offered for the speaker
    bool suggestionFromVoice = false;        // offered from the voices of this meeting
    bool canPlay = false;                    // sample clips can be played now

    // A line for the suggestion, or else for the automatic name.
    bool hasExtraLine() const { return suggestion.has_value() || automaticProfileID.has_value(); }

    bool operator==(const SpeakerSidebarRow&) const = default;
};

}  // namespace auren
