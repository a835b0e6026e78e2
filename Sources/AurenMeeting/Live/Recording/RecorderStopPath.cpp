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
#include "AurenMeeting/Live/Recording/RecorderCaptureEpochs.hpp"
#include "AurenMeeting/Live/ScreenText/MeetingScreenOCR.hpp"
#include "AurenStorage/Session/ProcessingLease.hpp"

namespace auren {

using namespace std::string_literals;
using Details = std::map<std::string, std::string>;

RecorderStopPath::RecorderStopPath(Recorder& recorder) : recorder_(recorder) {}

RecorderStopPath::~RecorderStopPath() = default;

Task<RecorderStopPath::LeaseAttempt> RecorderStopPath::acquireLease() {
    const auto session = recorder_.archive_->directory();
    const auto retry = recorder_.dependencies_.tuning.leaseRetry;
    // The attempt is not cancelled with the stop; it ends within `retry`.
    auto made = makePending<std::shared_ptr<ProcessingLease>>();
    WorkerPool& workers = recorder_.dependencies_.services.workers;
    const SystemEnv& env = recorder_.archive_->env();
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
        throw;
    } catch (const std::exception& error) {
        const auto* failure = dynamic_cast<const AurenError*>(&error);
        if (failure && failure->kind() == AurenError::Kind::unavailable) {
            Recorder::log().error("Session %{public}s: processing lease held elsewhere; post-processing skipped", {recorder_.archive_->id()});
            recorder_.dependencies_.reporter.message("Another Murmel process is labelling this meeting.");
            attempt.skipped =
                "Speaker labelling was skipped: the session is busy (recovery or another command holds it). Run "
                "murmel session diarize on this session later.";
            co_return attempt;
        }
        const std::string kind = failure ? AurenError::caseName(failure->kind()) : "error";
        Recorder::log().error("Session %{public}s: cannot take the processing lease (%{public}s %{public}ld): %{private}s; "
                    "post-processing skipped",
                    {recorder_.archive_->id(), kind, "0", error.what()});
        attempt.skipped = "Speaker labelling was skipped: the session could not be locked for it (" +
                          std::string(error.what()) + "). Run murmel session diarize on this session later.";
        co_return attempt;
    }
}

RecordingDependencies::ProgressCallback RecorderStopPath::progressHandler(std::shared_ptr<ProgressMirror> mirror) {
    auto last = std::make_shared<LockedValue<std::optional<std::string>>>(std::nullopt);
    auto reporter = recorder_.dependencies_.reporter;
    return [mirror, last, reporter](const PostProcessingProgress& progress) {
        mirror->push(progress);
        const bool changed = last->withLock([&](std::optional<std::string>& message) {
            if (message == progress.message) return false;
            message = progress.message;
            return true;
        });
        if (changed) reporter.message(progress.message);
    };
}

Task<RecordingOutcome> RecorderStopPath::run() {
    std::optional<RecordingOutcome> outcome;
    std::exception_ptr failure;
    try {
        outcome = co_await steps();
    } catch (...) {
        failure = std::current_exception();
    }
    // A lease still held goes through the lease rule on every way out.
    recorder_.applyLeaseRule(stop_.lease);
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*outcome);
}

Task<RecordingOutcome> RecorderStopPath::steps() {
    stop_.reason = StopStatusPolicy::stopReason(recorder_.machine_.stopReason(), recorder_.writerFailed_->value());
    co_await announceStopping();
    co_await stopCaptureAndDrain();
    co_await restoreInterrupts();
    if (StopStatusPolicy::endsAsFailedStart(stop_.reason, recorder_.cancelled_, recorder_.recordingError_ != nullptr)) co_await recorder_.failStart();
    if (!recorder_.recordingError_) checkAudioSaved();
    if (recorder_.recordingError_) co_await endWithCaptureError();
    co_await startProcessing();
    co_await collectTranscript();
    co_await closeLiveText();
    co_await saveTranscript();
    co_await journalCaptureStopped();
    co_await recognizeScreenText();
    stop_.finalStatus = StopStatusPolicy::finalStatus(recorder_.options_.recordOnly, stop_.transcriptErrors.size());
    co_await endIfCancelledBeforeHandOff();
    co_await handOff();
    co_return outcomeOf();
}

Task<void> RecorderStopPath::announceStopping() {
    // The computer stays awake through the whole stop, post-processing included.
    recorder_.power_.holdPower(true);
    co_await recorder_.statusKeeper_.setPhase(RecorderPhase::stopping);
    recorder_.exitSequence().answerRequestsWhileStopping();
}

Task<void> RecorderStopPath::stopCaptureAndDrain() {
    std::vector<std::exception_ptr> noted;
    if (auto error = co_await recorder_.epochs_->stopLastCapture()) noted.push_back(error);
    const std::vector<std::exception_ptr> drained = co_await recorder_.drainWriter();
    noted.insert(noted.end(), drained.begin(), drained.end());
    // The first error of the recording wins, one noted before the stop included.
    for (const auto& error : noted) recorder_.setRecordingError(error);
}

Task<void> RecorderStopPath::restoreInterrupts() {
    const std::stop_token token = co_await currentToken();
    if (token.stop_requested()) recorder_.cancelled_ = true;
    // From here on an interrupt ends the process at once; the saved audio stays.
    recorder_.dependencies_.stop->restoreDefaultHandlers();
}

void RecorderStopPath::checkAudioSaved() {
    try {
        const auto manifest = SessionArchive::readManifest(recorder_.archive_->directory(), recorder_.archive_->env());
        stop_.hasChunks = !manifest.chunks.empty();
        if (!stop_.hasChunks) {
            if (!recorder_.cancelled_) {
                recorder_.recordingError_ = std::make_exception_ptr(AurenError::incomplete("No audio buffers were captured."));
            }
            return;
        }
        for (const auto& track : recorder_.tracks_) {
            const bool any = std::any_of(manifest.chunks.begin(), manifest.chunks.end(),
                                         [&](const AudioChunkRecord& chunk) { return chunk.track == track; });
            if (!any) recorder_.dependencies_.reporter.message("No " + track + " audio buffers arrived; that source track is empty.");
        }
    } catch (...) {
        recorder_.recordingError_ = std::current_exception();
    }
}

Task<void> RecorderStopPath::endWithCaptureError() {
    co_await recorder_.cancelLiveTracks();
    const std::string description = errorDescription(recorder_.recordingError_);
    {
        Details journaled{{"error"s, description}};
        co_await recorder_.statusKeeper_.recordEvent(MeetingEventKind::captureFailed, std::move(journaled));
    }
    co_await recorder_.finishArchive(ArchiveStatus::incomplete);
    RecorderExit exit;
    exit.archiveStatus = ArchiveStatus::incomplete;
    exit.reason = stop_.reason;
    exit.message = description;
    co_await recorder_.exitSequence().exitStatus(exit);
    Recorder::log().error("Session %{public}s stopped with a capture error; saved audio is kept", {recorder_.archive_->id()});
    if (recorder_.cancelled_) throw CancellationError();
    // The description goes in as a clause: its own full stops are dropped.
    // A folder that is gone holds no saved audio to point at.
    std::string message = "Recording stopped with an error: " + LiveTrack::clause(description);
    std::error_code unreachable;
    if (std::filesystem::is_directory(recorder_.archive_->directory(), unreachable)) {
        message += ". Saved audio: " + recorder_.archive_->directory().string();
    } else {
        message += ".";
    }
    throw AurenError::incomplete(message);
}

Task<void> RecorderStopPath::startProcessing() {
    if (recorder_.cancelled_) {
        std::string status = StopStatusPolicy::cancelledBeforeProcessing(recorder_.options_.recordOnly, stop_.hasChunks);
        co_await recorder_.finishCancelled(std::move(status));
    }
    Recorder::log().notice("Session %{public}s stopped capture (%{public}s)", {recorder_.archive_->id(), stop_.reason.rawValue});
    {
        auto processing = [](SessionArchive& archive) { archive.setStatus(ArchiveStatus::processing); };
        co_await recorder_.onArchive(processing);
    }
    co_await recorder_.statusKeeper_.setPhase(RecorderPhase::transcribing);
    // An interrupt from here on ends the process with a word on where the
    // audio is and how to finish what it stopped.
    recorder_.dependencies_.stop->setInterruptNotice(
        InterruptNotice::afterAudioSaved(recorder_.archive_->id(), recorder_.archive_->directory(), recorder_.defaultSessionsFolder()));
    // A recording without speech recognition has no transcription to finish.
    recorder_.dependencies_.reporter.message(recorder_.options_.recordOnly
                                       ? "Audio saved. Finishing the session without transcription; Ctrl-C exits "
                                         "processing and preserves the audio archive."
                                       : "Audio saved. Finishing transcription; Ctrl-C exits processing and "
                                         "preserves the audio archive.");
}

Task<void> RecorderStopPath::collectTranscript() {
    const std::vector<std::string> collected = recorder_.options_.recordOnly ? std::vector<std::string>{} : recorder_.tracks_;
    for (const auto& name : collected) {
        if (!co_await collectTrack(name)) {
            stop_.leftCancelled = true;
            co_return;
        }
    }
}

Task<bool> RecorderStopPath::collectTrack(std::string name) {
    const std::stop_token token = co_await currentToken();
    if (token.stop_requested()) co_return false;
    const auto found = recorder_.live_.find(name);
    if (found == recorder_.live_.end()) co_return true;
    auto track = found->second;
    Task<LiveTrackResult> finishing = offload([track](std::stop_token token) { return track->finish(token); });
    LiveTrackResult result = co_await std::move(finishing);
    if (token.stop_requested()) co_return false;
    if (!stop_.engine) stop_.engine = result.engine;
    if (!result.behindFrom) {
        stop_.segments.insert(stop_.segments.end(), result.segments.begin(), result.segments.end());
        co_return true;
    }
    const bool replayed = co_await replayMissedAudio(std::move(name), std::move(result));
    co_return replayed;
}

ReplayProgressLines RecorderStopPath::replayProgress(const std::string& name) const {
    return ReplayProgressLines(replayMessage(name), [reporter = recorder_.dependencies_.reporter](
                                                        const std::string& line) { reporter.message(line); });
}

std::string RecorderStopPath::replayMessage(const std::string& track) {
    return "Processing saved " + track + " audio\u2026";
}

Task<bool> RecorderStopPath::replayMissedAudio(std::string name, LiveTrackResult live) {
    const double coverageEnd = TranscriptCoverage::coverageEnd(live.segments, live.behindFrom);
    recorder_.dependencies_.reporter.message(replayMessage(name));
    const auto replay = recorder_.dependencies_.replay;
    const auto session = recorder_.archive_->directory();
    const auto options = recorder_.options_;
    const auto makeSpeech = recorder_.dependencies_.makeSpeech;
    const double from = std::max(coverageEnd - 2.0, 0.0);
    const auto workers = recorder_.dependencies_.services.workers;
    const auto env = recorder_.dependencies_.services.env;
    const ReplayProgressLines lines = replayProgress(name);
    const auto progress = lines.fed();
    // The speech decodes all the audio that is left however long it takes on
    // this computer: no time limit ends the track's transcript while its
    // audio is there. Its errors and a stop of the recording end it.
    Task<RecordingDependencies::Replayed> replaying =
        offload([replay, session, name, options, makeSpeech, from, workers, env, progress](std::stop_token token) {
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
    const std::stop_token replayToken = co_await currentToken();
    try {
        const auto replayed = co_await std::move(replaying);
        if (replayed.incomplete) {
            stop_.transcriptErrors.push_back(name + ": " + *replayed.incomplete);
        } else {
            lines.finished();
        }
        const auto merged = TranscriptCoverage::merge(live.segments, replayed.segments, coverageEnd);
        stop_.segments.insert(stop_.segments.end(), merged.begin(), merged.end());
    } catch (...) {
        const auto error = std::current_exception();
        if (isCancellation(error) || replayToken.stop_requested()) co_return false;
        // The live text up to where the track fell behind stays; the rest of the track has none.
        stop_.transcriptErrors.push_back(name + ": " + errorDescription(error));
        const auto merged = TranscriptCoverage::merge(live.segments, {}, coverageEnd);
        stop_.segments.insert(stop_.segments.end(), merged.begin(), merged.end());
    }
    co_return true;
}

Task<void> RecorderStopPath::closeLiveText() {
    {
        auto liveText = recorder_.liveText_;
        Task<void> closingText = offload([liveText](std::stop_token) { liveText->close(); });
        co_await std::move(closingText);
    }
    const std::stop_token token = co_await currentToken();
    if (stop_.leftCancelled || token.stop_requested()) {
        std::string status = StopStatusPolicy::cancelStatus(recorder_.options_.recordOnly);
        co_await recorder_.finishCancelled(std::move(status));
    }
}

Task<void> RecorderStopPath::saveTranscript() {
    if (recorder_.options_.recordOnly) co_return;
    auto segments = std::move(stop_.segments);
    std::stable_sort(segments.begin(), segments.end(), [](const TranscriptSegment& a, const TranscriptSegment& b) {
        if (a.start != b.start) return a.start < b.start;
        return a.track.value_or("") < b.track.value_or("");
    });
    Transcript transcript;
    transcript.schemaVersion = 1;
    transcript.id = newUUIDString();
    transcript.createdAt = recorder_.now();
    transcript.source = recorder_.archive_->directory().string();
    transcript.locale = recorder_.options_.locale;
    transcript.backend = recorder_.options_.backend;
    transcript.segments = std::move(segments);
    // The live recognizer's model, where it names one (live Whisper: "Whisper base").
    transcript.engine = stop_.engine;
    auto saving = [transcript](SessionArchive& archive) { archive.saveTranscript(transcript, false); };
    co_await recorder_.onArchive(saving);
    stop_.transcriptID = transcript.id;
}

Task<void> RecorderStopPath::journalCaptureStopped() {
    const std::map<std::string, std::string> details{{"transcriptionErrors"s, joined(stop_.transcriptErrors, "; ")},
                                                     {"reason"s, stop_.reason.rawValue}};
    auto journal = [details](SessionArchive& archive) { archive.recordEvent(MeetingEventKind::captureStopped, details); };
    co_await recorder_.onArchive(journal);
}

Task<void> RecorderStopPath::recognizeScreenText() {
    const std::stop_token token = co_await currentToken();
    if (!recorder_.options_.screen || token.stop_requested()) co_return;
    recorder_.dependencies_.reporter.message("Recognizing text in saved screen snapshots on this computer\u2026");
    const auto screenText = recorder_.dependencies_.screenText;
    const auto session = recorder_.archive_->directory();
    const auto id = recorder_.archive_->id();
    const auto languages = recorder_.options_.languages.empty() ? std::vector<std::string>{recorder_.options_.locale} : recorder_.options_.languages;
    Task<bool> recognizing = offload([screenText, session, id, languages](std::stop_token token) {
        return screenText ? screenText(session, id, languages, MeetingScreenOCR::batchTimeout, MeetingScreenOCR::batchFrames, token) : false;
    });
    try {
        if (!co_await std::move(recognizing)) {
            recorder_.dependencies_.reporter.message("Remaining screen OCR is deferred; use Screen Text in Review to continue.");
        }
    } catch (...) {
        Recorder::log().error("Screen OCR did not complete; saved recording is unaffected");
    }
}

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
    auto finishing = [finalStatus](SessionArchive& archive) { archive.finish(finalStatus, true); };
    co_await recorder_.onArchive(finishing);
    recorder_.archiveOpen_ = false;
    RecorderExit exit = stopExit();
    exit.message = "Cancelled.";
    co_await recorder_.exitSequence().exitStatus(exit);
    throw CancellationError();
}

Task<void> RecorderStopPath::handOff() {
    bool leaseCancelled = false;
    if (recorder_.dependencies_.postProcess) leaseCancelled = !co_await takeLease();
    {
        // The writer lock goes with the archive only when the processing lease takes over.
        const bool keepingLock = stop_.lease == nullptr;
        const std::string finalStatus = stop_.finalStatus;
        auto finishing = [finalStatus, keepingLock](SessionArchive& archive) { archive.finish(finalStatus, keepingLock); };
        co_await recorder_.onArchive(finishing);
    }
    recorder_.archiveOpen_ = false;
    const std::stop_token token = co_await currentToken();
    if (leaseCancelled || token.stop_requested()) {
        Recorder::log().notice("Session %{public}s cancelled before post-processing; archive finished as %{public}s",
                     {recorder_.archive_->id(), stop_.finalStatus});
        RecorderExit exit = stopExit();
        exit.message = "Cancelled.";
        co_await recorder_.exitSequence().exitStatus(exit);
        throw CancellationError();
    }
    if (recorder_.dependencies_.postProcess && stop_.lease) co_await runPostProcessing();
    RecorderExit exit = stopExit();
    if (stop_.record) {
        exit.postprocessing = stop_.record->state;
        exit.postprocessingMessage = stop_.record->message;
    }
    co_await recorder_.exitSequence().exitStatus(exit);
    // Nothing is left unfinished for an interrupt to tell about.
    recorder_.dependencies_.stop->setInterruptNotice(std::nullopt);
}

Task<bool> RecorderStopPath::takeLease() {
    try {
        auto attempt = co_await acquireLease();
        stop_.lease = attempt.lease;
        if (attempt.skipped) {
            PostProcessingRecord skip;
            skip.schemaVersion = 1;
            skip.sessionID = recorder_.archive_->id();
            skip.state = PostProcessingState::failed;
            skip.transcriptID = stop_.transcriptID;
            skip.pid = static_cast<std::int32_t>(::getpid());
            skip.startedAt = skip.updatedAt = recorder_.now();
            skip.message = attempt.skipped;
            stop_.record = skip;
        }
    } catch (const CancellationError&) {
        co_return false;
    }
    co_return true;
}

Task<void> RecorderStopPath::runPostProcessing() {
    co_await recorder_.statusKeeper_.setPhase(RecorderPhase::postprocessing);
    auto mirror = std::make_shared<ProgressMirror>(recorder_.statusKeeper_.status(),
                                                   recorder_.dependencies_.services.workers.get());
    const auto hook = recorder_.dependencies_.postProcess;
    const auto session = recorder_.archive_->directory();
    const auto progress = progressHandler(mirror);
    const auto held = stop_.lease;
    Task<PostProcessingRecord> processing = offload([hook, session, held, progress](std::stop_token token) {
        return hook(session, held, progress, token);
    });
    stop_.record = co_await std::move(processing);
    Task<void> mirrored = offload([mirror](std::stop_token) { mirror->finish(); });
    co_await std::move(mirrored);
    Recorder::log().notice("Session %{public}s post-processing ended: %{public}s", {recorder_.archive_->id(), stop_.record->state.rawValue});
    const std::stop_token token = co_await currentToken();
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
    return RecordingOutcome{recorder_.archive_->id(),  recorder_.archive_->directory(), stop_.finalStatus,    stop_.reason,
                            stop_.transcriptID, stop_.transcriptErrors, stop_.record};
}

}  // namespace auren
