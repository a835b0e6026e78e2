// SessionWordEdit: moving a speaker head left on the transcript before an
// edit onto the edited transcript.

#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/SessionWordEdit.hpp"
#include "AurenMeeting/Finishing/PostProcessing/SpeakerLabels/SpeakerAnalysis.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerTranscriptRetarget.hpp"

namespace auren::SessionWordEdit {

namespace {

const char* const headRepairNotCurrent = "The edited transcript is no longer current.";
const char* const headRepairLabelsMoved = "The speaker labels changed while they were being repaired.";

// The session's current transcript, or nothing when it has none.
std::optional<Transcript> headRepairCurrent(const std::filesystem::path& session, const SystemEnv& env) {
    const auto currentID = SessionArchive::currentTranscriptID(session, env);
    if (!currentID) return std::nullopt;
    return SessionFiles::transcript(*currentID, session, env);
}

}  // namespace

// Each check narrows what may be repaired: the current transcript must differ from the expected
// one, its newest journal entry must lead back to that one, and the head must still carry the
// expected run. Every mismatch throws before a repair is handed to the publisher, and the run id
// returned is that of the planned run.
std::optional<std::string> repairCurrentHead(const std::filesystem::path& session,
                                             const std::string& expectedTranscriptID,
                                             const std::string& expectedRunID, Date now, std::stop_token stop,
                                             const TranscriptPublisher::Steps& steps) {
    using Decision = TranscriptPublisher::Decision<std::optional<std::string>>;
    return publishing(
        session,
        [&]() -> Decision {
            const auto current = headRepairCurrent(session, steps.env);
            if (!current || current->id == expectedTranscriptID) throw AurenError::invalidInput(headRepairNotCurrent);
            const auto event = editedEvent(current->id, session, steps.env);
            // Being a different transcript is not enough. If the expected one is A and the current
            // one is C, made from B, the entry's base is B and the repair is refused, because the
            // recorded move describes B's words and not A's.
            if (!event || event->base != expectedTranscriptID) throw AurenError::invalidInput(headRepairNotCurrent);
            const auto head = SpeakerAnalysis::headState(session, *current, steps.env);
            if (!head) throw AurenError::invalidInput("The speaker head to repair is missing.");
            // Checked before the run id, since a head that already labels the current transcript
            // may carry a new run; comparing first would turn a finished repair into an error.
            if (head->sameTranscript) return TranscriptPublisher::keep(std::optional<std::string>());
            // A head without a run id also differs from the expected string and is refused.
            if (head->runID != expectedRunID) throw AurenError::invalidInput(headRepairLabelsMoved);
            const auto snapshot = SpeakerSessionSnapshot::load(session, {}, true, steps.env);
            const char* const unrepairable = "The speaker labels cannot be repaired on the edited words.";
            // The planned move counts words of the expected transcript, so a snapshot of another
            // one cannot be used with it.
            if (snapshot.transcript.id != expectedTranscriptID) throw AurenError::invalidInput(unrepairable);
            auto plan = SpeakerTranscriptRetarget::plan(session, snapshot, *current,
                                                        {.move = labelsCarry(event->move, event->undo),
                                                         .undo = event->undo,
                                                         .now = now,
                                                         .voiceData = true,
                                                         .env = steps.env},
                                                        stop);
            if (!plan) throw AurenError::invalidInput(unrepairable);
            // Copied out before the plan is moved from in the next statement.
            std::optional<std::string> runID = plan->run.id;
            return TranscriptPublisher::repairHead(std::move(*plan), now, std::move(runID));
        },
        stop, steps);
}

// Does the same carrying for a caller that already holds a lease, and returns true when a repair
// was handed to the publisher. False means there was nothing to do: no head, a head already on
// this transcript, a head without a run, or a journal entry that does not lead back to the head's
// transcript. Once a repair is found to be due, failing to make it throws.
bool repairPendingHead(const std::filesystem::path& session, const Transcript& transcript, ProcessingLease& lease,
                       Date now, std::stop_token stop, const TranscriptPublisher::Steps& steps) {
    const auto seen = SpeakerAnalysis::headState(session, transcript, steps.env);
    if (!seen || seen->sameTranscript || !seen->run) return false;
    // A copy of the run as first seen; the decision below compares the head with it again.
    const DiarizationRun headRun = *seen->run;
    const auto event = editedEvent(transcript.id, session, steps.env);
    // The head must sit on the very transcript this one was made from; for a head further back,
    // the single recorded move would not cover the whole way.
    if (!event || event->base != headRun.transcriptID) return false;
    using Decision = TranscriptPublisher::Decision<bool>;
    return TranscriptPublisher::publish(
        session, lease,
        [&]() -> Decision {
            const auto currentID = SessionArchive::currentTranscriptID(session, steps.env);
            // The state read above may have changed by the time this decision runs, so the current
            // transcript and the head's run are both read again before anything is planned.
            if (!currentID || SessionFiles::transcript(*currentID, session, steps.env).id != transcript.id) {
                throw AurenError::invalidInput(headRepairLabelsMoved);
            }
            const auto head = SpeakerAnalysis::headState(session, transcript, steps.env);
            if (!head || !head->runID || *head->runID != headRun.id) {
                throw AurenError::invalidInput(headRepairLabelsMoved);
            }
            // The same run may by now be reported on this transcript, in which case nothing is
            // left to move.
            if (head->sameTranscript) return TranscriptPublisher::keep(false);
            const auto snapshot = SpeakerSessionSnapshot::load(session, {}, true, steps.env);
            if (snapshot.transcript.id == headRun.transcriptID) {
                auto plan = SpeakerTranscriptRetarget::plan(session, snapshot, transcript,
                                                            {.move = labelsCarry(event->move, event->undo),
                                                             .undo = event->undo,
                                                             .now = now,
                                                             .voiceData = true,
                                                             .env = steps.env},
                                                            stop);
                if (plan) return TranscriptPublisher::repairHead(std::move(*plan), now, true);
            }
            // Reached when the snapshot is not on the head's transcript or when no plan could be
            // made; both end in the same refusal.
            throw AurenError::invalidInput("The speaker labels cannot be kept on the words edited in Review.");
        },
        stop, steps);
}

}  // namespace auren::SessionWordEdit
