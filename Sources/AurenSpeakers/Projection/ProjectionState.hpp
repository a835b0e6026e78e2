#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "AurenCore/People/MergeSuggestion.hpp"
#include "AurenCore/Speakers/DiarizationRun.hpp"
#include "AurenCore/Speakers/SpeakerEditAction.hpp"
#include "AurenCore/Speakers/WordRef.hpp"
#include "AurenCore/Speakers/WordSpan.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenSpeakers/Projection/ProjectedSpeaker.hpp"
#include "AurenSpeakers/Projection/ProjectedTurn.hpp"
#include "AurenSpeakers/Projection/ProjectionContext.hpp"
#include "AurenSpeakers/Projection/ProjectionJournalEntry.hpp"
#include "AurenSpeakers/Projection/ProjectionOutcome.hpp"
#include "AurenSpeakers/Projection/ProjectionSpeakerState.hpp"
#include "AurenSpeakers/Projection/ProjectionTurnState.hpp"

namespace auren {

// What the replay of the edit journal changes (SpeakerProjection::State).
struct ProjectionState {
    std::map<std::string, ProjectionSpeakerState> speakers;  // by speaker id
    std::vector<ProjectionTurnState> turns;
    std::unordered_map<std::string, std::size_t> turnIndex;  // turn id -> position in `turns`
    std::int64_t maxOrdinal = 0;                   // the largest speaker number handed out

    // The run's own labels, before any edit: its speakers (the first of an
    // id wins; names and person links come only from edits and recognition)
    // and its turns, with a numbered speaker made for a turn whose speaker
    // the run does not list. `room` is how many more turns (splits) the
    // caller expects to add, kept free so that adding them moves none.
    static ProjectionState make(const DiarizationRun& run, std::size_t room = 0);

    // The shown speakers (ordinal, then id), the shown turns (time order,
    // without acoustic echo, no interjection marks) and the merge suggestions.
    struct Projected {
        std::vector<ProjectedSpeaker> speakers;
        std::vector<ProjectedTurn> turns;
        std::vector<MergeSuggestion> mergeSuggestions;
        bool operator==(const Projected&) const = default;
    };
    Projected project(const ProjectionContext& context) const;

    // Turn order of two positions of `turns`: start (a start that is not a
    // number last), track, id with digit runs compared by value, position.
    bool turnPrecedes(std::size_t a, std::size_t b) const;

    // The turn as shown: without the speaker of a hidden (echo) cluster
    // unless the user gave it one, without acoustic echo words on the
    // microphone track; nothing when nothing of it is shown.
    static std::optional<ProjectionTurnState> shown(const ProjectionTurnState& turn, const ProjectionContext& context,
                                                    const std::set<std::string>& hidden);

    // The summed speech time of the spans, each measured alone; nothing when
    // a span cannot be measured.
    static std::optional<double> shownSeconds(const std::vector<WordSpan>& spans, const Transcript& transcript);

    // A speaker as shown: its name from the user, a linked person, a likely
    // voice match or the fallback name.
    static ProjectedSpeaker describe(const ProjectionSpeakerState& speaker, double talk, std::int64_t turns,
                                     const std::optional<std::vector<std::string>>& memberIDs,
                                     const ProjectionContext& context);

    // "Speaker <ordinal>", or a channel's name ("Me" without one).
    static std::string fallbackName(const ProjectionSpeakerState& speaker);

    // Shown speakers that stand for one person: those linked to it, and
    // recognition's suggestions among speakers not linked elsewhere.
    static std::vector<MergeSuggestion> mergeSuggestions(const std::vector<ProjectedSpeaker>& listed,
                                                         const ProjectionContext& context);

    // The fingerprint of `action` on this state, as saved with the edit;
    // nothing for a revert (defined with the fingerprints, Edits/).
    std::optional<std::string> fingerprint(const SpeakerEditAction& action) const;

    // Replaying edits (defined with the edits, Edits/). Every refusal comes
    // before any change, so a refused entry leaves the state as it was.
    // One entry checked and applied: a missing target, a changed
    // fingerprint (when the entry has one), then the action's own checks.
    ProjectionOutcome process(const ProjectionJournalEntry& entry, const Transcript& transcript);
    // The action applied; the reason it was refused otherwise.
    std::optional<std::string> apply(const SpeakerEditAction& action, const std::string& editID,
                                     const Transcript& transcript);
    // The turn cut so that turn "<turnID>/<editID>" begins at word `at`;
    // the new turn goes at the end of `turns`.
    std::optional<std::string> split(const std::string& turnID, const WordRef& at, const std::string& editID,
                                     const Transcript& transcript);
    // The first speaker or turn the action names that does not exist.
    std::optional<std::string> missingTarget(const SpeakerEditAction& action) const;

    bool operator==(const ProjectionState&) const = default;
};

}  // namespace auren
