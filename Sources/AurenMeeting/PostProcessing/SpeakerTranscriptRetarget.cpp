#include "AurenMeeting/PostProcessing/SpeakerTranscriptRetarget.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Speakers/SpeakerHead.hpp"
#include "AurenMeeting/PostProcessing/TranscriptWordEdit.hpp"
#include "AurenMeeting/PostProcessing/WordMapping.hpp"
#include "AurenMeeting/PostProcessing/WordProvenance.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"

namespace auren::SpeakerTranscriptRetarget {

namespace {

void retargetPoll(const std::stop_token& stop) {
    if (stop.stop_requested()) throw CancellationError();
}

AurenError retargetRefusal(std::string sentence) { return AurenError::invalidInput(std::move(sentence)); }

// What the removed-segment bookkeeping of a review move adds to the carry:
// the words given back to restored turns and the times saved for them.
struct RetargetRestoration {
    std::map<std::string, std::vector<WordRef>> extraWords;               // by turn id
    std::map<std::string, std::vector<SpeakerTurnTimes>> savedTimes;      // by turn id, in gathered order
};

bool retargetIsDeletion(const std::optional<ReviewWordMove>& move) {
    return move && move->replacement.isEmpty() && !move->replaced.isEmpty();
}

bool retargetIsRestoration(const std::optional<ReviewWordMove>& move) {
    return move && move->replaced.isEmpty() && !move->replacement.isEmpty();
}

// Takes the removed-segment entry of the restored segment off `run` (a copy
// of `old`), hands its turns' records to the entries of other segments that
// name the same turns, and says which words and times the restored turns get
// back.
RetargetRestoration retargetRestore(const DiarizationRun& old, const ReviewWordMove& move, DiarizationRun& run) {
    const std::vector<RemovedSegmentTurns> entries = old.removedSegments.value_or(std::vector<RemovedSegmentTurns>{});
    const auto restored = std::find_if(entries.begin(), entries.end(),
                                       [&](const RemovedSegmentTurns& e) { return e.segmentID == move.segmentID; });
    std::set<std::string> restorable;
    if (restored != entries.end()) {
        for (const std::string& turnID : restored->turnIDs) {
            const bool kept = std::any_of(old.turns.begin(), old.turns.end(),
                                          [&](const SpeakerTurn& turn) { return turn.id == turnID; });
            if (kept) restorable.insert(turnID);
        }
    }
    if (restorable.empty()) {
        throw retargetRefusal(
            "The speakers were labelled again after these words were deleted, so no speaker turn is known to hold "
            "them; they stay deleted.");
    }

    RetargetRestoration restoration;
    const auto gather = [&](const RemovedSegmentTurns& entry) {
        for (const SpeakerTurnTimes& times : entry.before.value_or(std::vector<SpeakerTurnTimes>{})) {
            if (restorable.contains(times.turnID)) restoration.savedTimes[times.turnID].push_back(times);
        }
    };
    gather(*restored);
    for (auto e = entries.begin(); e != entries.end(); ++e) {
        if (e != restored) gather(*e);
    }

    std::vector<RemovedSegmentTurns> remaining;
    for (const RemovedSegmentTurns& entry : entries) {
        if (entry.segmentID != move.segmentID) remaining.push_back(entry);
    }
    for (const SpeakerTurnTimes& record : restored->before.value_or(std::vector<SpeakerTurnTimes>{})) {
        for (RemovedSegmentTurns& entry : remaining) {
            if (std::find(entry.turnIDs.begin(), entry.turnIDs.end(), record.turnID) == entry.turnIDs.end()) continue;
            std::vector<SpeakerTurnTimes>& before = entry.before ? *entry.before : entry.before.emplace();
            const bool known = std::any_of(before.begin(), before.end(), [&](const SpeakerTurnTimes& b) {
                return b.turnID == record.turnID && b.spans == record.spans;
            });
            if (!known) before.push_back(record);
        }
    }
    if (remaining.empty()) {
        run.removedSegments.reset();
    } else {
        run.removedSegments = std::move(remaining);
    }

    std::vector<WordRef> words;
    for (std::int64_t i = move.replacement.lowerBound; i < move.replacement.upperBound; ++i) {
        words.push_back(WordRef{move.segmentID, i});
    }
    for (const std::string& turnID : restorable) restoration.extraWords[turnID] = words;
    return restoration;
}

// One turn of the old run moved onto the new words: `moved` starts as a copy
// of `turn` and gets its new spans and, where they changed, times.
void retargetTurn(const SpeakerTurn& turn, SpeakerTurn& moved, const WordMapping& mapping,
                  const RetargetRestoration& restoration, bool deletion) {
    static const std::vector<WordRef> noWords;
    const auto extra = restoration.extraWords.find(turn.id);
    WordMapping::Carried carried =
        mapping.carry(turn.spans, extra == restoration.extraWords.end() ? noWords : extra->second);
    if (carried.spans.empty()) {
        if (!turn.spans.empty() && !deletion) {
            throw retargetRefusal("Speaker labels cannot be kept across this word change (turn " + turn.id + ").");
        }
        moved.spans.clear();
        return;
    }
    if (const auto saved = restoration.savedTimes.find(turn.id); saved != restoration.savedTimes.end()) {
        const auto match = std::find_if(saved->second.begin(), saved->second.end(),
                                        [&](const SpeakerTurnTimes& times) { return times.spans == carried.spans; });
        if (match != saved->second.end()) {
            moved.start = match->start;
            moved.end = match->end;
            moved.timing = match->timing;
            moved.spans = std::move(carried.spans);
            return;
        }
    }
    if (!carried.timing) {
        throw retargetRefusal("Speaker labels cannot be kept across this word change (turn " + turn.id + ").");
    }
    if (!carried.sameTimes) {
        moved.start = carried.timing->start;
        moved.end = carried.timing->end;
        moved.timing = carried.timing->quality;
    }
    moved.spans = std::move(carried.spans);
}

// The edits to carry re-based onto the new run one by one, each checked to
// apply cleanly on top of the ones before it: listed as applied, and no
// further edit gone stale. RetargetReplay keeps what that check needs. With edit
// ids that occur once, that is the outcome of processing the edit on the
// replayed state (the step SpeakerProjection::applying takes) without
// building the shown speakers and turns for every edit; repeated ids take
// `applying` whole.
class RetargetReplay {
public:
    // `splits` is the number of splits to replay, each of which adds a turn.
    RetargetReplay(const DiarizationRun& run, const Transcript& to, bool uniqueIDs, std::size_t splits) : to_(to) {
        if (uniqueIDs) {
            state_ = SpeakerProjection::State::make(run, splits);
        } else {
            projection_ = SpeakerProjection::make(run, to, {}, std::nullopt, {}, std::nullopt, true);
        }
    }

    std::optional<std::string> fingerprint(const SpeakerEditAction& action) const {
        return projection_ ? projection_->fingerprint(action) : state_->fingerprint(action);
    }

    // Whether the edit applies on top of the ones before it. Its fingerprint
    // is the one `fingerprint` just took on this same state, so the replay's
    // check of it could only pass and is not made a second time.
    bool applies(const SpeakerEditAction& action, const std::string& editID) {
        if (state_) {
            const ProjectionOutcome outcome =
                state_->process(ProjectionJournalEntry{editID, action, std::nullopt, std::nullopt}, to_);
            return std::holds_alternative<ProjectionOutcome::Applied>(outcome.value);
        }
        const std::size_t stale = projection_->staleEdits.size();
        projection_ = projection_->applying(action, editID);
        const auto& ids = projection_->appliedEditIDs;
        return std::find(ids.begin(), ids.end(), editID) != ids.end() && projection_->staleEdits.size() == stale;
    }

private:
    const Transcript& to_;
    std::optional<SpeakerProjection::State> state_;
    std::optional<SpeakerProjection> projection_;
};

// The journal's applied edits of the old run, re-based onto `run`, which
// starts without edits.
std::vector<SpeakerEdit> retargetEdits(const SpeakerSessionSnapshot& from, const DiarizationRun& run,
                                       const Transcript& to, const WordMapping& mapping, const std::stop_token& stop) {
    const std::unordered_set<std::string_view> applied(from.projection->appliedEditIDs.begin(),
                                                       from.projection->appliedEditIDs.end());
    std::vector<const SpeakerEdit*> carrying;
    std::unordered_set<std::string_view> ids;
    bool uniqueIDs = true;
    std::size_t splits = 0;
    for (const SpeakerEdit& edit : from.journal.edits) {
        if (edit.baseRunID != from.run->id || !applied.contains(edit.id)) continue;
        carrying.push_back(&edit);
        uniqueIDs = ids.insert(edit.id).second && uniqueIDs;
        if (std::holds_alternative<SpeakerEditAction::SplitTurn>(edit.action.value)) ++splits;
    }
    RetargetReplay replay(run, to, uniqueIDs, splits);
    std::vector<SpeakerEdit> carried;
    carried.reserve(carrying.size());
    for (const SpeakerEdit* edit : carrying) {
        retargetPoll(stop);
        SpeakerEditAction action = mapping.action(edit->action);
        std::optional<std::string> expected = replay.fingerprint(action);
        if (!replay.applies(action, edit->id)) {
            throw retargetRefusal("A speaker edit cannot be kept across this word change.");
        }
        carried.push_back(
            SpeakerEdit{1, edit->id, run.id, edit->at, "carry", std::move(action), std::move(expected), edit->batchID});
    }
    return carried;
}

WordMapping retargetMapping(const std::filesystem::path& session, const SpeakerSessionSnapshot& from,
                            const Transcript& to, const std::optional<ReviewWordMove>& move, bool undo,
                            const std::optional<Transcript>& unfixed, const std::stop_token& stop) {
    if (!move) {
        WordProvenance::checkFixCounts(from.transcript, session, unfixed);
        WordProvenance::checkFixCounts(to, session, unfixed);
        return WordMapping(from.transcript, to, stop);
    }
    WordMapping mapping(from.transcript, to, *move, undo, stop);
    std::vector<std::vector<WordSpan>> turns;
    turns.reserve(from.projection->turns.size());
    for (const ProjectedTurn& turn : from.projection->turns) turns.push_back(turn.spans);
    if (!TranscriptWordEdit::sameOwners(move->replaced, move->segmentID, turns)) {
        throw TranscriptWordEdit::overlappingTurns();
    }
    return mapping;
}

}  // namespace

std::optional<Plan> plan(const std::filesystem::path& session, const SpeakerSessionSnapshot& from,
                         const Transcript& to, const std::optional<ReviewWordMove>& move, bool undo, Date now,
                         const std::optional<Transcript>& unfixed, bool voiceData, std::stop_token stop) {
    if (!from.run || !from.projection || from.run->transcriptID != from.transcript.id) return std::nullopt;
    if (!from.journal.isComplete()) {
        throw retargetRefusal("The speaker edits cannot all be read, so the labels cannot be kept.");
    }
    const WordMapping mapping = retargetMapping(session, from, to, move, undo, unfixed, stop);
    const DiarizationRun& old = *from.run;

    Plan result;
    DiarizationRun& run = result.run;
    run = old;
    run.id = newUUIDString();
    run.labelling = old.labellingID();
    run.createdAt = now;
    run.transcriptID = to.id;

    const bool deletion = retargetIsDeletion(move);
    RetargetRestoration restoration;
    if (deletion) {
        run.removedSegments =
            old.removedSegmentsAfterRemoving(move->segmentID, move->replaced.lowerBound, move->replaced.upperBound);
    } else if (retargetIsRestoration(move)) {
        restoration = retargetRestore(old, *move, run);
    }

    // The copied turns move onto the new words one by one.
    for (std::size_t k = 0; k < old.turns.size(); ++k) {
        retargetPoll(stop);
        retargetTurn(old.turns[k], run.turns[k], mapping, restoration, deletion);
    }
    std::vector<DroppedWords> dropped;
    for (const DroppedWords& words : old.droppedWords) {
        std::vector<WordSpan> spans = mapping.spansAllowingEmpty(words.spans, {});
        if (!spans.empty()) dropped.push_back(DroppedWords{std::move(spans), words.reason});
    }
    run.droppedWords = std::move(dropped);

    result.edits = retargetEdits(from, run, to, mapping, stop);
    if (from.recognition) {
        result.recognition = *from.recognition;
        result.recognition->runID = run.id;
        result.recognition->createdAt = now;
    }
    if (voiceData) {
        try {
            result.voiceData = SessionSpeakerStore::readVoiceData(old.id, session);
        } catch (const AurenError&) {
            result.voiceData.reset();
        }
        if (result.voiceData) {
            result.voiceData->runID = run.id;
            result.voiceData->createdAt = now;
        }
    }
    return result;
}

bool canRestore(std::string_view segmentID, const std::optional<DiarizationRun>& run) {
    return run && run->canRestoreRemovedWords(segmentID);
}

void publishHead(const Plan& plan, const std::filesystem::path& session, Date now) {
    SpeakerHead head;
    head.schemaVersion = 1;
    head.runID = plan.run.id;
    head.updatedAt = now;
    SessionSpeakerStore::writeHead(head, session);
}

}  // namespace auren::SpeakerTranscriptRetarget
