/*
 * Pins down where opening a meeting leads, what its menu offers and how the list is ordered. The
 * checks call static policy functions on hand-built rows, with no storage or window involved. The
 * starting row is one that can be reviewed, and each case changes what it wants to examine. Live
 * rows are expected to move to the front without disturbing the order of the others, and session
 * ids have to match exactly, including case.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AurenMeeting/Workspace/MeetingList/MeetingOpenPolicy.hpp"

namespace auren {
namespace MeetingOpenPolicyTests {

using Target = MeetingOpenPolicy::Target;

// The defaults describe a finished, labelled meeting with a run id and an exited recorder, which
// canReview accepts. A case that changes one field therefore shows the effect of that field alone.
SessionSummary row(std::string id, SessionState state = SessionState::complete) {
    SessionSummary summary;
    summary.id = std::move(id);
    summary.state = state;
    summary.manifestStatus = "complete";
    summary.transcriptID = "T1";
    summary.speakerState = SpeakerLabelState::labelled;
    summary.runID = "R1";
    summary.liveness = RecorderLiveness::exited;
    return summary;
}

std::vector<std::string> ids(const std::vector<SessionSummary>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.id);
    return out;
}

// Compares the whole list, so adding, renaming or reordering a target fails here. Parsing is
// case-sensitive: "Review" gives no value instead of falling back to a target.
TEST(MeetingOpenPolicy, TargetsKeepTheirRawValuesAndOrder) {
    std::vector<std::string> raw;
    for (const auto& entry : allCases<Target>()) raw.emplace_back(entry.rawValue);
    EXPECT_EQ(raw, (std::vector<std::string>{"live", "review", "transcript", "none"}));
    EXPECT_EQ(fromRawValue<Target>("review"), Target::review);
    EXPECT_EQ(fromRawValue<Target>("Review"), std::nullopt);
}

TEST(MeetingOpenPolicy, AFinishedMeetingLeadsToReviewItsTranscriptOrNowhere) {
    struct Case {
        const char* name;
        std::function<void(SessionSummary&)> change;
        bool inUse;
        bool canReview;
    };
    // The last two cases show that an interrupted or damaged session can still be reviewed as long
    // as its labels exist. A missing run id, a use, a running labelling or a background job each
    // rule review out on their own.
    const std::vector<Case> cases{
        {"labelled and free", [](SessionSummary&) {}, false, true},
        {"in use", [](SessionSummary&) {}, true, false},
        {"no labels", [](SessionSummary& r) { r.runID.reset(); }, false, false},
        {"recording", [](SessionSummary& r) { r.state = SessionState::recording; }, false, false},
        {"processing", [](SessionSummary& r) { r.state = SessionState::processing; }, false, false},
        {"labelling runs", [](SessionSummary& r) { r.speakerState = SpeakerLabelState::running; }, false, false},
        {"a background job works on it", [](SessionSummary& r) { r.jobInProgress = "summary"; }, false, false},
        {"a final transcript is made", [](SessionSummary& r) { r.jobInProgress = "deepTranscription"; }, false,
         false},
        {"interrupted with labels", [](SessionSummary& r) { r.state = SessionState::interrupted; }, false, true},
        {"damaged with labels", [](SessionSummary& r) { r.state = SessionState::damaged; }, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built afresh for each case, so one case's change can't leak into the next.
        SessionSummary summary = row("M1");
        c.change(summary);
        EXPECT_EQ(MeetingOpenPolicy::canReview(summary, c.inUse), c.canReview);
        // The last argument matters only when review is ruled out: true then gives the transcript
        // and false gives nowhere to go. For a meeting that can be reviewed, both calls must
        // return review.
        EXPECT_EQ(MeetingOpenPolicy::finishedTarget(summary, c.inUse, true),
                  c.canReview ? Target::review : Target::transcript);
        EXPECT_EQ(MeetingOpenPolicy::finishedTarget(summary, c.inUse, false),
                  c.canReview ? Target::review : Target::none);
    }
}

TEST(MeetingOpenPolicy, OpeningARowShowsTheLiveViewThroughOneOpenItem) {
    // The expected menu is a single enabled item, compared as a whole list, so an extra entry
    // fails the test too.
    const std::vector<MeetingOpenPolicy::MenuItem> open{{MeetingOpenPolicy::MenuItem::Action::open, "Open", true}};
    // Goes through all 3 x 3 x 2 x 2 = 36 combinations. The live id may be absent, this row's or
    // another row's, and neither it nor the state, the use or the export may change the target.
    for (const auto state : {SessionState::recording, SessionState::complete, SessionState::damaged}) {
        for (const auto& live : {std::optional<std::string>(), std::optional<std::string>("M1"),
                                                      std::optional<std::string>("M2")}) {
            for (const bool inUse : {false, true}) {
                for (const bool hasExport : {false, true}) {
                    const SessionSummary summary = row("M1", state);
                    EXPECT_EQ(MeetingOpenPolicy::target(summary, live, inUse, hasExport), Target::live);
                    EXPECT_EQ(MeetingOpenPolicy::menuItems(summary, live, inUse, hasExport), open);
                }
            }
        }
    }
    EXPECT_EQ(MeetingOpenPolicy::openTitle(Target::live), "Open");
    EXPECT_EQ(MeetingOpenPolicy::openTitle(Target::review), "Open");
    EXPECT_EQ(MeetingOpenPolicy::openTitle(Target::transcript), "Open");
    // With nowhere to go there is no title at all, not an empty one.
    EXPECT_EQ(MeetingOpenPolicy::openTitle(Target::none), std::nullopt);
}

TEST(MeetingOpenPolicy, TheLiveRowsComeFirstAndNothingElseMoves) {
    const std::vector<SessionSummary> rows{
        row("A"), row("B", SessionState::recording), row("C", SessionState::processing), row("D"),
        row("E", SessionState::recording), row("F", SessionState::interrupted),
    };
    struct Case {
        const char* name;
        std::optional<std::string> liveSessionID;
        std::vector<std::string> expected;
    };
    // A row leads if it is recording or has the live id; processing doesn't count. Leading rows
    // keep their order in the list, so with "D" live the result starts B, D, E and not D, B, E. An
    // id that matches no row, or an empty one, gives the same order as no id.
    const std::vector<Case> cases{
        {"no live id", std::nullopt, {"B", "E", "A", "C", "D", "F"}},
        {"the id of a finished row", "D", {"B", "D", "E", "A", "C", "F"}},
        {"the id of a recording row", "E", {"B", "E", "A", "C", "D", "F"}},
        {"an id of no row", "Z", {"B", "E", "A", "C", "D", "F"}},
        {"an id that differs in case", "d", {"B", "E", "A", "C", "D", "F"}},
        {"an empty id", "", {"B", "E", "A", "C", "D", "F"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(MeetingOpenPolicy::ordered(rows, c.liveSessionID)), c.expected);
    }
    EXPECT_TRUE(MeetingOpenPolicy::ordered({}, "A").empty());

    // Rows that share an id are kept, each once, in their order.
    std::vector<SessionSummary> twins{row("A"), row("X"), row("X"), row("B", SessionState::recording)};
    // The ids are equal, so the names are what tells the two rows apart after sorting.
    twins[1].name = "first";
    twins[2].name = "second";
    const auto sorted = MeetingOpenPolicy::ordered(twins, "X");
    // Both X rows match the live id and B is recording, so A, first in the input, ends up last.
    ASSERT_EQ(ids(sorted), (std::vector<std::string>{"X", "X", "B", "A"}));
    EXPECT_EQ(sorted[0].name, "first");
    EXPECT_EQ(sorted[1].name, "second");
}

// An absent id matches nothing, not even an empty string, so "no session" and "a session with an
// empty id" stay distinct.
TEST(MeetingOpenPolicy, TheLiveViewIsKeptOnlyForTheSameSession) {
    EXPECT_TRUE(MeetingOpenPolicy::keepsLiveView("M1", "M1"));
    EXPECT_FALSE(MeetingOpenPolicy::keepsLiveView("M1", "M2"));
    EXPECT_FALSE(MeetingOpenPolicy::keepsLiveView("M1", "m1"));
    EXPECT_FALSE(MeetingOpenPolicy::keepsLiveView(std::nullopt, "M1"));
    EXPECT_FALSE(MeetingOpenPolicy::keepsLiveView(std::nullopt, ""));
}

}  // namespace MeetingOpenPolicyTests
}  // namespace auren
