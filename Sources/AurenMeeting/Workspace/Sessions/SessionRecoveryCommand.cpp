/*
 * Judges, from records handed to it, where an interrupted recording stood and whether its speaker
 * labels can stay. One path searches the journal's events for the last telling recovery, another
 * folds a record's stage outcomes into one yes or no, and a third words the error of a later step.
 * They share no state and need no order of calls.
 */
#include "AurenMeeting/Workspace/Sessions/SessionRecoveryCommand.hpp"

#include <algorithm>
#include <string>

#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/ErrorKind.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"

namespace auren {

namespace SessionRecoveryCommand {

namespace {

// Whether one stage outcome of a "partial" record leaves the speaker labels
// settled.
bool recoveryStagePasses(const StageOutcome& outcome) {
    const PostProcessingStage& stage = outcome.stage;
    // These four pass whatever their result, even failed; speakerStagesSettled separately asks for
    // one successful export.
    if (stage == PostProcessingStage::transcript || stage == PostProcessingStage::languages ||
        stage == PostProcessingStage::exportFiles || stage == PostProcessingStage::echo) {
        return true;
    }
    if (stage == PostProcessingStage::wordFixes || stage == PostProcessingStage::recognize) {
        return outcome.result != StageResult::failed;
    }
    if (stage == PostProcessingStage::render || stage == PostProcessingStage::diarize ||
        stage == PostProcessingStage::align) {
        // The skip text is matched exactly, so rewording it where it is produced, without
        // extending the accepted set, leaves the labels unsettled.
        if (outcome.result == StageResult::succeeded) return true;
        return outcome.result == StageResult::skipped && outcome.message &&
               acceptedSkipMessages.contains(*outcome.message);
    }
    // A stage in none of the groups blocks settlement.
    return false;
}

}  // namespace

const Log& log() {
    static const Log logger("recorder");
    return logger;
}

bool stoppedCapturing(const std::vector<ArchiveEvent>& events) {
    for (auto event = events.rbegin(); event != events.rend(); ++event) {
        if (event->kind != MeetingEventKind::archiveRecovered) continue;
        const auto previous = event->details.find("previousStatus");
        if (previous == event->details.end()) continue;
        if (previous->second == ArchiveStatus::processing) return true;
        // Other statuses leave the answer to an older event: with processing, recording,
        // interrupted from oldest to newest, recording decides and gives false.
        if (previous->second == ArchiveStatus::recording) return false;
    }
    return false;
}

bool recorderStoppedCapturing(const std::string& status, const std::optional<std::string>& previousStatus,
                              const std::vector<ArchiveEvent>& events) {
    if (status != ArchiveStatus::interrupted) return false;
    // An absent previousStatus equals no status, so the journal then decides.
    return previousStatus == ArchiveStatus::processing || stoppedCapturing(events);
}

AurenError afterRecovery(std::string_view what, const std::exception_ptr& error) {
    if (isCancellation(error)) std::rethrow_exception(error);
    std::string message = "The archive was recovered and its audio is kept, but ";
    message += what;
    message += ": ";
    message += errorDescription(error);
    if (errorKind(error) == AurenError::Kind::unavailable) return AurenError::unavailable(std::move(message));
    return AurenError::incomplete(std::move(message));
}

bool speakerStagesSettled(const PostProcessingRecord& record) {
    const bool exported = std::any_of(record.stages.begin(), record.stages.end(), [](const StageOutcome& outcome) {
        return outcome.stage == PostProcessingStage::exportFiles && outcome.result == StageResult::succeeded;
    });
    // An empty stage list would satisfy all_of; the export condition makes it false.
    return exported && std::all_of(record.stages.begin(), record.stages.end(), recoveryStagePasses);
}

}  // namespace SessionRecoveryCommand

}  // namespace auren
