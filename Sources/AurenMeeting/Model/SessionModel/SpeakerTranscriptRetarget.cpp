#include "AurenMeeting/Model/SessionModel/SpeakerTranscriptRetarget.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Speakers/SpeakerHead.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerLabelsSummary.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptWordEdit.hpp"
#include "AurenMeeting/Model/SessionModel/WordMapping.hpp"
#include "AurenMeeting/Model/SessionModel/WordProvenance.hpp"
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

// `turn` on the words `spans` over `times` (its own when not given), every
// other field kept. The fields are bound by name, so a field added to turns
// cannot be left behind unnoticed, and the old spans are not copied only to
// be replaced.
SpeakerTurn retargetTurnOn(const SpeakerTurn& turn, std::vector<WordSpan> spans,
                           const std::optional<WordMapping::Timing>& times = std::nullopt) {
    [[maybe_unused]] const auto& [id, track, start, end, speakerID, clusterID, oldSpans, overlap, otherClusters,
                                  assignmentScore, timing] = turn;
    return SpeakerTurn{id,
                       track,
                       times ? times->start : start,
                       times ? times->end : end,
                       speakerID,
                       clusterID,
                       std::move(spans),
                       overlap,
                       otherClusters,
                       assignmentScore,
                       times ? times->quality : timing};
}

// The new run before its turns and dropped words are moved onto the new
// words (it has none yet): a new id, `labelling` kept or the old run's id,
// `createdAt` = `now`, `transcriptID` = `transcriptID`, every other field
// kept. Bound by name like a turn's.
DiarizationRun retargetRunOf(const DiarizationRun& old, const std::string& transcriptID, Date now) {
    [[maybe_unused]] const auto& [schemaVersion, id, sessionID, createdAt, oldTranscriptID, engine, alignment, tracks,
                                  speakers, turns, droppedWords, labelling, removedSegments] = old;
    return DiarizationRun{schemaVersion, newUUIDString(), sessionID, now, transcriptID, engine, alignment, tracks,
                          speakers,      {},              {},        std::optional<std::string>(old.labellingID()),
                          removedSegments};
}

// One turn of the old run moved onto the new words: its new spans and,
// where they changed, times. `near` is where the last turn's words were
// found: turns mostly follow one another through the transcript.
SpeakerTurn retargetTurn(const SpeakerTurn& turn, const WordMapping& mapping, const RetargetRestoration& restoration,
                         bool deletion, std::size_t& near) {
    static const std::vector<WordRef> noWords;
    const auto extra = restoration.extraWords.find(turn.id);
    WordMapping::Carried carried =
        mapping.carry(turn.spans, extra == restoration.extraWords.end() ? noWords : extra->second, &near);
    if (carried.spans.empty()) {
        if (!turn.spans.empty() && !deletion) {
            throw retargetRefusal("Speaker labels cannot be kept across this word change (turn " + turn.id + ").");
        }
        return retargetTurnOn(turn, {});
    }
    if (const auto saved = restoration.savedTimes.find(turn.id); saved != restoration.savedTimes.end()) {
        const auto match = std::find_if(saved->second.begin(), saved->second.end(),
                                        [&](const SpeakerTurnTimes& times) { return times.spans == carried.spans; });
        if (match != saved->second.end()) {
            return retargetTurnOn(turn, std::move(carried.spans),
                                  WordMapping::Timing{match->start, match->end, match->timing});
        }
    }
    if (!carried.timing) {
        throw retargetRefusal("Speaker labels cannot be kept across this word change (turn " + turn.id + ").");
    }
    return retargetTurnOn(turn, std::move(carried.spans),
                          carried.sameTimes ? std::nullopt : std::optional<WordMapping::Timing>(carried.timing));
}

// Builds what `make` returns where it is put (an emplace into a container),
// without a move from a temporary.
template <typename Make>
struct RetargetInPlace {
    Make make;
    operator std::invoke_result_t<Make&>() { return make(); }
};
template <typename Make>
RetargetInPlace(Make) -> RetargetInPlace<Make>;

// The turns `action` names, and for a split also the turn it would add
// ("<turnID>/<editID>", which must not exist yet), kept in `names`.
void retargetNamedTurns(const SpeakerEditAction& action, const std::string& editID,
                        std::vector<std::string>& names) {
    std::visit(
        [&](const auto& a) {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, SpeakerEditAction::SplitTurn>) {
                names.push_back(a.turnID);
                names.push_back(a.turnID + "/" + editID);
            } else if constexpr (std::is_same_v<T, SpeakerEditAction::ReassignTurns> ||
                                 std::is_same_v<T, SpeakerEditAction::NewSpeaker> ||
                                 std::is_same_v<T, SpeakerEditAction::ExcludeFromEnrollment>) {
                names.insert(names.end(), a.turnIDs.begin(), a.turnIDs.end());
            }
        },
        action.value);
}

// A set of ids viewed in place, in one table probed linearly (a power of
// two in size, at most half full), without a node for every id. The ids
// must outlive it.
class RetargetIDTable {
public:
    explicit RetargetIDTable(std::size_t count) {
        std::size_t size = 16;
        while (size < count * 2) size *= 2;
        slots_.assign(size, std::string_view());
    }

    // False when `id` is held already.
    bool insert(std::string_view id) {
        std::string_view& slot = slots_[slotOf(id)];
        if (slot.data() != nullptr) return false;
        slot = id;
        return true;
    }
    bool contains(std::string_view id) const { return slots_[slotOf(id)].data() != nullptr; }

private:
    // FNV-1a: ids are short, and hashed inline they cost less than a call.
    static std::size_t hashOf(std::string_view id) {
        std::uint64_t hash = 14695981039346656037ULL;
        for (const char c : id) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        return static_cast<std::size_t>(hash ^ (hash >> 32));
    }

    // Ids are short: compared here byte by byte rather than through a call.
    static bool sameID(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t k = 0; k < a.size(); ++k) {
            if (a[k] != b[k]) return false;
        }
        return true;
    }

    // Where the slot of `id` is, else the empty one where it would go. An
    // empty slot holds no data; an id, even an empty one, always does.
    std::size_t slotOf(std::string_view id) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hashOf(id) & mask;; at = (at + 1) & mask) {
            const std::string_view slot = slots_[at];
            if (slot.data() == nullptr || sameID(slot, id)) return at;
        }
    }

    std::vector<std::string_view> slots_;
};

// The journal's edits to carry (those of the old run that its projection
// applied, in journal order) and what replaying them reads of the new run.
// Without a merge, that is its speakers, every turn an edit names (a split
// reaches only the turn it names and adds the one its new id names) and
// every turn whose speaker the run does not list, from which the replay
// makes speakers of their own in turn order; the other turns are neither
// read nor changed by such edits.
class RetargetCarrying {
public:
    explicit RetargetCarrying(const SpeakerSessionSnapshot& from) {
        const std::vector<std::string>& appliedIDs = from.projection->appliedEditIDs;
        RetargetIDTable applied(appliedIDs.size());
        for (const std::string& id : appliedIDs) applied.insert(id);
        for (const SpeakerEdit& edit : from.journal.edits) {
            if (edit.baseRunID != from.run->id) continue;
            if (!applied.contains(edit.id)) continue;
            edits_.push_back(&edit);
            merges_ = merges_ || std::holds_alternative<SpeakerEditAction::Merge>(edit.action.value);
            if (std::holds_alternative<SpeakerEditAction::SplitTurn>(edit.action.value)) ++splits_;
        }
        RetargetIDTable ids(edits_.size());
        for (const SpeakerEdit* edit : edits_) uniqueIDs_ = ids.insert(edit->id) && uniqueIDs_;
        if (!partial()) return;
        for (const SpeakerEdit* edit : edits_) retargetNamedTurns(edit->action, edit->id, names_);
        named_.emplace(names_.size());
        for (const std::string& name : names_) named_->insert(name);
        listed_.emplace(from.run->speakers.size());
        for (const SessionSpeaker& speaker : from.run->speakers) listed_->insert(speaker.id);
    }
    RetargetCarrying(const RetargetCarrying&) = delete;
    RetargetCarrying& operator=(const RetargetCarrying&) = delete;

    const std::vector<const SpeakerEdit*>& edits() const { return edits_; }
    // Whether every edit id occurs once: else each edit takes `applying` whole.
    bool uniqueIDs() const { return uniqueIDs_; }
    // The turns the splits add.
    std::size_t splits() const { return splits_; }
    // Whether replaying the edits reads only the turns `reaches` accepts.
    bool partial() const { return uniqueIDs_ && !merges_; }
    // Whether the replay reads turn `turn` (of the old run, or the new one:
    // they share ids and speakers); only with `partial`.
    bool reaches(const SpeakerTurn& turn) const {
        return (turn.speakerID && !listed_->contains(*turn.speakerID)) || named_->contains(turn.id);
    }

private:
    std::vector<const SpeakerEdit*> edits_;
    bool uniqueIDs_ = true;
    bool merges_ = false;
    std::size_t splits_ = 0;
    std::vector<std::string> names_;  // the turn ids the edits name
    std::optional<RetargetIDTable> named_;  // `names_`, only with `partial`
    std::optional<RetargetIDTable> listed_;  // the run's speaker ids, only with `partial`
};

// The edits to carry re-based onto the new run one by one, each checked to
// apply cleanly on top of the ones before it: listed as applied, and no
// further edit gone stale. RetargetReplay keeps what that check needs. With edit
// ids that occur once, that is the outcome of processing the edit on the
// replayed state (the step SpeakerProjection::applying takes) without
// building the shown speakers and turns for every edit; without a merge, the
// state needs only the part of the run the edits reach. Repeated ids take
// `applying` whole.
class RetargetReplay {
public:
    // `reached`: the positions in `run` of the turns `carrying` reaches.
    // Those turns are lent to the part of the run the state is made of, not
    // copied, and given back: `run` ends as it began.
    RetargetReplay(DiarizationRun& run, const std::vector<std::size_t>& reached, const Transcript& to,
                   const WordMapping& mapping, const RetargetCarrying& carrying)
        : to_(to), mapping_(mapping) {
        if (!carrying.uniqueIDs()) {
            projection_ = SpeakerProjection::make(run, to, {}, std::nullopt, {}, std::nullopt, true);
        } else if (!carrying.partial()) {
            state_ = SpeakerProjection::State::make(run, carrying.splits());
        } else {
            DiarizationRun reachable;
            reachable.id = run.id;
            reachable.speakers = run.speakers;
            reachable.turns.reserve(reached.size());
            for (const std::size_t k : reached) reachable.turns.push_back(std::move(run.turns[k]));
            const auto giveBack = [&] {
                for (std::size_t i = 0; i < reached.size(); ++i) run.turns[reached[i]] = std::move(reachable.turns[i]);
            };
            try {
                state_ = SpeakerProjection::State::make(reachable, carrying.splits());
            } catch (...) {
                giveBack();
                throw;
            }
            giveBack();
        }
    }

    std::optional<std::string> fingerprint(const SpeakerEditAction& action) const {
        return projection_ ? projection_->fingerprint(action) : state_->fingerprint(action);
    }

    // Whether the edit applies on top of the ones before it. Its fingerprint
    // is the one `fingerprint` just took on this same state, so the replay's
    // check of it could only pass and is not made a second time. The action
    // is lent to the replay's entry rather than copied, and given back.
    bool applies(SpeakerEditAction& action, const std::string& editID) {
        if (state_) {
            ProjectionJournalEntry entry{editID, std::move(action), std::nullopt, std::nullopt};
            const auto* split = std::get_if<SpeakerEditAction::SplitTurn>(&entry.action.value);
            const ProjectionOutcome outcome = state_->process(entry, split ? segmentsOf(split->turnID) : noWords_);
            action = std::move(entry.action);
            return std::holds_alternative<ProjectionOutcome::Applied>(outcome.value);
        }
        const std::size_t stale = projection_->staleEdits.size();
        projection_ = projection_->applying(action, editID);
        const auto& ids = projection_->appliedEditIDs;
        return std::find(ids.begin(), ids.end(), editID) != ids.end() && projection_->staleEdits.size() == stale;
    }

private:
    // The segments of the new revision that the words of the state's turn
    // `turnID` lie in: all a split of it measures. The mapping holds every
    // new segment id once, at its place in the revision.
    // Segments are copied over the ones the last split held, reusing their
    // storage.
    const Transcript& segmentsOf(const std::string& turnID) {
        std::vector<TranscriptSegment>& held = splitWords_.segments;
        std::size_t count = 0;
        const auto found = state_->turnIndex.find(turnID);
        if (found != state_->turnIndex.end()) {
            for (const WordSpan& span : state_->turns[found->second].spans) {
                const auto place = mapping_.place(span.segmentID);
                if (!place) continue;
                const TranscriptSegment& segment = to_.segments[*place];
                const auto end = held.begin() + static_cast<std::ptrdiff_t>(count);
                if (std::any_of(held.begin(), end, [&](const TranscriptSegment& s) { return s.id == segment.id; })) {
                    continue;
                }
                if (count < held.size()) {
                    held[count] = segment;
                } else {
                    held.push_back(segment);
                }
                ++count;
            }
        }
        held.erase(held.begin() + static_cast<std::ptrdiff_t>(count), held.end());
        return splitWords_;
    }

    const Transcript& to_;
    const WordMapping& mapping_;
    const Transcript noWords_{};  // what every edit but a split is processed with: it reads no words
    Transcript splitWords_;
    std::optional<SpeakerProjection::State> state_;
    std::optional<SpeakerProjection> projection_;
};

// The edits `carrying` holds, re-based onto `run`, which starts without
// edits; `reached` as for RetargetReplay, which leaves `run` as it was.
std::vector<SpeakerEdit> retargetEdits(const RetargetCarrying& carrying, DiarizationRun& run,
                                       const std::vector<std::size_t>& reached, const Transcript& to,
                                       const WordMapping& mapping, const std::stop_token& stop) {
    RetargetReplay replay(run, reached, to, mapping, carrying);
    std::vector<SpeakerEdit> carried;
    carried.reserve(carrying.edits().size());
    for (const SpeakerEdit* edit : carrying.edits()) {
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
                            const Transcript& to, const Carry& carry, const std::stop_token& stop) {
    const std::optional<ReviewWordMove>& move = carry.move;
    const bool undo = carry.undo;
    const std::optional<Transcript>& unfixed = carry.unfixed;
    if (!move) {
        // The mapping comes first so that the checks read the words it holds;
        // their refusals still come before its own.
        std::optional<WordMapping> mapping;
        try {
            mapping.emplace(from.transcript, to, stop);
        } catch (...) {
            WordProvenance::checkFixCounts(from.transcript, session, unfixed, carry.env);
            WordProvenance::checkFixCounts(to, session, unfixed, carry.env);
            throw;
        }
        WordProvenance::checkFixCounts(from.transcript, session, unfixed, carry.env);
        WordProvenance::checkFixCounts(to, session, unfixed, from.transcript, *mapping, carry.env);
        return std::move(*mapping);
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
                         const Transcript& to, const Carry& carry, std::stop_token stop) {
    const std::optional<ReviewWordMove>& move = carry.move;
    const Date now = carry.now;
    const bool voiceData = carry.voiceData;
    if (!from.run || !from.projection || from.run->transcriptID != from.transcript.id) return std::nullopt;
    if (!from.journal.isComplete()) {
        throw retargetRefusal("The speaker edits cannot all be read, so the labels cannot be kept.");
    }
    const WordMapping mapping = retargetMapping(session, from, to, carry, stop);
    const DiarizationRun& old = *from.run;

    Plan result;
    DiarizationRun& run = result.run;
    run = retargetRunOf(old, to.id, now);

    const bool deletion = retargetIsDeletion(move);
    RetargetRestoration restoration;
    if (deletion) {
        run.removedSegments =
            old.removedSegmentsAfterRemoving(move->segmentID, move->replaced.lowerBound, move->replaced.upperBound);
    } else if (retargetIsRestoration(move)) {
        restoration = retargetRestore(old, *move, run);
    }

    // The turns move onto the new words one by one; the carried edits will
    // read those they reach.
    const RetargetCarrying carrying(from);
    std::vector<std::size_t> reached;
    run.turns.reserve(old.turns.size());
    std::size_t near = 0;
    for (std::size_t k = 0; k < old.turns.size(); ++k) {
        retargetPoll(stop);
        run.turns.emplace_back(
            RetargetInPlace{[&] { return retargetTurn(old.turns[k], mapping, restoration, deletion, near); }});
        if (carrying.partial() && carrying.reaches(old.turns[k])) reached.push_back(k);
    }
    std::vector<DroppedWords> dropped;
    for (const DroppedWords& words : old.droppedWords) {
        std::vector<WordSpan> spans = mapping.spansAllowingEmpty(words.spans, {});
        if (!spans.empty()) dropped.push_back(DroppedWords{std::move(spans), words.reason});
    }
    run.droppedWords = std::move(dropped);

    result.edits = retargetEdits(carrying, run, reached, to, mapping, stop);
    if (from.recognition) {
        result.recognition = *from.recognition;
        result.recognition->runID = run.id;
        result.recognition->createdAt = now;
    }
    if (voiceData) {
        try {
            result.voiceData = SessionSpeakerStore::readVoiceData(old.id, session, carry.env);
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

void publishHead(const Plan& plan, const std::filesystem::path& session, Date now, const SystemEnv& env) {
    SpeakerHead head;
    head.schemaVersion = 1;
    head.runID = plan.run.id;
    head.updatedAt = now;
    SessionSpeakerStore::writeHead(head, session, env);
    SpeakerLabelsSummary::publish(plan.run, nullptr, session, env);
}

}  // namespace auren::SpeakerTranscriptRetarget
