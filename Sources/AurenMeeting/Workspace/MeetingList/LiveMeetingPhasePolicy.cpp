/*
 * Reduces the recorder's phase, a session's stored state and the followed meeting's state to the
 * one phase shown for a session. The followed state is asked first and counts only when it carries
 * the same session id; the catalog row decides the rest. Nothing is kept between calls.
 */
#include "AurenMeeting/Workspace/MeetingList/LiveMeetingPhasePolicy.hpp"

namespace auren {
namespace LiveMeetingPhasePolicy {

LiveMeetingPhase ofRecorder(RecorderPhase phase) {
    switch (phase) {
        case RecorderPhase::starting: return LiveMeetingPhase::starting;
        case RecorderPhase::recording:
        // Waiting and unknown show as recording, so an unclear report does not look like an end.
        case RecorderPhase::waiting:
        case RecorderPhase::unknown: return LiveMeetingPhase::recording;
        case RecorderPhase::paused:
        case RecorderPhase::sleeping: return LiveMeetingPhase::paused;
        case RecorderPhase::stopping:
        case RecorderPhase::transcribing:
        case RecorderPhase::postprocessing:
        // An exited recorder still shows as saving: the followed state is active at that point,
        // and saved comes only from the row or from having no row.
        case RecorderPhase::exited: return LiveMeetingPhase::saving;
    }
    // Reached only by a value outside the named enumerators.
    return LiveMeetingPhase::recording;
}

LiveMeetingPhase ofSession(SessionState state) {
    switch (state) {
        case SessionState::recording: return LiveMeetingPhase::recording;
        case SessionState::processing: return LiveMeetingPhase::saving;
        case SessionState::interrupted: return LiveMeetingPhase::interrupted;
        // Saved covers incomplete results too; only failed and damaged show as a failure.
        case SessionState::complete:
        case SessionState::audioOnly:
        case SessionState::transcriptionIncomplete:
        case SessionState::incomplete:
        case SessionState::recovered: return LiveMeetingPhase::saved;
        case SessionState::failed:
        case SessionState::damaged: return LiveMeetingPhase::failed;
    }
    return LiveMeetingPhase::failed;
}

LiveMeetingPhase of(const std::string& sessionID, const MeetingState& state,
                    const std::optional<SessionSummary>& summary) {
    if (const auto* starting = state.as<MeetingState::Starting>(); starting && starting->sessionID == sessionID) {
        return LiveMeetingPhase::starting;
    }
    if (const auto* active = state.as<MeetingState::Active>(); active && active->sessionID == sessionID) {
        return ofRecorder(active->status.phase);
    }
    // A finishing state wins over the row, so the view stays on saving even if the row already
    // says complete.
    if (const auto* finishing = state.as<MeetingState::Finishing>();
        finishing && finishing->sessionID == sessionID) {
        return LiveMeetingPhase::saving;
    }
    // A failure of another session, or one without an id, falls through to the row.
    if (const auto* failed = state.as<MeetingState::Failed>(); failed && failed->sessionID == sessionID) {
        return LiveMeetingPhase::failed;
    }
    if (!summary) return LiveMeetingPhase::saved;
    return ofSession(summary->state);
}

}  // namespace LiveMeetingPhasePolicy
}  // namespace auren
