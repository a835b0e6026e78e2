/*
 * Builds the rows in the projection's speaker order; shown turns, suggestions and editability are
 * fetched once, before the loop, and every row is filled from them.
 */
#include "AurenAppModel/Review/Speakers/SpeakerSidebarRows.hpp"

#include <optional>
#include <string>
#include <utility>

namespace auren {

std::vector<SpeakerSidebarRow> speakerSidebarRows(const ReviewSession& review, bool ready) {
    std::vector<SpeakerSidebarRow> rows;
    const ReviewSession::State& state = review.state();
    if (!state.projection) return rows;
    const ReviewShownTurns shown = review.shown();
    const ReviewSuggestions suggestions = review.suggestions();
    const ReviewEditability editability = review.editability();
    std::optional<std::string> self;
    for (const SpeakerProfile& person : editability.knownPeople()) {
        // If several people are marked, the last one counts.
        if (person.isSelf) self = person.id;
    }
    for (const ProjectedSpeaker& speaker : state.projection->speakers) {
        SpeakerSidebarRow row;
        row.speaker = speaker;
        row.previews = shown.previews(speaker.id);
        // Tests self first: with nobody marked, an absent profileID would otherwise equal the
        // absent self and mark an unlinked speaker as the user.
        row.isSelf = self && speaker.profileID == self;
        row.automaticProfileID = suggestions.automaticProfileID(speaker.id);
        row.suggestion = suggestions.suggestion(speaker.id);
        row.suggestionFromVoice = suggestions.voiceSuggestion(speaker.id).has_value();
        row.canPlay = ready && !shown.sampleClips(speaker.id).empty();
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace auren
