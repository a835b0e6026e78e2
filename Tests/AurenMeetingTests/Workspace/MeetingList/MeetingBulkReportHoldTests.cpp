#include <gtest/gtest.h>

#include <optional>

#include "AurenMeeting/Workspace/MeetingList/MeetingBulkReportHold.hpp"

namespace auren {
namespace MeetingBulkReportHoldTests {

using Report = MeetingBulkReportHold::Report;

const Report first{"Murmel deleted 1 of 2 meetings.", "Not moved to the Trash:\n\u201CA\u201D: Busy."};
const Report second{"Murmel could not delete the meetings.", "Not moved to the Trash:\n\u201CB\u201D: Busy."};

TEST(MeetingBulkReportHold, AReportThatEndsDuringTheQuitQuestionWaitsForItsAnswer) {
    MeetingBulkReportHold hold;
    EXPECT_EQ(hold.held, std::nullopt);

    // Not quitting: shown at once, nothing kept.
    EXPECT_EQ(hold.runEnded(first, false), first);
    EXPECT_EQ(hold.held, std::nullopt);

    // Quitting, then the user stays: the report comes back, once.
    EXPECT_EQ(hold.runEnded(first, true), std::nullopt);
    EXPECT_EQ(hold.quitEnded(false), first);
    EXPECT_EQ(hold.quitEnded(false), std::nullopt);

    // Quitting, then the app terminates: nothing to show, nothing kept.
    EXPECT_EQ(hold.runEnded(first, true), std::nullopt);
    EXPECT_EQ(hold.quitEnded(true), std::nullopt);
    EXPECT_EQ(hold, MeetingBulkReportHold{});
}

TEST(MeetingBulkReportHold, ALaterRunReplacesTheHeldReportAndAShownOneLeavesItAlone) {
    MeetingBulkReportHold hold;
    EXPECT_EQ(hold.runEnded(first, true), std::nullopt);
    EXPECT_EQ(hold.runEnded(second, false), second);
    EXPECT_EQ(hold.held, first);
    EXPECT_EQ(hold.runEnded(second, true), std::nullopt);
    EXPECT_EQ(hold.quitEnded(false), second);

    // A run without a report clears what was held while the question is up.
    EXPECT_EQ(hold.runEnded(first, true), std::nullopt);
    EXPECT_EQ(hold.runEnded(std::nullopt, true), std::nullopt);
    EXPECT_EQ(hold.quitEnded(false), std::nullopt);
}

}  // namespace MeetingBulkReportHoldTests
}  // namespace auren
