#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"
#include "AurenCore/PostProcessing/PostProcessingState.hpp"
#include "AurenCore/Speakers/SpeakerDiarizer.hpp"
#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/MeetingPostProcessor.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/PostProcessingOptions.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/PostProcessingServices.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/SessionDiarizeCommand.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/VoiceSampleSource.hpp"
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptionDependencies.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageDetectionDependencies.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/WordFixDependencies.hpp"
#include "AurenStorage/Files/FreeSpace.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren {

// The body of `session deep-transcribe`: a finished meeting transcribed
// again with the final-transcript model. Refuses, one sentence each, what
// cannot work (a meeting still being written or never finished, several
// languages, a language other than English unless asked for, deleted or no
// saved audio, a model not installed or still downloading), then runs the
// session's post-processing pipeline with deep transcription switched on
// and turns its record into an exit code and one summary line. Also gives
// the language refusal the app asks before it queues a meeting, and the
// sentence printed when a run is cancelled. Keeps no state.
struct SessionDeepTranscribeCommand {
    struct Request {
        std::filesystem::path session;
        bool force = false;        // transcribe again over a transcript of this engine and edited labels or words
        bool anyLanguage = false;  // do not refuse a meeting whose language is not English

        bool operator==(const Request&) const = default;
    };

    // The written record, exit code and summary line, as every command that
    // runs the pipeline gives them.
    using Outcome = SessionDiarizeCommand::Outcome;

    static constexpr const char* stillWritingMessage =
        "This meeting is still recording or being saved; try again once it is saved.";
    static constexpr const char* severalLanguagesMessage =
        "This meeting is in several languages; deep transcription handles meetings in one language for now, so the "
        "transcript was kept.";
    static constexpr const char* notEnglishMessage =
        "Deep transcription is tuned for English meetings; this meeting keeps the live transcript.";
    static constexpr const char* audioDeletedMessage =
        "The meeting's audio was deleted, so it cannot be transcribed again.";
    static constexpr const char* noAudioMessage = "This session has no saved audio.";
    static constexpr const char* downloadingMessage =
        "The deep transcription model is still downloading; try again once it is installed.";
    static constexpr const char* cancelledKeptMessage = "Cancelled. The transcript was kept as it was.";
    static constexpr const char* cancelledNoneMessage = "Cancelled. No transcript was made.";
    static constexpr const char* cancelledAfterSaveMessage =
        "Cancelled after the new transcript was saved; its speaker labels and transcript files may not be up to "
        "date. Run murmel session diarize on the meeting to finish them.";

    // "This session was not finished properly; run murmel session recover
    // <id> first, so all of its saved audio is transcribed."
    static std::string notFinishedMessage(const std::string& sessionID);

    // How the built post-processor is run on the session (a test puts its own in).
    using Pipeline = MeetingPostProcessor::Runner;

    // The precheck, then the pipeline on the request's session with deep
    // transcription on. Blocks the calling thread; progress may arrive on any
    // thread. Refusals are AurenError invalidInput or unavailable; the
    // pipeline's errors pass through unchanged (unavailable for a meeting
    // still recording or processed by another process, CancellationError on
    // a stop of `stop`). A run that failed or was only partly done is an
    // outcome, not an error.
    static Outcome run(const Request& request, PostProcessingServices services,
                       MeetingPostProcessor::Progress progress, std::stop_token stop = {});
    static Outcome run(const Request& request, PostProcessingServices services,
                       MeetingPostProcessor::Progress progress, std::stop_token stop, const Pipeline& pipeline);

    // The refusals, in this order: a session still being written or not
    // finished; (unless `force`) a current transcript, or the revision its
    // word fixes started from, made by `dependencies.engine` passes at once;
    // several languages; a language other than English (unless
    // `anyLanguage`); deleted audio; no audio chunks; the model not installed
    // or still downloading. Uses only `engine` and `modelStatus` of the
    // dependencies. Errors reading the manifest, meeting.json or the
    // deleted-audio record (read through `env`) pass through unchanged.
    static void precheck(const std::filesystem::path& session, const DeepTranscriptionDependencies& dependencies,
                         bool force, bool anyLanguage, const SystemEnv& env);

    // The language refusal of the precheck (several languages, or not
    // English) as text; none when the meeting's languages are fine or its
    // manifest or meeting.json cannot be read. Never throws. Read through
    // `env`.
    static std::optional<std::string> languageProblem(const std::filesystem::path& session, const SystemEnv& env);

    // The pipeline options of a request: the defaults with `deepTranscribe`
    // set, `force` and `deepAnyLanguage` as asked.
    static PostProcessingOptions options(const Request& request);


    // The one-line summary of a run's record: the pipeline command's summary
    // of the record with the stage's note (naming `model`) and the deep
    // transcription stage's message taken off the front of its message,
    // followed by that stage message when there is one. Never throws.
    static std::string summary(const PostProcessingRecord& record, const std::filesystem::path& session,
                               const SystemEnv& env, std::string_view model = DeepTranscriptionModel::displayName);

    // The sentence for a cancelled run, from the current transcript before
    // the run and after it.
    static std::string cancellationMessage(const std::optional<std::string>& before,
                                           const std::optional<std::string>& after);
};

}  // namespace auren
