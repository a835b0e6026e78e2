#include "AurenMeeting/Workspace/Speakers/AutoRelabelPolicy.hpp"

#include <optional>

namespace auren::AutoRelabelPolicy {

namespace {

bool autoRelabelStateAllows(const SessionSummary& row) {
    switch (row.speakerState) {
        case SpeakerLabelState::none:
        case SpeakerLabelState::interrupted: return true;
        case SpeakerLabelState::notLabelled: return !row.labelMessage || !saysModelsMissing(*row.labelMessage);
        case SpeakerLabelState::running:
        case SpeakerLabelState::labelled:
        case SpeakerLabelState::failed:
        case SpeakerLabelState::unreadable: return false;
    }
    return false;
}

bool autoRelabelQualifies(const SessionSummary& row, const std::map<std::string, std::int64_t>& attempts,
                          Date now) {
    const auto tried = attempts.find(row.id);
    const bool idle = row.liveness == RecorderLiveness::exited || row.liveness == RecorderLiveness::dead;
    const bool finished = row.state == SessionState::complete || row.state == SessionState::transcriptionIncomplete ||
                          row.state == SessionState::recovered;
    // Compared as a cut-off so that no difference of two dates can overflow.
    return row.origin == MeetingOrigin::recorded && row.createdAt >= now - recentWindow &&
           autoRelabelStateAllows(row) && !row.hasSpeakerEdits && idle &&
           (tried == attempts.end() || tried->second <= attemptLimit) && finished && row.transcriptID &&
           !row.audioDeleted;
}

}  // namespace

bool saysModelsMissing(const std::string& note) {
    // Both full notes the labelling writes contain this phrase.
    return note.find("speaker models are not installed") != std::string::npos;
}

std::vector<SessionSummary> candidates(const std::vector<SessionSummary>& rows,
                                       const std::map<std::string, std::int64_t>& attempts, bool modelsInstalled,
                                       bool meetingActive, Date now) {
    if (!modelsInstalled || meetingActive) return {};
    const SessionSummary* picked = nullptr;
    for (const SessionSummary& row : rows) {
        if (!autoRelabelQualifies(row, attempts, now)) continue;
        if (!picked || row.createdAt > picked->createdAt ||
            (row.createdAt == picked->createdAt && row.id < picked->id)) {
            picked = &row;
        }
    }
    if (!picked) return {};
    return {*picked};
}

}  // namespace auren::AutoRelabelPolicy
