/*
 * Answers questions about a finished projection from the values it already holds, without
 * replaying or changing anything. The count of turn edits reads the journal and the outcomes side
 * by side, so the two lists must keep the same order. The lookup by name goes from each shown
 * speaker to its entry in the replayed state by speaker id, and compares keys rather than the
 * names as written.
 */
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"

#include <algorithm>

#include "AurenSpeakers/Projection/SameNameSpeakers.hpp"

namespace auren {

const std::vector<ProjectedTurn>& SpeakerProjection::turnsShown(bool includingHidden) const {
    return includingHidden ? shownTurnsWithHidden : shownTurns;
}

std::int64_t SpeakerProjection::appliedTurnEditCount() const {
    std::int64_t count = 0;
    // Entries without an outcome are left out: 5 entries with 3 outcomes are read as 3 pairs.
    const std::size_t pairs = std::min(journal.size(), outcomes.size());
    for (std::size_t index = 0; index < pairs; ++index) {
        if (!std::holds_alternative<Outcome::Applied>(outcomes[index].value)) continue;
        const auto& action = journal[index].action.value;
        if (std::holds_alternative<SpeakerEditAction::Merge>(action) ||
            std::holds_alternative<SpeakerEditAction::ReassignTurns>(action) ||
            std::holds_alternative<SpeakerEditAction::SplitTurn>(action) ||
            std::holds_alternative<SpeakerEditAction::NewSpeaker>(action))
            ++count;
    }
    return count;
}

std::string SpeakerProjection::description() const {
    return "SpeakerProjection(runID: " + runID + ", transcriptID: " + transcriptID +
           ", speakers: " + std::to_string(speakers.size()) + ", turns: " + std::to_string(turns.size()) +
           ", applied: " + std::to_string(appliedEditIDs.size()) +
           ", reverted: " + std::to_string(revertedEditIDs.size()) + ", stale: " + std::to_string(staleEdits.size()) +
           ", otherRun: " + std::to_string(otherRunEditCount) + ")";
}

std::optional<ProjectedSpeaker> SpeakerProjection::speaker(std::string_view name) const {
    const auto wanted = SameNameSpeakers::key(name);
    // Without this return, a group name that has no key would compare equal to the missing key and
    // match.
    if (!wanted) return std::nullopt;
    std::optional<ProjectedSpeaker> match;
    for (const ProjectedSpeaker& candidate : speakers) {
        const auto entry = state.speakers.find(candidate.id);
        if (entry == state.speakers.end()) continue;
        const auto groupName = SameNameSpeakers::groupName(entry->second);
        if (!groupName || SameNameSpeakers::key(*groupName) != wanted) continue;
        // A second match makes the name ambiguous, so the search gives up instead of favouring the
        // speaker shown first.
        if (match) return std::nullopt;
        match = candidate;
    }
    return match;
}

}  // namespace auren
