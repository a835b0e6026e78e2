#pragma once

#include <map>
#include <string>
#include <vector>

#include "AurenCore/People/SpeakerProfile.hpp"
#include "AurenCore/Speakers/SpeakerEditAction.hpp"
#include "AurenSpeakers/Projection/ProjectedSpeaker.hpp"
#include "AurenSpeakers/Recognition/MeetingVoiceMatches.hpp"

namespace auren {

// The decisions behind acting on the people the review proposes for its
// speakers, apart from the review that queues them: which speakers Confirm
// All links to whom, and what marking a speaker as the user shows. Pure
// functions of their arguments.
struct ReviewSuggestionRules {
    // What Confirm All shows and saves.
    struct Confirmations {
        std::vector<SpeakerEditAction> actions;           // a link and a rename per speaker, in speaker order
        std::map<std::string, std::string> suggestions;  // speaker id -> person id
        bool operator==(const Confirmations&) const = default;
    };

    // For each speaker (looked up again as the first of `speakers` with its
    // id): its proposal, the voice analysis's suggestion before the saved
    // recognition's, when it names one of `people`; linked to that person
    // and renamed to the person's display name. Speakers without such a
    // proposal are left out.
    static Confirmations confirmations(const std::vector<ProjectedSpeaker>& speakers,
                                       const MeetingVoiceMatches& voices, const std::vector<SpeakerProfile>& people);

    // What marking the speaker as the user shows: linked to and renamed after
    // the first of `people` who is the user; while none is, only renamed to
    // `accountName`.
    static std::vector<SpeakerEditAction> markingSelf(const std::string& speakerID,
                                                      const std::vector<SpeakerProfile>& people,
                                                      const std::string& accountName);
};

}  // namespace auren
