/*
 * Puts the heard words back in place of one automatic fix and carries the speaker labels onto the
 * resulting revision. The main path checks that the transcript and the speaker run are still the
 * expected ones, computes the revision and its word move without touching the session, plans the
 * labels, and hands both to the publisher as one change. The journal entry written with that
 * change records which transcript the head was on. If the head could not follow, the repair path
 * reads that entry back to confirm that the current transcript came from the expected one before
 * it moves the head.
 */
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/SessionWordFixRevert.hpp"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/SessionWordEdit.hpp"
#include "AurenMeeting/Finishing/PostProcessing/SpeakerLabels/SpeakerAnalysis.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerTranscriptRetarget.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptPublisher.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptWordEdit.hpp"
#include "AurenMeeting/Model/SessionModel/WordFixes.hpp"

namespace auren::SessionWordFixRevert {

namespace {

const char* const revertUnmatched = "That word fix cannot be matched to the original transcript.";

// The pointer refers into the transcript's own segment list, so it is valid while that transcript
// lives and its segments are left alone; null when no segment has the id.
const TranscriptSegment* revertSegment(const Transcript& transcript, const std::string& segmentID) {
    const auto found = std::find_if(transcript.segments.begin(), transcript.segments.end(),
                                    [&](const TranscriptSegment& segment) { return segment.id == segmentID; });
    return found == transcript.segments.end() ? nullptr : &*found;
}

// A failure after the reverted revision was saved, as IncompletePublication.
TranscriptPublisher::ErrorMapping revertIncomplete(const char* what, const Outcome& outcome) {
    // The outcome is captured by value because the mapping is stored in the change and may be
    // called after the caller's locals are gone. The text is captured as a bare pointer, so it has
    // to outlive the mapping; the callers pass string literals.
    return [what, outcome](std::exception_ptr error) -> std::exception_ptr {
        // A cancellation keeps its own type, so that callers can still tell it from a failure.
        if (isCancellation(error)) return error;
        return std::make_exception_ptr(
            IncompletePublication(std::string("The word fix was reverted, but ") + what + errorDescription(error),
                                  outcome));
    };
}

// The details tie the new revision to its past. "reverted" and "headFrom" are what revertedFrom
// looks for, and "headFrom" also makes SessionWordEdit::editedEvent accept this entry although its
// kind is not a transcript edit. The keys have to stay in step with both readers.
std::map<std::string, std::string> revertDetails(const Transcript& reverted, const Transcript& current) {
    // Counted on the new revision, so the numbers describe the transcript being saved and not the
    // one it replaces.
    const WordFixes::Counts counts = WordFixes::Counts::of(reverted);
    return {{"transcriptID", reverted.id},
            {"base", current.fixedFrom.value_or("")},
            {"corrections", std::to_string(counts.corrections)},
            {"terms", std::to_string(counts.terms)},
            {"asked", "0"},
            {"reverted", "1"},
            {"headFrom", current.id}};
}

}  // namespace

// Works on its arguments alone. The fix's range is looked up in the old revision and the heard
// words' range in the new one, and the two together form the move; if either cannot be found, the
// revert is refused even though the revision was already computed.
Reverted reverted(const WordRef& word, const Transcript& current, const std::optional<Transcript>& base, Date now) {
    if (!base) {
        // Without a base there are no original words to put back. A more specific refusal about
        // the transcript's structure is preferred when there is one.
        if (auto refusal = TranscriptWordEdit::structureRefusal(word.segmentID, current, std::nullopt)) throw *refusal;
        throw AurenError::invalidInput("That word fix no longer belongs to the current transcript.");
    }
    Transcript revision = WordFixes::reverting(word, current, *base, now);
    const TranscriptSegment* before = revertSegment(current, word.segmentID);
    const TranscriptSegment* after = revertSegment(revision, word.segmentID);
    // The fix lists are optional, so both the segments and their lists are checked before the
    // dereferences below.
    if (before == nullptr || after == nullptr || !before->fixes || !after->fixes) {
        throw AurenError::invalidInput(revertUnmatched);
    }
    const auto& fixes = *before->fixes;
    const auto fix = std::find_if(fixes.begin(), fixes.end(), [&](const TranscriptWordFix& each) {
        // The range is half-open: a fix with first 4 and end 6 covers words 4 and 5, but not 6.
        // Other kinds of fix are passed over, so a word already reverted does not match here.
        return (each.kind == TranscriptWordFixKind::correction || each.kind == TranscriptWordFixKind::term) &&
               each.first <= word.word && word.word < each.end;
    });
    if (fix == fixes.end()) throw AurenError::invalidInput(revertUnmatched);
    const auto& revertedFixes = *after->fixes;
    const auto revert = std::find_if(revertedFixes.begin(), revertedFixes.end(), [&](const TranscriptWordFix& each) {
        // The put-back words are recognised by starting at the same index as the fix they replace;
        // only their end may differ.
        return each.kind == TranscriptWordFixKind::reviewRevert && each.first == fix->first;
    });
    // An end equal to the start is accepted as an empty range; an end before it is refused.
    if (revert == revertedFixes.end() || revert->end < revert->first) throw AurenError::invalidInput(revertUnmatched);
    // If a fix over words 4 and 5 is turned back into three heard words, the move is {4, 6} to {4,
    // 7}.
    ReviewWordMove move{word.segmentID, {fix->first, fix->end}, {revert->first, revert->end}};
    return Reverted{std::move(revision), std::move(move)};
}

// All reads and checks happen inside the decision, so they see the session as it is when the
// publisher asks and not as it was when the request was made. A refusal thrown there comes before
// any change is returned for publishing.
Outcome run(const Request& request, std::stop_token stop) {
    const std::filesystem::path& session = request.session;
    const WordRef& word = request.word;
    const std::string& expectedTranscriptID = request.transcriptID;
    const std::string& expectedRunID = request.runID;
    const Date now = request.now;
    using Decision = TranscriptPublisher::Decision<Outcome>;
    return SessionWordEdit::publishing(
        session,
        [&]() -> Decision {
            const auto currentID = SessionArchive::currentTranscriptID(session, request.steps.env);
            const char* const transcriptMoved = "The transcript changed outside this window; reload and try again.";
            if (!currentID) throw AurenError::invalidInput(transcriptMoved);
            const Transcript current = SessionFiles::transcript(*currentID, session, request.steps.env);
            if (current.id != expectedTranscriptID) throw AurenError::invalidInput(transcriptMoved);
            const auto snapshot = SpeakerSessionSnapshot::load(session, {}, true, request.steps.env);
            // The labels are planned from this snapshot, so it must carry the expected run and
            // also lie on the transcript being reverted; either one alone could pair labels with
            // the wrong words.
            if (!snapshot.run || snapshot.run->id != expectedRunID || snapshot.transcript.id != current.id) {
                throw AurenError::invalidInput("The speaker labels changed outside this window; reload and try again.");
            }
            // Stays empty when the current transcript was not fixed from another; reverted then
            // refuses, so the code after that call can rely on a base.
            std::optional<Transcript> base;
            if (current.fixedFrom) base = SessionFiles::transcript(*current.fixedFrom, session, request.steps.env);
            Reverted result = reverted(word, current, base, now);
            auto plan = SpeakerTranscriptRetarget::plan(session, snapshot, result.transcript,
                                                        {.now = now,
                                                         .unfixed = base,
                                                         .voiceData = true,
                                                         .env = request.steps.env},
                                                        stop);
            if (!plan) throw AurenError::invalidInput("The speaker labels cannot be kept on the reverted words.");
            // Built before the plan is moved into the change, because it takes the run id from the
            // plan. Both error mappings and the publisher get this same outcome, so a caller
            // learns the new ids even when a later step fails.
            const Outcome outcome{plan->run.id, result.move, result.transcript.id};
            TranscriptPublisher::Change change{
                result.transcript, {MeetingEventKind::wordsFixed, revertDetails(result.transcript, current)}};
            change.retarget = std::move(*plan);
            change.now = now;
            change.committed = revertIncomplete("saving it failed afterwards: ", outcome);
            change.headFailed = revertIncomplete("the speaker head could not be published: ", outcome);
            return TranscriptPublisher::publish(std::move(change), outcome);
        },
        stop, request.steps);
}

// Moves a head that stayed behind after a revert was saved. The expected transcript is the one
// from before the revert, so finding it still current means that there is nothing to repair from,
// and the call is refused.
std::optional<std::string> repairCurrentHead(const std::filesystem::path& session,
                                             const std::string& expectedTranscriptID,
                                             const std::string& expectedRunID, Date now, std::stop_token stop,
                                             const TranscriptPublisher::Steps& steps) {
    using Decision = TranscriptPublisher::Decision<std::optional<std::string>>;
    return SessionWordEdit::publishing(
        session,
        [&]() -> Decision {
            const auto currentID = SessionArchive::currentTranscriptID(session, steps.env);
            const char* const notCurrent = "The reverted transcript is no longer current.";
            if (!currentID) throw AurenError::invalidInput(notCurrent);
            const Transcript current = SessionFiles::transcript(*currentID, session, steps.env);
            if (current.id == expectedTranscriptID ||
                revertedFrom(current.id, session, steps.env) != expectedTranscriptID) {
                throw AurenError::invalidInput(notCurrent);
            }
            const auto head = SpeakerAnalysis::headState(session, current, steps.env);
            if (!head) throw AurenError::invalidInput("The speaker head to repair is missing.");
            // Has to come before the run comparison: a head that was already moved may carry
            // another run, and that is success with nothing to write, not a conflict.
            if (head->sameTranscript) return TranscriptPublisher::keep(std::optional<std::string>());
            if (head->runID != expectedRunID) {
                throw AurenError::invalidInput("The speaker labels changed while they were being repaired.");
            }
            const auto snapshot = SpeakerSessionSnapshot::load(session, {}, true, steps.env);
            if (snapshot.transcript.id == expectedTranscriptID) {
                auto plan = SpeakerTranscriptRetarget::plan(session, snapshot, current,
                                                            {.now = now, .voiceData = true, .env = steps.env}, stop);
                if (plan) {
                    // The id is taken before the plan is moved away.
                    std::optional<std::string> runID = plan->run.id;
                    return TranscriptPublisher::repairHead(std::move(*plan), now, std::move(runID));
                }
            }
            throw AurenError::invalidInput("The speaker labels cannot be repaired on the reverted words.");
        },
        stop, steps);
}

std::optional<std::string> revertedFrom(const std::string& transcriptID, const std::filesystem::path& session,
                                        const SystemEnv& env) {
    const EventJournal journal = SessionArchive::readEvents(session, env);
    for (auto event = journal.events.rbegin(); event != journal.events.rend(); ++event) {
        // Unlike SessionWordEdit::editedEvent, which goes by "headFrom", this accepts just the
        // entries that a revert marks, so ordinary word fixes and edits do not count as one.
        if (event->kind != MeetingEventKind::wordsFixed) continue;
        const auto& details = event->details;
        const auto named = details.find("transcriptID");
        const auto marked = details.find("reverted");
        if (named == details.end() || named->second != transcriptID) continue;
        if (marked == details.end() || marked->second != "1") continue;
        const auto headFrom = details.find("headFrom");
        // The newest matching entry decides alone; when it names no earlier head, older entries
        // are not searched.
        if (headFrom == details.end()) return std::nullopt;
        return headFrom->second;
    }
    return std::nullopt;
}

}  // namespace auren::SessionWordFixRevert
