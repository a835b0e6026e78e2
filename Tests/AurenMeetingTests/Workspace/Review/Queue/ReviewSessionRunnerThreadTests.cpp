#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeetingTests/Workspace/Review/ReviewEditActions.hpp"
#include "AurenMeetingTests/Workspace/Review/RunningReview.hpp"

namespace auren {
namespace ReviewSessionRunnerThreadTests {

using Operation = ReviewSession::Operation;
using testsupport::rename;
using testsupport::RunningReview;

// A rename, a link and the rename's undo queued at once: each saved on the
// worker pool in turn and taken in on the main executor, the people store
// and the journal written from the pool's threads.
TEST(ReviewSessionRunnerThreads, ARenameALinkAndAnUndoQueuedTogetherAreSavedInTurn) {
    RunningReview fixture({{.id = "T1", .start = 0, .end = 4, .speakerID = "S1", .words = "one two three four"},
                           {.id = "T2", .start = 10, .end = 13, .speakerID = "S2", .words = "five six seven"}});
    fixture.open();

    const auto renamed = fixture.queue(Operation::Edit{{rename("S1", "Cy")}}, {rename("S1", "Cy")});
    const auto linked =
        fixture.queue(Operation::Link{"S2", ProfileTarget::existing("P2"), false, false}, {rename("S2", "Bo")});
    const auto undone = fixture.queue(Operation::Undo{Operation::UndoTarget::operation(renamed)});
    ASSERT_TRUE(fixture.settle(undone));

    for (const auto& op : {renamed, linked, undone}) {
        EXPECT_EQ(RunningReview::failureOf(*op), std::nullopt);
    }
    EXPECT_EQ(fixture.session->shown().speaker("S1")->explicitName, std::nullopt);
    EXPECT_EQ(fixture.session->shown().speaker("S2")->explicitName, "Bo");
    EXPECT_EQ(fixture.session->shown().speaker("S2")->profileID, "P2");
    EXPECT_FALSE(fixture.state().reloadProblem);
}

}  // namespace ReviewSessionRunnerThreadTests
}  // namespace auren
