/*
 * Writes the stage's results to the session: publish stores a fixed transcript and carries the
 * speaker labels along where it may, and repairPreservedHeadIfNeeded moves a lagging speaker head
 * onto a transcript that is already stored. Both pass a decision function to TranscriptPublisher,
 * which reads the head again at that point, because what was seen earlier may have changed.
 * editedHeadProblem is the early check that callers make before that, without a lease.
 */
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/WordFixStagePublication.hpp"

#include <chrono>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Finishing/PostProcessing/SpeakerLabels/SpeakerAnalysis.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerTranscriptRetarget.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptPublisher.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren::WordFixStage {

namespace {

// Without a lease this throws before the publisher is called, so nothing is written; the stage's
// callers turn the error into a recorded failure.
ProcessingLease& wordFixLease(const Request& request) {
    if (request.lease == nullptr) throw AurenError::invalidInput("The word-fix stage was run without a processing lease.");
    return *request.lease;
}

// The carry of the session's head onto `to`: an automatic change, with voice
// data, at the current date.
std::optional<SpeakerTranscriptRetarget::Plan> wordFixCarryPlan(const Request& request, const Transcript& to,
                                                                const std::stop_token& stop) {
    // The snapshot is loaded anew for each plan, so the plan rests on the head as it is at the
    // time of the decision. An empty result is read by the callers as labels that cannot be mapped
    // to the new words.
    const auto snapshot = SpeakerSessionSnapshot::load(request.session, {}, true, request.env);
    return SpeakerTranscriptRetarget::plan(request.session, snapshot, to,
                                           {.now = request.env.get().wallNow(), .voiceData = true, .env = request.env},
                                           stop);
}

// What the stage's publications run on.
TranscriptPublisher::Steps wordFixSteps(const Request& request) {
    return {.env = request.env, .beforeStep = request.beforePublishStep};
}

// Cancellation keeps its type so that it still stops the run. Other errors become
// IncompletePublication, by which publishFixed knows that the transcript was saved.
std::exception_ptr incompleteHead(std::exception_ptr error) {
    if (isCancellation(error)) return error;
    return std::make_exception_ptr(IncompletePublication(
        "The fixed transcript was saved, but the speaker head could not be published: " + errorDescription(error)));
}

}  // namespace

// Empty means go ahead. A head that cannot be read is a problem too, since it might hold edits.
std::optional<std::string> editedHeadProblem(const Request& request) {
    std::optional<SpeakerAnalysis::HeadState> head;
    try {
        head = SpeakerAnalysis::headState(request.session, request.transcript, request.env);
    } catch (...) {
        return "Cannot read the current speaker labels, so the transcript was kept: " +
               errorDescription(std::current_exception());
    }
    if (!head) return std::nullopt;
    // Edits count only when the head belongs to this very transcript. Setting force gets past them
    // only together with requested; an automatic run with force set is still held back.
    if (head->sameTranscript && head->hasEdits && !(request.force && request.requested)) {
        return std::string(editedLabelsMessage);
    }
    return std::nullopt;
}

// An automatic run stops at edited labels and otherwise publishes without a carry. A requested run
// tries to carry the labels; with force it publishes without trying.
Publication publish(const Transcript& fixed, const std::map<std::string, std::string>& details,
                    const Request& request, std::stop_token stop) {
    using Decision = TranscriptPublisher::Decision<Publication>;
    return TranscriptPublisher::publish(
        request.session, wordFixLease(request),
        [&]() -> Decision {
            const auto head = SpeakerAnalysis::headState(request.session, request.transcript, request.env);
            const bool edited = head && head->sameTranscript && head->hasEdits;
            if (edited && !request.requested) {
                return TranscriptPublisher::keep(Publication{std::string(editedLabelsMessage), false});
            }
            std::optional<SpeakerTranscriptRetarget::Plan> carry;
            if (request.requested && !request.force && head && head->usableRunID()) {
                carry = wordFixCarryPlan(request, fixed, stop);
                // Only edited labels are worth giving up the fix for. When an unedited head cannot
                // be mapped, carry stays empty, the transcript is published and labelsPreserved
                // ends up false.
                if (edited && !carry) {
                    return TranscriptPublisher::keep(
                        Publication{"The speaker labels could not be kept, so the transcript was not changed.", false});
                }
            }
            if (request.whilePublishing) request.whilePublishing();
            const bool carried = carry.has_value();
            TranscriptPublisher::Change change{fixed, {MeetingEventKind::wordsFixed, details}};
            change.retarget = std::move(carry);
            change.headFailed = incompleteHead;
            // This overload only builds the decision; the outer call carries it out after the
            // lambda returns.
            return TranscriptPublisher::publish(std::move(change), Publication{std::nullopt, carried});
        },
        stop, wordFixSteps(request));
}

// The result tells whether labels were carried now, so it is false also when the head already fits
// the transcript and nothing had to be done.
bool repairPreservedHeadIfNeeded(const Transcript& transcript, const Request& request, std::stop_token stop) {
    const auto seen = SpeakerAnalysis::headState(request.session, transcript, request.env);
    // This first look spares the publication when there is no head, no run or nothing to move.
    if (!seen || seen->sameTranscript || !seen->run) return false;
    const std::optional<std::string> seenRunID = seen->runID;
    using Decision = TranscriptPublisher::Decision<bool>;
    return TranscriptPublisher::publish(
        request.session, wordFixLease(request),
        [&]() -> Decision {
            const auto currentID = SessionArchive::currentTranscriptID(request.session, request.env);
            if (!currentID) {
                throw AurenError::invalidInput("The transcript changed while its speaker labels were being repaired.");
            }
            // The stored transcript is read and its own id compared, so the head is not moved onto
            // a revision that is no longer current.
            if (SessionFiles::transcript(*currentID, request.session, request.env).id != transcript.id) {
                throw AurenError::invalidInput("The transcript changed while its speaker labels were being repaired.");
            }
            const auto head = SpeakerAnalysis::headState(request.session, transcript, request.env);
            // A different run id means the labels were replaced since the first look, and the
            // repair stops instead of carrying labels it did not expect.
            if (!head || head->runID != seenRunID) {
                throw AurenError::invalidInput("The speaker labels changed while they were being repaired.");
            }
            // The head may have been moved onto this transcript since the first look; then no work
            // is left.
            if (head->sameTranscript) return TranscriptPublisher::keep(false);
            auto carry = wordFixCarryPlan(request, transcript, stop);
            if (!carry) {
                // Edited labels that cannot be mapped are reported as an error, which the stage
                // records as an incomplete head; unedited ones are left where they are.
                if (head->hasEdits) {
                    throw AurenError::invalidInput("The edited speaker labels cannot be mapped to the fixed words.");
                }
                return TranscriptPublisher::keep(false);
            }
            return TranscriptPublisher::repairHead(std::move(*carry), std::nullopt, true);
        },
        stop, wordFixSteps(request));
}

}  // namespace auren::WordFixStage
