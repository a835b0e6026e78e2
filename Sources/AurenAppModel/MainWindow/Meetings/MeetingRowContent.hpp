#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/PostProcessing/PostProcessingProgress.hpp"
#include "AurenMeeting/Finishing/Summary/LiveMeetingPhase.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingListFormat.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingListBadge.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"

namespace auren {

struct MeetingWorkState;

// What one meeting row of the Meetings list shows, and how the list decides
// it. Pure.
struct MeetingRowContent {
    // The shown title.
    std::string title;
    // Start, duration and people; read out to assistive technology.
    std::string detail;
    std::optional<std::string> summary;
    // In display order.
    std::vector<MeetingListBadge> badges;
    std::string toolTip;
    // The processing progress, when known; shown after the badges.
    std::optional<PostProcessingProgress> progress;
    // The narrow layout's second line; hidden when absent or empty.
    std::optional<std::string> secondLine;

    bool operator==(const MeetingRowContent&) const = default;

    // What the row says of a meeting.
    struct Request {
        const SessionSummary& summary;
        // The people named in the meeting.
        const std::vector<std::string>& people;
        Date now;
        bool isLive = false;
        std::optional<LiveMeetingPhase> livePhase;
        const MeetingWorkState& work;
        // The narrow layout (two lines per row).
        bool twoLines = false;
        const icu::Calendar& calendar;
        const icu::Locale& locale;
    };

    // The title, the detail line, the summary, the badges and the progress
    // of the meeting. In the wide layout the tool tip is the row's state tip
    // and there is no second line. In the narrow layout the second line is
    // the duration (from one saved second) and the first description line
    // joined with " · " (absent when neither is), and the tool tip is the
    // detail line, the summary and the state tip, separated by blank lines.
    static MeetingRowContent of(const Request& request);

    // The meeting's summary text and its people's text, leaving out those
    // it has not: zero, one or two lines.
    static std::vector<std::string> descriptionLines(const SessionSummary& summary,
                                                     const std::vector<std::string>& people,
                                                     const MeetingWorkState& work);

    // The title, ". " and the detail; then ". " and the badge texts joined
    // with ", " when there are badges; then ". " and the summary when there
    // is one.
    std::string accessibilityLabel() const;
};

}  // namespace auren
