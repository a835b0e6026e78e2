/*
 * Recovers the saved audio of a session and then brings up to date what is derived from it, all
 * under one processing lease. `run` refuses an active session, takes the lease and hands it to a
 * `RecoveryRun`, whose steps go in a fixed order: archive, transcript, speaker labels, echo,
 * exports, voice samples. They share a growing summary, a list of warnings and an exit code. A
 * cancellation caught by a step is thrown on unchanged; a failed rebuild ends the run, while a
 * failure caught in a later step becomes a warning with exit code 3, unless labelling finds the
 * session unavailable.
 */
#include "AurenMeeting/Workspace/SessionCommands/SessionRecoveryCommandRun.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/ErrorKind.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenMeeting/Live/Control/RecorderChannel.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/PostProcessingOptions.hpp"
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptionDependencies.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Echo/EchoAnalysisStage.hpp"
#include "AurenMeeting/Finishing/PostProcessing/LiveHints/LiveHintStage.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Rebuild/TranscriptRebuilder.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionTemporaryFiles.hpp"

namespace auren {

namespace SessionRecoveryCommand {

namespace {

// The longest wait for the speaker lock before the leftovers are kept for a later run.
constexpr std::chrono::seconds sweepSpeakerLockWait{2};

// The manifest, or none when it cannot be read.
std::optional<SessionManifest> recoveryRunManifest(const std::filesystem::path& session, const SystemEnv& env) {
    try {
        return SessionArchive::readManifest(session, env);
    } catch (const CancellationError&) {
        // A stop has to end the whole recovery. Caught by the handler below, it would pass for an
        // unreadable manifest and the run would carry on.
        throw;
    } catch (...) {
        return std::nullopt;
    }
}

// One call of `run` after the archive recovery: the growing summary and
// warnings, the exit code, and the outcome's reports.
class RecoveryRun {
public:
    // Keeps references to the request, both callbacks and the dependencies, so these must outlive
    // the object. The services and the stop token are its own.
    RecoveryRun(const Request& request, PostProcessingServices services,
                const std::function<void(const std::string&)>& progress, const std::function<void(Step)>& step,
                std::stop_token stop, const Dependencies& dependencies)
        : request_(request),
          services_(std::move(services)),
          progress_(progress),
          step_(step),
          stop_(std::move(stop)),
          dependencies_(dependencies) {}

    // Runs every step under `lease`, which the caller holds.
    Outcome run(std::shared_ptr<ProcessingLease> lease) {
        // Kept as a member because the sweep, the rebuild and the pipeline all work under this
        // same lease.
        lease_ = std::move(lease);
        const std::filesystem::path& session = request_.session;
        report("Recovering the saved audio…");
        // Read ahead of `recover`, which may change the manifest: `recorderStoppedCapturing` is
        // given the status from before and after. It stays without a value when the manifest could
        // not be read.
        std::optional<std::string> previousStatus;
        if (const auto before = recoveryRunManifest(session, services_.env)) previousStatus = before->status;
        outcome_.recovery = dependencies_.recover(session, *lease_, services_.env);
        const RecoveryReport& recovery = outcome_.recovery;
        tell(Step::recovered);
        markRecorder(recovery.manifest);
        sweepTemporaryFiles(recovery.manifest);

        // This assignment replaces the whole list, so it has to come before any step that adds a
        // warning of its own.
        warnings_ = archiveWarnings(recovery);
        const std::string status = recovery.manifest ? recovery.manifest->status : std::string();
        // Has to be set before `shouldRebuild`, which reads it, and before the choice of a
        // transcript to label further down. Without a manifest the status passed here is the empty
        // string.
        stoppedCapturing_ = recorderStoppedCapturing(status, previousStatus, recovery.events);
        summary_.push_back(recoveredSentence(recovery.manifest));

        if (shouldRebuild(status)) {
            rebuild();
        } else {
            summary_.push_back(nothingToRebuildSentence(status, stoppedCapturing_));
        }

        // The lease this call holds shows that no run is behind a "running" record.
        interrupted_ = request_.postProcess && postProcessingInterrupted(session, services_.env);
        // Chooses the transcript to label: the rebuilt one if there was a rebuild, else the saved
        // one, but that only when capturing had stopped or an earlier post-processing was cut
        // short. In other cases it stays empty and no labelling is done, though the echo, export
        // and voice sample steps below still run.
        std::optional<std::string> transcriptID;
        if (outcome_.rebuild) {
            transcriptID = outcome_.rebuild->transcriptID;
        } else if (stoppedCapturing_ || interrupted_) {
            transcriptID = readableTranscriptID();
        }
        if (request_.postProcess) {
            if (transcriptID) {
                labelSpeakers(*transcriptID);
            } else if (interrupted_) {
                // Without a transcript the run ends with the reason it has nothing to label.
                postProcess();
            }
            // These three follow even when labelling was left undone with a warning. The echo
            // comes before the exports because the live `exportsCurrent` checks the echo mask,
            // which should be judged after this run's analysis.
            analyzeEcho();
            rewriteExports();
            refreshVoiceSamples();
        }

        // Set after all the steps, so 1 replaces an earlier 3: a run whose labels failed and whose
        // audio still needs attention exits with 1, and both warnings are kept.
        if (recovery.needsAttention()) {
            warnings_.push_back("Some saved audio still needs attention; see murmel session inspect.");
            exit_ = 1;
        }
        // Read once more because the steps above may have changed the status. If the manifest
        // cannot be read now, the outcome's status is left as it was.
        if (const auto after = recoveryRunManifest(session, services_.env)) outcome_.status = after->status;
        if (outcome_.rebuild && outcome_.rebuild->recordingError) exit_ = 1;

        for (const auto& sentence : summary_) {
            if (!outcome_.summary.empty()) outcome_.summary += ' ';
            outcome_.summary += sentence;
        }
        outcome_.warnings = std::move(warnings_);
        outcome_.exitCode = exit_;
        // A member is not moved out by a plain return, hence the explicit move. It empties the
        // outcome, so one object serves for one run.
        return std::move(outcome_);
    }

private:
    void report(const std::string& line) const {
        if (progress_) progress_(line);
    }

    void tell(Step step) const {
        if (step_) step_(step);
    }

    // A recorder that is no longer alive is marked as exited; a failure is
    // only logged.
    void markRecorder(const std::optional<SessionManifest>& manifest) const {
        std::string failure;
        try {
            RecorderChannel::markDeadRecorderExited(request_.session, services_.env.get().wallNow(), services_.env);
        } catch (const CancellationError&) {
            throw;
        } catch (...) {
            failure = errorDescription(std::current_exception());
        }
        if (failure.empty()) return;
        log().error("Session %{public}s: cannot check the recorder status during recovery: %{private}s",
                    {manifest ? manifest->id : std::string("unknown"), failure});
    }

    // The leftovers of writes killed midway, removed under the lease this
    // run holds, as every run of post-processing does; whatever else the
    // run does. A leftover harms nothing: a failure or a busy lock is only
    // logged.
    void sweepTemporaryFiles(const std::optional<SessionManifest>& manifest) const {
        const std::string sessionID = manifest ? manifest->id : std::string("unknown");
        try {
            // The sweep works under the lease, so it may only be called after `lease_` is set. The
            // short wait keeps a busy speaker lock from holding up the recovery.
            const SessionTemporaryFiles::Sweep swept =
                SessionTemporaryFiles::sweep(*lease_, sweepSpeakerLockWait, services_.env);
            if (swept.busyLock) {
                log().info("Session %{public}s: leftover temporary files kept: %{public}s is busy",
                           {sessionID, *swept.busyLock});
            }
        } catch (const CancellationError&) {
            throw;
        } catch (...) {
            log().error("Session %{public}s: cannot remove leftover temporary files: %{public}s",
                        {sessionID, errorDescription(std::current_exception())});
        }
    }

    // The readable current transcript's id; a read that throws ends the run
    // with the error of a step after recovery.
    std::optional<std::string> readableTranscriptID() const {
        try {
            return SessionFiles::readableCurrentTranscriptID(request_.session, services_.env);
        } catch (const CancellationError&) {
            throw;
        } catch (...) {
            throw afterRecovery("its transcript cannot be read", std::current_exception());
        }
    }

    // A forced request rebuilds whatever the status. For the statuses in
    // `rebuiltWithoutTranscriptStatuses`, or when capturing had stopped, a readable current
    // transcript prevents the rebuild unless `rebuildSaved` asks for one from the recovery's
    // events. The other statuses are looked up in `rebuiltStatuses`. It relies on
    // `stoppedCapturing_` and `outcome_.recovery` being filled in already.
    bool shouldRebuild(const std::string& status) const {
        if (request_.force) return true;
        if (rebuiltWithoutTranscriptStatuses.contains(status) || stoppedCapturing_) {
            const auto current = readableTranscriptID();
            return !current || TranscriptRebuilder::rebuildSaved(*current, outcome_.recovery.events);
        }
        return rebuiltStatuses.contains(status);
    }

    void rebuild() {
        report("Rebuilding the transcript…");
        // The rebuild reports the audio as it is fed: a line each time that
        // reaches a new tenth of what is to be transcribed.
        int shownTenth = 0;
        // Cuts the fraction down to whole tenths and reports only a higher one than before: 0.05
        // gives 0 and is silent, 0.37 gives 3 and is reported, 0.39 gives 3 again and is silent.
        // Values above 1 count as 1, and zero or less counts as 0.
        const auto fraction = [this, &shownTenth](double value) {
            const int tenth = value > 0 ? static_cast<int>(std::min(value, 1.0) * 10) : 0;
            if (tenth <= shownTenth) return;
            // The tenth is marked as shown only once there is a line for it, so a later value in
            // the same tenth can still be reported.
            if (auto line = transcribingLine(value)) {
                shownTenth = tenth;
                report(*line);
            }
        };
        try {
            // Filled in only when the rebuild returns. The later steps take a value here as proof
            // that a transcript was rebuilt in this run.
            outcome_.rebuild = TranscriptRebuilder::rebuild(request_.session, *lease_,
                                                            {.force = request_.force,
                                                             .transcribe = request_.transcribe,
                                                             .vocabulary = request_.vocabulary,
                                                             .makeSpeech = services_.makeSpeech,
                                                             .workers = services_.workers,
                                                             .env = services_.env},
                                                            fraction, stop_);
        } catch (const CancellationError&) {
            throw;
        } catch (...) {
            throw afterRecovery("the transcript could not be rebuilt", std::current_exception());
        }
        tell(Step::rebuilt);
        summary_.push_back(rebuildSentence(*outcome_.rebuild));
        // The rebuilt transcript is still used by the steps that follow. `run` sets exit code 1
        // for this at its end, where a 3 from one of those steps cannot replace it.
        if (const auto& failure = outcome_.rebuild->recordingError) {
            warnings_.push_back("The transcript was rebuilt, but recording the rebuild failed: " + *failure +
                                " Run murmel session recover again once this is fixed.");
        }
    }

    // A failure of a later step: its warning, and exit 3.
    void leftUndone(const std::string& warning, const std::exception_ptr& error) {
        // `warning` is the opening of the sentence and must end in a colon and a space, since the
        // error's description is joined straight to it.
        warnings_.push_back(warning + errorDescription(error));
        exit_ = 3;
    }

    // Whether the transcript's speaker labels must be made again although
    // `current` labels are saved for it.
    bool mustPostProcess(const std::optional<PostProcessingRecord>& current, const std::string& transcriptID) const {
        // Labels are made again after a rebuild that was not reused, even if some are saved. The
        // checks go on from there to missing labels, pending language work and pending live hints,
        // and the first that applies decides.
        if (outcome_.rebuild && !outcome_.rebuild->reused) return true;
        if (!current) return true;
        // Not asked when the request has a vocabulary, the same condition under which
        // `postProcess` sets `keepTranscript`.
        if (!request_.vocabulary && dependencies_.languageWorkPending(request_.session, transcriptID,
                                                                      services_.languages, services_.env, stop_)) {
            return true;
        }
        std::optional<Transcript> transcript;
        try {
            transcript = SessionFiles::transcript(transcriptID, request_.session, services_.env);
        } catch (const CancellationError&) {
            throw;
        } catch (...) {
            // An unreadable transcript leaves its live hints unchecked, and the saved labels
            // stand.
            return false;
        }
        return LiveHintStage::hasPendingWork(request_.session, *transcript, services_.env);
    }

    // A failure of the labelling step: the run ends when the session became
    // unavailable, otherwise the step is left undone with a warning.
    void labelsNotUpdated(const std::exception_ptr& error) {
        // The throw skips the echo, export and voice sample steps. With any other kind of error
        // they still run, and the exit code becomes 3.
        if (errorKind(error) == AurenError::Kind::unavailable) {
            throw afterRecovery("its speaker labels were not updated", error);
        }
        leftUndone("Speaker labels were not updated: ", error);
    }

    // Looks up the labels saved for this transcript and runs the pipeline only if
    // `mustPostProcess` finds a reason to. Otherwise it adds one sentence about the saved labels
    // and leaves `outcome_.postProcessing` empty.
    void labelSpeakers(const std::string& transcriptID) {
        std::optional<PostProcessingRecord> current;
        try {
            current = currentLabels(request_.session, transcriptID, services_.diarizer != nullptr, services_.env);
        } catch (const CancellationError&) {
            throw;
        } catch (...) {
            labelsNotUpdated(std::current_exception());
            return;
        }
        if (!mustPostProcess(current, transcriptID)) {
            // `current` has a value here, because `mustPostProcess` answers true when there are no
            // saved labels. A record without a run id is described by its own message, if it has
            // one.
            if (current->runID) {
                summary_.push_back("Speaker labels are up to date.");
            } else {
                summary_.push_back(current->message.value_or("No speaker labels."));
            }
            return;
        }
        postProcess();
    }

    // Runs the pipeline on the session and puts its record into the outcome. It takes no
    // transcript id, so `run` can also call it for an interrupted session that has no readable
    // transcript.
    void postProcess() {
        PostProcessingOptions options;
        options.keepTranscript = request_.vocabulary.has_value();
        options.reconcileLiveHints = request_.vocabulary.has_value();
        // Works on a copy, since the processor takes its services by move and the echo, export and
        // voice sample steps still need `services_`. Deep transcription is switched off in the
        // copy alone.
        PostProcessingServices services = services_;
        services.deepTranscription = DeepTranscriptionDependencies::none();
        const MeetingPostProcessor processor(std::move(services), options);
        // Holds its own copy of the callback, not a reference to this object, and passes on just
        // the message of each update.
        const auto pass = [progress = progress_](const PostProcessingProgress& update) {
            if (progress) progress(update.message);
        };
        PostProcessingRecord record;
        try {
            record = dependencies_.postProcess(processor, request_.session, lease_, pass, stop_);
        } catch (const CancellationError&) {
            throw;
        } catch (...) {
            labelsNotUpdated(std::current_exception());
            return;
        }
        // Stored even for a partial or failed run, because `analyzeEcho` looks through its stages.
        // If the pipeline throws, this stays empty and the echo step decides for itself.
        outcome_.postProcessing = record;
        tell(Step::postProcessed);
        if (interrupted_) summary_.push_back("Its post-processing had been interrupted and was run again.");
        if (auto sentence = speakerSentence(record, request_.session, services_.env)) {
            summary_.push_back(std::move(*sentence));
        }
        // Such a run returned a record instead of throwing, so it gets its warning and exit code 3
        // here and not through `leftUndone`.
        if (record.state == PostProcessingState::partial || record.state == PostProcessingState::failed) {
            warnings_.push_back(record.message.value_or("Speaker labelling " + record.state.rawValue + "."));
            exit_ = 3;
        }
    }

    void analyzeEcho() {
        if (outcome_.postProcessing) {
            const auto& stages = outcome_.postProcessing->stages;
            // An echo stage in the record, whatever its result, means the pipeline has dealt with
            // the echo, and it is not analysed a second time here.
            if (std::any_of(stages.begin(), stages.end(),
                            [](const StageOutcome& stage) { return stage.stage == PostProcessingStage::echo; })) {
                return;
            }
        }
        if (!dependencies_.echoNeeded(request_.session, services_.env)) return;
        const auto manifest = recoveryRunManifest(request_.session, services_.env);
        if (!manifest) return;
        try {
            const auto stored = dependencies_.analyzeEcho({.session = request_.session,
                                                           .manifest = *manifest,
                                                           .freeSpace = *services_.freeSpace,
                                                           .progress = progress_,
                                                           .env = services_.env});
            summary_.push_back(EchoAnalysisStage::message(stored.record));
        } catch (const CancellationError&) {
            throw;
        } catch (...) {
            leftUndone("The microphone echo was not analysed: ", std::current_exception());
        }
    }

    // Missing files are written and mentioned in the summary, whereas files that exist but are out
    // of date are rewritten without a sentence. Missing files are checked first, and that branch
    // returns, so one call writes the exports at most once.
    void rewriteExports() {
        try {
            if (dependencies_.exportsMissing(request_.session, services_.env)) {
                dependencies_.regenerateExports(request_.session, services_.profiles.get(), services_.env);
                summary_.push_back("The transcript files were missing and were written again.");
                return;
            }
            if (dependencies_.exportsCurrent(request_.session, services_.env)) return;
            dependencies_.regenerateExports(request_.session, services_.profiles.get(), services_.env);
        } catch (const CancellationError&) {
            throw;
        } catch (...) {
            leftUndone("The transcript files were not rewritten: ", std::current_exception());
        }
    }

    // Needs both a profile store and an extractor, and does nothing if either is absent. Success
    // adds no sentence to the summary; only a failure shows.
    void refreshVoiceSamples() {
        if (!services_.profiles || !services_.voiceSamples.extractor) return;
        try {
            dependencies_.refreshSamples(request_.session, *services_.voiceSamples.extractor, *services_.profiles,
                                         services_.env, stop_);
        } catch (const CancellationError&) {
            throw;
        } catch (...) {
            leftUndone("A voice sample learned from this meeting could not be updated: ", std::current_exception());
        }
    }

    const Request& request_;
    const PostProcessingServices services_;
    const std::function<void(const std::string&)>& progress_;
    const std::function<void(Step)>& step_;
    const std::stop_token stop_;
    const Dependencies& dependencies_;
    std::shared_ptr<ProcessingLease> lease_;

    Outcome outcome_;
    std::vector<std::string> summary_;
    std::vector<std::string> warnings_;
    std::int32_t exit_ = 0;
    bool stoppedCapturing_ = false;
    // The saved post-processing record was left "running" by a run cut short.
    bool interrupted_ = false;
};

}  // namespace

// Ties each dependency to the real operation it stands for. `RecoveryRun` makes these calls only
// through the table, so a caller can put in others without touching the order of the steps.
Dependencies Dependencies::live() {
    Dependencies live;
    live.recover = [](const std::filesystem::path& session, ProcessingLease& lease, const SystemEnv& env) {
        return SessionArchive::recover(session, lease, env);
    };
    live.postProcess = [](const MeetingPostProcessor& processor, const std::filesystem::path& session,
                          std::shared_ptr<ProcessingLease> lease, MeetingPostProcessor::Progress progress,
                          std::stop_token stop) {
        return processor.run(session, std::move(lease), std::move(progress), std::move(stop));
    };
    live.languageWorkPending = [](const std::filesystem::path& session, const std::string& transcriptID,
                                  const LanguageDetectionDependencies& languages, const SystemEnv& env,
                                  std::stop_token stop) {
        // The qualified name is needed: inside this member function the bare name would find the
        // field of `Dependencies` and not the free function.
        return SessionRecoveryCommand::languageWorkPending(session, transcriptID, languages, env, std::move(stop));
    };
    live.echoNeeded = [](const std::filesystem::path& session, const SystemEnv& env) {
        return EchoAnalysisStage::needed(session, env);
    };
    live.analyzeEcho = [](const EchoAnalysisStage::SessionRequest& request) {
        return EchoAnalysisStage::analyzeSession(request);
    };
    live.exportsMissing = [](const std::filesystem::path& session, const SystemEnv& env) {
        return SessionExports::lacksTranscriptFiles(session, env);
    };
    live.exportsCurrent = [](const std::filesystem::path& session, const SystemEnv& env) {
        return SessionExports::echoMaskIsCurrent(session, env);
    };
    live.regenerateExports = [](const std::filesystem::path& session, const SpeakerProfileStore* people,
                                const SystemEnv& env) {
        SessionExports::regenerate(session, people, {.summaries = {}, .env = env});
    };
    live.refreshSamples = [](const std::filesystem::path& session,
                             const VoiceProfileService::VoiceSampleExtractorFactory& makeExtractor,
                             const SpeakerProfileStore& store, const SystemEnv& env, std::stop_token stop) {
        VoiceProfileService::refreshSamplesIfLearned(session, makeExtractor, store, env, std::move(stop));
    };
    return live;
}

Outcome run(const Request& request, PostProcessingServices services,
            const std::function<void(const std::string&)>& progress, const std::function<void(Step)>& step,
            std::stop_token stop, const Dependencies& dependencies) {
    const SystemEnv& env = services.env;
    // Checked before the lease is asked for, so a meeting still being recorded is refused with
    // this message and without waiting for the lease.
    if (SessionArchive::isActive(request.session, env)) {
        throw AurenError::unavailable("This meeting is still recording. Stop it before recovering it.");
    }
    const std::shared_ptr<ProcessingLease> lease =
        SessionArchive::acquireProcessingLease(request.session, std::chrono::seconds(1), env);
    // Releases the lease on every way out, including a throw from one of the steps. Calling
    // `release` explicitly means that a copy of the shared pointer left elsewhere does not keep
    // the session held.
    struct Release {
        ProcessingLease& lease;
        ~Release() { lease.release(); }
    } releasing{*lease};
    // Declared after the guard and so destroyed before it: the lease is still held while the run's
    // own state is taken down.
    RecoveryRun recovery(request, std::move(services), progress, step, std::move(stop), dependencies);
    return recovery.run(lease);
}

}  // namespace SessionRecoveryCommand

}  // namespace auren
