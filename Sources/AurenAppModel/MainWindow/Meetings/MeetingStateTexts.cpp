/*
 * Turns a SessionSummary into display text and keeps nothing between calls. stateText maps the
 * session's state to a short phrase; toolTip collects whole lines in a fixed order, reuses
 * stateText for one of them and joins them at the end.
 */
#include "AurenAppModel/MainWindow/Meetings/MeetingStateTexts.hpp"

#include <vector>

#include "AurenMeeting/Workspace/Controller/MeetingFormat.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingActionPolicy.hpp"

namespace auren::MeetingStateTexts {

std::string stateText(const SessionSummary& summary) {
    std::string text;
    // There is no default branch: a state without a case would leave the text empty, so a new
    // SessionState value needs its own phrase here.
    switch (summary.state) {
    case SessionState::recording:
        text = "Recording";
        break;
    case SessionState::processing:
        text = "Processing";
        break;
    case SessionState::interrupted:
        text = "Interrupted";
        break;
    case SessionState::complete:
        text = "Saved";
        break;
    case SessionState::audioOnly:
        text = "Audio only";
        break;
    case SessionState::transcriptionIncomplete:
        text = "Transcript incomplete";
        break;
    case SessionState::incomplete:
        text = "Incomplete";
        break;
    case SessionState::failed:
        text = "Failed";
        break;
    case SessionState::recovered:
        text = "Recovered";
        break;
    case SessionState::damaged:
        text = "Damaged";
        break;
    }
    // Added to whatever the switch chose, so a complete session without its audio reads "Saved ·
    // no audio".
    if (summary.audioDeleted) text += " \u00B7 no audio";
    return text;
}

std::string toolTip(const SessionSummary& summary, bool isLive) {
    std::vector<std::string> lines;
    if (summary.displayTitle() != summary.name) {
        lines.push_back("Named \u201C" + summary.name +
                        "\u201D; the title was written by the local model from the transcript.");
    }
    // This line is added unconditionally, so the tool tip is never empty.
    lines.push_back(stateText(summary) + " \u00B7 " + MeetingFormat::size(summary.bytes) + " on disk");
    // Live is tested first, so a live meeting gets no rename hint even where the policy would
    // permit renaming; a meeting that is neither live nor renamable gets no line about Return.
    if (isLive) {
        lines.emplace_back("Double-click or press Return to watch the live transcript.");
    } else if (MeetingActionPolicy::renames(summary)) {
        lines.emplace_back("Double-click or press Return to open. Press Ctrl+R to rename.");
    }
    if (summary.labelMessage && summary.speakerState != SpeakerLabelState::labelled) {
        lines.push_back(*summary.labelMessage);
    }
    std::string joined;
    // An empty `joined` marks the first line, which keeps a newline from leading the text.
    for (const auto& line : lines) joined += (joined.empty() ? "" : "\n") + line;
    return joined;
}

}  // namespace auren::MeetingStateTexts
