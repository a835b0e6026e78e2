/*
 * Both tests open a review of a single turn and look at the export bookkeeping in its state. One
 * follows the list of edited exports that were moved aside, the other the timer that an owed
 * rewrite of the exports waits on.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "AurenMeeting/Review/ReviewSession.hpp"
#include "QueuedReview.hpp"

namespace auren {
namespace ReviewSessionExportsTests {

using testsupport::QueuedReview;

struct Fixture : QueuedReview {
    Fixture() : QueuedReview({{.id = "T1", .start = 0, .end = 4, .speakerID = "S1", .words = "one two three four"}}) {
        open();
    }
};

// Names are sorted within one call, not over the whole list: edited-0.srt sorts before the others
// but comes last because it was reported last. The repeated edited-a.md in that call is skipped.
TEST(ReviewSessionExports, MovedAsideExportsAreListedOnceEachInNameOrderOfWhenTheyBecameKnown) {
    Fixture fixture;
    auto& session = *fixture.session;

    session.noteMovedAside({"edited-b.txt", "edited-a.md"});
    EXPECT_EQ(fixture.state().movedAsideExports, (std::vector<std::string>{"edited-a.md", "edited-b.txt"}));

    session.noteMovedAside({"edited-a.md", "edited-b.txt"});
    session.noteMovedAside({});
    EXPECT_EQ(fixture.state().movedAsideExports, (std::vector<std::string>{"edited-a.md", "edited-b.txt"}))
        << "names already known are not listed again";

    session.noteMovedAside({"edited-0.srt", "edited-a.md"});
    EXPECT_EQ(fixture.state().movedAsideExports,
              (std::vector<std::string>{"edited-a.md", "edited-b.txt", "edited-0.srt"}))
        << "a later name goes after the earlier ones";
    // The same names are also kept as a set, where the order of arrival plays no part.
    EXPECT_EQ(fixture.state().knownEditedExports,
              (std::set<std::string>{"edited-0.srt", "edited-a.md", "edited-b.txt"}));
}

TEST(ReviewSessionExports, AnOwedRewriteWaitsAgainOnlyWhileTheReviewIsOpen) {
    {
        Fixture fixture;
        fixture.session->markExportsPending();
        EXPECT_TRUE(fixture.session->exportsPending());
        EXPECT_TRUE(fixture.state().exports->timer.has_value()) << "the wait started";
    }
    {
        Fixture fixture;
        // Set directly on the state, so the test covers the check of this flag alone and not the
        // steps of closing a review.
        fixture.state().closed = true;
        fixture.session->markExportsPending();
        EXPECT_FALSE(fixture.session->exportsPending());
        EXPECT_FALSE(fixture.state().exports->timer.has_value()) << "no wait on a closed review";
    }
}

}  // namespace ReviewSessionExportsTests
}  // namespace auren
