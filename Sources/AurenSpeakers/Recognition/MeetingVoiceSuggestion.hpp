#pragma once

#include <string>

#include "AurenCore/People/SpeakerMatch.hpp"

namespace auren {

// A person suggested for a speaker of a meeting that has no person yet,
// resting on the voice of a speaker already linked to that person.
struct MeetingVoiceSuggestion {
    std::string speakerID;        // the speaker without a person
    std::string profileID;        // the suggested person
    std::string profileName;      // the person's name as the meeting shows it
    std::string anchorSpeakerID;  // the linked speaker the suggestion rests on
    double distance = 0;          // between the speaker's voice and the person's
    bool mergeable = false;       // alike enough, over enough speech on both sides, to merge

    // The suggestion as a `possible` match.
    SpeakerMatch match() const {
        return SpeakerMatch{speakerID, profileID, profileName, distance, RecognitionTier::possible};
    }

    bool operator==(const MeetingVoiceSuggestion&) const = default;
};

}  // namespace auren
