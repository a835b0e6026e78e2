// Making a projection by replaying the edit journal (SpeakerProjection's
// make, replay and applying).
#include <algorithm>
#include <map>
#include <set>

#include "AurenSpeakers/Edits/StaleReason.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"
#include "AurenSpeakers/ProjectionBuild/ProjectionBuilder.hpp"

namespace auren {

namespace {

// Null for any other action. The pointer leads into the entry and lives no longer than it.
const SpeakerEditAction::Revert* replayRevertOf(const ProjectionJournalEntry& entry) {
    return std::get_if<SpeakerEditAction::Revert>(&entry.action.value);
}

// The outcomes of the revert entries by position, and the ids they undo.
struct ReplayUndos {
    std::map<std::size_t, ProjectionOutcome> revertOutcomes;
    std::set<std::string> undone;
};

// Runs over the whole journal before the replay, because an undone edit must be skipped at its own
// position, ahead of the revert that names it. With "e1" a rename and "e2" its revert, position 1
// gets the revert outcome and "e1" is marked undone.
ReplayUndos replayResolveUndos(const std::vector<ProjectionJournalEntry>& journal) {
    ReplayUndos undos;
    std::map<std::string, std::size_t> firstPosition;
    for (std::size_t i = 0; i < journal.size(); ++i) {
        if (const SpeakerEditAction::Revert* revert = replayRevertOf(journal[i])) {
            // Only earlier entries are in the map, as each id is added at the end of its round. A
            // revert that names itself or a later entry therefore finds nothing.
            const auto target = firstPosition.find(revert->editID);
            ProjectionOutcome outcome = ProjectionOutcome::revert();
            if (target == firstPosition.end())
                outcome = ProjectionOutcome::stale(StaleReason::editNotFound);
            else if (replayRevertOf(journal[target->second]))
                outcome = ProjectionOutcome::stale(StaleReason::cannotRevertUndo);
            else if (!undos.undone.insert(revert->editID).second)
                outcome = ProjectionOutcome::stale(StaleReason::alreadyReverted);
            undos.revertOutcomes.emplace(i, std::move(outcome));
        }
        // If an id occurs twice, its first position is the one reverts are judged by.
        firstPosition.try_emplace(journal[i].id, i);
    }
    return undos;
}

}  // namespace

// Keeps the edits made on this run, in their given order, and only counts those made on other
// runs.
SpeakerProjection SpeakerProjection::make(const DiarizationRun& run, const Transcript& transcript,
                                          const std::vector<SpeakerEdit>& edits,
                                          const std::optional<RecognitionResult>& recognition,
                                          const std::map<std::string, std::string>& profileNames,
                                          const std::optional<AcousticEchoMask>& acousticEcho, bool joiningSameNames) {
    Context context = ProjectionBuilder::context(run, transcript, recognition, profileNames, acousticEcho);
    context.joinsSameNames = joiningSameNames;
    std::vector<JournalEntry> journal;
    std::int64_t otherRunEditCount = 0;
    for (const SpeakerEdit& edit : edits) {
        if (edit.baseRunID == run.id)
            journal.push_back(JournalEntry{edit.id, edit.action, edit.expected, edit.batchID});
        else
            ++otherRunEditCount;
    }
    return replay(std::move(context), std::move(journal), otherRunEditCount);
}

// Starts from the run's fresh state and gives each entry one outcome, at the same position as in
// the journal. Reverts and undone entries never touch the state.
SpeakerProjection SpeakerProjection::replay(Context context, std::vector<JournalEntry> journal,
                                            std::int64_t otherRunEditCount) {
    const ReplayUndos undos = replayResolveUndos(journal);
    State state = State::make(context.run);
    std::vector<Outcome> outcomes;
    outcomes.reserve(journal.size());
    for (std::size_t i = 0; i < journal.size(); ++i) {
        if (const auto found = undos.revertOutcomes.find(i); found != undos.revertOutcomes.end())
            outcomes.push_back(found->second);
        else if (undos.undone.contains(journal[i].id))
            outcomes.push_back(Outcome::reverted());
        else
            outcomes.push_back(state.process(journal[i], context.transcript));
    }
    // The state was built from the context's run above, so the context can be moved away only now.
    return ProjectionBuilder::make(std::move(context), std::move(journal), std::move(outcomes), std::move(state),
                                   otherRunEditCount);
}

// Returns a longer projection and leaves this one as it is. An ordinary new entry changes no
// earlier outcome, so it is processed on a copy of the final state instead of replaying
// everything.
SpeakerProjection SpeakerProjection::applying(const SpeakerEditAction& action, const std::string& editID) const {
    JournalEntry entry{editID, action, fingerprint(action), std::nullopt};
    std::vector<JournalEntry> longer = journal;
    longer.push_back(entry);
    // A revert undoes an earlier entry, and undone edits are known by id, so a repeated id may
    // already be undone. Both need the full replay.
    const bool reused = std::any_of(journal.begin(), journal.end(),
                                    [&](const JournalEntry& earlier) { return earlier.id == editID; });
    if (std::holds_alternative<SpeakerEditAction::Revert>(action.value) || reused)
        return replay(context, std::move(longer), otherRunEditCount);
    State changed = state;
    std::vector<Outcome> moreOutcomes = outcomes;
    moreOutcomes.push_back(changed.process(entry, context.transcript));
    return ProjectionBuilder::make(context, std::move(longer), std::move(moreOutcomes), std::move(changed),
                                   otherRunEditCount);
}

}  // namespace auren
