#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"
#include "AurenCore/Speakers/DiarizationRun.hpp"
#include "AurenCore/Speakers/SpeakerDiarizer.hpp"
#include "AurenDiarization/DiarizationEngine.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/MeetingPostProcessor.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/PostProcessingOptions.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/PostProcessingServices.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/VoiceSampleSource.hpp"
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptionDependencies.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/WordFixDependencies.hpp"
#include "AurenMeeting/Live/Recording/RecordingDependencies.hpp"
#include "AurenMeeting/Live/Recording/RecordingServices.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/VoiceSampleExtractor.hpp"
#include "AurenStorage/Models/PinnedFile.hpp"
#include "AurenStorage/Session/ProcessingLease.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"

// The tool's one place that binds the post-processing pipeline, the speaker
// diarizer, the voice-sample extractor and the word fixes to this
// computer's engines, stores and settings. None of these factories throws: a
// problem is no value, a diarizer that fails every call, or a failed record.
namespace auren {

// ---- The speaker diarizer ------------------------------------------------------

// Where the tool's speaker models are and what runs them.
struct SpeakerModelPlace {
    std::filesystem::path directory;            // DiarizationModels::defaultDirectory()
    std::vector<PinnedFile> pinned;             // PinnedModels::files()
    std::shared_ptr<DiarizationEngine> engine;  // none: calls say the build has no engine

    static SpeakerModelPlace live();
    // `pinned` in `directory`, run by the speaker engine bound to those pins
    // (the weights set-up converted from exactly those files), as live().
    static SpeakerModelPlace withEngine(std::filesystem::path directory, std::vector<PinnedFile> pinned);
};

// The diarizer for the installed speaker models with the engine settings
// `engineOverrides` (empty: the default settings): the local diarizer when
// the models are verified, none when they are missing or damaged. Settings
// the configuration refuses give none when no models are installed, else a
// diarizer whose every call throws the refusal. The models' status is read,
// then and at the diarizer's calls, through the file steps of `env` (which
// outlives the diarizer).
std::shared_ptr<SpeakerDiarizer> makeDiarizer(const std::map<std::string, std::string>& engineOverrides,
                                              const SystemEnv& env);
std::shared_ptr<SpeakerDiarizer> makeDiarizer(const std::map<std::string, std::string>& engineOverrides,
                                              const SpeakerModelPlace& models, const SystemEnv& env);

// ---- Voice samples -------------------------------------------------------------

// The engine settings a session's speakers were labelled with, as the
// extractor must find them again: for each override key in order, the value
// the run's engine recorded, left out when the run has no engine or lacks the
// key; empty without a run. Pure.
std::map<std::string, std::string> expectedDiarizerSettings(const std::optional<DiarizationRun>& run);

// The in-process extractor of voice samples for the session folder `session`
// (a DiarizerVoiceSampleExtractor), rendering into `temporaryDirectory` and
// measuring its volume's free space: its diarizer is made with the engine
// settings the session's labelling run recorded (expectedDiarizerSettings),
// and it expects the run to hold them still. Reads the session's speaker head
// and its run; when that fails, prints "Cannot read how this meeting's
// speakers were labelled, so no voice can be learned from it: <reason>" on
// standard error and gives none. None too when no diarizer can be made.
// The head, the run and the extractor's files go through `env`.
std::shared_ptr<VoiceSampleExtractor> makeVoiceSampleExtractor(const std::filesystem::path& session,
                                                               const std::filesystem::path& temporaryDirectory,
                                                               const SystemEnv& env);
std::shared_ptr<VoiceSampleExtractor> makeVoiceSampleExtractor(const std::filesystem::path& session,
                                                               const std::filesystem::path& temporaryDirectory,
                                                               const SpeakerModelPlace& models, const SystemEnv& env);

// The tool's voice-sample source: for a session folder, the extractor of
// makeVoiceSampleExtractor with the user's private temporary folder, on
// `env` (which outlives the source).
VoiceSampleSource cliVoiceSamples(const SystemEnv& env);

// ---- Word fixes ----------------------------------------------------------------

// Where the word fixes read from.
struct WordFixSources {
    std::filesystem::path corrections;  // corrections.json in the support folder
    std::filesystem::path wordList;     // the word list store's file
    UserDefaults defaults;              // the app's settings ("aiFixMisheard")
    // The local model for a language, asked only when the setting is on.
    std::function<WordFixDependencies::Model(const std::string& language)> localModel;

    static WordFixSources live();
};

// The settings key of fixing misheard words with the local model (off when
// unset), read as DictationPreferences reads it.
inline constexpr const char* aiFixSettingKey = "aiFixMisheard";
// Why no model fixes words while that setting is off.
inline constexpr const char* aiFixOffReason =
    "Fix misheard words with the local model is off; the aiFixMisheard setting in defaults.json turns it on";

// Corrections, word list and local model, each read anew at every call
// (a file that cannot be read makes its closure throw); 10 s a question.
WordFixDependencies makeWordFixDependencies();
WordFixDependencies makeWordFixDependencies(WordFixSources sources);

// ---- Deep transcription ----------------------------------------------------------

// Where deep transcription reads from.
struct DeepTranscriptionSources {
    std::filesystem::path modelsRoot;          // DeepTranscriptionModel::root()
    std::string model;                         // WhisperModelChoice::model (DeepTranscriptionModel::name)
    std::filesystem::path voiceActivityModel;  // the Silero model in whisper.cpp's format that was found; empty: none
    std::filesystem::path wordList;            // the word list store's file
    std::filesystem::path people;              // the people store's folder ("Speakers" in the support folder)
    PinnedFile modelFile;                      // WhisperModelChoice::pin: the model's file, length and digest
    std::string voiceActivityRebuild;          // the command line that makes the voice activity model again
    // Where the voice activity model was looked for when none was found
    // (VoiceActivityModelLocation::places); empty: not looked for.
    std::vector<std::filesystem::path> voiceActivitySearched;

    static DeepTranscriptionSources live();
};

// The final-transcript model's engine name, and functions that read the
// current state at every call: the model's install status, the installed
// model loaded on whisper.cpp (unavailable, naming the file and the command
// that builds it again, when the voice activity model is not there; else the
// loader's error passes through), the word list's terms in list order (a
// read error passes through) and the display names of the known people,
// sorted, duplicates kept (none when the people store cannot be read).
DeepTranscriptionDependencies makeDeepTranscriptionDependencies();
DeepTranscriptionDependencies makeDeepTranscriptionDependencies(DeepTranscriptionSources sources);

// Whether the final-transcript model is installed, as
// makeDeepTranscriptionDependencies() reports it; false when that cannot be
// told. `record` and `session import` make no final transcript themselves
// (that pass is `session deep-transcribe`, which the app queues after a
// meeting): with the model installed they end by naming it.
bool finalTranscriptModelInstalled();
// "A Whisper model is installed: run murmel session deep-transcribe <folder>
// for the final transcript.", the folder as one word of a POSIX shell
// (single-quoted unless it holds only letters, digits and `/._-+,:@%=`).
std::string finalTranscriptNote(const std::filesystem::path& session);
// `text` as one word of a POSIX shell: as it is when it holds only letters,
// digits and `/._-+,:@%=`, single-quoted otherwise.
std::string toolShellWord(const std::string& text);
// How a meeting whose transcription failed is still transcribed from its
// saved audio: "Run murmel session deep-transcribe <session> to transcribe
// the meeting from its saved audio.", with `setup --whisper` first when
// the final-transcript model is not installed; `session` is the word the
// user types for it.
std::string deepTranscribeRetryNote(const std::string& session, bool finalTranscriptModel);
// The same for an import whose transcription failed (nothing was kept): it
// is imported again with --no-transcribe, then given its final transcript.
std::string importRetryNote(bool finalTranscriptModel);

// ---- The pipeline's services ----------------------------------------------------

// What every pipeline run of the tool works with: cliVoiceSamples(),
// `diarizer` (null: no speaker labels), the volume's free space, the people
// store, live language detection, makeWordFixDependencies(), no deep
// transcription, the default speech sessions, the system's screen text
// recognition and the process's worker pool. The caller changes what its
// command needs otherwise.
PostProcessingServices toolPostProcessingServices(std::shared_ptr<SpeakerDiarizer> diarizer);

// What every recording of the tool works with: the process's worker pool.
RecordingServices toolRecordingServices();

// ---- The echo check's windows searched while recording ---------------------------

// What a call's recording with post-processing searches meanwhile for its
// echo check: `follow`, the recording's followSavedAudio, fills `windows`
// (an EchoDelayWindowCache) from the session's saved chunks, read through
// `env` (which outlives both); the post-processing whose options carry
// `windows` takes from it. Empty: nothing is searched while recording.
struct RecordingEchoWindows {
    std::shared_ptr<const EchoDelayWindowCache> windows;
    RecordingDependencies::FollowSavedAudio follow;

    static RecordingEchoWindows make(const SystemEnv& env);
};

// ---- The post-processing hook --------------------------------------------------

// Post-processes a stopped recording's session under its lease; exactly the
// recording's own post-processing dependency. Never throws.
using PostProcessHook = RecordingDependencies::PostProcess;

// What the hook runs on.
struct PostProcessHookDependencies {
    // One pipeline run with the options: MeetingPostProcessor::run on the
    // tool's diarizer, stores, language detection, word fixes and voice
    // samples, without deep transcription.
    std::function<PostProcessingRecord(const PostProcessingOptions& options, const std::filesystem::path& session,
                                       std::shared_ptr<ProcessingLease> lease, MeetingPostProcessor::Progress progress,
                                       std::stop_token stop)>
        run;
    std::function<Date()> now;

    static PostProcessHookDependencies live();
};

// The hook that runs the pipeline with `options`; an error of the run
// (a cancellation too) comes back as a failed record, written nowhere.
PostProcessHook makePostProcessHook(PostProcessingOptions options);
PostProcessHook makePostProcessHook(PostProcessingOptions options, PostProcessHookDependencies dependencies);

// The failed record of a run that threw: the manifest's id as session ID
// (the folder's name without its extension when the manifest cannot be
// read), no progress, no stages, this process's pid.
PostProcessingRecord failedPostProcessingRecord(const std::filesystem::path& session, std::string message,
                                                Date startedAt, Date updatedAt);

}  // namespace auren
