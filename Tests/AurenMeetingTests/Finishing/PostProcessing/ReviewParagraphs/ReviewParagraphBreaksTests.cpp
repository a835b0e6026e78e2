/*
 * Exercises the breaks and joins set on turns, which are kept as marks belonging to one run.
 * insert() and join() set a mark; active() moves the marks to the run it is given, drops those
 * whose turn is gone and returns the remaining breaks. Because active() changes the state, joins()
 * and runID() are read after it. A change of run drops the marks unless the callback keeps the old
 * run or a carry-over, opened by beginCarryOver() and closed by endCarryOver(), saves the breaks.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenMeeting/Finishing/PostProcessing/ReviewParagraphs/ReviewParagraphBreaks.hpp"

namespace auren {
namespace ReviewParagraphBreaksTests {

// The tests vary the ID and the track; times and speaker are the same for each turn built here.
ProjectedTurn turn(std::string id, std::string track = "mic") {
    return ProjectedTurn{.id = std::move(id), .track = std::move(track), .start = 0, .end = 1, .speakerID = std::string("S1")};
}

// Callbacks for active(): the first two answer whether the marks of the old run may stay, and
// unchanged maps a turn ID to itself, meaning no rename.
bool neverKept(const std::string&) { return false; }
bool alwaysKept(const std::string&) { return true; }
std::string unchanged(const std::string& id) { return id; }

// A break on t2 and a join on t3, both under run "r1".
ReviewParagraphBreaks marked() {
    ReviewParagraphBreaks breaks;
    breaks.insert(turn("t2"), "r1");
    breaks.join(turn("t3"), "r1");
    return breaks;
}

TEST(ReviewParagraphBreaks, MarksBelongToOneRunAndOneMarkPerTurn) {
    ReviewParagraphBreaks breaks = marked();
    EXPECT_FALSE(breaks.isEmpty());
    EXPECT_EQ(breaks.joins(), (std::set<std::string>{"t3"}));
    breaks.insert(turn("t3"), "r1");  // a break replaces the turn's join
    EXPECT_TRUE(breaks.joins().empty());
    breaks.join(turn("t9"), "r2");  // another run drops the old marks first
    EXPECT_EQ(breaks.runID(), std::optional<std::string>("r2"));
    EXPECT_EQ(breaks.joins(), (std::set<std::string>{"t9"}));
    // The breaks on t2 and t3 were set under r1 and went when the join came in under r2, so
    // showing both turns again doesn't bring them back.
    EXPECT_EQ(breaks.active({turn("t2"), turn("t3"), turn("t9")}, "r2", neverKept, unchanged), std::set<std::string>{});
    // Marks set under no run: a run differs from none, and none is never kept.
    ReviewParagraphBreaks none;
    none.insert(turn("t1"), std::nullopt);
    // Going from no run to no run is no change, so the mark stays although neverKept would refuse
    // it.
    EXPECT_EQ(none.active({turn("t1")}, std::nullopt, neverKept, unchanged), (std::set<std::string>{"t1"}));
    EXPECT_EQ(none.active({turn("t1")}, "r1", alwaysKept, unchanged), std::set<std::string>{});
    EXPECT_TRUE(none.isEmpty());
    breaks = marked();
    breaks.clearJoins();
    EXPECT_TRUE(breaks.joins().empty());
    EXPECT_EQ(breaks.active({turn("t2")}, "r1", neverKept, unchanged), (std::set<std::string>{"t2"}));
}

TEST(ReviewParagraphBreaks, ActiveKeepsTheMarksTheShownTurnsStillCarry) {
    const std::vector<ProjectedTurn> shown = {turn("t1"), turn("t2"), turn("t3")};
    // Maps t2 to n2, as if the new run showed the same turn under another ID.
    const auto renamed = [](const std::string& id) { return id == "t2" ? std::string("n2") : id; };
    struct Case {
        std::string name;
        std::vector<ProjectedTurn> turns;
        std::optional<std::string> runID;
        bool kept;
        int carryOvers;
        std::function<std::string(const std::string&)> resolve;
        std::set<std::string> breaks;
        std::set<std::string> joins;
    };
    // A mark remembers its track, so t2 shown on system loses the break set on mic although the ID
    // matches. In the carry-over case the break on t2 resolves to n2, which is shown, and moves
    // there; the join on t3 goes even though t3 is still shown under its own ID.
    const std::vector<Case> cases = {
        {"the same run keeps both", shown, "r1", false, 0, unchanged, {"t2"}, {"t3"}},
        {"a turn no longer shown loses its mark", {turn("t1"), turn("t3")}, "r1", false, 0, unchanged, {}, {"t3"}},
        {"a turn now on another track loses its mark", {turn("t2", "system"), turn("t3")}, "r1", false, 0, unchanged,
         {}, {"t3"}},
        {"a changed run that keeps the turns keeps both", shown, "r2", true, 0, unchanged, {"t2"}, {"t3"}},
        {"a changed run, not kept, no carry-over: every mark goes", shown, "r2", false, 0, unchanged, {}, {}},
        {"a changed run carried over keeps the breaks, moved, and drops the joins",
         {turn("t1"), turn("n2"), turn("t3")}, "r2", false, 1, renamed, {"n2"}, {}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        ReviewParagraphBreaks breaks = marked();
        for (int i = 0; i < each.carryOvers; ++i) breaks.beginCarryOver();
        // The callback receives the run the marks were set under, not the new one. The check
        // inside runs only when active() calls it, so it doesn't prove that a call took place.
        const auto keeps = [&](const std::string& old) {
            EXPECT_EQ(old, "r1");
            return each.kept;
        };
        // Has to run before the two checks below, which read the state it leaves behind.
        EXPECT_EQ(breaks.active(each.turns, each.runID, keeps, each.resolve), each.breaks);
        EXPECT_EQ(breaks.joins(), each.joins);
        EXPECT_EQ(breaks.runID(), each.runID);
        // The marks now belong to the new run: asking again changes nothing.
        EXPECT_EQ(breaks.active(each.turns, each.runID, neverKept, unchanged), each.breaks);
    }
}

TEST(ReviewParagraphBreaks, TwoMarksResolvingToOneTurnLeaveOne) {
    ReviewParagraphBreaks breaks;
    breaks.insert(turn("a"), "r1");
    breaks.join(turn("b"), "r1");
    // Sends a and b to the same turn, which can carry a single mark. The check adds up both kinds,
    // so it doesn't matter whether the break or the join survives.
    const auto merged = [](const std::string&) { return std::string("m"); };
    const std::set<std::string> active = breaks.active({turn("m")}, "r1", alwaysKept, merged);
    EXPECT_EQ(active.size() + breaks.joins().size(), 1U);
}

TEST(ReviewParagraphBreaks, ACarryOverEndsWithTheNewTurnsAndNeverGoesBelowZero) {
    ReviewParagraphBreaks breaks = marked();
    breaks.beginCarryOver();
    EXPECT_EQ(breaks.carryOvers(), 1);
    // The change gave a new run: the breaks on turns still shown stay.
    breaks.endCarryOver({turn("t2"), turn("t3")}, "r2");
    EXPECT_EQ(breaks.carryOvers(), 0);
    EXPECT_EQ(breaks.runID(), std::optional<std::string>("r2"));
    EXPECT_TRUE(breaks.joins().empty());
    // The carried break now belongs to r2, so it stays with no carry-over open and a callback that
    // refuses.
    EXPECT_EQ(breaks.active({turn("t2")}, "r2", neverKept, unchanged), (std::set<std::string>{"t2"}));
    // An end without a matching begin leaves the count at 0 instead of taking it to -1, which
    // would cancel out the next begin.
    breaks.endCarryOver({turn("t2")}, "r2");
    EXPECT_EQ(breaks.carryOvers(), 0);
    // Without a carry-over a new run drops everything.
    breaks.endCarryOver({turn("t2")}, "r3");
    EXPECT_TRUE(breaks.isEmpty());
    ReviewParagraphBreaks empty;
    EXPECT_EQ(empty.active({turn("t1")}, "r9", neverKept, unchanged), std::set<std::string>{});
    // The new run is taken on even when there are no marks to move.
    EXPECT_EQ(empty.runID(), std::optional<std::string>("r9"));
}

}  // namespace ReviewParagraphBreaksTests
}  // namespace auren
