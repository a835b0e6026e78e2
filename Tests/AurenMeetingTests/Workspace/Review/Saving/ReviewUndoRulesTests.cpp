/*
 * Checks the rules that decide what an undo reverts and what it leaves behind, as plain functions
 * over journal lines, views, stacks and maps. Nothing here opens a session or pumps an executor;
 * small builders fill in just the fields that a case needs. The cases cover choosing a batch's
 * live lines, recognising the batch that reverts them, withdrawing its enroll requests, putting an
 * entry back into the stack and following chains of runs or copies.
 */
#include "AurenMeeting/Workspace/Review/Saving/ReviewUndoRules.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace auren {
namespace ReviewUndoRulesTests {

using Requests = std::map<std::string, ReviewEnrollRequest>;

// The default run is the one viewOf() gives its view, so a line falls outside the view only when a
// test names another run.
SpeakerEdit line(std::string id, std::optional<std::string> batch, SpeakerEditAction action,
                 std::string run = "R1") {
    SpeakerEdit edit;
    edit.id = std::move(id);
    edit.batchID = std::move(batch);
    edit.baseRunID = std::move(run);
    edit.action = std::move(action);
    return edit;
}
SpeakerEditAction linkOf(std::string speaker, std::string person) {
    return {SpeakerEditAction::LinkProfile{std::move(speaker), std::move(person)}};
}
SpeakerEditAction renameOf(std::string speaker) { return {SpeakerEditAction::Rename{std::move(speaker), "Ann"}}; }
SpeakerEditAction revertOf(std::string edit) { return {SpeakerEditAction::Revert{std::move(edit)}}; }

// Leaving out `newest` gives a view without an undoable batch, which makes no batch the newest.
SpeakerProjection viewOf(std::vector<std::string> applied, std::optional<std::string> newest = std::nullopt) {
    SpeakerProjection view;
    view.runID = "R1";
    view.appliedEditIDs = std::move(applied);
    view.lastUndoableBatchID = std::move(newest);
    return view;
}

// A line is live when its batch matches, its run is the view's and the view lists it as applied.
// E5 fails for B1 because it belongs to B2.
TEST(ReviewUndoRules, AnUndoTakesBackTheBatchsLinesOfTheViewsRunThatAreStillInEffect) {
    const std::vector<SpeakerEdit> journal{
        line("E1", "B1", linkOf("S1", "P1")), line("E2", "B1", renameOf("S1")),
        line("E3", "B1", linkOf("S2", "P2")), line("E4", "B1", linkOf("S3", "P3"), "R0"),
        line("E5", "B2", renameOf("S2")),     line("B1", std::nullopt, renameOf("S4")),
    };

    const auto undo = ReviewUndoRules::plan("B1", viewOf({"E1", "E2", "E4", "E5", "B1"}, "B2"), journal);
    EXPECT_EQ(undo.live, (std::vector<std::string>{"E1", "E2", "B1"}))
        << "E3 is no longer in effect, E4 is of another run, a line without a batch is keyed by its id";
    // Only live links count: P2 was linked by E3 and P3 by E4, and neither line is live.
    EXPECT_EQ(undo.linkedPeople, (std::vector<std::string>{"P1"}));
    EXPECT_FALSE(undo.newest);
    EXPECT_TRUE(ReviewUndoRules::plan("B2", viewOf({"E5"}, "B2"), journal).newest);
    // The view applies only E3, which this shorter journal lacks, so nothing is left to revert.
    EXPECT_TRUE(ReviewUndoRules::plan("B1", viewOf({"E3"}), {journal[0], journal[1]}).live.empty());
}

// The order of the reverts does not matter, as E2 before E1 shows. One line that repeats an edit,
// names one that is not live or is no revert at all makes the answer false.
TEST(ReviewUndoRules, TheUndosBatchIsRevertsOfDifferentLiveLinesOnly) {
    const std::vector<std::string> live{"E1", "E2"};
    EXPECT_TRUE(ReviewUndoRules::isRevertOf({line("U1", "X", revertOf("E2")), line("U2", "X", revertOf("E1"))}, live));
    EXPECT_FALSE(ReviewUndoRules::isRevertOf({line("U1", "X", revertOf("E1")), line("U2", "X", revertOf("E1"))}, live))
        << "the same edit twice";
    EXPECT_FALSE(ReviewUndoRules::isRevertOf({line("U1", "X", revertOf("E3"))}, live));
    EXPECT_FALSE(ReviewUndoRules::isRevertOf({line("U1", "X", renameOf("S1"))}, live));
}

// P1 loses its only batch, so its whole request goes. P2 keeps B2, P3 is untouched because it was
// not among the linked people, and P9 has no request and is passed over.
TEST(ReviewUndoRules, AnUndoneLinkTakesItsBatchOutOfTheRequestsOfThePeopleItLinked) {
    const Requests requests{{"P1", {2, {"B1"}}}, {"P2", {2, {"B1", "B2"}}}, {"P3", {2, {"B1"}}}};
    EXPECT_EQ(ReviewUndoRules::withdrawn(requests, "B1", {"P1", "P2", "P9"}),
              (Requests{{"P2", {2, {"B2"}}}, {"P3", {2, {"B1"}}}}));
}

// Keeps the stack sorted by order: 3 goes between 1 and 4, at index 1, and 7 is newer than all
// three, so it goes to the end, at index 3.
TEST(ReviewUndoRules, AnEntryGoesBackBeforeTheFirstNewerOne) {
    const std::vector<ReviewUndoEntry> stack{{1, {"B1"}}, {4, {"B4"}}, {6, {"B6"}}};
    EXPECT_EQ(ReviewUndoRules::restorePlace(stack, 3), 1u);
    EXPECT_EQ(ReviewUndoRules::restorePlace(stack, 7), 3u);
    EXPECT_EQ(ReviewUndoRules::restorePlace({}, 0), 0u);
}

// The map leads from a run to the older run whose turns it kept, and is followed over several
// steps: R3 to R2 to R1. Two missing runs match each other, but a missing run does not match a
// named one.
TEST(ReviewUndoRules, AnUndoBelongsToTheLabelsOfItsRunOrOfARunThatKeptItsTurns) {
    const std::map<std::string, std::string> kept{{"R2", "R1"}, {"R3", "R2"}};
    EXPECT_TRUE(ReviewUndoRules::sameRun(kept, std::nullopt, std::nullopt));
    EXPECT_TRUE(ReviewUndoRules::sameRun(kept, "R1", "R1"));
    EXPECT_TRUE(ReviewUndoRules::sameRun(kept, "R3", "R1"));
    EXPECT_FALSE(ReviewUndoRules::sameRun(kept, "R1", "R3")) << "an older run keeps nothing of a newer one";
    EXPECT_FALSE(ReviewUndoRules::sameRun(kept, "R9", "R1"));
    EXPECT_FALSE(ReviewUndoRules::sameRun(kept, "R1", std::nullopt));
    EXPECT_FALSE(ReviewUndoRules::sameRun(kept, std::nullopt, "R1"));
}

// In the loop, TR1 leads to TR2 and TR3, and the next step would return to TR1, which was already
// visited, so the answer is TR3. Without that stop the walk would not end.
TEST(ReviewUndoRules, TheStandInFollowsRestoredCopiesToTheEndAndStopsAtALoop) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> copies;
        std::string standIn;
    };
    const std::vector<Case> cases{
        {"no copy", {{"TR9", "TR8"}}, "TR1"},
        {"a two-step chain", {{"TR1", "TR2"}, {"TR2", "TR3"}}, "TR3"},
        {"a loop", {{"TR1", "TR2"}, {"TR2", "TR3"}, {"TR3", "TR1"}}, "TR3"},
        {"a copy of itself", {{"TR1", "TR1"}}, "TR1"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReviewUndoRules::standIn(c.copies, "TR1"), c.standIn) << c.name;
}

}  // namespace ReviewUndoRulesTests
}  // namespace auren
