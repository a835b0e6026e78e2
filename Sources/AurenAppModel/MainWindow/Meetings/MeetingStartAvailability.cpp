#include "AurenAppModel/MainWindow/Meetings/MeetingStartAvailability.hpp"

#include "AurenMeeting/Workspace/Controller/MeetingStatusTexts.hpp"

namespace auren {

namespace {

// The meeting's name as the list shows it, quoted; its stored name when the
// status has none; "The new meeting" before the list holds it.
std::string startQuoted(const std::string& name) { return "\u201C" + MeetingStatusTexts::displayName(name) + "\u201D"; }

// The listed row's title; none for a row whose manifest did not read (a
// new meeting's folder before its manifest is written lists as damaged,
// named after the folder), so that the recorder's own name says which
// meeting records.
std::optional<std::string> startListedTitle(const std::vector<SessionSummary>& sessions, const std::string& id) {
    for (const SessionSummary& session : sessions) {
        if (session.id == id && session.state != SessionState::damaged) return session.displayTitle();
    }
    return std::nullopt;
}

std::string startFollowedName(const std::vector<SessionSummary>& sessions, const std::string& id,
                              const std::optional<RecorderStatus>& status) {
    if (const auto title = startListedTitle(sessions, id)) return startQuoted(*title);
    if (status && !status->name.empty()) return startQuoted(status->name);
    return "The new meeting";
}

std::string startSaving(const std::string& name) {
    return name + " is still being saved; the next meeting can start once it has.";
}

// The recorder has stopped capturing and saves the meeting.
bool startSavingPhase(const std::optional<RecorderPhase>& phase) {
    return phase == RecorderPhase::transcribing || phase == RecorderPhase::postprocessing;
}

MeetingStartAvailability startRefused(std::string reason) { return {false, std::move(reason)}; }

}  // namespace

MeetingStartAvailability MeetingStartAvailability::of(const Facts& facts) {
    const MeetingState& state = facts.meetingState;
    const auto& sessions = facts.sessions;
    if (const auto* starting = state.as<MeetingState::Starting>()) {
        return startRefused(startFollowedName(sessions, starting->sessionID, std::nullopt) +
                            " is starting: stop it with Stop Recording in its view or the tray menu to start "
                            "another meeting.");
    }
    if (const auto* active = state.as<MeetingState::Active>()) {
        return startRefused(startFollowedName(sessions, active->sessionID, active->status) +
                            " is recording: stop it with Stop and Save\u2026 in its view or the tray menu to start "
                            "another meeting.");
    }
    if (const auto* finishing = state.as<MeetingState::Finishing>()) {
        return startRefused(startSaving(startFollowedName(sessions, finishing->sessionID, finishing->status)));
    }
    // A recorder the app does not follow: one capturing a meeting, else one
    // saving it.
    std::optional<std::string> saving;
    for (const SessionSummary& session : sessions) {
        const bool live =
            session.liveness == RecorderLiveness::capturing || session.liveness == RecorderLiveness::processing;
        if (!live || (session.state != SessionState::recording && session.state != SessionState::processing)) continue;
        const bool capturing = session.liveness == RecorderLiveness::capturing && !startSavingPhase(session.phase);
        if (capturing) {
            return startRefused(startQuoted(session.displayTitle()) +
                                " is recording in another process: stop it there, or with murmel record stop " +
                                session.id + ", to start another meeting.");
        }
        if (!saving) saving = startSaving(startQuoted(session.displayTitle()));
    }
    if (saving) return startRefused(std::move(*saving));
    return {facts.canStart, std::nullopt};
}

}  // namespace auren
