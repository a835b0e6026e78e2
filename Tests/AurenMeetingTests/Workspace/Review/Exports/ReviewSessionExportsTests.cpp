/*
 * Checks how an open review rewrites its transcript files and keeps account of what is owed, what
 * failed and which hand-edited files were set aside. A rewrite acts only when `exports->pending`
 * is set; success clears that flag and the problem text, and failure leaves the flag set with a
 * sentence to show. The tests set the flag themselves, run `regenerate()` to its end through
 * `rewritten()`, and then read the review's state. Names of files moved aside reach the state both
 * from rewrites and from rereads, and are listed once.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenMeetingTests/Workspace/Review/QueuedReview.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/WaitUntil.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace ReviewSessionExportsTests {

using testsupport::QueuedReview;

struct Fixture : QueuedReview {
    // The change counter is attached only after `open()`, so notifications made while opening are
    // not counted. The callback captures `this`, so the fixture must stay at its address.
    Fixture() : QueuedReview({{.id = "T1", .start = 0, .end = 4, .speakerID = "S1", .words = "one two three four"}}) {
        open();
        state().onChange = [this] { ++changes; };
    }
    // Runs the rewrite to its end; its error's sentence, or none.
    std::optional<std::string> rewritten() {
        // The task is launched on the review's main executor, which has to be pumped for it to go
        // on; that is why the wait below pumps at each check.
        const auto running = launch(review.main, session->exportFiles().regenerate());
        EXPECT_TRUE(testsupport::waitUntil([&] {
            pump();
            return running.isFinished();
        }));
        try {
            // `get()` throws again whatever ended the task, which turns a failed rewrite into a
            // sentence the tests can compare.
            running.get();
        } catch (...) {
            return errorDescription(std::current_exception());
        }
        return std::nullopt;
    }
    int changes = 0;
};

TEST(ReviewSessionExports, NothingOwedRewritesNothingAndShowsNothing) {
    Fixture fixture;
    EXPECT_EQ(fixture.rewritten(), std::nullopt);
    EXPECT_FALSE(fixture.state().activity);
    EXPECT_EQ(fixture.changes, 0);
}

TEST(ReviewSessionExports, AnOwedRewriteWritesTheFilesOrSaysWhyNotAndStaysOwed) {
    const std::string busy = "Speaker labels are being saved by another Murmel window or command; try again.";
    {
        Fixture fixture;
        fixture.state().exports->pending = true;
        // The holder lives to the end of this block, so the speaker lock is taken for the whole
        // rewrite and the failure does not depend on timing.
        const testsupport::LockHolderProcess speakers(fixture.state().session / ".speakers.lock");
        EXPECT_EQ(fixture.rewritten(), busy);
        EXPECT_TRUE(fixture.state().exports->pending);
        // The thrown error carries the bare sentence, while the stored problem puts what failed in
        // front of it.
        EXPECT_EQ(fixture.state().exports->problem, "The transcript files could not be updated: " + busy);
        EXPECT_EQ(fixture.state().activity, "Updating the transcript files…");
    }
    {
        Fixture fixture;
        fixture.state().exports->pending = true;
        // A problem left from an earlier attempt must go when a later rewrite succeeds.
        fixture.state().exports->problem = "The transcript files could not be updated: earlier.";
        EXPECT_EQ(fixture.rewritten(), std::nullopt);
        EXPECT_FALSE(fixture.state().exports->pending);
        EXPECT_FALSE(fixture.state().exports->problem);
    }
}

TEST(ReviewSessionExports, MovedAsideExportsAreListedOnceEachInNameOrderOfWhenTheyBecameKnown) {
    Fixture fixture;
    auto& session = *fixture.session;

    // Names that become known in the same call are sorted among themselves, so \"b\" before \"a\"
    // here comes out as \"a\", \"b\".
    session.exportFiles().noteMovedAside({"edited-b.txt", "edited-a.md"});
    EXPECT_EQ(fixture.state().movedAsideExports, (std::vector<std::string>{"edited-a.md", "edited-b.txt"}));

    session.exportFiles().noteMovedAside({"edited-a.md", "edited-b.txt"});
    session.exportFiles().noteMovedAside({});
    EXPECT_EQ(fixture.state().movedAsideExports, (std::vector<std::string>{"edited-a.md", "edited-b.txt"}))
        << "names already known are not listed again";

    // \"edited-0.srt\" sorts before both known names but is listed last: order holds within one
    // call, and entries already listed keep their places. The set of known names below is sorted
    // throughout, so there it comes first.
    session.exportFiles().noteMovedAside({"edited-0.srt", "edited-a.md"});
    EXPECT_EQ(fixture.state().movedAsideExports,
              (std::vector<std::string>{"edited-a.md", "edited-b.txt", "edited-0.srt"}))
        << "a later name goes after the earlier ones";
    EXPECT_EQ(fixture.state().knownEditedExports,
              (std::set<std::string>{"edited-0.srt", "edited-a.md", "edited-b.txt"}));
}

// Replaces an export file the rewrite made read-only, as a user's editor would.
void editByHand(const std::filesystem::path& session, const std::string& bytes) {
    const auto file = SessionPaths::exportFile("md", session);
    // Writing into a read-only file would fail to open it, whereas removing it depends on the
    // folder's permissions; a new, writable file then takes its name.
    std::filesystem::remove(file);
    std::ofstream(file) << bytes;
}

TEST(ReviewSessionExports, ARewriteListsTheHandEditedFilesItMovedAsideOnceEach) {
    Fixture fixture;
    const auto session = fixture.state().session;
    // The flag is set again before each rewrite in this test, since a successful one clears it and
    // the next would then do nothing.
    fixture.state().exports->pending = true;
    ASSERT_EQ(fixture.rewritten(), std::nullopt);
    EXPECT_TRUE(fixture.state().movedAsideExports.empty()) << "the first write moves nothing aside";

    editByHand(session, "# My notes\n");
    fixture.state().exports->pending = true;
    ASSERT_EQ(fixture.rewritten(), std::nullopt);
    const auto first = ReviewReading::editedExports(session);
    // Stops here unless exactly one copy was kept, because `first.begin()` is dereferenced at the
    // end.
    ASSERT_EQ(first.size(), 1u) << "the edit was kept";
    EXPECT_EQ(fixture.state().movedAsideExports, std::vector<std::string>(first.begin(), first.end()));

    // A reread finds the same kept file: not listed again.
    fixture.session->labelRereads().adopt({.fresh = ReviewReading::load(session, std::nullopt, testsupport::testEnv()).snapshot});
    EXPECT_EQ(fixture.state().movedAsideExports.size(), 1u);

    editByHand(session, "# Second notes\n");
    fixture.state().exports->pending = true;
    ASSERT_EQ(fixture.rewritten(), std::nullopt);
    auto both = ReviewReading::editedExports(session);
    ASSERT_EQ(both.size(), 2u);
    // Taking out the name known from the first round leaves only the second copy, so the expected
    // order does not rest on how the two names happen to sort.
    for (const auto& name : first) both.erase(name);
    EXPECT_EQ(fixture.state().movedAsideExports,
              (std::vector<std::string>{*first.begin(), *both.begin()}))
        << "the later copy goes after the earlier one";
}

TEST(ReviewSessionExports, AnOwedRewriteWaitsAgainOnlyWhileTheReviewIsOpen) {
    {
        Fixture fixture;
        fixture.session->exportFiles().markPending();
        EXPECT_TRUE(fixture.session->exports().pending);
        EXPECT_TRUE(fixture.state().exports->timer.has_value()) << "the wait started";
    }
    {
        Fixture fixture;
        // Closing the edit queue is what makes the review count as closed here; `markPending()`
        // then leaves both the flag and the timer untouched.
        fixture.editQueue().close();
        fixture.session->exportFiles().markPending();
        EXPECT_FALSE(fixture.session->exports().pending);
        EXPECT_FALSE(fixture.state().exports->timer.has_value()) << "no wait on a closed review";
    }
}

}  // namespace ReviewSessionExportsTests
}  // namespace auren
