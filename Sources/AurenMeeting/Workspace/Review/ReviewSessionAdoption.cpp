// ReviewSession taking in the speaker labels read again after a save, or
// holding the review read-only when they could not be read.

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AurenMeeting/Finishing/PeopleStore/VoiceProfileService.hpp"
#include "AurenMeeting/Workspace/Review/ReviewAdoptionRules.hpp"
#include "AurenMeeting/Workspace/Review/ReviewSaveRules.hpp"
#include "AurenMeeting/Workspace/Review/ReviewSession.hpp"
#include "AurenMeeting/Workspace/Review/ReviewWordSaveRules.hpp"
#include "AurenSpeakers/Edits/ReviewJournalClaim.hpp"

namespace auren {

namespace {

// Takes a freshly read snapshot into the review, or keeps the old labels and records why the
// reread failed. Claims of earlier saves that were never reread, plus the current save's claim,
// are matched against the new journal, and the count of lines left unclaimed helps decide whether
// labels changed elsewhere. The old and new run and transcript ids then decide what survives: undo
// entries, mapped split ids, voice embeddings and cached texts. A claim parked by holdUnreread on
// the running operation is settled by the next adoption that goes through.
std::string adoptedBatchKey(const SpeakerEdit& line) { return line.batchID.value_or(line.id); }

bool adoptionKeepsUndo(const ReviewOperation::Kind& kind) {
    using Operation = ReviewOperation;
    return std::holds_alternative<Operation::Edit>(kind) || std::holds_alternative<Operation::Link>(kind) ||
           std::holds_alternative<Operation::AssignPerson>(kind) ||
           std::holds_alternative<Operation::ConfirmAll>(kind) || std::holds_alternative<Operation::MarkSelf>(kind) ||
           std::holds_alternative<Operation::EditWords>(kind);
}

std::vector<TurnRef> adoptedTurnRefs(const std::optional<SpeakerProjection>& projection) {
    std::vector<TurnRef> turns;
    if (!projection) return turns;
    for (const auto& turn : projection->turns) turns.emplace_back(turn.id, turn.start, turn.end);
    return turns;
}

}  // namespace

// Returns whether the current save's claim matched a non-empty batch. False also covers a refused
// snapshot and a call without a claim, so it does not by itself mean that the labels were
// rejected.
bool ReviewSession::adopt(Adoption adoption) {
    requireMainThread();
    SpeakerSessionSnapshot& fresh = adoption.fresh;
    const std::shared_ptr<Operation>& op = adoption.op;
    const std::optional<Operation::Claim>& matching = adoption.matching;
    const bool external = adoption.external;
    auto& state = state_;
    const std::string sessionID = state.snapshot.manifest.id;

    // A head still owed: labels not on the current transcript are not taken.
    if (wordEdits_.owedHead() && (!fresh.projection || fresh.transcriptChanged)) {
        log().error(
            "Session %{public}s: labels reread while a speaker head is owed are not on the current transcript; "
            "review stays read-only",
            {sessionID});
        // Leaving before the owed head is cleared and before the unreloaded operations are taken
        // keeps both for the next attempt.
        return false;
    }
    wordEdits_.setOwedHead(std::nullopt);

    const auto settling = editQueue_.takeUnreloaded();
    std::vector<ReviewJournalClaim::Predicate> claims;
    for (const auto& operation : settling) claims.insert(claims.end(), operation->claims.begin(), operation->claims.end());
    // The current claim goes last because batches are read back by position. If two settling
    // operations hold one and two claims, their batches are 0, 1 and 2, and the current save's is
    // 3.
    if (matching) claims.push_back(*matching);

    // Collected from the old journal, before the snapshot is replaced, so that lines new in this
    // reread can be told from those already seen.
    std::set<std::string> known;
    for (const auto& line : state.snapshot.journal.edits) known.insert(line.id);
    const auto outcome = ReviewJournalClaim::claim(
        claims, known, fresh.journal.edits, {"app", std::string(VoiceProfileService::editSource())});

    std::size_t next = 0;
    for (const auto& operation : settling) {
        operation->savedUnreloaded = false;
        // next advances in the loop header, so a claim that found no batch still uses up its slot
        // and the later ones stay aligned.
        for (std::size_t own = 0; own < operation->claims.size(); ++own, ++next) {
            const auto& batch = outcome.batches.at(next);
            if (!batch || batch->empty()) continue;
            operation->batches.push_back(adoptedBatchKey(batch->front()));
            // Split ids are paired by position, which needs one saved line for each optimistic
            // action. Three actions against a batch of two lines map nothing, though the batch key
            // above is still kept.
            if (!std::holds_alternative<Operation::Edit>(operation->kind) ||
                batch->size() != operation->optimistic.size())
                continue;
            for (std::size_t at = 0; at < batch->size(); ++at) {
                if (std::holds_alternative<SpeakerEditAction::SplitTurn>(operation->optimistic[at].value) &&
                    std::holds_alternative<SpeakerEditAction::SplitTurn>((*batch)[at].action.value))
                    editQueue_.mapEditID(operation->optimisticIDs.at(at), (*batch)[at].id);
            }
        }
        // Cleared even where no batch was found, so a later adoption does not look for these
        // claims again.
        operation->claims.clear();
    }
    bool claimed = false;
    if (matching) {
        const auto& batch = outcome.batches.at(next);
        claimed = batch && !batch->empty();
        if (claimed && op) {
            op->batches.push_back(adoptedBatchKey(batch->front()));
            editQueue_.recordSplits(*op, *batch);
        }
    }

    const std::optional<std::string> oldRun =
        state.snapshot.run ? std::optional<std::string>(state.snapshot.run->id) : std::nullopt;
    const std::optional<std::string> newRun = fresh.run ? std::optional<std::string>(fresh.run->id) : std::nullopt;
    // Both answers compare against the run of the old snapshot and must be worked out before it is
    // overwritten below.
    const bool keeps = ReviewAdoptionRules::keepsTurns(editQueue_.turnKeepingRuns(), oldRun, newRun);
    const bool headChanged = ReviewAdoptionRules::headChanged(editQueue_.turnKeepingRuns(), oldRun, newRun);
    const std::int64_t otherLines = outcome.unclaimed();
    const bool elsewhere = ReviewAdoptionRules::changedElsewhere(headChanged, external, otherLines);
    // The running operation is marked whichever caller brought the snapshot; overtaken is added
    // when the head changed too.
    if (!editQueue_.operations().empty() && editQueue_.operations().front()->lifecycle == Operation::Lifecycle::running()) {
        editQueue_.operations().front()->superseded = true;
        if (headChanged) editQueue_.operations().front()->overtaken = true;
    }
    const bool sameTranscript = fresh.transcript.id == state.snapshot.transcript.id;

    bool voiceWork = false;
    if (keeps && voiceAnalyser_.voices().runID() == oldRun) {
        const auto kept = adoptedTurnRefs(fresh.projection);
        static const std::vector<ProjectedTurn> none;
        voiceWork = ReviewAdoptionRules::wantsVoiceWork(fresh.projection ? fresh.projection->turns : none,
                                                        state.snapshot.projection ? state.snapshot.projection->turns
                                                                                  : none);
        // Both run ids are dereferenced here, which relies on keepsTurns holding only when each
        // side has a run. Embeddings are read again under the new id only if some were loaded
        // before.
        if (state.voiceCache && state.voiceCache->moveRun(*oldRun, *newRun, kept)) {
            voiceAnalyser_.voices().setRunID(newRun);
            voiceAnalyser_.voices().forgetMatchKey();
            if (!voiceAnalyser_.voices().embeddings().empty()) {
                voiceAnalyser_.voices().setEmbeddings(state.voiceCache->embeddings(*newRun, kept));
            }
        }
    }

    // fresh refers to the snapshot moved away on the next line, so the flag is copied out first.
    const bool transcriptChanged = fresh.transcriptChanged;
    state.snapshot = std::move(fresh);
    wordCheckReads_.forgetAnswers();
    readWordChecks();
    // A reread without a projection leaves the previous savedProjection in place; saveEdit applies
    // its actions to that view.
    if (state.snapshot.projection) state.savedProjection = state.snapshot.projection;
    editQueue_.adoptReread();
    state.reloadProblem.reset();

    // Late-settled batches become undoable only while the head stands, since a changed head
    // empties the undo stack below. Operations already undone or without a batch are left out.
    if (!headChanged) {
        for (const auto& operation : settling) {
            if (adoptionKeepsUndo(operation->kind) && !operation->undone && !operation->batches.empty())
                undoStack_.push(operation->batches, std::nullopt);
        }
    }
    if (!sameTranscript) {
        state.segments = ReviewReading::segmentIndex(state.snapshot.transcript);
        editQueue_.adoptWords(state.snapshot.transcript.id);
        turnCaches_.forgetTexts();
        turnCaches_.forgetWords();
    }
    if (headChanged) {
        undoStack_.clear();
        editQueue_.clearEditIDs();
        turnCaches_.forgetTexts();
        turnCaches_.forgetWords();
    }
    if (transcriptChanged) {
        undoStack_.replace(ReviewWordSaveRules::withoutWordEdits(undoStack_.entries()));
    }
    noteMovedAside(ReviewReading::editedExports(state.session));
    if (elsewhere) {
        editQueue_.adoptOutsideLabels();
        refuseStaleQueuedChanges();
        log().info("Session %{public}s: labels changed elsewhere (%{public}s other lines, head changed: %{public}s)",
                   {sessionID, std::to_string(otherLines), headChanged ? "true" : "false"});
    }
    engine_->updateVoiceAnalysis(*this);
    // If the cached voices could not be moved to a different run, they still carry the old id and
    // no pass starts for them.
    if (voiceWork && voiceAnalyser_.voices().runID() == newRun && !editQueue_.closed()) voiceAnalyser_.startVoiceAnalysis();
    engine_->recomputeProjection(*this);
    if (state.onChange) state.onChange();
    return claimed;
}

// The claim is kept only if the front operation is running; otherwise just the problem is
// recorded. The snapshot stays untouched, and a later adopt that succeeds clears reloadProblem.
void ReviewSession::holdUnreread(std::optional<Operation::Claim> matching, std::string problem) {
    requireMainThread();
    if (matching && !editQueue_.operations().empty()) {
        const auto& running = editQueue_.operations().front();
        if (running->lifecycle == Operation::Lifecycle::running()) {
            running->savedUnreloaded = true;
            running->claims.push_back(std::move(*matching));
        }
    }
    state_.reloadProblem = std::move(problem) + " " + std::string(rereadSuffix);
    if (state_.onChange) state_.onChange();
    log().error("Session %{public}s: labels could not be reread; review read-only until they are",
                {state_.snapshot.manifest.id});
}

}  // namespace auren
