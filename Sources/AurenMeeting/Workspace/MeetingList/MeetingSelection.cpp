/*
 * Turns table row numbers into session ids and back, picks the rows a context menu acts on and the
 * meeting to select after a removal, and writes the selection's summary line. Row numbers handed
 * in pass `isMeetingRow` before they are used as an index, so outdated or negative ones drop out
 * instead of reading outside the table. Both summaries count seconds and bytes through the same
 * two helpers and so treat odd values alike.
 */
#include "AurenMeeting/Workspace/MeetingList/MeetingSelection.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include "AurenCore/Text/Joined.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingFormat.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingListFormat.hpp"

namespace auren::MeetingSelection {

namespace {

// The negative test comes first because the cast would turn -1 into a huge unsigned number. A
// group heading fails the last test, as its entry is empty.
bool isMeetingRow(int index, const Rows& rows) {
    return index >= 0 && static_cast<std::size_t>(index) < rows.size() && rows[static_cast<std::size_t>(index)];
}

// Seconds of audio that count toward a duration: kept audio only, and
// nothing for a value that is negative or not finite.
double countedSeconds(const SessionSummary& meeting) {
    if (meeting.audioDeleted || !std::isfinite(meeting.savedSeconds) || meeting.savedSeconds < 0) return 0;
    return meeting.savedSeconds;
}

std::int64_t countedBytes(const SessionSummary& meeting) { return meeting.bytes < 0 ? 0 : meeting.bytes; }

}  // namespace

std::set<int> selectable(const std::set<int>& proposed, const Rows& rows) {
    std::set<int> kept;
    for (const int index : proposed) {
        if (isMeetingRow(index, rows)) kept.insert(index);
    }
    return kept;
}

std::vector<std::string> ids(const std::set<int>& at, const Rows& rows) {
    std::vector<std::string> found;
    for (const int index : at) {
        if (isMeetingRow(index, rows)) found.push_back(*rows[static_cast<std::size_t>(index)]);
    }
    return found;
}

std::set<int> indexes(const std::set<std::string>& of, const Rows& rows) {
    std::set<int> found;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        if (rows[index] && of.contains(*rows[index])) found.insert(static_cast<int>(index));
    }
    return found;
}

std::set<int> menuTargets(int clicked, const std::set<int>& selected, const Rows& rows) {
    if (!isMeetingRow(clicked, rows)) return {};
    // With meeting rows 1 and 3 selected, a click on 3 gives {1, 3}, while a click on meeting row
    // 2 gives {2}.
    if (selected.contains(clicked)) return selectable(selected, rows);
    return {clicked};
}

std::optional<std::string> successor(const std::set<std::string>& removed, const std::vector<std::string>& previous,
                                     const std::set<std::string>& remaining) {
    std::size_t first = 0;
    while (first < previous.size() && !removed.contains(previous[first])) ++first;
    if (first == previous.size()) return std::nullopt;
    // For A, B, C, D with B and C removed, `first` stands on B, C is passed over and D is chosen.
    // If D is not in `remaining` either, the loop below walks back to A.
    for (std::size_t i = first + 1; i < previous.size(); ++i) {
        if (remaining.contains(previous[i])) return previous[i];
    }
    // The decrement sits in the test, so the unsigned counter begins at first - 1 and stops after
    // 0; with `first` at 0 the body does not run.
    for (std::size_t i = first; i-- > 0;) {
        if (remaining.contains(previous[i])) return previous[i];
    }
    return std::nullopt;
}

std::string summary(const SessionSummary& meeting) {
    std::vector<std::string> parts{meeting.displayTitle()};
    // The saved value can be printed directly, since a counted value of 1 or more is the saved one
    // unchanged.
    if (countedSeconds(meeting) >= 1) parts.push_back(MeetingListFormat::duration(meeting.savedSeconds));
    parts.push_back(MeetingFormat::size(countedBytes(meeting)));
    return joined(parts, " \u00B7 ");
}

std::string summary(const std::vector<SessionSummary>& meetings) {
    double seconds = 0;
    std::int64_t bytes = 0;
    for (const auto& meeting : meetings) {
        seconds += countedSeconds(meeting);
        const std::int64_t more = countedBytes(meeting);
        // Compares with the room that is left instead of adding first, because signed overflow is
        // undefined. A total that reaches the maximum stays there, as no counted size is negative.
        bytes = more > std::numeric_limits<std::int64_t>::max() - bytes ? std::numeric_limits<std::int64_t>::max()
                                                                          : bytes + more;
    }
    // The number covers every meeting passed in, also those with deleted audio, which add no
    // seconds but still add their bytes.
    std::vector<std::string> parts{std::to_string(meetings.size()) + " meetings selected"};
    // A sum of finite values can still overflow to infinity; the duration
    // text caps it like any other large value.
    if (seconds >= 1) parts.push_back(MeetingListFormat::duration(std::isfinite(seconds) ? seconds : 1e9));
    parts.push_back(MeetingFormat::size(bytes));
    return joined(parts, " \u00B7 ");
}

}  // namespace auren::MeetingSelection
