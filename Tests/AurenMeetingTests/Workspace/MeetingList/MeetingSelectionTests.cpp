/*
 * Covers the selection logic of a meeting table that mixes group headings with meetings: which
 * rows count, which ones a context menu acts on, which row is selected after a removal, and how a
 * selection is summed up in text. Rows are addressed by index and meetings by id, and the first
 * tests share one small table in which an empty entry stands for a heading. The summaries are fed
 * with odd durations and sizes that must neither show up in the text nor spoil a total.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenMeeting/Workspace/Controller/MeetingFormat.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingSelection.hpp"

namespace auren {
namespace MeetingSelectionTests {

using Rows = MeetingSelection::Rows;
using Indexes = std::set<int>;

// A group heading, two meetings, a group heading, one meeting.
const Rows table{std::nullopt, "A", "B", std::nullopt, "C"};

// The name doubles as the id, and it has to be copied into the id before it is moved into the
// name.
SessionSummary meeting(std::string name, double seconds, std::int64_t bytes) {
    SessionSummary row;
    row.id = name;
    row.name = std::move(name);
    row.state = SessionState::complete;
    row.savedSeconds = seconds;
    row.chunkCount = 1;
    row.bytes = bytes;
    return row;
}

TEST(MeetingSelection, KeepsOnlyMeetingRowsInsideTheTable) {
    // Of these, 0 and 3 are headings and -1, 5 and 100 lie outside the table, which leaves 1, 2
    // and 4.
    EXPECT_EQ(MeetingSelection::selectable({-1, 0, 1, 2, 3, 4, 5, 100}, table), (Indexes{1, 2, 4}));
    EXPECT_EQ(MeetingSelection::selectable({}, table), Indexes{});
    // Ids come out in table order, A before C, and unusable indexes are dropped silently. The
    // reverse lookup below treats the unknown id "gone" the same way.
    EXPECT_EQ(MeetingSelection::ids({4, 0, 1, 7, -2}, table), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(MeetingSelection::indexes({"C", "A", "gone"}, table), (Indexes{1, 4}));
    EXPECT_EQ(MeetingSelection::indexes({"A"}, Rows{}), Indexes{});
}

TEST(MeetingSelection, ContextMenuActsOnTheSelectionOnlyWhenTheClickedRowIsInIt) {
    struct Case {
        const char* name;
        int clicked;
        Indexes selected;
        Indexes expected;
    };
    // The clicked row is checked first: a heading or an index outside the table gives no targets,
    // even if it is part of the selection. A selected meeting brings in the whole selection,
    // stripped of headings and bad indexes, so clicking 1 with {1, 9} selected gives {1}.
    const std::vector<Case> cases{
        {"outside, before", -1, {1, 2}, {}},
        {"a group row", 0, {0, 1, 2}, {}},
        {"a selected group row", 3, {1, 3}, {}},
        {"past the end", 5, {1, 4}, {}},
        {"a selected row: every selected meeting row", 2, {0, 1, 2, 3, 4}, {1, 2, 4}},
        {"a selected row, out-of-range rows in the selection", 1, {1, 9}, {1}},
        {"an unselected row: that row alone", 4, {1, 2}, {4}},
        {"nothing selected", 1, {}, {1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MeetingSelection::menuTargets(c.clicked, c.selected, table), c.expected) << c.name;
    }
}

TEST(MeetingSelection, SuccessorIsTheNextRemainingMeetingElseTheNearestAbove) {
    const std::vector<std::string> previous{"A", "B", "C", "D", "E"};
    struct Case {
        const char* name;
        std::set<std::string> removed;
        std::set<std::string> remaining;
        std::optional<std::string> expected;
    };
    // The search starts at the first removed row and goes down to the first id that remains, then
    // upwards if there is none. Removing B and E gives C, the row after B. Removing D and E with
    // only A and B left skips the missing C and gives B. If no removed id was in the old list
    // there is no starting point, so the result is empty.
    const std::vector<Case> cases{
        {"middle rows removed", {"B", "C"}, {"A", "D", "E"}, "D"},
        {"the next row was filtered away too", {"B"}, {"A", "E"}, "E"},
        {"the last rows removed: nearest above", {"D", "E"}, {"A", "B", "C"}, "C"},
        {"the last rows removed, the row above gone too", {"D", "E"}, {"A", "B"}, "B"},
        {"removed rows apart: after the first removed", {"B", "E"}, {"A", "C", "D"}, "C"},
        {"everything removed", {"A", "B", "C", "D", "E"}, {}, std::nullopt},
        {"nothing of the list removed", {"Z"}, {"A", "B"}, std::nullopt},
        {"nothing removed though rows changed", {}, {"A"}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MeetingSelection::successor(c.removed, previous, c.remaining), c.expected) << c.name;
    }
    EXPECT_EQ(MeetingSelection::successor({"A"}, {}, {"A"}), std::nullopt);
}

TEST(MeetingSelection, OneMeetingSummarySumsUpTitleDurationAndSize) {
    struct Case {
        const char* name;
        SessionSummary row;
        std::string expected;
    };
    auto deletedAudio = meeting("Standup", 754, 3'400'000);
    // The 754 seconds stay in the row, so it is this flag alone that drops the duration from the
    // text. The size is still shown.
    deletedAudio.audioDeleted = true;
    // 754 seconds are 12 minutes and 34 seconds, shown as "12 min". A duration under one second or
    // not finite is left out together with its separator, while the size always appears and
    // doesn't go below 0 MB.
    const std::vector<Case> cases{
        {"all three", meeting("Standup", 754, 3'400'000), "Standup \u00B7 12 min \u00B7 3 MB"},
        {"under a second of audio", meeting("Standup", 0.9, 0), "Standup \u00B7 0 MB"},
        {"exactly one second", meeting("Standup", 1, 0), "Standup \u00B7 1 s \u00B7 0 MB"},
        {"audio deleted", deletedAudio, "Standup \u00B7 3 MB"},
        {"not finite", meeting("Standup", std::numeric_limits<double>::infinity(), 0), "Standup \u00B7 0 MB"},
        {"negative size", meeting("Standup", 60, -5), "Standup \u00B7 1 min \u00B7 0 MB"},
        // The title is shown whole here.
        {"long title", meeting(std::string(70, 'x'), 0, 0), std::string(70, 'x') + " \u00B7 0 MB"},
    };
    for (const auto& c : cases) EXPECT_EQ(MeetingSelection::summary(c.row), c.expected) << c.name;
}

TEST(MeetingSelection, SeveralMeetingsSumOnlyTheAudioThatIsKept) {
    auto deletedAudio = meeting("Old", 7200, 2'000'000'000);
    deletedAudio.audioDeleted = true;
    const std::vector<SessionSummary> rows{meeting("A", 1800, 600'000'000), meeting("B", 1890, 500'000'000),
                                           deletedAudio, meeting("C", -50, -1),
                                           meeting("D", std::numeric_limits<double>::quiet_NaN(), 0)};
    // A and B add up to 1800 + 1890 = 3690 seconds, shown as 1 h 01 min. Counting the -50 would
    // give 1 h 00 min, and the NaN would spoil the sum. The 7200 seconds of deleted audio are
    // skipped, but that meeting's 2 GB count towards 0.6 + 0.5 + 2.0 = 3.1 GB.
    EXPECT_EQ(MeetingSelection::summary(rows), "5 meetings selected \u00B7 1 h 01 min \u00B7 3.1 GB");
    // Half a second each: the sum counts, not each meeting.
    EXPECT_EQ(MeetingSelection::summary({meeting("A", 0.5, 0), meeting("B", 0.5, 0)}),
              "2 meetings selected \u00B7 1 s \u00B7 0 MB");
    // One meeting in a list is still counted as a selection of meetings.
    EXPECT_EQ(MeetingSelection::summary(std::vector<SessionSummary>{meeting("A", 0.5, 0)}),
              "1 meetings selected \u00B7 0 MB");
    EXPECT_EQ(MeetingSelection::summary(std::vector<SessionSummary>{}), "0 meetings selected \u00B7 0 MB");
    // Adding two of these would overflow a signed 64-bit integer, so the total is expected to stop
    // at the largest value.
    const auto huge = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(MeetingSelection::summary({meeting("A", 0, huge), meeting("B", 0, huge)}),
              "2 meetings selected \u00B7 " + MeetingFormat::size(huge));
}

}  // namespace MeetingSelectionTests
}  // namespace auren
