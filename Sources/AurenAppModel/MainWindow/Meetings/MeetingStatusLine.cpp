/*
 * Collects sentences in a fixed order and joins them with spaces into one line. The bulk status
 * comes first; the number of selected meetings then decides between a combined summary and the
 * details of one meeting, looked up by its ID in the work state.
 */
#include "AurenAppModel/MainWindow/Meetings/MeetingStatusLine.hpp"

#include "AurenMeeting/Workspace/MeetingList/MeetingSelection.hpp"

namespace auren {

std::string MeetingStatusLine::of(const Request& request) {
    std::vector<std::string> parts;
    if (request.bulkStatus) parts.push_back(*request.bulkStatus);
    const MeetingWorkState& work = request.work;
    if (request.selected.size() >= 2) {
        parts.push_back(MeetingSelection::summary(request.selected));
    } else if (request.selected.size() == 1) {
        const SessionSummary& meeting = request.selected.front();
        const auto running = work.running.find(meeting.id);
        if (running != work.running.end()) parts.push_back(running->second);
        // A language message takes the place of the label message. The label message is left out
        // for labelled speakers only when there is no language work; with language work that has
        // no message, it still shows.
        if (const auto message = meeting.languageWork ? meeting.languageWork->message() : std::nullopt) {
            parts.push_back(*message);
        } else if (meeting.labelMessage &&
                   !(!meeting.languageWork && meeting.speakerState == SpeakerLabelState::labelled)) {
            parts.push_back(*meeting.labelMessage);
        }
        // An echo problem waits while an operation runs on this meeting, and so does the stale
        // files hint below.
        if (running == work.running.end()) {
            if (const auto problem = work.echoProblems.find(meeting.id); problem != work.echoProblems.end()) {
                if (auto text = EchoCatchUpSchedule::problemText(problem->second)) parts.push_back(*text);
            }
        }
        if (request.exportsPending) parts.emplace_back(pendingExportsText);
        if (request.staleFiles.contains(meeting.id) && running == work.running.end()) {
            parts.emplace_back(staleFilesText);
        }
        // The summary is a fallback: one earlier part, even just the bulk status, keeps it out.
        if (parts.empty()) return MeetingSelection::summary(meeting);
    }
    std::string line;
    for (const auto& part : parts) line += (line.empty() ? "" : " ") + part;
    return line;
}

}  // namespace auren
