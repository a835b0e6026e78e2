#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/ClosedEnum.hpp"
#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"
#include "AurenCore/Speakers/SpeakerDiarizer.hpp"
#include "AurenMeeting/Live/LiveTranscript/LiveSpeechSession.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/MeetingPostProcessor.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/PostProcessingServices.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/VoiceSampleSource.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Echo/EchoAnalysisStage.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageDetectionDependencies.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Rebuild/RebuildReport.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/WordFixDependencies.hpp"
#include "AurenMeeting/Model/SessionModel/EchoMaskStore.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionRecoveryCommand.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/VoiceSampleRefresh.hpp"
#include "AurenStorage/Files/FreeSpace.hpp"
#include "AurenStorage/Session/ProcessingLease.hpp"
#include "AurenStorage/Session/RecoveryReport.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren {

// The body of `session recover` (the tool's command, also run by the app's
// meeting list): an interrupted meeting brought back to the shape of one
// that ended normally. The rules and sentences it uses are in
// Sessions/SessionRecoveryCommand.hpp.
namespace SessionRecoveryCommand {

struct Request {
    std::filesystem::path session;
    // The rebuild may transcribe saved audio the live transcription missed.
    bool transcribe = true;
    // After the rebuild, bring speaker labels, echo mask, export files and
    // voice samples up to date.
    bool postProcess = true;
    // Rebuild the transcript whatever the status says, and force the rebuild.
    bool force = false;
    // Strings for re-transcription; none: the session's own saved vocabulary.
    std::optional<std::vector<std::string>> vocabulary{};

    bool operator==(const Request&) const = default;
};

// What `run` reports through its `step` callback, in this order when all
// happen.
enum class Step { recovered, rebuilt, postProcessed };

constexpr std::array<EnumCase<Step>, 3> enumCases(Step) {
    return {{{Step::recovered, "recovered"}, {Step::rebuilt, "rebuilt"}, {Step::postProcessed, "postProcessed"}}};
}

struct Outcome {
    RecoveryReport recovery;
    // The manifest's status read again at the very end; none when unreadable.
    std::optional<std::string> status{};
    // The rebuild made by this call; none when none ran.
    std::optional<RebuildReport> rebuild{};
    // The post-processing run made by this call; none when none ran (also
    // when the saved labels were found current).
    std::optional<PostProcessingRecord> postProcessing{};
    // The summary sentences joined by single spaces.
    std::string summary;
    // One complete sentence each, in the order they arose.
    std::vector<std::string> warnings{};
    // 0 done, 1 something needs attention, 3 recovered but a later step left undone.
    std::int32_t exitCode = 0;

    bool operator==(const Outcome&) const = default;
};

// The work `run` hands on; the real one of each by default, tests bind
// their own. Each is called on the thread running `run`.
struct Dependencies {
    // SessionArchive::recover under the held lease, in the services' environment.
    std::function<RecoveryReport(const std::filesystem::path& session, ProcessingLease& lease, const SystemEnv& env)>
        recover;
    // MeetingPostProcessor::run of the processor `run` built.
    std::function<PostProcessingRecord(const MeetingPostProcessor& processor, const std::filesystem::path& session,
                                       std::shared_ptr<ProcessingLease> lease, MeetingPostProcessor::Progress progress,
                                       std::stop_token stop)>
        postProcess;
    // SessionRecoveryCommand::languageWorkPending, in the services' environment.
    std::function<bool(const std::filesystem::path& session, const std::string& transcriptID,
                       const LanguageDetectionDependencies& languages, const SystemEnv& env, std::stop_token stop)>
        languageWorkPending;
    // EchoAnalysisStage::needed.
    std::function<bool(const std::filesystem::path& session, const SystemEnv& env)> echoNeeded;
    // EchoAnalysisStage::analyzeSession.
    std::function<EchoMaskStore::Stored(const EchoAnalysisStage::SessionRequest& request)> analyzeEcho;
    // SessionExports::lacksTranscriptFiles, in the services' environment.
    std::function<bool(const std::filesystem::path& session, const SystemEnv& env)> exportsMissing;
    // SessionExports::echoMaskIsCurrent, in the services' environment.
    std::function<bool(const std::filesystem::path& session, const SystemEnv& env)> exportsCurrent;
    // SessionExports::regenerate with the people store (null: none), in the services' environment.
    std::function<void(const std::filesystem::path& session, const SpeakerProfileStore* people, const SystemEnv& env)>
        regenerateExports;
    // VoiceProfileService::refreshSamplesIfLearned.
    std::function<void(const std::filesystem::path& session,
                       const VoiceProfileService::VoiceSampleExtractorFactory& makeExtractor,
                       const SpeakerProfileStore& store, const SystemEnv& env, std::stop_token stop)>
        refreshSamples;

    static Dependencies live();
};

// Recovers the request's session in one call: refuses a meeting still being
// recorded; holds the session's processing lease (1 s retry) until it
// returns or throws, and releases it on every path; repairs the archive;
// marks a dead recorder as exited; rebuilds the transcript when the status
// calls for it or when forced; then, with `postProcess`, brings speaker
// labels, echo mask, export files and learned voice samples up to date. A
// post-processing run that was cut short (its record left "running") is run
// again whatever the status, and export files missing for the current
// transcript are written again.
// Blocks the calling thread; `progress` and `step` may be called from any
// thread. Of the services: `diarizer` null: speaker labels cannot be made;
// `makeSpeech` null: the default speech sessions; `freeSpace` must not be
// null; `profiles` null: no people store; the deep transcription is not
// used. The recording check, the lease, the archive recovery and the
// rebuild make their file steps through the services' `env`.
//
// Throws, with the lease released: the refusal (AurenError unavailable), the
// errors of the recording check, of taking the lease and of the archive
// recovery unchanged; CancellationError unchanged; and the errors of
// afterRecovery when the current transcript cannot be read, the rebuild
// fails, or speaker labelling is refused as unavailable. Everything else is
// a warning in the outcome.
Outcome run(const Request& request, PostProcessingServices services,
            const std::function<void(const std::string&)>& progress, const std::function<void(Step)>& step = {},
            std::stop_token stop = {}, const Dependencies& dependencies = Dependencies::live());

}  // namespace SessionRecoveryCommand

}  // namespace auren
