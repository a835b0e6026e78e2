/*
 * Gathers a row's texts, badges and progress from the meeting's summary and the app's work on it.
 * The fields common to both layouts are filled first; the wide layout then returns early, and the
 * narrow one goes on to build its second line and a longer tool tip. The description lines supply
 * part of that second line.
 */
#include "AurenAppModel/MainWindow/Meetings/MeetingRowContent.hpp"

#include "AurenAppModel/MainWindow/Meetings/MeetingStateTexts.hpp"
#include "AurenAppModel/MainWindow/Meetings/MeetingWorkState.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingListFormat.hpp"

namespace auren {

MeetingRowContent MeetingRowContent::of(const Request& request) {
    const SessionSummary& meeting = request.summary;
    MeetingRowContent content;
    content.detail =
        MeetingListFormat::detailLine(meeting, request.people, request.now, request.calendar, request.locale);
    const std::string stateTip = MeetingStateTexts::toolTip(meeting, request.isLive);
    content.title = meeting.displayTitle();
    content.summary = request.work.summaryText(meeting);
    content.badges = request.work.badges(meeting, request.livePhase);
    if (const auto found = request.work.progress.find(meeting.id); found != request.work.progress.end()) {
        content.progress = found->second;
    }
    if (!request.twoLines) {
        content.toolTip = stateTip;
        return content;
    }
    std::vector<std::string> parts;
    // A recording under one saved second adds no duration, so the line may hold the description
    // alone.
    if (meeting.savedSeconds >= 1) parts.push_back(MeetingListFormat::duration(meeting.savedSeconds));
    const auto lines = descriptionLines(meeting, request.people, request.work);
    // Takes the summary text when there is one, else the people's names; the order in
    // descriptionLines decides this.
    if (!lines.empty()) parts.push_back(lines.front());
    if (!parts.empty()) {
        std::string line;
        // The separator goes in only once the line has text, so a single part stands without one.
        for (const auto& part : parts) line += (line.empty() ? "" : " \u00B7 ") + part;
        content.secondLine = line;
    }
    content.toolTip = content.detail;
    if (content.summary) content.toolTip += "\n\n" + *content.summary;
    content.toolTip += "\n\n" + stateTip;
    return content;
}

std::vector<std::string> MeetingRowContent::descriptionLines(const SessionSummary& summary,
                                                             const std::vector<std::string>& people,
                                                             const MeetingWorkState& work) {
    std::vector<std::string> lines;
    if (auto text = work.summaryText(summary)) lines.push_back(std::move(*text));
    if (auto names = MeetingListFormat::peopleText(people)) lines.push_back(std::move(*names));
    return lines;
}

// Missing parts leave no stray punctuation: title "T", detail "D" and badges "A" and "B" without a
// summary give "T. D. A, B".
std::string MeetingRowContent::accessibilityLabel() const {
    std::string label = title + ". " + detail;
    if (!badges.empty()) {
        std::string texts;
        for (const auto& badge : badges) texts += (texts.empty() ? "" : ", ") + badge.text;
        label += ". " + texts;
    }
    if (summary) label += ". " + *summary;
    return label;
}

}  // namespace auren
