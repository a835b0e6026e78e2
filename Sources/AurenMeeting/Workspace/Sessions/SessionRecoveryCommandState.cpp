#include <exception>
#include <string>

#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Vocabulary/RecognizerVocabulary.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageTargets.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Model/SessionModel/SessionMeetingInfo.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionRecoveryCommand.hpp"
#include "AurenMeeting/Workspace/Speakers/SavedSpeakerState.hpp"
#include "AurenStorage/Session/SessionArchiveRules.hpp"

namespace auren {

namespace SessionRecoveryCommand {

std::optional<PostProcessingRecord> currentLabels(const std::filesystem::path& session,
                                                  const std::string& transcriptID, bool canLabel,
                                                  const SystemEnv& env) {
    SavedSpeakerState state = SavedSpeakerState::read(session, env);
    if (const std::exception_ptr refusal = state.refusal()) std::rethrow_exception(refusal);
    if (!state.problems.empty()) {
        std::string described;
        for (const auto& problem : state.problems) {
            if (!described.empty()) described += ' ';
            described += errorDescription(problem);
        }
        log().error("Speaker files are unusable and will be replaced: %{private}s", {described});
    }
    if (!state.record) return std::nullopt;
    const PostProcessingRecord& record = *state.record;
    const bool finished = record.state == PostProcessingState::succeeded ||
                          (record.state == PostProcessingState::partial && speakerStagesSettled(record));
    if (!finished || record.transcriptID != transcriptID) return std::nullopt;
    if (record.runID) {
        if (!state.problems.empty() || !state.headRun) return std::nullopt;
        if (state.headRun->transcriptID != transcriptID) return std::nullopt;
        return std::move(state.record);
    }
    if (canLabel) return std::nullopt;
    return std::move(state.record);
}

bool postProcessingInterrupted(const std::filesystem::path& session, const SystemEnv& env) {
    try {
        const auto record = SessionFiles::postProcessingRecord(session, std::nullopt, env);
        return record && record->state == PostProcessingState::running;
    } catch (...) {
        return false;
    }
}

bool languageWorkPending(const std::filesystem::path& session, const std::string& transcriptID,
                         const LanguageDetectionDependencies& dependencies, const SystemEnv& env,
                         std::stop_token stop) {
    std::optional<SessionManifest> manifest;
    std::optional<Transcript> transcript;
    try {
        manifest = SessionArchiveRules::readManifest(session, env);
        transcript = SessionFiles::transcript(transcriptID, session, env);
    } catch (...) {
        return false;
    }
    return LanguageStage::hasPendingWork(session, *manifest, *transcript, dependencies, env, std::move(stop));
}

std::vector<std::string> currentVocabulary(const std::filesystem::path& session,
                                           const std::vector<std::string>& wordList,
                                           const std::vector<std::string>& names,
                                           const CorrectionList& corrections, const SystemEnv& env) {
    std::vector<std::string> languages;
    std::optional<SessionManifest> manifest;
    try {
        manifest = SessionArchiveRules::readManifest(session, env);
    } catch (...) {
        // No manifest, no languages.
    }
    if (manifest) {
        std::optional<std::vector<std::string>> listed;
        try {
            listed = SessionFiles::meetingInfo(session, *manifest, env).languages;
        } catch (...) {
            // An unreadable meeting.json leaves the manifest's locale.
        }
        languages = listed ? std::move(*listed) : std::vector<std::string>{manifest->locale};
    }
    return RecognizerVocabulary::meeting(wordList, names, corrections, languages);
}

}  // namespace SessionRecoveryCommand

}  // namespace auren
