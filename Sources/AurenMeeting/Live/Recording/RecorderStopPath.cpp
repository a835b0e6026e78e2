/*
 * Carries a recording from the end of its capture to its outcome. run() wraps steps(), which
 * awaits one step after another; they hand results on through stop_ and read or change the
 * recording's state through shared_. Blocking work goes to worker threads, while the steps
 * themselves resume on the recorder's executor. Several steps end the stop early by throwing,
 * after the archive is finished and the exit passed on. The order carries meaning: the writer is
 * drained before the manifest is read, and the lease is tried before the archive is finished.
 */
#include "AurenMeeting/Live/Recording/RecorderStopPath.hpp"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/LockedValue.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenCore/Text/Joined.hpp"
#include "AurenCore/Transcript/TranscriptCoverage.hpp"
#include "AurenMeeting/Live/LiveTracks/LiveTrack.hpp"
#include "AurenMeeting/Live/Recorder/InterruptNotice.hpp"
#include "AurenMeeting/Live/Recorder/StopStatusPolicy.hpp"
#include "AurenMeeting/Live/Recording/ProgressMirror.hpp"
#include "AurenMeeting/Live/Recording/Recorder.hpp"
#include "AurenMeeting/Live/Recording/RecorderShared.hpp"
#include "AurenMeeting/Live/Recording/RecorderCaptureEpochs.hpp"
#include "AurenMeeting/Live/ScreenText/MeetingScreenOCR.hpp"
#include "AurenStorage/Session/ProcessingLease.hpp"

namespace auren {

using namespace std::string_literals;
using Details = std::map<std::string, std::string>;

RecorderStopPath::RecorderStopPath(Recorder& recorder, RecorderShared& shared)
    : recorder_(recorder), shared_(shared) {}

RecorderStopPath::~RecorderStopPath() = default;

Task<RecorderStopPath::LeaseAttempt> RecorderStopPath::acquireLease() {
    const auto session = shared_.archive->directory();
    const auto retry = shared_.dependencies.tuning.leaseRetry;
    // The attempt is not cancelled with the stop; it ends within `retry`.
    auto made = makePending<std::shared_ptr<ProcessingLease>>();
    WorkerPool& workers = shared_.dependencies.services.workers;
    const SystemEnv& env = shared_.archive->env();
    // The session path and the retry span are copied into the job, but env goes in by reference,
    // so what it refers to has to outlive the job even when the awaiting side has already left.
    workers.submit([resolver = std::move(made.first), session, retry, &env](std::stop_token) {
        resolver.deliver([&] { return SessionArchive::acquireProcessingLease(session, retry, env); });
    });
    // The attempt is named before it is returned: GCC destroys a temporary
    // built around a co_await twice.
    LeaseAttempt attempt;
    try {
        attempt.lease = co_await std::move(made.second);
        co_return attempt;
    } catch (const CancellationError&) {
        // Cancellation is passed on and not turned into a skip: a skipped lease still lets the
        // stop end normally, while a cancelled one makes handOff end it as cancelled.
        throw;
    } catch (const std::exception& error) {
        // Only an AurenError of kind unavailable counts as a session held elsewhere. Any other
        // standard exception gets the general sentence below, with its own text in brackets.
        const auto* failure = dynamic_cast<const AurenError*>(&error);
        if (failure && failure->kind() == AurenError::Kind::unavailable) {
            Recorder::log().error("Session %{public}s: processing lease held elsewhere; post-processing skipped", {shared_.archive->id()});
            shared_.dependencies.reporter.message("Another Murmel process is labelling this meeting.");
            attempt.skipped =
                "Speaker labelling was skipped: the session is busy (recovery or another command holds it). Run "
                "murmel session diarize on this session later.";
            co_return attempt;
        }
        const std::string kind = failure ? AurenError::caseName(failure->kind()) : "error";
        Recorder::log().error("Session %{public}s: cannot take the processing lease (%{public}s %{public}ld): %{private}s; "
                    "post-processing skipped",
                    {shared_.archive->id(), kind, "0", error.what()});
        attempt.skipped = "Speaker labelling was skipped: the session could not be locked for it (" +
                          std::string(error.what()) + "). Run murmel session diarize on this session later.";
        co_return attempt;
    }
}

RecordingDependencies::ProgressCallback RecorderStopPath::progressHandler(std::shared_ptr<ProgressMirror> mirror) {
    // Held through a shared pointer because the callback may be copied: all copies then compare
    // against the same last message.
    auto last = std::make_shared<LockedValue<std::optional<std::string>>>(std::nullopt);
    auto reporter = shared_.dependencies.reporter;
    // Every update reaches the mirror, but the reporter hears only changes of the message. Updates
    // with the messages A, A, B give three pushes and two reported lines.
    return [mirror, last, reporter](const PostProcessingProgress& progress) {
        mirror->push(progress);
        const bool changed = last->withLock([&](std::optional<std::string>& message) {
            if (message == progress.message) return false;
            message = progress.message;
            return true;
        });
        // Called after withLock has returned, so a slow reporter does not keep the lock.
        if (changed) reporter.message(progress.message);
    };
}

Task<RecordingOutcome> RecorderStopPath::run() {
    std::optional<RecordingOutcome> outcome;
    std::exception_ptr failure;
    try {
        outcome = co_await steps();
    } catch (...) {
        // A handler cannot contain co_await, so the failure is stored here and the awaited cleanup
        // below runs for success and failure alike.
        failure = std::current_exception();
    }
    // The saved audio's last run ends on every way out (asked to stop, it
    // ends at its next window; a wait the stop's own cancellation cuts short
    // leaves it to the pool, which joins it).
    if (shared_.follower) {
        shared_.follower->cancel();
        // An error from this join is dropped, so that it cannot replace the outcome or the failure
        // the steps ended with.
        try {
            co_await joinFollower(*shared_.follower);
        } catch (...) {
        }
        shared_.follower.reset();
    }
    // A lease still held goes through the lease rule on every way out.
    recorder_.applyLeaseRule(stop_.lease);
    // Rethrown last, once the follower and the lease are dealt with. Without a failure steps() has
    // returned, so outcome holds a value below.
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*outcome);
}

Task<RecordingOutcome> RecorderStopPath::steps() {
    // The reason is settled before anything else because the failed-start test, the exits, the
    // journal and the outcome all use it.
    stop_.reason = StopStatusPolicy::stopReason(shared_.machine.stopReason(), shared_.writerFailed->value());
    co_await announceStopping();
    co_await stopCaptureAndDrain();
    co_await restoreInterrupts();
    // This test needs the two steps before it: draining may set recordingError, and
    // restoreInterrupts may set cancelled.
    if (StopStatusPolicy::endsAsFailedStart(stop_.reason, shared_.cancelled, shared_.recordingError != nullptr)) co_await recorder_.failStart();
    // An error noted earlier makes the manifest check needless. The check can set recordingError
    // itself, which is why the next line tests it afresh.
    if (!shared_.recordingError) checkAudioSaved();
    if (shared_.recordingError) co_await endWithCaptureError();
    co_await startProcessing();
    co_await collectTranscript();
    co_await closeLiveText();
    co_await saveTranscript();
    co_await journalCaptureStopped();
    co_await recognizeScreenText();
    // Worked out only after collectTranscript, when the list of transcript errors is complete, and
    // before the first step that finishes the archive with it.
    stop_.finalStatus = StopStatusPolicy::finalStatus(shared_.options.recordOnly, stop_.transcriptErrors.size());
    co_await endIfCancelledBeforeHandOff();
    co_await handOff();
    co_return outcomeOf();
}

Task<void> RecorderStopPath::announceStopping() {
    // The computer stays awake through the whole stop, post-processing included.
    shared_.power.holdPower(true);
    co_await shared_.statusKeeper.setPhase(RecorderPhase::stopping);
    recorder_.exitSequence().answerRequestsWhileStopping();
}

Task<void> RecorderStopPath::stopCaptureAndDrain() {
    // The work following the saved audio ends while the capture stops.
    if (shared_.follower) shared_.follower->cancel();
    std::vector<std::exception_ptr> noted;
    // The capture's error goes in ahead of the writer's. If the capture fails with A, the drain
    // reports B and nothing was noted before, A becomes the recording's error.
    if (auto error = co_await recorder_.captureEpochs().stopLastCapture()) noted.push_back(error);
    const std::vector<std::exception_ptr> drained = co_await recorder_.drainWriter();
    noted.insert(noted.end(), drained.begin(), drained.end());
    // The first error of the recording wins, one noted before the stop included.
    for (const auto& error : noted) shared_.setRecordingError(error);
    // The earlier run is joined before another is started, so this path never has two runs at work
    // on one session.
    if (shared_.follower) {
        co_await joinFollower(*shared_.follower);
        shared_.follower.reset();
    }
    // Every chunk is saved: the last run beside the rest of the stop.
    const auto& follow = shared_.dependencies.followSavedAudio;
    // A last run is started only where post-processing is set up to follow and nothing has gone
    // wrong so far. The cancelled flag read here is the one from before the stop;
    // restoreInterrupts looks at the stop token later.
    if (follow && shared_.dependencies.postProcess && !shared_.recordingError && !shared_.cancelled) {
        shared_.follower = startTask(shared_.dependencies.services.workers,
                                     [follow, session = shared_.archive->directory()](std::stop_token stop) {
                                         follow(session, true, std::move(stop));
                                     });
    }
}

// The handle is taken by value, so the coroutine and the worker hold their own and the caller may
// reset its copy afterwards. wait() blocks, hence the worker thread.
Task<void> RecorderStopPath::joinFollower(TaskHandle<void> follower) {
    Task<void> joined = offload([follower](std::stop_token) { follower.wait(); });
    co_await std::move(joined);
}

Task<void> RecorderStopPath::restoreInterrupts() {
    const std::stop_token token = co_await currentToken();
    // A cancellation seen by now is kept as a flag, which endWithCaptureError and startProcessing
    // read. One that arrives later is found through the token by the steps that follow.
    if (token.stop_requested()) shared_.cancelled = true;
    // From here on an interrupt ends the process at once; the saved audio stays.
    shared_.dependencies.stop->restoreDefaultHandlers();
}

// Errors are stored in recordingError and not thrown, so that steps() sends them through
// endWithCaptureError, which finishes the archive and the exit.
void RecorderStopPath::checkAudioSaved() {
    try {
        const auto manifest = SessionArchive::readManifest(shared_.archive->directory(), shared_.archive->env());
        stop_.hasChunks = !manifest.chunks.empty();
        if (!stop_.hasChunks) {
            // A recording cancelled before any audio arrived is no capture error. It goes on with
            // hasChunks false, and startProcessing picks its cancelled status from that.
            if (!shared_.cancelled) {
                shared_.recordingError = std::make_exception_ptr(AurenError::incomplete("No audio buffers were captured."));
            }
            return;
        }
        // One empty track does not fail the recording: with two tracks and chunks from the first
        // alone, the second gets a message and the stop goes on.
        for (const auto& track : shared_.tracks) {
            const bool any = std::any_of(manifest.chunks.begin(), manifest.chunks.end(),
                                         [&](const AudioChunkRecord& chunk) { return chunk.track == track; });
            if (!any) shared_.dependencies.reporter.message("No " + track + " audio buffers arrived; that source track is empty.");
        }
    } catch (...) {
        shared_.recordingError = std::current_exception();
    }
}

Task<void> RecorderStopPath::endWithCaptureError() {
    co_await recorder_.cancelLiveTracks();
    // Taken once, so the journal, the exit and the thrown message all tell the same error.
    const std::string description = errorDescription(shared_.recordingError);
    {
        Details journaled{{"error"s, description}};
        // Journaled before finishArchive, while the archive is still there to take events.
        co_await shared_.statusKeeper.recordEvent(MeetingEventKind::captureFailed, std::move(journaled));
    }
    co_await recorder_.finishArchive(ArchiveStatus::incomplete);
    RecorderExit exit;
    exit.archiveStatus = ArchiveStatus::incomplete;
    exit.reason = stop_.reason;
    exit.message = description;
    co_await recorder_.exitSequence().exitStatus(exit);
    Recorder::log().error("Session %{public}s stopped with a capture error; saved audio is kept", {shared_.archive->id()});
    // The archive and the exit already carry the capture error by now; a cancelled recording still
    // ends as a cancellation for the caller.
    if (shared_.cancelled) throw CancellationError();
    // The description goes in as a clause: its own full stops are dropped.
    // A folder that is gone holds no saved audio to point at.
    std::string message = "Recording stopped with an error: " + LiveTrack::clause(description);
    // With an error code is_directory returns false for a folder that cannot be examined, where
    // the other overload would throw and hide the recording's own error.
    std::error_code unreachable;
    if (std::filesystem::is_directory(shared_.archive->directory(), unreachable)) {
        message += ". Saved audio: " + shared_.archive->directory().string();
    } else {
        message += ".";
    }
    throw AurenError::incomplete(message);
}

Task<void> RecorderStopPath::startProcessing() {
    if (shared_.cancelled) {
        // Depends on checkAudioSaved having run: the status differs by whether any chunk was saved
        // and by whether transcription was wanted at all.
        std::string status = StopStatusPolicy::cancelledBeforeProcessing(shared_.options.recordOnly, stop_.hasChunks);
        co_await recorder_.finishCancelled(std::move(status));
    }
    Recorder::log().notice("Session %{public}s stopped capture (%{public}s)", {shared_.archive->id(), stop_.reason.rawValue});
    {
        auto processing = [](SessionArchive& archive) { archive.setStatus(ArchiveStatus::processing); };
        co_await recorder_.onArchive(processing);
    }
    co_await shared_.statusKeeper.setPhase(RecorderPhase::transcribing);
    // An interrupt from here on ends the process with a word on where the
    // audio is and how to finish what it stopped.
    shared_.dependencies.stop->setInterruptNotice(
        InterruptNotice::afterAudioSaved(shared_.archive->id(), shared_.archive->directory(), recorder_.defaultSessionsFolder()));
    // A recording without speech recognition has no transcription to finish.
    shared_.dependencies.reporter.message(shared_.options.recordOnly
                                       ? "Audio saved. Finishing the session without transcription; Ctrl-C exits "
                                         "processing and preserves the audio archive."
                                       : "Audio saved. Finishing transcription; Ctrl-C exits processing and "
                                         "preserves the audio archive.");
}

Task<void> RecorderStopPath::collectTranscript() {
    // A recording without transcription gets an empty list, so the loop does nothing. Otherwise
    // the tracks are collected one at a time, which keeps segments and errors in track order.
    const std::vector<std::string> collected = shared_.options.recordOnly ? std::vector<std::string>{} : shared_.tracks;
    for (const auto& name : collected) {
        if (!co_await collectTrack(name)) {
            // Only noted here. closeLiveText ends the stop, so that the live text is closed first.
            stop_.leftCancelled = true;
            co_return;
        }
    }
}

Task<bool> RecorderStopPath::collectTrack(std::string name) {
    const std::stop_token token = co_await currentToken();
    if (token.stop_requested()) co_return false;
    const auto found = shared_.live.find(name);
    // A track without a live transcriber counts as collected: it adds no segments and no error.
    if (found == shared_.live.end()) co_return true;
    auto track = found->second;
    Task<LiveTrackResult> finishing = offload([track](std::stop_token token) { return track->finish(token); });
    LiveTrackResult result = co_await std::move(finishing);
    // Asked again after the wait, because a stop may have cut finish() short; its result is then
    // dropped and not taken for a whole track.
    if (token.stop_requested()) co_return false;
    // The first track that names an engine decides. Results of none, A and B, in that order, leave
    // A.
    if (!stop_.engine) stop_.engine = result.engine;
    // Without behindFrom the live text covers the track and is used as it is. With it, the saved
    // audio has to supply the rest.
    if (!result.behindFrom) {
        stop_.segments.insert(stop_.segments.end(), result.segments.begin(), result.segments.end());
        co_return true;
    }
    const bool replayed = co_await replayMissedAudio(std::move(name), std::move(result));
    co_return replayed;
}

ReplayProgressLines RecorderStopPath::replayProgress(const std::string& name) const {
    return ReplayProgressLines(replayMessage(name), [reporter = shared_.dependencies.reporter](
                                                        const std::string& line) { reporter.message(line); });
}

std::string RecorderStopPath::replayMessage(const std::string& track) {
    return "Processing saved " + track + " audio\u2026";
}

Task<bool> RecorderStopPath::replayMissedAudio(std::string name, LiveTrackResult live) {
    const double coverageEnd = TranscriptCoverage::coverageEnd(live.segments, live.behindFrom);
    shared_.dependencies.reporter.message(replayMessage(name));
    const auto replay = shared_.dependencies.replay;
    const auto session = shared_.archive->directory();
    const auto options = shared_.options;
    const auto makeSpeech = shared_.dependencies.makeSpeech;
    // The replay starts 2.0 before the end of the live coverage, so speech across the seam is
    // heard whole, and never before the start: 61.5 gives 59.5, and 1.2 gives 0. merge below gets
    // the unshifted coverageEnd to join the two.
    const double from = std::max(coverageEnd - 2.0, 0.0);
    const auto workers = shared_.dependencies.services.workers;
    const auto env = shared_.dependencies.services.env;
    const ReplayProgressLines lines = replayProgress(name);
    const auto progress = lines.fed();
    // The speech decodes all the audio that is left however long it takes on
    // this computer: no time limit ends the track's transcript while its
    // audio is there. Its errors and a stop of the recording end it.
    Task<RecordingDependencies::Replayed> replaying =
        offload([replay, session, name, options, makeSpeech, from, workers, env, progress](std::stop_token token) {
            // Thrown inside the job, so it reaches the handler below like any replay error: the
            // track keeps its live text and gains a transcript error.
            if (!replay) throw AurenError::unavailable("Saved audio cannot be transcribed again in this build.");
            return replay({.directory = session,
                           .track = name,
                           .locale = options.locale,
                           .backend = options.backend,
                           .contextualStrings = options.vocabulary,
                           .from = from,
                           .makeSpeech = makeSpeech,
                           .timeouts = std::nullopt,
                           .workers = workers,
                           .env = env,
                           .progress = progress},
                          token);
        });
    // Fetched ahead of the try block, since the handler needs it and cannot await.
    const std::stop_token replayToken = co_await currentToken();
    try {
        const auto replayed = co_await std::move(replaying);
        // An incomplete replay still contributes its segments below. It adds an error, which
        // counts towards the final status, and leaves out the closing progress line.
        if (replayed.incomplete) {
            stop_.transcriptErrors.push_back(name + ": " + *replayed.incomplete);
        } else {
            lines.finished();
        }
        const auto merged = TranscriptCoverage::merge(live.segments, replayed.segments, coverageEnd);
        stop_.segments.insert(stop_.segments.end(), merged.begin(), merged.end());
    } catch (...) {
        const auto error = std::current_exception();
        // On cancellation nothing of this track is added, the live text included, and false makes
        // collectTranscript stop at this track.
        if (isCancellation(error) || replayToken.stop_requested()) co_return false;
        // The live text up to where the track fell behind stays; the rest of the track has none.
        stop_.transcriptErrors.push_back(name + ": " + errorDescription(error));
        // The same merge with nothing replayed, so the live text is cut at coverageEnd by one rule
        // in both outcomes.
        const auto merged = TranscriptCoverage::merge(live.segments, {}, coverageEnd);
        stop_.segments.insert(stop_.segments.end(), merged.begin(), merged.end());
    }
    co_return true;
}

Task<void> RecorderStopPath::closeLiveText() {
    {
        auto liveText = shared_.liveText;
        // The live text is closed whether or not the collection was cancelled, and before
        // finishCancelled below.
        Task<void> closingText = offload([liveText](std::stop_token) { liveText->close(); });
        co_await std::move(closingText);
    }
    const std::stop_token token = co_await currentToken();
    // leftCancelled covers a collection cut short; the token also catches a cancellation that came
    // after the last track or during the close.
    if (stop_.leftCancelled || token.stop_requested()) {
        std::string status = StopStatusPolicy::cancelStatus(shared_.options.recordOnly);
        co_await recorder_.finishCancelled(std::move(status));
    }
}

Task<void> RecorderStopPath::saveTranscript() {
    // Returning here leaves transcriptID unset, and the outcome then names no transcript.
    if (shared_.options.recordOnly) co_return;
    auto segments = std::move(stop_.segments);
    // Segments arrive grouped by track and are put in time order here. Equal starts go by track
    // name, a missing one counting as empty and so first: b at 5, b at 2, a at 5 becomes b at 2, a
    // at 5, b at 5. The stable sort keeps the order of full ties.
    std::stable_sort(segments.begin(), segments.end(), [](const TranscriptSegment& a, const TranscriptSegment& b) {
        if (a.start != b.start) return a.start < b.start;
        return a.track.value_or("") < b.track.value_or("");
    });
    Transcript transcript;
    transcript.schemaVersion = 1;
    transcript.id = newUUIDString();
    transcript.createdAt = recorder_.now();
    transcript.source = shared_.archive->directory().string();
    transcript.locale = shared_.options.locale;
    transcript.backend = shared_.options.backend;
    transcript.segments = std::move(segments);
    // The live recognizer's model, where it names one (live Whisper: "Whisper base").
    transcript.engine = stop_.engine;
    auto saving = [transcript](SessionArchive& archive) { archive.saveTranscript(transcript, false); };
    co_await recorder_.onArchive(saving);
    // Set only after the save has succeeded, so neither the outcome nor a skip record names a
    // transcript that was not stored.
    stop_.transcriptID = transcript.id;
}

Task<void> RecorderStopPath::journalCaptureStopped() {
    // The track errors become one text: "a: x" and "b: y" are journaled as "a: x; b: y". The event
    // is written for recordings without transcription too.
    const std::map<std::string, std::string> details{{"transcriptionErrors"s, joined(stop_.transcriptErrors, "; ")},
                                                     {"reason"s, stop_.reason.rawValue}};
    auto journal = [details](SessionArchive& archive) { archive.recordEvent(MeetingEventKind::captureStopped, details); };
    co_await recorder_.onArchive(journal);
}

Task<void> RecorderStopPath::recognizeScreenText() {
    const std::stop_token token = co_await currentToken();
    if (!shared_.options.screen || token.stop_requested()) co_return;
    shared_.dependencies.reporter.message("Recognizing text in saved screen snapshots on this computer\u2026");
    const auto screenText = shared_.dependencies.screenText;
    const auto session = shared_.archive->directory();
    const auto id = shared_.archive->id();
    // With no languages chosen, the recording's locale serves as the only one.
    const auto languages = shared_.options.languages.empty() ? std::vector<std::string>{shared_.options.locale} : shared_.options.languages;
    Task<bool> recognizing = offload([screenText, session, id, languages](std::stop_token token) {
        // A missing hook yields false, the same answer as unfinished work, so the user is told
        // that the rest is deferred.
        return screenText ? screenText(session, id, languages, MeetingScreenOCR::batchTimeout, MeetingScreenOCR::batchFrames, token) : false;
    });
    try {
        if (!co_await std::move(recognizing)) {
            shared_.dependencies.reporter.message("Remaining screen OCR is deferred; use Screen Text in Review to continue.");
        }
    } catch (...) {
        // No failure here ends the stop, a cancellation included. endIfCancelledBeforeHandOff runs
        // next and finds that through the token.
        Recorder::log().error("Screen OCR did not complete; saved recording is unaffected");
    }
}

// The common part of the cancelled and the normal exits; each caller adds its message or the
// post-processing state.
RecorderExit RecorderStopPath::stopExit() const {
    RecorderExit exit;
    exit.archiveStatus = stop_.finalStatus;
    exit.reason = stop_.reason;
    return exit;
}

Task<void> RecorderStopPath::endIfCancelledBeforeHandOff() {
    const std::stop_token token = co_await currentToken();
    if (!token.stop_requested()) co_return;
    const std::string finalStatus = stop_.finalStatus;
    // No lease has been tried yet, so the archive finishes with true, as handOff does when it
    // holds none.
    auto finishing = [finalStatus](SessionArchive& archive) { archive.finish(finalStatus, true); };
    co_await recorder_.onArchive(finishing);
    shared_.archiveOpen = false;
    RecorderExit exit = stopExit();
    exit.message = "Cancelled.";
    co_await recorder_.exitSequence().exitStatus(exit);
    throw CancellationError();
}

Task<void> RecorderStopPath::handOff() {
    bool leaseCancelled = false;
    // Tried before the archive is finished, because the finish below depends on whether a lease
    // was obtained. Without a post-processing hook none is tried.
    if (shared_.dependencies.postProcess) leaseCancelled = !co_await takeLease();
    {
        // The writer lock goes with the archive only when the processing lease takes over.
        const bool keepingLock = stop_.lease == nullptr;
        const std::string finalStatus = stop_.finalStatus;
        auto finishing = [finalStatus, keepingLock](SessionArchive& archive) { archive.finish(finalStatus, keepingLock); };
        co_await recorder_.onArchive(finishing);
    }
    shared_.archiveOpen = false;
    // Cancellation is acted on only after the archive is finished, so a stop cancelled during the
    // lease attempt still leaves it with its final status.
    const std::stop_token token = co_await currentToken();
    if (leaseCancelled || token.stop_requested()) {
        Recorder::log().notice("Session %{public}s cancelled before post-processing; archive finished as %{public}s",
                     {shared_.archive->id(), stop_.finalStatus});
        RecorderExit exit = stopExit();
        exit.message = "Cancelled.";
        co_await recorder_.exitSequence().exitStatus(exit);
        throw CancellationError();
    }
    if (shared_.dependencies.postProcess && stop_.lease) co_await runPostProcessing();
    RecorderExit exit = stopExit();
    // The record comes from takeLease when the lease was skipped, or from runPostProcessing.
    // Without a hook there is none, and the exit's post-processing fields stay as they were.
    if (stop_.record) {
        exit.postprocessing = stop_.record->state;
        exit.postprocessingMessage = stop_.record->message;
    }
    co_await recorder_.exitSequence().exitStatus(exit);
    // Nothing is left unfinished for an interrupt to tell about.
    shared_.dependencies.stop->setInterruptNotice(std::nullopt);
}

Task<bool> RecorderStopPath::takeLease() {
    try {
        auto attempt = co_await acquireLease();
        stop_.lease = attempt.lease;
        if (attempt.skipped) {
            // A skipped attempt is turned into a failed record, so the exit and the outcome carry
            // its sentence in the same way as the result of a real run.
            PostProcessingRecord skip;
            skip.schemaVersion = 1;
            skip.sessionID = shared_.archive->id();
            skip.state = PostProcessingState::failed;
            skip.transcriptID = stop_.transcriptID;
            skip.pid = static_cast<std::int32_t>(::getpid());
            skip.startedAt = skip.updatedAt = recorder_.now();
            skip.message = attempt.skipped;
            stop_.record = skip;
        }
    } catch (const CancellationError&) {
        // Reported as false and not thrown on, which lets handOff finish the archive before it
        // throws the cancellation itself.
        co_return false;
    }
    co_return true;
}

Task<void> RecorderStopPath::runPostProcessing() {
    // What the last run of the saved audio's work found is post-processing's.
    if (shared_.follower) {
        co_await joinFollower(*shared_.follower);
        shared_.follower.reset();
    }
    co_await shared_.statusKeeper.setPhase(RecorderPhase::postprocessing);
    auto mirror = std::make_shared<ProgressMirror>(shared_.statusKeeper.status(),
                                                   shared_.dependencies.services.workers.get());
    const auto hook = shared_.dependencies.postProcess;
    const auto session = shared_.archive->directory();
    const auto progress = progressHandler(mirror);
    // The hook shares the lease and stop_ keeps its own reference, so run() can still put it
    // through the lease rule afterwards.
    const auto held = stop_.lease;
    Task<PostProcessingRecord> processing = offload([hook, session, held, progress](std::stop_token token) {
        return hook(session, held, progress, token);
    });
    stop_.record = co_await std::move(processing);
    // The mirror is finished on a worker and awaited before any exit is passed on, so the progress
    // updates are dealt with first.
    Task<void> mirrored = offload([mirror](std::stop_token) { mirror->finish(); });
    co_await std::move(mirrored);
    Recorder::log().notice("Session %{public}s post-processing ended: %{public}s", {shared_.archive->id(), stop_.record->state.rawValue});
    const std::stop_token token = co_await currentToken();
    // A cancellation during the run keeps what the hook returned: its state and message go into
    // the exit before the throw.
    if (token.stop_requested()) {
        RecorderExit exit = stopExit();
        exit.message = "Cancelled.";
        exit.postprocessing = stop_.record->state;
        exit.postprocessingMessage = stop_.record->message;
        co_await recorder_.exitSequence().exitStatus(exit);
        throw CancellationError();
    }
}

RecordingOutcome RecorderStopPath::outcomeOf() const {
    // The values are matched by position, so their order has to follow the fields of
    // RecordingOutcome.
    return RecordingOutcome{shared_.archive->id(),  shared_.archive->directory(), stop_.finalStatus,    stop_.reason,
                            stop_.transcriptID, stop_.transcriptErrors, stop_.record};
}

}  // namespace auren
