/*
 * Answers questions about meetings from the state held in the struct, without changing it.
 * liveSessionID reduces the controller's state to an ID, on which the live checks, the summary
 * text and appIsWorking rest. working picks one text from the records kept by session ID, and
 * badges hands that text to the list's formatter.
 */
#include "AurenAppModel/MainWindow/Meetings/MeetingWorkState.hpp"

#include <algorithm>

#include "AurenAppModel/Meetings/MeetingProgressPresentation.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingListFormat.hpp"

namespace auren {

// An empty result means that no meeting is followed, and appIsWorking relies on it; a new
// controller state that belongs to a session must be added here too.
std::optional<std::string> MeetingWorkState::liveSessionID() const {
    if (const auto* starting = meetingState.as<MeetingState::Starting>()) return starting->sessionID;
    if (const auto* active = meetingState.as<MeetingState::Active>()) return active->sessionID;
    if (const auto* finishing = meetingState.as<MeetingState::Finishing>()) return finishing->sessionID;
    return std::nullopt;
}

// The order of the lookups is the precedence. A session with an entry in both `progress` and
// `running` shows its progress title, and the operation's text appears once the progress entry is
// gone.
std::optional<std::string> MeetingWorkState::working(const SessionSummary& session) const {
    if (const auto found = progress.find(session.id); found != progress.end()) {
        return MeetingProgressPresentation(found->second).title + "\u2026";
    }
    if (const auto found = running.find(session.id); found != running.end()) return found->second;
    if (const auto found = deepStates.find(session.id); found != deepStates.end()) return found->second;
    // An empty `summarizing` compares unequal to an ID, so it needs no check of its own.
    if (summarizing == session.id) return std::string("Writing summary\u2026");
    if (const auto found = echoStates.find(session.id); found != echoStates.end()) return found->second;
    return std::nullopt;
}

std::optional<std::string> MeetingWorkState::summaryText(const SessionSummary& session) const {
    if (liveSessionID() == session.id || session.state == SessionState::recording) return std::nullopt;
    if (!session.generatedSummary || session.generatedSummary->summary.empty()) return std::nullopt;
    return session.generatedSummary->summary;
}

std::vector<MeetingListBadge> MeetingWorkState::badges(const SessionSummary& session,
                                                       std::optional<LiveMeetingPhase> livePhase) const {
    // Only a run that ended as failed raises the badge; an entry of another kind may stay in the
    // map without one.
    const auto problem = echoProblems.find(session.id);
    const bool echoNotRemoved =
        problem != echoProblems.end() && problem->second.kind == EchoCatchUpSchedule::RunEnd::Kind::failed;
    return MeetingListFormat::badges(session, livePhase, working(session), echoNotRemoved);
}

// The second test catches a recording the app does not follow, for which liveSessionID gives
// another ID or none.
bool MeetingWorkState::isLive(const SessionSummary& session) const {
    return liveSessionID() == session.id || session.state == SessionState::recording;
}

// Echo removal and final transcripts that are merely queued are not consulted, so on their own
// they leave this false.
bool MeetingWorkState::appIsWorking() const {
    if (liveSessionID()) return true;
    return !running.empty() || deepRunning.has_value() || summarizing.has_value();
}

// The app's own work is tested first and needs no list, so the result can be true for empty
// `sessions`; without such work an empty list gives false.
bool MeetingWorkState::somethingIsWorking(const std::vector<SessionSummary>& sessions) const {
    if (appIsWorking()) return true;
    if (std::any_of(sessions.begin(), sessions.end(),
                    [](const SessionSummary& session) { return session.jobInProgress.has_value(); })) {
        return true;
    }
    return std::any_of(sessions.begin(), sessions.end(), [](const SessionSummary& session) {
        return session.liveness == RecorderLiveness::capturing || session.liveness == RecorderLiveness::processing ||
               session.liveness == RecorderLiveness::maintenance;
    });
}

}  // namespace auren
