/*
 * Decides from a meeting's summary which commands are offered. The full set is built in stages:
 * what is harmless to a busy meeting goes in first, then early returns cut off the rest for a
 * meeting in use or live. The single tests are separate functions, so other callers can ask one
 * question without building the set.
 */
#include "AurenMeeting/Workspace/MeetingList/MeetingActionPolicy.hpp"

#include "AurenMeeting/Workspace/Sessions/SessionRecoveryCommand.hpp"

namespace auren {
namespace MeetingActionPolicy {

std::set<Action> enabled(const std::optional<SessionSummary>& summary, bool inUse, bool hasExport,
                         std::optional<bool> /*transcriptFiles*/) {
    if (!summary) return {};
    std::set<Action> actions{Action::showInFinder};
    if (hasExport) actions.insert(Action::openTranscript);
    if (renames(*summary)) actions.insert(Action::rename);
    // The order of the guards is the rule: whatever is inserted above this line stays available
    // while the app holds the session.
    if (inUse) return actions;
    // Placed before the live test, so a meeting that is being labelled can still have its
    // transcript saved.
    if (summary->transcriptID) actions.insert(Action::saveTranscript);
    if (isLive(*summary)) return actions;
    if (recovers(*summary)) actions.insert(Action::recover);
    if (labels(*summary)) actions.insert(Action::labelSpeakers);
    if (deletesAudio(*summary)) actions.insert(Action::deleteAudio);
    actions.insert(Action::deleteMeeting);
    if (summary->derivedBytes >= 1) actions.insert(Action::cleanUp);
    return actions;
}

bool renames(const SessionSummary& summary) { return !renameRefusal(summary).has_value(); }

std::optional<std::string> renameRefusal(const SessionSummary& summary, bool /*hasExport*/) {
    if (summary.state == SessionState::damaged) {
        return "This meeting cannot be read; recover it before renaming it.";
    }
    // The problem's own text is appended to the sentence, so it reaches the user unchanged.
    if (summary.metadataProblem) {
        return "Its meeting.json, which records where the name came from, cannot be read: " +
               *summary.metadataProblem;
    }
    return std::nullopt;
}

// State, labelling and liveness are independent signals and one is enough: a complete meeting held
// for maintenance is live.
bool isLive(const SessionSummary& summary) {
    return summary.state == SessionState::recording || summary.state == SessionState::processing ||
           summary.speakerState == SpeakerLabelState::running ||
           summary.liveness == RecorderLiveness::capturing || summary.liveness == RecorderLiveness::processing ||
           summary.liveness == RecorderLiveness::maintenance;
}

bool recovers(const SessionSummary& summary) {
    // Comes first, so a damaged record or a refused transcript rules out recovery whatever the
    // manifest status says.
    if (summary.state == SessionState::damaged || summary.transcriptRefused) return false;
    if (summary.state == SessionState::interrupted) return true;
    // These statuses qualify only while there is no transcript; with one present the answer is no,
    // and the wider set below is not consulted.
    if (SessionRecoveryCommand::rebuiltWithoutTranscriptStatuses.contains(summary.manifestStatus)) {
        return !summary.transcriptID.has_value();
    }
    return SessionRecoveryCommand::rebuiltStatuses.contains(summary.manifestStatus);
}

bool labels(const SessionSummary& summary) {
    const auto state = summary.speakerState;
    const bool unlabelled = state == SpeakerLabelState::none || state == SpeakerLabelState::notLabelled ||
                            state == SpeakerLabelState::failed || state == SpeakerLabelState::interrupted;
    // Languages ready to be worked in allow labelling again, even when labelled.
    const bool languagesReady =
        summary.languageWork && summary.languageWork->ready && state != SpeakerLabelState::unreadable;
    // Both routes need a transcript and kept audio. A labelled meeting with languages ready
    // passes, but not once its audio is deleted.
    return (unlabelled || languagesReady) && summary.transcriptID.has_value() && !summary.audioDeleted &&
           summary.state != SessionState::interrupted && summary.state != SessionState::damaged;
}

bool deletesAudio(const SessionSummary& summary) {
    // At least one chunk is required, so a meeting that never stored audio is not offered the
    // command.
    return summary.state != SessionState::damaged && !summary.audioDeleted && summary.chunkCount >= 1;
}

}  // namespace MeetingActionPolicy
}  // namespace auren
