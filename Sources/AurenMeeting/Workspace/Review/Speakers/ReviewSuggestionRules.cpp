/*
 * Builds the link and rename actions for the people proposed for speakers, or for the user's own
 * speaker, and returns them without applying any. A proposal counts only when its profile is among
 * the given people, and a speaker's link comes directly before its rename.
 */
#include "AurenMeeting/Workspace/Review/Speakers/ReviewSuggestionRules.hpp"

#include <algorithm>
#include <optional>
#include <set>

namespace auren {

ReviewSuggestionRules::Confirmations ReviewSuggestionRules::confirmations(
    const std::vector<ProjectedSpeaker>& speakers, const MeetingVoiceMatches& voices,
    const std::vector<SpeakerProfile>& people) {
    std::set<std::string> known;
    for (const SpeakerProfile& person : people) known.insert(person.id);

    Confirmations made;
    for (const ProjectedSpeaker& listed : speakers) {
        const auto found = std::find_if(speakers.begin(), speakers.end(),
                                        [&](const ProjectedSpeaker& speaker) { return speaker.id == listed.id; });
        std::optional<SpeakerMatch> proposal;
        // A voice suggestion replaces the saved one outright. If it names someone who is not among
        // `people`, the speaker is skipped below, even when its saved suggestion names a known
        // person.
        if (const std::optional<MeetingVoiceSuggestion> voice = voices.suggestion(found->id)) {
            proposal = voice->match();
        } else {
            proposal = found->suggestion;
        }
        if (!proposal || !known.contains(proposal->profileID)) continue;

        // Recorded only after the check above, so the map and the actions cover the same speakers.
        made.suggestions[found->id] = proposal->profileID;
        const auto person = std::find_if(people.begin(), people.end(),
                                         [&](const SpeakerProfile& p) { return p.id == proposal->profileID; });
        const std::string name = person != people.end() ? person->displayName : proposal->profileName;
        made.actions.push_back({SpeakerEditAction::LinkProfile{found->id, proposal->profileID}});
        made.actions.push_back({SpeakerEditAction::Rename{found->id, name}});
    }
    return made;
}

std::vector<SpeakerEditAction> ReviewSuggestionRules::markingSelf(const std::string& speakerID,
                                                                  const std::vector<SpeakerProfile>& people,
                                                                  const std::string& accountName) {
    const auto self = std::find_if(people.begin(), people.end(), [](const SpeakerProfile& p) { return p.isSelf; });
    // Without a profile for the user there is nothing to link to, so the name alone is set; once
    // there is one, its display name is used and `accountName` is ignored.
    if (self == people.end()) return {{SpeakerEditAction::Rename{speakerID, accountName}}};
    return {{SpeakerEditAction::LinkProfile{speakerID, self->id}},
            {SpeakerEditAction::Rename{speakerID, self->displayName}}};
}

}  // namespace auren
