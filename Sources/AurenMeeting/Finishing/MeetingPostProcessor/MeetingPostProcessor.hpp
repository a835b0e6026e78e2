#pragma once

#include <cstdint>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "AurenAudio/Rendering/RenderedTrack.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/PostProcessing/PostProcessingProgress.hpp"
#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"
#include "AurenCore/Session/MeetingInfo.hpp"
#include "AurenCore/Speakers/SpeakerCountHint.hpp"
#include "AurenCore/Speakers/SpeakerDiarizer.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/PostProcessingOptions.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/PostProcessingServices.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/SpeakerResult.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/StageFailure.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/VoiceSampleSource.hpp"
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptionDependencies.hpp"
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptionStage.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageDetectionDependencies.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageRecords.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Common/ProcessingJournal.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/SessionWordEdit.hpp"
#include "AurenMeeting/Finishing/PostProcessing/SpeakerLabels/SpeakerAnalysis.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Common/StageRecorder.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/WordFixDependencies.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/WordFixStage.hpp"
#include "AurenMeeting/Live/ScreenText/MeetingScreenOCR.hpp"
#include "AurenStorage/Files/FreeSpace.hpp"
#include "AurenStorage/Session/ProcessingLease.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren {

// One post-processing run's options and everything it works with. Every way
// of post-processing a meeting (after a recording, `session diarize`, the
// final transcript, languages, word-fix, import and recovery commands) builds
// one and runs it once. Nothing changes the fields during a run.
struct MeetingPostProcessor {
    std::shared_ptr<SpeakerDiarizer> diarizer;  // null when the speaker models are not installed
    PostProcessingOptions options;
    std::shared_ptr<const FreeSpaceProvider> freeSpace;  // asked before renders
    std::shared_ptr<const SpeakerProfileStore> profiles;  // null when the run works without people
    LanguageDetectionDependencies languageDetection;
    WordFixDependencies wordFixes;
    DeepTranscriptionDependencies deepTranscription;
    MeetingScreenOCR::Recognizer screenOCR;  // recognises one stored screen keyframe; may throw
    VoiceSampleSource voiceSamples;
    std::reference_wrapper<WorkerPool> workers;  // runs the run's bounded waits and background tasks
    std::reference_wrapper<const SystemEnv> env;  // the run's clocks and file steps

    // The services' fields, but `makeSpeech`, which a run does not use; the
    // language detection's checks run on the services' pool.
    MeetingPostProcessor(PostProcessingServices services, PostProcessingOptions options);

    // The pipeline's log: category "postprocess".
    static const Log& log();

    // The end of a run's renders: removes the session's derived/ folder
    // unless `options.keepDerived`; a missing folder is fine, a failure is
    // logged. Never throws.
    void finishDerived(const std::filesystem::path& session, const std::string& manifestID) const;

    // ---- The echo check and the voice sample sync ----------------------------

    // Makes sure a call recorded on both tracks has its echo analysis,
    // rendering only the tracks `renders` lacks, and records the "echo"
    // outcome; then, on every path, brings the meeting's learned voice samples
    // in step. True on every normal return (the echo stage was dealt with in
    // this run); throws only CancellationError.
    bool checkEcho(const std::vector<RenderedTrack>& renders, const std::filesystem::path& session,
                   const SessionManifest& manifest, StageRecorder& recorder, std::stop_token stop = {}) const;

    // Brings the samples people learned from this meeting in step with its
    // labels; a failure is logged and returned as a note for the user.
    // Throws only CancellationError.
    std::optional<std::string> syncVoiceSamples(const std::filesystem::path& session, const SessionManifest& manifest,
                                                std::stop_token stop = {}) const;

    // Whether a request to forget voices has not been carried out completely
    // (pending merges alone do not count). Reads the forget journal; a journal
    // that cannot be read counts as yes. Never throws.
    bool aForgetIsStillCleaning() const;

    // ---- Speaker labelling -----------------------------------------------------

    // The diarizer's outputs by track name, every time in session time, and
    // the engine that made them (with the run's overrides added).
    struct Diarization {
        std::map<std::string, DiarizerOutput> outputs;
        DiarizationEngineInfo engine;

        bool operator==(const Diarization&) const = default;
    };
    using RenderOutcome = std::variant<std::vector<RenderedTrack>, StageFailure>;
    using DiarizeOutcome = std::variant<Diarization, StageFailure>;

    // The state of forgetting voices when labelling started: the people
    // store's forget epoch (absent without a store, an epoch or a readable
    // store) and whether a forget was still cleaning up.
    struct ForgetState {
        std::optional<std::int64_t> epoch;
        bool cleaning = false;

        bool operator==(const ForgetState&) const = default;
    };

    // The session one labelling works on: its folder, manifest and current
    // transcript, and the recorder of the run's stages.
    struct LabellingRun {
        const std::filesystem::path& session;
        const SessionManifest& manifest;
        const Transcript& transcript;
        StageRecorder& recorder;
    };

    // What the alignment step takes over from the labelling entry.
    struct LabelledTracks {
        MeetingInfo meeting;
        std::vector<SpeakerAnalysis::TrackPlan> plans;
        std::optional<Diarization> diarization;          // absent when no track needed the diarizer
        std::optional<SpeakerAnalysis::HeadState> head;  // read at entry
        ForgetState forget;
    };

    // Labels the speakers of `transcript` (the session's current revision):
    // renders the tracks that need the diarizer into derived/, hands the
    // renders to the echo check, diarizes them, and publishes the new speaker
    // run and compares its voices with the people store. Without a diarizer
    // (no speaker models) the labels the session can show are kept, else each
    // track is labelled as one speaker (SpeakerAnalysis::byTrack), which a
    // later labelling with a diarizer replaces. Expected situations
    // become stage outcomes and result fields; throws only CancellationError
    // and what the echo check throws.
    SpeakerResult labelSpeakers(const std::filesystem::path& session, const SessionManifest& manifest,
                                const Transcript& transcript, StageRecorder& recorder, std::stop_token stop = {}) const;

    // The "render" stage: 16 kHz renders of `tracks` (not empty), in their
    // order, with gaps over 60 s kept as 5 s, when the disk has room for
    // them. Records the stage's outcome; throws only CancellationError.
    RenderOutcome render(const std::vector<std::string>& tracks, const std::filesystem::path& session,
                         const SessionManifest& manifest, StageRecorder& recorder, std::stop_token stop = {}) const;

    // The "diarize" stage: each render (not empty) through `diarizer` with
    // the count hint, its times mapped back to session time. Progress from
    // any thread only goes on to the journal. Records the stage's outcome;
    // throws only CancellationError.
    DiarizeOutcome diarize(const std::vector<RenderedTrack>& renders, SpeakerDiarizer& diarizer,
                           const std::optional<SpeakerCountHint>& hint, StageRecorder& recorder,
                           std::stop_token stop = {}) const;

    // The "align" and "recognize" stages: the new run built from the plans
    // and outputs, published under the speaker lock unless the labels were
    // edited meanwhile, its id written to the run's record, its voices
    // compared with the people store. Completes and returns `result`.
    SpeakerResult alignSpeakers(const LabellingRun& run, const LabelledTracks& labelled, SpeakerResult result,
                                std::stop_token stop = {}) const;

    // The people store's forget epoch now; absent without a store, when it
    // cannot be loaded or has none.
    std::optional<std::int64_t> forgetEpoch() const;

    // Whether a new run's voice data may still be written: nobody asked to
    // forget voices since `atEntry` and no forget is cleaning up, then or now.
    bool voiceDataStillWanted(const ForgetState& atEntry) const;

    // The fraction a diarizer reported, as progress shows it: clamped to
    // 0...1, none when it is not finite.
    static std::optional<double> diarizerFraction(double fraction);
    // ---- The stage sequence ------------------------------------------------------

    // The transcript stages and the Review repair a run calls: the real ones
    // unless a caller (a test) puts its own in.
    struct StageFunctions {
        std::function<LanguageStage::Outcome(const LanguageStage::Request&, const LanguageDetectionDependencies&,
                                             StageRecorder&, std::stop_token)>
            languages = [](const LanguageStage::Request& request, const LanguageDetectionDependencies& dependencies,
                           StageRecorder& recorder, std::stop_token stop) {
                return LanguageStage::run(request, dependencies, recorder, stop);
            };
        std::function<DeepTranscriptionStage::Outcome(const DeepTranscriptionStage::Request&,
                                                      const DeepTranscriptionDependencies&, StageRecorder&,
                                                      std::stop_token)>
            deepTranscription = [](const DeepTranscriptionStage::Request& request,
                                   const DeepTranscriptionDependencies& dependencies, StageRecorder& recorder,
                                   std::stop_token stop) {
                return DeepTranscriptionStage::run(request, dependencies, recorder, stop);
            };
        std::function<WordFixStage::Outcome(const WordFixStage::Request&, const WordFixDependencies&, StageRecorder&,
                                            std::stop_token)>
            wordFixes = [](const WordFixStage::Request& request, const WordFixDependencies& dependencies,
                           StageRecorder& recorder, std::stop_token stop) {
                return WordFixStage::run(request, dependencies, recorder, stop);
            };
        std::function<bool(const std::filesystem::path&, const Transcript&, ProcessingLease&, Date, std::stop_token,
                           const SystemEnv&)>
            repairPendingHead = [](const std::filesystem::path& session, const Transcript& transcript,
                                   ProcessingLease& lease, Date now, std::stop_token stop, const SystemEnv& env) {
                return SessionWordEdit::repairPendingHead(session, transcript, lease, now, stop, {.env = env});
            };
    };
    StageFunctions stageFunctions{};

    // The body of one run, every step after the other: screen text, the
    // transcript, the Review repair, languages, deep transcription, live text
    // corrections, word fixes, speaker labels (kept or made again) with the
    // echo check, live speaker names and the export files. Returns the
    // journal's record with the run's state, stages, message and run id; an
    // early stop returns at once. Throws CancellationError (a stop of `stop`)
    // and whatever the transcript, labelling and echo steps throw.
    PostProcessingRecord stages(const std::filesystem::path& session, const SessionManifest& manifest,
                                const std::shared_ptr<ProcessingJournal>& journal,
                                const std::shared_ptr<ProcessingLease>& lease, std::stop_token stop = {}) const;

    // ---- The run -------------------------------------------------------------------

    // The run's progress reports; called from any thread, synchronously.
    using Progress = std::function<void(const PostProcessingProgress&)>;

    // Post-processes the session folder `session` end to end: refuses a
    // session that is still recording, holds the processing lease (`lease`
    // when given, which stays with the caller; otherwise one taken with a
    // 1 s retry and released at the end), prepares the session, runs the
    // stages and returns the record last written to postprocess.json. A stop
    // of `stop` records the cancelled run and throws CancellationError; other
    // errors go through unchanged.
    PostProcessingRecord run(const std::filesystem::path& session, std::shared_ptr<ProcessingLease> lease,
                             Progress progress, std::stop_token stop = {}) const;

    // How a session command runs a built post-processor on a session without
    // a lease of its own: `runWithoutLease` unless a caller (a test) puts its
    // own in.
    using Runner = std::function<PostProcessingRecord(const MeetingPostProcessor&, const std::filesystem::path&,
                                                      const Progress&, std::stop_token)>;
    static PostProcessingRecord runWithoutLease(const MeetingPostProcessor& processor,
                                                const std::filesystem::path& session, const Progress& progress,
                                                std::stop_token stop);

private:
    // The run while its lease is in use: the session's checks, a clean
    // derived/ folder and the first record, then the stages and the final or
    // cancelled record. `startedAt` is when `run` was entered.
    PostProcessingRecord start(const std::filesystem::path& session, const std::shared_ptr<ProcessingLease>& lease,
                               Date startedAt, const Progress& progress, std::stop_token stop) const;
};

}  // namespace auren
