#include "AurenMeeting/Workspace/MeetingList/MeetingProcessingProgress.hpp"

#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"

namespace auren {
namespace MeetingProcessingProgress {

std::optional<PostProcessingProgress> read(const std::filesystem::path& session, const SystemEnv& env) {
    std::optional<PostProcessingRecord> record;
    try {
        record = SessionFiles::postProcessingRecord(session, std::nullopt, env);
    } catch (const std::exception&) {
        // A damaged or foreign record, or an unreadable manifest: no progress to show.
        return std::nullopt;
    }
    if (!record || record->state != PostProcessingState::running) return std::nullopt;
    return record->progress;
}

}  // namespace MeetingProcessingProgress
}  // namespace auren
