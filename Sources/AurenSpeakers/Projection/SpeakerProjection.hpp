#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/People/MergeSuggestion.hpp"
#include "AurenCore/People/RecognitionResult.hpp"
#include "AurenCore/Speakers/SpeakerEdit.hpp"
#include "AurenCore/Speakers/SpeakerEditAction.hpp"
#include "AurenSpeakers/Echo/AcousticEchoMask.hpp"
#include "AurenSpeakers/Projection/ProjectedSpeaker.hpp"
#include "AurenSpeakers/Projection/ProjectedTurn.hpp"
#include "AurenSpeakers/Projection/ProjectionContext.hpp"
#include "AurenSpeakers/Projection/ProjectionJournalEntry.hpp"
#include "AurenSpeakers/Projection/ProjectionOutcome.hpp"
#include "AurenSpeakers/Projection/ProjectionSpeakerState.hpp"
#include "AurenSpeakers/Projection/ProjectionState.hpp"
#include "AurenSpeakers/Projection/ProjectionTurnState.hpp"
#include "AurenSpeakers/Projection/ShortInterjection.hpp"
#include "AurenSpeakers/Projection/StaleEdit.hpp"

namespace auren {

// The one view of a meeting's speakers and turns: a diarization run with the
// user's speaker edits replayed over it, acoustic echo taken out, speakers
// named and short interjections attached or hidden. Made fresh by every
// reader, never cached.
struct SpeakerProjection {
    using Context = ProjectionContext;
    using State = ProjectionState;
    using SpeakerState = ProjectionSpeakerState;
    using TurnState = ProjectionTurnState;
    using JournalEntry = ProjectionJournalEntry;
    using Outcome = ProjectionOutcome;

    std::string runID;
    std::string transcriptID;  // the revision the run labels
    std::vector<ProjectedSpeaker> speakers;  // in display order
    std::vector<ProjectedTurn> turns;        // after echo removal, in time order, no interjection marks
    std::vector<std::string> appliedEditIDs;   // in journal order
    std::vector<std::string> revertedEditIDs;  // in journal order
    std::vector<StaleEdit> staleEdits;         // in journal order
    std::int64_t otherRunEditCount = 0;        // stored edits made on another run
    std::int64_t editCount = 0;                // journal entries of this run, whatever their outcome
    // What an undo of the latest change undoes: the last applied entry's
    // batch id, or its own id when it has none; absent with none applied.
    std::optional<std::string> lastUndoableBatchID;
    std::vector<MergeSuggestion> mergeSuggestions;
    std::map<std::string, ShortInterjection> interjections;  // by turn id
    std::vector<ProjectedTurn> shownTurns;            // shownTurnsWithHidden without hidden turns
    std::vector<ProjectedTurn> shownTurnsWithHidden;  // `turns` with the interjection marks applied

    // Internal: what the replay, new edits and fingerprints rebuild a
    // projection from. Not part of what readers of the projection use.
    Context context;
    std::vector<JournalEntry> journal;  // this run's edits in journal order
    std::vector<Outcome> outcomes;      // one per journal entry
    State state;                        // after the replay

    // `shownTurnsWithHidden` when `includingHidden`, else `shownTurns`.
    const std::vector<ProjectedTurn>& turnsShown(bool includingHidden) const;
    // Applied journal entries that move turns: merges, reassignments,
    // splits and new speakers.
    std::int64_t appliedTurnEditCount() const;
    const std::optional<AcousticEchoMask>& acousticEcho() const { return context.acousticEcho; }
    bool joinsSameNames() const { return context.joinsSameNames; }
    // One line: run, transcript and the counts of speakers, turns and edits.
    std::string description() const;
    std::string debugDescription() const { return description(); }
    // The one shown speaker whose user or channel name has the key of
    // `name`; nothing when none or several match.
    std::optional<ProjectedSpeaker> speaker(std::string_view name) const;

    // An action of a batch, and whether the fan-out made it.
    struct MarkedAction {
        SpeakerEditAction action;
        bool added = false;
        bool operator==(const MarkedAction&) const = default;
    };
    // The batch followed by copies that reach the other members of each
    // same-name group: renames and person links for every member, merges of
    // every other member into the target's representative. A batch holding
    // a revert comes back unchanged.
    std::vector<MarkedAction> fanningOutMarked(const std::vector<SpeakerEditAction>& actions) const;
    std::vector<SpeakerEditAction> fanningOut(const std::vector<SpeakerEditAction>& actions) const;

    // The projection every reader makes: this run's edits of the journal
    // (in journal order) replayed over the run; edits of other runs are
    // only counted. Defined with the edits (Edits/); never fails.
    static SpeakerProjection make(const DiarizationRun& run, const Transcript& transcript,
                                  const std::vector<SpeakerEdit>& edits,
                                  const std::optional<RecognitionResult>& recognition,
                                  const std::map<std::string, std::string>& profileNames,
                                  const std::optional<AcousticEchoMask>& acousticEcho, bool joiningSameNames);
    // The journal replayed over the run's own labels: undos resolved first
    // (a revert names an earlier entry; every entry of an undone id is
    // skipped), then each entry applied or set aside as stale.
    static SpeakerProjection replay(Context context, std::vector<JournalEntry> journal,
                                    std::int64_t otherRunEditCount);
    // This projection with one more edit saved under `editID`, its
    // fingerprint taken on this projection; the same as a full replay.
    SpeakerProjection applying(const SpeakerEditAction& action, const std::string& editID) const;

    // The fingerprint of `action` on the replayed state, as saved with a new
    // edit; nothing for a revert.
    std::optional<std::string> fingerprint(const SpeakerEditAction& action) const;


    bool operator==(const SpeakerProjection&) const = default;
};

}  // namespace auren
