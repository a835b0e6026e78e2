/*
 * Applies live text corrections to a session's transcript and keeps its speaker labels attached to
 * the result. The flow starts in applyText, which reads the hints, picks the transcript to correct
 * and then publishes the corrected one, repairs a speaker head left behind, or leaves things as
 * they are. Both writing paths hand TranscriptPublisher a decision callback that checks again that
 * the expected transcript is still current before it chooses a change. Failures end up in the
 * outcome's problem text, but cancellation is thrown on.
 */
#include "AurenMeeting/Finishing/PostProcessing/LiveHints/LiveHintStage.hpp"

#include <chrono>
#include <map>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/Live/LiveHints/LiveHintStore.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Finishing/PostProcessing/SpeakerLabels/SpeakerAnalysis.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerTranscriptRetarget.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptPublisher.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/WordFixCarrying.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren::LiveHintStage {

namespace {

const char* const liveHeadFailedPrefix = "Live text corrections were saved, but their speaker labels could not be published: ";

// No value for zero, so the result can be assigned straight to an outcome's problem without
// reporting one.
std::optional<std::string> liveUnmatchedTextProblem(std::int64_t unmatched) {
    if (unmatched < 1) return std::nullopt;
    return std::to_string(unmatched) + (unmatched == 1 ? " live text correction" : " live text corrections") +
           " could not be matched to the final transcript.";
}

std::string liveAppliedTextNote(std::int64_t applied) {
    return "Applied " + std::to_string(applied) +
           (applied == 1 ? " live text correction." : " live text corrections.");
}

TranscriptPublisher::Event liveHintsEvent(const std::string& transcriptID, const std::string& base,
                                          const LiveHints::TextOutcome& applied) {
    return {MeetingEventKind::liveHintsApplied,
            {{"transcriptID", transcriptID},
             {"base", base},
             {"applied", std::to_string(applied.applied)},
             {"unmatched", std::to_string(applied.unmatched)}}};
}

// The carry of the session's head onto `to`: an automatic change with voice
// data at the current time of `env`.
std::optional<SpeakerTranscriptRetarget::Plan> liveCarryPlan(const std::filesystem::path& session,
                                                             const Transcript& to, const std::stop_token& stop,
                                                             const SystemEnv& env) {
    // The snapshot is loaded anew on each call, so a plan made inside a publishing decision rests
    // on the labels as they are then. An empty result means the labels cannot be carried; the
    // callers decide whether that is an error.
    const auto snapshot = SpeakerSessionSnapshot::load(session, {}, true, env);
    return SpeakerTranscriptRetarget::plan(session, snapshot, to, {.now = env.wallNow(), .voiceData = true, .env = env},
                                           stop);
}

// Whether the session's current pointer names a revision that is `transcript`,
// both read through `env`.
bool liveIsCurrent(const std::filesystem::path& session, const Transcript& transcript, const SystemEnv& env) {
    // Compares the id stored in the revision that the pointer names. A session without a current
    // pointer counts as not current.
    const auto currentID = SessionArchive::currentTranscriptID(session, env);
    return currentID && SessionFiles::transcript(*currentID, session, env).id == transcript.id;
}

// Wraps a failure to move the speaker head in its own type, so that livePublished can tell "saved,
// but labels left behind" from "not saved". Cancellation passes unwrapped, or it would be reported
// as a problem instead of stopping the run.
std::exception_ptr liveIncompleteHead(std::exception_ptr error) {
    if (isCancellation(error)) return error;
    return std::make_exception_ptr(IncompletePublication(errorDescription(error)));
}

void liveRethrowIfCancellation(const std::exception_ptr& error) {
    if (isCancellation(error)) std::rethrow_exception(error);
}

// What the corrections were applied to: the incoming transcript, the base
// they were applied on (the revision it was fixed from, for a word-fixed
// one, which is then kept in `wordFixed`), and what applying them gave.
struct LiveCorrected {
    // The references point at the parameter and locals of applyText, so this value must not
    // outlive that call. The word-fixed transcript is owned because it is later moved into the
    // outcome.
    const Transcript& incoming;
    const Transcript& base;
    std::optional<Transcript> wordFixed;
    const LiveHints::TextOutcome& applied;
};

// Steps 5 and 6 of applying the text: what publishing the corrected
// transcript, or repairing the head for the kept one, comes to.
TextOutcome livePublished(const std::filesystem::path& session, LiveCorrected corrected, TextOutcome outcome,
                          ProcessingLease& lease, const std::stop_token& stop,
                          const TranscriptPublisher::Steps& steps) {
    const Transcript& incoming = corrected.incoming;
    const LiveHints::TextOutcome& applied = corrected.applied;
    std::optional<Transcript> wordFixed = std::move(corrected.wordFixed);
    // For a word-fixed transcript the corrections were applied to the text before the fixes, so
    // the earlier fixes are put back here; otherwise the corrected transcript is published as it
    // is.
    const Transcript finalTranscript = wordFixed
                                           ? WordFixStage::preservingPriorFixes(*wordFixed, applied.transcript, steps.env)
                                           : applied.transcript;
    try {
        outcome.labelsPreserved =
            publish({finalTranscript, corrected.base, incoming, applied}, session, lease, stop, steps);
        outcome.transcript = finalTranscript;
        outcome.note = liveAppliedTextNote(applied.applied);
        // Moved only once publish has returned, so the handler below still finds it intact when
        // publish throws.
        outcome.wordFixedBeforeRebase = std::move(wordFixed);
        return outcome;
    } catch (const IncompletePublication& error) {
        // The corrected transcript is already current at this point, so it is handed on in spite
        // of the failure; the incoming one would be out of date for the following stages.
        outcome.transcript = finalTranscript;
        outcome.problem = liveHeadFailedPrefix + error.message();
        outcome.speakerHeadIncomplete = true;
        outcome.wordFixedBeforeRebase = std::move(wordFixed);
        return outcome;
    } catch (...) {
        // Here the outcome keeps the incoming transcript it was created with, and neither the
        // applied note nor the incomplete-head flag is set.
        liveRethrowIfCancellation(std::current_exception());
        outcome.problem = "Live text corrections could not be saved: " + errorDescription(std::current_exception());
        return outcome;
    }
}

// Used when the corrections are already in the transcript, so the outcome keeps its transcript and
// just the speaker head may move. A failure is reported with the incomplete-head flag, as after a
// publication.
TextOutcome liveRepaired(const std::filesystem::path& session, const Transcript& incoming, TextOutcome outcome,
                         ProcessingLease& lease, const std::stop_token& stop,
                         const TranscriptPublisher::Steps& steps) {
    try {
        outcome.labelsPreserved = repairPreservedHeadIfNeeded(incoming, session, lease, stop, steps);
        return outcome;
    } catch (...) {
        liveRethrowIfCancellation(std::current_exception());
        const std::string failure = liveHeadFailedPrefix + errorDescription(std::current_exception());
        // Keeps a message about unmatched corrections in front of the new failure, so the user
        // sees both.
        outcome.problem = outcome.problem ? *outcome.problem + " " + failure : failure;
        outcome.speakerHeadIncomplete = true;
        return outcome;
    }
}

}  // namespace

TextOutcome applyText(const std::filesystem::path& session, const Transcript& transcript, ProcessingLease& lease,
                      std::stop_token stop, const TranscriptPublisher::Steps& steps) {
    // Starts out with the incoming transcript, so each early return below hands back something the
    // following stages can use.
    TextOutcome outcome{transcript};
    LiveHintFile file;
    try {
        file = LiveHintStore::sealAndRead(session, steps.env);
    } catch (...) {
        liveRethrowIfCancellation(std::current_exception());
        outcome.problem = "Live corrections could not be read: " + errorDescription(std::current_exception());
        return outcome;
    }
    // Set before the later steps that can fail, so the hints, which also hold speaker names, reach
    // the caller even when the text cannot be corrected.
    outcome.hints = file.hints;

    Transcript base = transcript;
    std::optional<Transcript> wordFixed;
    // A word-fixed transcript is corrected from the revision before its fixes. If that revision
    // cannot be read, nothing is applied, and the fixed transcript stays as it was.
    if (transcript.fixedFrom) {
        try {
            base = SessionFiles::transcript(*transcript.fixedFrom, session, steps.env);
        } catch (...) {
            liveRethrowIfCancellation(std::current_exception());
            outcome.problem = "Live corrections could not be rebased onto the transcript before word fixes: " +
                              errorDescription(std::current_exception());
            return outcome;
        }
        wordFixed = transcript;
    }

    const LiveHints::TextOutcome applied = LiveHints::applyingText(file.hints, base, steps.env.get().wallNow());
    // Set before the branches, so it survives a successful publication. With two corrections
    // applied and one unmatched, the outcome carries the note "Applied 2 live text corrections."
    // and a problem about one correction.
    outcome.problem = liveUnmatchedTextProblem(applied.unmatched);
    if (applied.applied >= 1) {
        return livePublished(session, {transcript, base, std::move(wordFixed), applied}, std::move(outcome), lease,
                             stop, steps);
    }
    // Reached when nothing new was applied but some corrections were found in place, as after a
    // run that saved the text and failed to move the head.
    if (applied.alreadyApplied >= 1) return liveRepaired(session, transcript, std::move(outcome), lease, stop, steps);
    return outcome;
}

bool publish(const Publication& publication, const std::filesystem::path& session, ProcessingLease& lease,
             const std::stop_token& stop, const TranscriptPublisher::Steps& steps) {
    const Transcript& finalTranscript = publication.finalTranscript;
    const Transcript& base = publication.base;
    const Transcript& incoming = publication.incoming;
    const LiveHints::TextOutcome& applied = publication.applied;
    using Decision = TranscriptPublisher::Decision<bool>;
    return TranscriptPublisher::publish(
        session, lease,
        [&]() -> Decision {
            // Checked inside the decision, because another change may have become current since
            // applyText was given its transcript; publishing over it would replace that change.
            if (!liveIsCurrent(session, incoming, steps.env)) {
                throw AurenError::unavailable("The transcript changed while live corrections were being saved.");
            }
            std::optional<SpeakerTranscriptRetarget::Plan> carry;
            const auto head = SpeakerAnalysis::headState(session, incoming, steps.env);
            // Without a usable speaker run there is nothing to carry, so the transcript is
            // published without a retarget and the result is false.
            if (head && head->usableRunID()) {
                carry = liveCarryPlan(session, finalTranscript, stop, steps.env);
                // Labels the user edited must not be lost silently, so the publication is refused
                // before any change is returned. Unedited labels that cannot be carried do not
                // block it.
                if (head->hasEdits && !carry) {
                    throw AurenError::invalidInput("The edited speaker labels cannot be kept across the live correction.");
                }
            }
            // Read before the plan is moved into the change; it becomes the return value of
            // publish.
            const bool carried = carry.has_value();
            TranscriptPublisher::Change change{finalTranscript,
                                               liveHintsEvent(finalTranscript.id, incoming.id, applied)};
            change.retarget = std::move(carry);
            // The ids differ when word fixes were put back. The corrected text without those fixes
            // is then stored as well, its event naming the corrected base, while the main event
            // names the incoming transcript.
            if (applied.transcript.id != finalTranscript.id) {
                change.revision = TranscriptPublisher::Revision{
                    applied.transcript, liveHintsEvent(applied.transcript.id, base.id, applied)};
            }
            change.headFailed = liveIncompleteHead;
            return TranscriptPublisher::publish(std::move(change), carried);
        },
        stop, steps);
}

bool repairPreservedHeadIfNeeded(const Transcript& transcript, const std::filesystem::path& session,
                                 ProcessingLease& lease, const std::stop_token& stop,
                                 const TranscriptPublisher::Steps& steps) {
    const auto seen = SpeakerAnalysis::headState(session, transcript, steps.env);
    // Leaves without starting a publication when there is no head, it is already on this
    // transcript, or it has no run to move.
    if (!seen || seen->sameTranscript || !seen->run) return false;
    // Remembered so that the decision below can notice when another run took the head's place in
    // the meantime.
    const std::optional<std::string> seenRunID = seen->runID;
    using Decision = TranscriptPublisher::Decision<bool>;
    return TranscriptPublisher::publish(
        session, lease,
        [&]() -> Decision {
            if (!liveIsCurrent(session, transcript, steps.env)) {
                throw AurenError::invalidInput("The transcript changed while its speaker labels were being repaired.");
            }
            // The head is read again because the first look was taken outside the decision. A
            // different run id means the labels are no longer the ones judged to need repair.
            const auto head = SpeakerAnalysis::headState(session, transcript, steps.env);
            if (!head || head->runID != seenRunID) {
                throw AurenError::invalidInput("The speaker labels changed while they were being repaired.");
            }
            // The same run may have been moved onto this transcript since the first look; then
            // nothing is written and the result is false.
            if (head->sameTranscript) return TranscriptPublisher::keep(false);
            auto carry = liveCarryPlan(session, transcript, stop, steps.env);
            if (!carry) {
                // As in publish, edited labels that cannot be carried are an error, while unedited
                // ones are left where they are.
                if (head->hasEdits) {
                    throw AurenError::invalidInput("The edited speaker labels cannot be kept across the live correction.");
                }
                return TranscriptPublisher::keep(false);
            }
            return TranscriptPublisher::repairHead(std::move(*carry), std::nullopt, true);
        },
        stop, steps);
}

}  // namespace auren::LiveHintStage
