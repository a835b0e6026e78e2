// A review taking in the speaker labels read again after a save, or holding
// the review read-only when they could not be read.

#include "AurenMeeting/Workspace/Review/Speakers/ReviewLabelRereads.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AurenMeeting/Finishing/PeopleStore/VoiceProfileService.hpp"
#include "AurenMeeting/Workspace/Review/Speakers/ReviewAdoptionRules.hpp"
#include "AurenMeeting/Workspace/Review/Saving/ReviewSaveRules.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordSaveRules.hpp"
#include "AurenSpeakers/Edits/ReviewJournalClaim.hpp"

namespace auren {

namespace {

// A line saved without a batch id stands as a batch of its own, keyed by the line's id.
std::string adoptedBatchKey(const SpeakerEdit& line) { return line.batchID.value_or(line.id); }

// The kinds that get an undo entry when their batch is found by a later reread; operations of
// other kinds are settled without one.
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

// The order matters here: everything that compares old and new labels (claims, runs, voice work)
// runs before the fresh snapshot is moved into the state, and the caches, undo stack and
// projection are brought into line after it.
bool ReviewLabelRereads::adopt(Adoption adoption) {
    session_.requireMainThread();
    SpeakerSessionSnapshot& fresh = adoption.fresh;
    const std::shared_ptr<Operation>& op = adoption.op;
    const std::optional<Operation::Claim>& matching = adoption.matching;
    const bool external = adoption.external;
    auto& state = session_.state();
    const std::string sessionID = state.snapshot.manifest.id;

    // A head still owed: labels not on the current transcript are not taken.
    if (session_.wordEdits().owedHead() && (!fresh.projection || fresh.transcriptChanged)) {
        ReviewSession::log().error(
            "Session %{public}s: labels reread while a speaker head is owed are not on the current transcript; "
            "review stays read-only",
            {sessionID});
        return false;
    }
    // Reached either with no head owed or with labels that are on the current transcript, so
    // nothing is owed any more.
    session_.wordEdits().setOwedHead(std::nullopt);

    // The claims are laid out flat, operation by operation, with `matching` last. The loops below
    // find each claim's batch by that position, so the order must stay the same in both places.
    const auto settling = session_.editQueue().takeUnreloaded();
    std::vector<ReviewJournalClaim::Predicate> claims;
    for (const auto& operation : settling) claims.insert(claims.end(), operation->claims.begin(), operation->claims.end());
    if (matching) claims.push_back(*matching);

    // The lines the review already held, taken from the old snapshot while it is still in place.
    std::set<std::string> known;
    for (const auto& line : state.snapshot.journal.edits) known.insert(line.id);
    const auto outcome = ReviewJournalClaim::claim(
        claims, known, fresh.journal.edits, {"app", std::string(VoiceProfileService::editSource())});

    // Walks outcome.batches in step with the claims. With two operations holding 2 and 1 claims,
    // batches 0 and 1 go to the first, 2 to the second and 3 to `matching`. It advances in the
    // loop header, so a claim without a batch still uses up its place.
    std::size_t next = 0;
    for (const auto& operation : settling) {
        operation->savedUnreloaded = false;
        for (std::size_t own = 0; own < operation->claims.size(); ++own, ++next) {
            const auto& batch = outcome.batches.at(next);
            if (!batch || batch->empty()) continue;
            operation->batches.push_back(adoptedBatchKey(batch->front()));
            // Optimistic actions and saved lines are paired by position, which makes sense only
            // when there are equally many of them.
            if (!std::holds_alternative<Operation::Edit>(operation->kind) ||
                batch->size() != operation->optimistic.size())
                continue;
            for (std::size_t at = 0; at < batch->size(); ++at) {
                // A split is known by a provisional id until it is saved; mapping it to the
                // journal's id lets later changes that name the provisional one find the saved
                // turn.
                if (std::holds_alternative<SpeakerEditAction::SplitTurn>(operation->optimistic[at].value) &&
                    std::holds_alternative<SpeakerEditAction::SplitTurn>((*batch)[at].action.value))
                    session_.editQueue().mapEditID(operation->optimisticIDs.at(at), (*batch)[at].id);
            }
        }
        operation->claims.clear();
    }
    bool claimed = false;
    if (matching) {
        // `next` has now passed the claims of the settled operations, so it points at the batch of
        // `matching`, which was added last.
        const auto& batch = outcome.batches.at(next);
        claimed = batch && !batch->empty();
        if (claimed && op) {
            op->batches.push_back(adoptedBatchKey(batch->front()));
            session_.editQueue().recordSplits(*op, *batch);
        }
    }

    // Copied out as strings because state.snapshot is replaced further down, while both run ids
    // are still needed after that.
    const std::optional<std::string> oldRun =
        state.snapshot.run ? std::optional<std::string>(state.snapshot.run->id) : std::nullopt;
    const std::optional<std::string> newRun = fresh.run ? std::optional<std::string>(fresh.run->id) : std::nullopt;
    const bool keeps = ReviewAdoptionRules::keepsTurns(session_.editQueue().turnKeepingRuns(), oldRun, newRun);
    const bool headChanged = ReviewAdoptionRules::headChanged(session_.editQueue().turnKeepingRuns(), oldRun, newRun);
    const std::int64_t otherLines = outcome.unclaimed();
    const bool elsewhere = ReviewAdoptionRules::changedElsewhere(headChanged, external, otherLines);
    if (!session_.editQueue().operations().empty() && session_.editQueue().operations().front()->lifecycle == Operation::Lifecycle::running()) {
        session_.editQueue().operations().front()->superseded = true;
        if (headChanged) session_.editQueue().operations().front()->overtaken = true;
    }
    const bool sameTranscript = fresh.transcript.id == state.snapshot.transcript.id;

    bool voiceWork = false;
    // `keeps` implies that both runs are present, which the dereferences of oldRun and newRun
    // below rely on. If r2 is recorded as keeping the turns of r1, voices held for r1 are moved to
    // r2 instead of being worked out anew.
    if (keeps && session_.voiceAnalyser().voices().runID() == oldRun) {
        const auto kept = adoptedTurnRefs(fresh.projection);
        // A named empty vector lets the conditional expressions below yield references, so the
        // turn lists are not copied.
        static const std::vector<ProjectedTurn> none;
        // Must be worked out before the move, while the old and the new turns both exist.
        voiceWork = ReviewAdoptionRules::wantsVoiceWork(fresh.projection ? fresh.projection->turns : none,
                                                        state.snapshot.projection ? state.snapshot.projection->turns
                                                                                  : none);
        // Without a cache, or when moveRun answers false, the voices stay on the old run; the
        // start of the analysis near the end asks for the new one.
        if (state.voiceCache && state.voiceCache->moveRun(*oldRun, *newRun, kept)) {
            session_.voiceAnalyser().voices().setRunID(newRun);
            session_.voiceAnalyser().voices().forgetMatchKey();
            if (!session_.voiceAnalyser().voices().embeddings().empty()) {
                session_.voiceAnalyser().voices().setEmbeddings(state.voiceCache->embeddings(*newRun, kept));
            }
        }
    }

    // Read before `fresh` is moved from; the undo entries are filtered by it later.
    const bool transcriptChanged = fresh.transcriptChanged;
    state.snapshot = std::move(fresh);
    session_.wordCheckReads().forgetAnswers();
    session_.wordCheckRefresh().read();
    // A reread without a projection leaves the last saved one in place.
    if (state.snapshot.projection) state.savedProjection = state.snapshot.projection;
    session_.editQueue().adoptReread();
    state.reloadProblem.reset();

    // Settled operations got their batch keys above, so their undo entries can be made only now.
    // Those already undone or without a claimed batch get none.
    if (!headChanged) {
        for (const auto& operation : settling) {
            if (adoptionKeepsUndo(operation->kind) && !operation->undone && !operation->batches.empty())
                session_.undoStack().push(operation->batches, std::nullopt);
        }
    }
    // The segment index is built from the new transcript, so this has to follow the replacement of
    // the snapshot.
    if (!sameTranscript) {
        state.segments = ReviewReading::segmentIndex(state.snapshot.transcript);
        session_.editQueue().adoptWords(state.snapshot.transcript.id);
        session_.turnCaches().forgetTexts();
        session_.turnCaches().forgetWords();
    }
    // With another head the turn ids are no longer the ones that undo entries and mapped edit ids
    // refer to, so both go, including the split ids mapped above.
    if (headChanged) {
        session_.undoStack().clear();
        session_.editQueue().clearEditIDs();
        session_.turnCaches().forgetTexts();
        session_.turnCaches().forgetWords();
    }
    // Runs after the settled operations pushed their entries, so word edits among those are
    // filtered out too.
    if (transcriptChanged) {
        session_.undoStack().replace(ReviewWordSaveRules::withoutWordEdits(session_.undoStack().entries()));
    }
    session_.exportFiles().noteMovedAside(ReviewReading::editedExports(state.session));
    if (elsewhere) {
        session_.editQueue().adoptOutsideLabels();
        session_.refuseStaleQueuedChanges();
        ReviewSession::log().info("Session %{public}s: labels changed elsewhere (%{public}s other lines, head changed: %{public}s)",
                   {sessionID, std::to_string(otherLines), headChanged ? "true" : "false"});
    }
    session_.engine()->updateVoiceAnalysis(session_);
    // Asks again for the run after updateVoiceAnalysis, and starts no work for a queue that has
    // been closed.
    if (voiceWork && session_.voiceAnalyser().voices().runID() == newRun && !session_.editQueue().closed()) session_.voiceAnalyser().startVoiceAnalysis();
    session_.engine()->recomputeProjection(session_);
    if (state.onChange) state.onChange();
    // Tells the saving caller whether its own batch was found in the journal; a call without
    // `matching` gets false.
    return claimed;
}

void ReviewLabelRereads::holdUnreread(std::optional<Operation::Claim> matching, std::string problem) {
    session_.requireMainThread();
    // The claim is kept only if the first operation is running; otherwise it is dropped, and the
    // hold below still applies.
    if (matching && !session_.editQueue().operations().empty()) {
        const auto& running = session_.editQueue().operations().front();
        if (running->lifecycle == Operation::Lifecycle::running()) {
            // This mark and the claim belong together: adopt clears both when it settles the
            // operation.
            running->savedUnreloaded = true;
            running->claims.push_back(std::move(*matching));
        }
    }
    session_.state().reloadProblem = std::move(problem) + " " + std::string(ReviewSession::rereadSuffix);
    if (session_.state().onChange) session_.state().onChange();
    ReviewSession::log().error("Session %{public}s: labels could not be reread; review read-only until they are",
                {session_.state().snapshot.manifest.id});
}

}  // namespace auren
