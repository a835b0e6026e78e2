/*
 * Answers from the list's work state which actions and row buttons a meeting gets, passing the
 * facts on to the shared policy. The work state is held by reference, so it must outlive this
 * object, and changes to it show in the next call.
 */
#include "AurenAppModel/MainWindow/Meetings/MeetingRowActions.hpp"

namespace auren {

std::set<MeetingActionPolicy::Action> MeetingRowActions::enabled(const std::optional<SessionSummary>& meeting,
                                                                 Files files) const {
    if (!meeting) return MeetingActionPolicy::enabled(std::nullopt, false, false, false);
    return MeetingActionPolicy::enabled(meeting, inUse(*meeting), files.hasExport, files.transcriptFiles);
}

std::set<MeetingRowActions::Button> MeetingRowActions::buttons(const SessionSummary& meeting) const {
    std::set<Button> shown{Button::open, Button::copyPath};
    if (meeting.transcriptID) shown.insert(Button::view);
    // Both file flags are false here, which is enough because only the two deletions are read from
    // the result.
    const auto allowed = enabled(meeting, Files{});
    if (allowed.contains(MeetingActionPolicy::Action::deleteAudio)) shown.insert(Button::deleteAudio);
    if (allowed.contains(MeetingActionPolicy::Action::deleteMeeting)) shown.insert(Button::deleteMeeting);
    return shown;
}

bool MeetingRowActions::inUse(const SessionSummary& meeting) const { return work_.running.contains(meeting.id); }

}  // namespace auren
