/*
 * Takes a recording from the request to stop to its final outcome. stopPath runs stopSteps, which
 * stops capture, collects each track's text, saves the transcript, finishes the archive and runs
 * post-processing, in that order, because later steps build on what earlier ones saved.
 * StopProgress carries the results between steps, while recordingError_ and cancelled_ hold what
 * can end the stop early. Such early ends leave by exception, after the archive and the exit
 * status have been dealt with. The processing lease taken on the way is settled by stopPath,
 * whichever way the steps end.
 */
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
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenCore/Text/Joined.hpp"
#include "AurenCore/Transcript/TranscriptCoverage.hpp"
#include "AurenMeeting/LiveTracks/LiveTrack.hpp"
#include "AurenMeeting/Recorder/InterruptNotice.hpp"
#include "AurenMeeting/Recorder/StopStatusPolicy.hpp"
#include "AurenMeeting/Recording/ProgressMirror.hpp"
#include "AurenMeeting/Recording/Recorder.hpp"
#include "AurenMeeting/ScreenText/MeetingScreenOCR.hpp"
#include "AurenStorage/Session/ProcessingLease.hpp"

namespace auren {

using namespace std::string_literals;
using Details = std::map<std::string, std::string>;

std::filesystem::path Recorder::defaultSessionsFolder() {
    try {
        return AurenPaths::sessions();
    } catch (const std::exception&) {
        return {};  // a relative folder with the working folder gone: the notice names the path
    }
}

// Decides who keeps the lease after the stop. If the exit sequence has exited but its exit is not
// yet written, and a retry exists, the retry takes the lease over; in other cases it is released
// here. Without a lease there is nothing to do.
void Recorder::applyLeaseRule(const std::shared_ptr<ProcessingLease>& lease) {
    if (!lease) return;
    auto& sequence = exitSequence();
    if (sequence.exited() && !sequence.exitWritten() && sequence.exitRetry()) {
        sequence.exitRetry()->hold(lease);
    } else {
        lease->release();
    }
}

// Tries to lock the session for post-processing. Failing to get the lock does not fail the
// recording: the attempt comes back without a lease but with a text saying why labelling was
// skipped. Cancellation is the exception and is thrown on to the caller.
Task<Recorder::LeaseAttempt> Recorder::acquireLease() {
    const auto session = archive_->directory();
    const auto retry = dependencies_.tuning.leaseRetry;
    // The attempt is not cancelled with the stop; it ends within `retry`.
    auto made = makePending<std::shared_ptr<ProcessingLease>>();
    // Taking the lock may wait for up to the retry time, so it is done on a worker, and the
    // resolver carries the lease or the error back to this coroutine.
    WorkerPool::current().submit([resolver = std::move(made.first), session, retry](std::stop_token) {
        resolver.deliver([&] { return SessionArchive::acquireProcessingLease(session, retry); });
    });
    // The attempt is named before it is returned: GCC destroys a temporary
    // built around a co_await twice.
    LeaseAttempt attempt;
    try {
        attempt.lease = co_await std::move(made.second);
        co_return attempt;
    } catch (const CancellationError&) {
        // Caught ahead of the general handler, so that a cancelled stop is not reported as a
        // failed lock.
        throw;
    } catch (const std::exception& error) {
        const auto* failure = dynamic_cast<const AurenError*>(&error);
        // This kind means that someone else holds the lease; other errors fall through to the
        // message that quotes the cause.
        if (failure && failure->kind() == AurenError::Kind::unavailable) {
            log().error("Session %{public}s: processing lease held elsewhere; post-processing skipped", {archive_->id()});
            dependencies_.reporter.message("Another Murmel process is labelling this meeting.");
            attempt.skipped =
                "Speaker labelling was skipped: the session is busy (recovery or another command holds it). Run "
                "murmel session diarize on this session later.";
            co_return attempt;
        }
        const std::string kind = failure ? AurenError::caseName(failure->kind()) : "error";
        log().error("Session %{public}s: cannot take the processing lease (%{public}s %{public}ld): %{private}s; "
                    "post-processing skipped",
                    {archive_->id(), kind, "0", error.what()});
        attempt.skipped = "Speaker labelling was skipped: the session could not be locked for it (" +
                          std::string(error.what()) + "). Run murmel session diarize on this session later.";
        co_return attempt;
    }
}

// Makes the callback given to post-processing. The mirror gets each progress report, but the
// reporter only gets a message that differs from the one before: A, A, B is printed as A, B.
RecordingDependencies::ProgressCallback Recorder::progressHandler(std::shared_ptr<ProgressMirror> mirror) {
    // Shared and locked, because copies of the callback must agree on the last message and may be
    // called from worker threads.
    auto last = std::make_shared<LockedValue<std::optional<std::string>>>(std::nullopt);
    auto reporter = dependencies_.reporter;
    return [mirror, last, reporter](const PostProcessingProgress& progress) {
        mirror->push(progress);
        const bool changed = last->withLock([&](std::optional<std::string>& message) {
            if (message == progress.message) return false;
            message = progress.message;
            return true;
        });
        // Reported after the lock is released, so slow output does not block another progress call
        // on it.
        if (changed) reporter.message(progress.message);
    };
}

// What the steps of the stop path hand on to each other.
struct Recorder::StopProgress {
    StopReason reason;
    bool hasChunks = false;  // the manifest lists at least one audio chunk
    std::vector<TranscriptSegment> segments;
    std::vector<std::string> transcriptErrors;  // "<track>: <why>", in track order
    bool leftCancelled = false;                 // the transcript collection was cut short by cancellation
    std::optional<std::string> transcriptID;
    // Set by stopSteps once the transcript errors are known; the archive, the exit status and the
    // outcome all use this value.
    std::string finalStatus;
    std::shared_ptr<ProcessingLease> lease;  // taken for post-processing; goes through the lease rule at the end
    std::optional<PostProcessingRecord> record;
};

// The steps' exception is kept aside while the lease is settled and is then thrown again
// unchanged. Since stop lives here and not in stopSteps, the lease can still be reached after a
// failure.
Task<RecordingOutcome> Recorder::stopPath() {
    StopProgress stop;
    std::optional<RecordingOutcome> outcome;
    std::exception_ptr failure;
    try {
        outcome = co_await stopSteps(stop);
    } catch (...) {
        failure = std::current_exception();
    }
    // A lease still held goes through the lease rule on every way out.
    applyLeaseRule(stop.lease);
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*outcome);
}

// The order matters. Capture is drained before the manifest is checked, text is collected before
// it is saved, and the transcript and the stop event are written while the archive is still open.
// The final status has to be set before the last cancellation check and the hand-off, as both
// finish the archive with it.
Task<RecordingOutcome> Recorder::stopSteps(StopProgress& stop) {
    stop.reason = StopStatusPolicy::stopReason(machine_.stopReason(), writerFailed_->value());
    co_await announceStopping();
    co_await stopCaptureAndDrain();
    co_await restoreInterrupts();
    if (StopStatusPolicy::endsAsFailedStart(stop.reason, cancelled_, recordingError_ != nullptr)) co_await failStart();
    if (!recordingError_) checkAudioSaved(stop);
    // Tested again instead of in an else, because checkAudioSaved may just have set the error.
    if (recordingError_) co_await endWithCaptureError(stop);
    co_await startProcessing(stop);
    co_await collectTranscript(stop);
    co_await closeLiveText(stop);
    co_await saveTranscript(stop);
    co_await journalCaptureStopped(stop);
    co_await recognizeScreenText();
    stop.finalStatus = StopStatusPolicy::finalStatus(options_.recordOnly, stop.transcriptErrors.size());
    co_await endIfCancelledBeforeHandOff(stop);
    co_await handOff(stop);
    co_return outcomeOf(stop);
}

Task<void> Recorder::announceStopping() {
    // The computer stays awake through the whole stop, post-processing included.
    power_.holdPower(true);
    co_await statusKeeper_.setPhase(RecorderPhase::stopping);
    exitSequence().answerRequestsWhileStopping();
}

Task<void> Recorder::stopCaptureAndDrain() {
    // Errors are gathered and not thrown, so a failure to stop the capture does not keep the
    // writer from being drained.
    std::vector<std::exception_ptr> noted;
    if (auto error = co_await stopLastCapture()) noted.push_back(error);
    const std::vector<std::exception_ptr> drained = co_await drainWriter();
    noted.insert(noted.end(), drained.begin(), drained.end());
    // The first error of the recording wins, one noted before the stop included.
    for (const auto& error : noted) setRecordingError(error);
}

Task<void> Recorder::restoreInterrupts() {
    const std::stop_token token = co_await currentToken();
    // Remembered in the member, since the later steps choose between a cancelled and a failed
    // ending by it.
    if (token.stop_requested()) cancelled_ = true;
    // From here on an interrupt ends the process at once; the saved audio stays.
    dependencies_.stop->restoreDefaultHandlers();
}

// Reads the manifest back to see what was really saved. No chunks at all is an error, unless the
// recording was cancelled, when an empty archive is an acceptable result. A manifest that cannot
// be read also becomes the recording error, so the stop then ends as a failed capture.
void Recorder::checkAudioSaved(StopProgress& stop) {
    try {
        const auto manifest = SessionArchive::readManifest(archive_->directory());
        stop.hasChunks = !manifest.chunks.empty();
        if (!stop.hasChunks) {
            if (!cancelled_) {
                recordingError_ = std::make_exception_ptr(AurenError::incomplete("No audio buffers were captured."));
            }
            return;
        }
        for (const auto& track : tracks_) {
            // One empty track is not an error as long as another has audio; the user is only told
            // about it.
            const bool any = std::any_of(manifest.chunks.begin(), manifest.chunks.end(),
                                         [&](const AudioChunkRecord& chunk) { return chunk.track == track; });
            if (!any) dependencies_.reporter.message("No " + track + " audio buffers arrived; that source track is empty.");
        }
    } catch (...) {
        recordingError_ = std::current_exception();
    }
}

// Ends the stop by exception in either case: as a cancellation if the user cancelled, otherwise as
// an incomplete recording with a message for the user. The failure is journaled before the archive
// is finished, because events are added to an open archive, and the exit status is written before
// the throw.
Task<void> Recorder::endWithCaptureError(const StopProgress& stop) {
    co_await cancelLiveTracks();
    const std::string description = errorDescription(recordingError_);
    {
        Details journaled{{"error"s, description}};
        co_await statusKeeper_.recordEvent(MeetingEventKind::captureFailed, std::move(journaled));
    }
    co_await finishArchive(ArchiveStatus::incomplete);
    RecorderExit exit;
    exit.archiveStatus = ArchiveStatus::incomplete;
    exit.reason = stop.reason;
    exit.message = description;
    co_await exitSequence().exitStatus(exit);
    log().error("Session %{public}s stopped with a capture error; saved audio is kept", {archive_->id()});
    if (cancelled_) throw CancellationError();
    // The description goes in as a clause: its own full stops are dropped.
    // A folder that is gone holds no saved audio to point at.
    std::string message = "Recording stopped with an error: " + LiveTrack::clause(description);
    std::error_code unreachable;
    if (std::filesystem::is_directory(archive_->directory(), unreachable)) {
        message += ". Saved audio: " + archive_->directory().string();
    } else {
        message += ".";
    }
    throw AurenError::incomplete(message);
}

// Marks the point where the audio is saved and only processing remains. A cancelled recording is
// ended here, with a status that depends on whether any audio was saved.
Task<void> Recorder::startProcessing(const StopProgress& stop) {
    if (cancelled_) {
        std::string status = StopStatusPolicy::cancelledBeforeProcessing(options_.recordOnly, stop.hasChunks);
        co_await finishCancelled(std::move(status));
    }
    log().notice("Session %{public}s stopped capture (%{public}s)", {archive_->id(), stop.reason.rawValue});
    {
        auto processing = [](SessionArchive& archive) { archive.setStatus(ArchiveStatus::processing); };
        co_await onArchive(processing);
    }
    co_await statusKeeper_.setPhase(RecorderPhase::transcribing);
    // An interrupt from here on ends the process with a word on where the
    // audio is and how to finish what it stopped.
    dependencies_.stop->setInterruptNotice(
        InterruptNotice::afterAudioSaved(archive_->id(), archive_->directory(), defaultSessionsFolder()));
    // A recording without speech recognition has no transcription to finish.
    dependencies_.reporter.message(options_.recordOnly
                                       ? "Audio saved. Finishing the session without transcription; Ctrl-C exits "
                                         "processing and preserves the audio archive."
                                       : "Audio saved. Finishing transcription; Ctrl-C exits processing and "
                                         "preserves the audio archive.");
}

Task<void> Recorder::collectTranscript(StopProgress& stop) {
    // Without speech recognition there is no track to collect, so the loop below does nothing and
    // no error is noted.
    const std::vector<std::string> collected = options_.recordOnly ? std::vector<std::string>{} : tracks_;
    for (const auto& name : collected) {
        if (!co_await collectTrack(stop, name)) {
            stop.leftCancelled = true;
            co_return;
        }
    }
}

// Returns false only when cancellation cut the work short; the caller then stops asking for
// further tracks. A track without a live transcriber returns true and adds nothing. A track that
// fell behind is completed from its saved audio.
Task<bool> Recorder::collectTrack(StopProgress& stop, std::string name) {
    const std::stop_token token = co_await currentToken();
    if (token.stop_requested()) co_return false;
    const auto found = live_.find(name);
    if (found == live_.end()) co_return true;
    auto track = found->second;
    Task<LiveTrackResult> finishing = offload([track](std::stop_token token) { return track->finish(token); });
    LiveTrackResult result = co_await std::move(finishing);
    // Checked again after the wait, because a cancelled finish may return only part of the text,
    // which must not be taken for the whole track.
    if (token.stop_requested()) co_return false;
    // The transcriber kept up to the end, so its segments already cover the track.
    if (!result.behindFrom) {
        stop.segments.insert(stop.segments.end(), result.segments.begin(), result.segments.end());
        co_return true;
    }
    const bool replayed = co_await replayMissedAudio(stop, std::move(name), std::move(result));
    co_return replayed;
}

// Fills in the text from where live transcription fell behind by transcribing the saved audio. A
// failed replay costs only the missing part: the live text is kept, and the error is noted under
// the track's name.
Task<bool> Recorder::replayMissedAudio(StopProgress& stop, std::string name, LiveTrackResult live) {
    const double coverageEnd = TranscriptCoverage::coverageEnd(live.segments, live.behindFrom);
    dependencies_.reporter.message("Processing saved " + name + " audio\u2026");
    const auto replay = dependencies_.replay;
    const auto session = archive_->directory();
    const auto options = options_;
    const auto makeSpeech = dependencies_.makeSpeech;
    const auto timeouts = dependencies_.timeouts;
    // Starts two seconds before the end of the live text, so that a phrase cut at that point is
    // heard again in full; the merge gets the same end to join the two. Text up to 61.5 s starts
    // the replay at 59.5 s, and text up to 1.2 s starts it at 0.
    const double from = std::max(coverageEnd - 2.0, 0.0);
    Task<RecordingDependencies::Replayed> replaying =
        offload([replay, session, name, options, makeSpeech, timeouts, from](std::stop_token token) {
            // Thrown inside the task, so it arrives in the handler below like a failed replay and
            // becomes this track's error.
            if (!replay) throw AurenError::unavailable("Saved audio cannot be transcribed again in this build.");
            return replay(session, name, options.locale, options.backend, options.vocabulary, from, makeSpeech,
                          timeouts, token);
        });
    const std::stop_token replayToken = co_await currentToken();
    try {
        const auto replayed = co_await std::move(replaying);
        // A replay that got only part of the way is noted as an error, but the text it did produce
        // is still merged.
        if (replayed.incomplete) stop.transcriptErrors.push_back(name + ": " + *replayed.incomplete);
        const auto merged = TranscriptCoverage::merge(live.segments, replayed.segments, coverageEnd);
        stop.segments.insert(stop.segments.end(), merged.begin(), merged.end());
    } catch (...) {
        const auto error = std::current_exception();
        // The token is checked as well, since a cancelled replay may fail with some other error,
        // which must not be listed as a transcript problem.
        if (isCancellation(error) || replayToken.stop_requested()) co_return false;
        // The live text up to where the track fell behind stays; the rest of the track has none.
        stop.transcriptErrors.push_back(name + ": " + errorDescription(error));
        const auto merged = TranscriptCoverage::merge(live.segments, {}, coverageEnd);
        stop.segments.insert(stop.segments.end(), merged.begin(), merged.end());
    }
    co_return true;
}

Task<void> Recorder::closeLiveText(const StopProgress& stop) {
    {
        // The live text is closed before cancellation is looked at, so this happens on both ways
        // out.
        auto liveText = liveText_;
        Task<void> closingText = offload([liveText](std::stop_token) { liveText->close(); });
        co_await std::move(closingText);
    }
    const std::stop_token token = co_await currentToken();
    // Covers both a collection that was cut short and a cancellation that came after the last
    // track.
    if (stop.leftCancelled || token.stop_requested()) {
        std::string status = StopStatusPolicy::cancelStatus(options_.recordOnly);
        co_await finishCancelled(std::move(status));
    }
}

// Merges the tracks into one transcript ordered by time. Without speech recognition nothing is
// saved and the transcript id stays empty, which the outcome passes on.
Task<void> Recorder::saveTranscript(StopProgress& stop) {
    if (options_.recordOnly) co_return;
    auto segments = std::move(stop.segments);
    // The segments arrive track by track and have to be interleaved. Equal start times are ordered
    // by track name, with a missing name first, and the stable sort keeps the order within a
    // track.
    std::stable_sort(segments.begin(), segments.end(), [](const TranscriptSegment& a, const TranscriptSegment& b) {
        if (a.start != b.start) return a.start < b.start;
        return a.track.value_or("") < b.track.value_or("");
    });
    Transcript transcript;
    transcript.schemaVersion = 1;
    transcript.id = newUUIDString();
    transcript.createdAt = now();
    transcript.source = archive_->directory().string();
    transcript.locale = options_.locale;
    transcript.backend = options_.backend;
    transcript.segments = std::move(segments);
    auto saving = [transcript](SessionArchive& archive) { archive.saveTranscript(transcript, false); };
    co_await onArchive(saving);
    // Set only after the save has succeeded, so the id does not name a transcript that was not
    // written.
    stop.transcriptID = transcript.id;
}

Task<void> Recorder::journalCaptureStopped(const StopProgress& stop) {
    // With no failed tracks the first value is an empty string; otherwise it lists them in track
    // order, separated by semicolons.
    const std::map<std::string, std::string> details{{"transcriptionErrors"s, joined(stop.transcriptErrors, "; ")},
                                                     {"reason"s, stop.reason.rawValue}};
    auto journal = [details](SessionArchive& archive) { archive.recordEvent(MeetingEventKind::captureStopped, details); };
    co_await onArchive(journal);
}

// Reads text in the saved screen images, within the given limits on time and frames. This step is
// optional: a false result is reported as work left for later, and an exception is only logged, so
// neither one changes the final status.
Task<void> Recorder::recognizeScreenText() {
    const std::stop_token token = co_await currentToken();
    if (!options_.screen || token.stop_requested()) co_return;
    dependencies_.reporter.message("Recognizing text in saved screen snapshots on this computer\u2026");
    const auto screenText = dependencies_.screenText;
    const auto session = archive_->directory();
    const auto id = archive_->id();
    // With no languages chosen, the locale of the recording is the only one tried.
    const auto languages = options_.languages.empty() ? std::vector<std::string>{options_.locale} : options_.languages;
    Task<bool> recognizing = offload([screenText, session, id, languages](std::stop_token token) {
        // Without a recognizer the result is false, so the user is told that the work is deferred.
        return screenText ? screenText(session, id, languages, MeetingScreenOCR::batchTimeout, MeetingScreenOCR::batchFrames, token) : false;
    });
    try {
        if (!co_await std::move(recognizing)) {
            dependencies_.reporter.message("Remaining screen OCR is deferred; use Screen Text in Review to continue.");
        }
    } catch (...) {
        log().error("Screen OCR did not complete; saved recording is unaffected");
    }
}

RecorderExit Recorder::stopExit(const StopProgress& stop) const {
    RecorderExit exit;
    exit.archiveStatus = stop.finalStatus;
    exit.reason = stop.reason;
    return exit;
}

// The last check before the lease is sought. The transcript is already saved, so the archive is
// finished with its normal final status, and only the exit message says that the stop was
// cancelled.
Task<void> Recorder::endIfCancelledBeforeHandOff(const StopProgress& stop) {
    const std::stop_token token = co_await currentToken();
    if (!token.stop_requested()) co_return;
    const std::string finalStatus = stop.finalStatus;
    auto finishing = [finalStatus](SessionArchive& archive) { archive.finish(finalStatus, true); };
    co_await onArchive(finishing);
    // From here on no more events are journaled, as the archive is finished.
    archiveOpen_ = false;
    RecorderExit exit = stopExit(stop);
    exit.message = "Cancelled.";
    co_await exitSequence().exitStatus(exit);
    throw CancellationError();
}

// Finishes the archive and passes the session to post-processing. The lease is taken first, so
// that the session is not left unlocked between the writer and the processing. The exit status is
// written last on the normal way, once the result of the processing is known.
Task<void> Recorder::handOff(StopProgress& stop) {
    bool leaseCancelled = false;
    if (dependencies_.postProcess) leaseCancelled = !co_await takeLease(stop);
    {
        // The writer lock goes with the archive only when the processing lease takes over.
        const bool keepingLock = stop.lease == nullptr;
        const std::string finalStatus = stop.finalStatus;
        auto finishing = [finalStatus, keepingLock](SessionArchive& archive) { archive.finish(finalStatus, keepingLock); };
        co_await onArchive(finishing);
    }
    archiveOpen_ = false;
    const std::stop_token token = co_await currentToken();
    // Cancellation is acted on only now, after the archive is finished, so a cancelled hand-off
    // does not leave it open.
    if (leaseCancelled || token.stop_requested()) {
        log().notice("Session %{public}s cancelled before post-processing; archive finished as %{public}s",
                     {archive_->id(), stop.finalStatus});
        RecorderExit exit = stopExit(stop);
        exit.message = "Cancelled.";
        co_await exitSequence().exitStatus(exit);
        throw CancellationError();
    }
    // Without a lease the processing is left out, and the record made by takeLease explains why.
    if (dependencies_.postProcess && stop.lease) co_await runPostProcessing(stop);
    RecorderExit exit = stopExit(stop);
    if (stop.record) {
        exit.postprocessing = stop.record->state;
        exit.postprocessingMessage = stop.record->message;
    }
    co_await exitSequence().exitStatus(exit);
    // Nothing is left unfinished for an interrupt to tell about.
    dependencies_.stop->setInterruptNotice(std::nullopt);
}

// Returns false if the wait for the lease was cancelled. A lease that could not be had still
// returns true, but leaves a failed record with the reason, so that the exit status and the
// outcome show that labelling did not take place.
Task<bool> Recorder::takeLease(StopProgress& stop) {
    try {
        auto attempt = co_await acquireLease();
        stop.lease = attempt.lease;
        if (attempt.skipped) {
            PostProcessingRecord skip;
            skip.schemaVersion = 1;
            skip.sessionID = archive_->id();
            skip.state = PostProcessingState::failed;
            skip.transcriptID = stop.transcriptID;
            skip.pid = static_cast<std::int32_t>(::getpid());
            skip.startedAt = skip.updatedAt = now();
            skip.message = attempt.skipped;
            stop.record = skip;
        }
    } catch (const CancellationError&) {
        co_return false;
    }
    co_return true;
}

// Runs the hook on a worker, with the lease that protects the session and a progress callback. An
// exception from the hook is not caught here and leaves through stopPath, which settles the lease.
Task<void> Recorder::runPostProcessing(StopProgress& stop) {
    co_await statusKeeper_.setPhase(RecorderPhase::postprocessing);
    auto mirror = std::make_shared<ProgressMirror>(statusKeeper_.status());
    const auto hook = dependencies_.postProcess;
    const auto session = archive_->directory();
    const auto progress = progressHandler(mirror);
    const auto held = stop.lease;
    Task<PostProcessingRecord> processing = offload([hook, session, held, progress](std::stop_token token) {
        return hook(session, held, progress, token);
    });
    stop.record = co_await std::move(processing);
    // Finished before any exit status is written, so that progress still in the mirror does not
    // arrive after it.
    Task<void> mirrored = offload([mirror](std::stop_token) { mirror->finish(); });
    co_await std::move(mirrored);
    log().notice("Session %{public}s post-processing ended: %{public}s", {archive_->id(), stop.record->state.rawValue});
    const std::stop_token token = co_await currentToken();
    // The record is kept even when the stop was cancelled: its state and message go into the exit
    // status before the cancellation is thrown.
    if (token.stop_requested()) {
        RecorderExit exit = stopExit(stop);
        exit.message = "Cancelled.";
        exit.postprocessing = stop.record->state;
        exit.postprocessingMessage = stop.record->message;
        co_await exitSequence().exitStatus(exit);
        throw CancellationError();
    }
}

RecordingOutcome Recorder::outcomeOf(const StopProgress& stop) const {
    // Transcript errors are returned with the outcome instead of thrown, so the caller can report
    // a saved recording whose text is incomplete.
    return RecordingOutcome{archive_->id(),  archive_->directory(), stop.finalStatus,    stop.reason,
                            stop.transcriptID, stop.transcriptErrors, stop.record};
}

}  // namespace auren
