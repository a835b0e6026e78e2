/*
 * Saves a word correction from the review window, or its undo, as a new transcript revision with
 * the speaker labels moved along. Both run and restore work inside the publishing frame: they
 * reload the session from disk, refuse if the transcript or run is not the expected one, build the
 * new revision, plan the labels for it, and only then hand one change to TranscriptPublisher. The
 * edit itself is worked out by `edited`, which touches no files. The word move recorded in the
 * journal event is the link between an edit, its undo and the labels, and labelsCarry decides its
 * direction.
 */
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/SessionWordEdit.hpp"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerTranscriptRetarget.hpp"

namespace auren::SessionWordEdit {

namespace {

using EditDetails = std::map<std::string, std::string>;

const char* const wordEditTranscriptMoved = "The transcript changed outside this window; reload and try again.";
const char* const wordEditLabelsMoved = "The speaker labels changed outside this window; reload and try again.";
const char* const wordEditNotShown = "Those words are not shown in the review any more; reload and try again.";

// The session's current transcript, the speaker snapshot and the base, as the
// window last loaded them; refused when either moved since.
struct WordEditLoaded {
    Transcript current;
    SpeakerSessionSnapshot snapshot;
};

WordEditLoaded wordEditLoad(const std::filesystem::path& session, const std::string& expectedTranscriptID,
                            const std::string& expectedRunID, const SystemEnv& env) {
    const std::optional<std::string> currentID = SessionArchive::currentTranscriptID(session, env);
    // A session without a current transcript is reported like one whose transcript changed, since
    // the window's copy is out of date either way.
    if (!currentID) throw AurenError::invalidInput(wordEditTranscriptMoved);
    Transcript current = SessionFiles::transcript(*currentID, session, env);
    if (current.id != expectedTranscriptID) throw AurenError::invalidInput(wordEditTranscriptMoved);
    SpeakerSessionSnapshot snapshot = SpeakerSessionSnapshot::load(session, {}, true, env);
    // Three cases are refused alike: no usable run, another run than the window showed, and labels
    // that belong to another transcript than the one just loaded, such as a head still on the
    // revision before an edit.
    if (!snapshot.run || snapshot.run->id != expectedRunID || snapshot.transcript.id != current.id) {
        throw AurenError::invalidInput(wordEditLabelsMoved);
    }
    return WordEditLoaded{std::move(current), std::move(snapshot)};
}

// The three keys of a word move in an event.
EditDetails wordEditDetails(const ReviewWordMove& move) {
    // An undo records the move of the edit it undoes, not the inverse, so both kinds of event have
    // the same keys. Replacing words 3..<5 by three words gives "3-5" and "3-6".
    return {{"segment", move.segmentID}, {"replaced", rangeText(move.replaced)},
            {"replacement", rangeText(move.replacement)}};
}

// How an edit or undo reports a failure after its save: texts that start
// with `prefix`, carrying the operation's value.
struct WordEditIncomplete {
    // run fills in `outcome` and restore fills in `restored`, never both, so whoever catches the
    // error can tell an edit from an undo.
    std::string prefix;
    std::optional<Outcome> outcome = std::nullopt;
    std::optional<Restored> restored = std::nullopt;
};

// The publication of an edit or undo: its event, the labels carried, and its
// failures after the save as IncompletePublication texts as `failures` says.
TranscriptPublisher::Change wordEditChange(Transcript transcript, SpeakerTranscriptRetarget::Plan plan, Date now,
                                           EditDetails details, const WordEditIncomplete& failures) {
    // The values are captured by copy because the handlers are stored in the change and outlive
    // `failures`. `what` stays a bare pointer, so it must be a string literal or something that
    // lives as long.
    const auto incomplete = [prefix = failures.prefix, outcome = failures.outcome,
                             restored = failures.restored](const char* what) {
        return [prefix, outcome, restored, what](std::exception_ptr error) -> std::exception_ptr {
            // A cancellation is handed back unchanged, so callers can still recognise it as one
            // instead of seeing a failed publication.
            if (isCancellation(error)) return error;
            return std::make_exception_ptr(
                IncompletePublication(prefix + what + errorDescription(error), outcome, restored));
        };
    };
    TranscriptPublisher::Change change{std::move(transcript),
                                       {MeetingEventKind::transcriptEdited, std::move(details)}};
    change.retarget = std::move(plan);
    change.now = now;
    // A failure here reads, for an edit, "The words were edited, but saving it failed afterwards:
    // " followed by the error's description.
    change.committed = incomplete(", but saving it failed afterwards: ");
    change.headFailed = incomplete(", but the speaker head could not be published: ");
    return change;
}

// Whether the turn's spans of `segmentID` together hold every position of
// first..<end; an empty range is held by any turn.
bool wordEditTurnHolds(const ProjectedTurn& turn, const std::string& segmentID, std::int64_t first,
                       std::int64_t end) {
    if (end <= first) return true;
    std::vector<const WordSpan*> spans;
    for (const auto& span : turn.spans) {
        if (span.segmentID == segmentID && !span.isEmpty()) spans.push_back(&span);
    }
    // The sweep below needs ascending starts, and a turn's spans are not assumed to come in word
    // order.
    std::sort(spans.begin(), spans.end(), [](const WordSpan* a, const WordSpan* b) { return a->first < b->first; });
    // `covered` is the first position not yet known to be held. For 3..<8, spans 3-5 and 5-8 move
    // it from 3 to 5 to 8 and succeed; spans 3-5 and 6-8 leave a gap at 5 and fail.
    std::int64_t covered = first;
    for (const WordSpan* span : spans) {
        if (span->first > covered) break;
        // The maximum keeps a span that lies inside an earlier one from moving the mark backwards.
        covered = std::max(covered, span->end);
        if (covered >= end) return true;
    }
    return false;
}

bool wordEditTurnHoldsWord(const ProjectedTurn& turn, const std::string& segmentID, std::int64_t word) {
    return std::any_of(turn.spans.begin(), turn.spans.end(), [&](const WordSpan& span) {
        return span.segmentID == segmentID && span.contains(word);
    });
}

}  // namespace

std::optional<ReviewWordMove> labelsCarry(const std::optional<ReviewWordMove>& move, bool undo) {
    // If an edit replaced 3-5 by 3-6, the labels follow that move for the edit, and for its undo
    // go from 3-6 back to 3-5. No move stays no move in both directions.
    if (!move || !undo) return move;
    return move->inverse();
}

std::string rangeText(HalfOpenRange range) {
    // Writes the bounds as they are, the upper one exclusive: 3..<5 becomes "3-5" and an empty
    // range at 4 becomes "4-4".
    return std::to_string(range.lowerBound) + "-" + std::to_string(range.upperBound);
}

std::optional<TranscriptWordEdit::Result> edited(const TranscriptWordEdit::Request& request,
                                                 const Transcript& transcript, const std::optional<Transcript>& base,
                                                 const std::optional<SpeakerProjection>& projection, Date now) {
    // Bringing back removed words skips the turn lookup, the word filter and the owner check
    // below; it asks only that a projection exists.
    if (request.restoresRemoved) {
        if (!projection) throw AurenError::invalidInput("The speaker labels cannot be kept on the restored words.");
        return TranscriptWordEdit::editing(request, transcript, base, now);
    }
    if (!projection) throw AurenError::invalidInput(wordEditNotShown);
    const auto& allTurns = projection->turns;
    // Takes the first turn that holds the whole requested range. A range that runs across two
    // turns is held by neither and is refused as not shown.
    const auto holding = std::find_if(allTurns.begin(), allTurns.end(), [&](const ProjectedTurn& turn) {
        return wordEditTurnHolds(turn, request.segmentID, request.first, request.end);
    });
    if (holding == allTurns.end()) throw AurenError::invalidInput(wordEditNotShown);
    const ProjectedTurn& turn = *holding;
    // Confines the edit to words of the chosen turn, so that it cannot draw in a neighbouring
    // speaker's words. It refers to locals of this function and must not be kept beyond the call.
    const TranscriptWordEdit::EditableWord editable = [&](std::int64_t word) {
        return wordEditTurnHoldsWord(turn, request.segmentID, word);
    };
    auto result = TranscriptWordEdit::editing(request, transcript, base, editable, now);
    if (!result) return std::nullopt;
    std::vector<std::vector<WordSpan>> turns;
    turns.reserve(projection->turns.size());
    for (const auto& each : projection->turns) turns.push_back(each.spans);
    // Checked after the edit because the stretch actually rewritten, `labelsMove.replaced`, is
    // known only then and need not equal the requested range. Turns may overlap, so a single
    // holding turn does not prove that all these words have the same owners.
    if (!TranscriptWordEdit::sameOwners(result->labelsMove.replaced, request.segmentID, turns)) {
        throw TranscriptWordEdit::overlappingTurns();
    }
    return result;
}

std::optional<Outcome> run(const Request& saving, std::stop_token stop) {
    const std::filesystem::path& session = saving.session;
    const TranscriptWordEdit::Request& request = saving.edit;
    const std::string& expectedTranscriptID = saving.transcriptID;
    const std::string& expectedRunID = saving.runID;
    const Date now = saving.now;
    using Decision = TranscriptPublisher::Decision<std::optional<Outcome>>;
    // The callback runs while the lease and the publisher's locks are held, which is why loading
    // and checking happen inside it and not before.
    return publishing(
        session,
        [&]() -> Decision {
            const WordEditLoaded loaded = wordEditLoad(session, expectedTranscriptID, expectedRunID, saving.steps.env);
            const Transcript& current = loaded.current;
            std::optional<Transcript> base;
            // Only a transcript derived from another has a base; otherwise the edit is worked out
            // without one.
            if (current.fixedFrom) base = SessionFiles::transcript(*current.fixedFrom, session, saving.steps.env);
            auto result = edited(request, current, base, loaded.snapshot.projection, now);
            // Ends the publication with an empty outcome and writes nothing.
            if (!result) return TranscriptPublisher::keep(std::optional<Outcome>());
            // The labels follow `labelsMove` and not `move`; the event below records the same one,
            // so an undo or a repair can retrace it.
            auto plan = SpeakerTranscriptRetarget::plan(session, loaded.snapshot, result->transcript,
                                                        {.move = result->labelsMove,
                                                         .now = now,
                                                         .voiceData = true,
                                                         .env = saving.steps.env},
                                                        stop);
            // Refused before anything is handed to the publisher, so an edit whose labels cannot
            // follow leaves the session as it was.
            if (!plan) throw AurenError::invalidInput("The speaker labels cannot be kept on the edited words.");
            // Built before the plan is moved into the change, because it reads the plan's run id.
            // The initialisers are positional and must keep the order of Outcome's members.
            const Outcome outcome{result->transcript.id, plan->run.id, result->heard,  result->meant,
                                  result->deletion,      result->before, result->after, result->move,
                                  result->labelsMove,    result->holdsDeleted};
            EditDetails details = wordEditDetails(result->labelsMove);
            details["transcriptID"] = result->transcript.id;
            details["base"] = current.id;
            // Names the transcript the speaker head was on. If T1 is edited into T2, the event has
            // T2 as "transcriptID" and T1 as "headFrom", which lets a later repair move a head
            // left on T1.
            details["headFrom"] = current.id;
            TranscriptPublisher::Change change =
                wordEditChange(result->transcript, std::move(*plan), now, std::move(details),
                               {.prefix = "The words were edited", .outcome = outcome});
            // When the edit also changes the base, its new revision goes out with the same change
            // under an event of its own. That event has no "headFrom", since the speaker head does
            // not move from the base. Reading base->id relies on a new base being returned only
            // when one was passed in.
            if (result->base) {
                change.revision = TranscriptPublisher::Revision{
                    *result->base,
                    {MeetingEventKind::transcriptEdited,
                     {{"transcriptID", result->base->id}, {"base", base->id}, {"segment", request.segmentID}}}};
            }
            return TranscriptPublisher::publish(std::move(change), std::optional<Outcome>(outcome));
        },
        stop, saving.steps);
}

Restored restore(const RestoreRequest& request, std::stop_token stop) {
    const std::filesystem::path& session = request.session;
    const Undo& undo = request.undo;
    const Date now = request.now;
    const std::string& previousTranscriptID = undo.previousTranscriptID;
    const std::string& expectedTranscriptID = undo.expectedTranscriptID;
    const std::string& expectedRunID = undo.expectedRunID;
    const ReviewWordMove& move = undo.move;
    using Decision = TranscriptPublisher::Decision<Restored>;
    return publishing(
        session,
        [&]() -> Decision {
            // For an undo, the expected transcript is the one the edit produced, so a later change
            // to the words or labels blocks it.
            const WordEditLoaded loaded = wordEditLoad(session, expectedTranscriptID, expectedRunID, request.steps.env);
            const Transcript previous = SessionFiles::transcript(previousTranscriptID, session, request.steps.env);
            // The earlier revision is not made current again under its old id; a new revision is
            // made from it, dated now.
            Transcript restoredRevision = TranscriptWordEdit::restoring(previous, now);
            // The labels start from the current snapshot and travel back through the inverse move,
            // instead of being read from the run that was in force before the edit.
            auto plan = SpeakerTranscriptRetarget::plan(
                session, loaded.snapshot, restoredRevision,
                {.move = labelsCarry(move, true), .undo = true, .now = now, .voiceData = true,
                 .env = request.steps.env},
                stop);
            if (!plan) throw AurenError::invalidInput("The speaker labels cannot be kept on the words as they were.");
            // Both ids are copied before the revision and the plan are moved into the change.
            const Restored restored{restoredRevision.id, plan->run.id};
            EditDetails details = wordEditDetails(move);
            details["transcriptID"] = restoredRevision.id;
            // The base is the transcript being undone, not the one brought back: T1 edited into T2
            // and then undone gives T3 with T2 as both "base" and "headFrom".
            details["base"] = loaded.current.id;
            details["headFrom"] = loaded.current.id;
            // Tells a reader of the journal that the recorded move belongs to the undone edit, so
            // labelsCarry must invert it.
            details["undo"] = "1";
            TranscriptPublisher::Change change =
                wordEditChange(std::move(restoredRevision), std::move(*plan), now, std::move(details),
                               {.prefix = "The edit was undone", .restored = restored});
            return TranscriptPublisher::publish(std::move(change), restored);
        },
        stop, request.steps);
}

}  // namespace auren::SessionWordEdit
