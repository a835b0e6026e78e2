/*
 * Checks the decisions ReviewSaveRules takes on plain values: whether saved lines have the shape
 * of a link or of a confirmation, which shown splits became which saved lines, what an automatic
 * merge has to write, and which learning requests stay owed. Small builders wrap the edit actions,
 * and batch() turns a list of them into journal lines numbered by place, so an expectation can
 * name a saved line by its id. No session, disk or executor takes part, and the tests share no
 * state.
 */
#include "AurenMeeting/Workspace/Review/Saving/ReviewSaveRules.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace auren {
namespace ReviewSaveRulesTests {

using Requests = std::map<std::string, ReviewEnrollRequest>;

// Sets the id and the action alone; the other fields keep their defaults, so a rule under test
// can't lean on author, time or batch.
SpeakerEdit line(std::string id, SpeakerEditAction action) {
    SpeakerEdit edit;
    edit.id = std::move(id);
    edit.action = std::move(action);
    return edit;
}
// The number is the size before the push, so three actions become E1, E2 and E3 in the order
// given.
std::vector<SpeakerEdit> batch(const std::vector<SpeakerEditAction>& actions) {
    std::vector<SpeakerEdit> lines;
    for (const auto& action : actions) lines.push_back(line("E" + std::to_string(lines.size() + 1), action));
    return lines;
}
SpeakerEditAction linkOf(std::string speaker, std::string person = "P1") {
    return {SpeakerEditAction::LinkProfile{std::move(speaker), std::move(person)}};
}
SpeakerEditAction renameOf(std::string speaker, std::string name = "Ann") {
    return {SpeakerEditAction::Rename{std::move(speaker), std::move(name)}};
}
SpeakerEditAction mergeOf(std::string from, std::string into) {
    return {SpeakerEditAction::Merge{std::move(from), std::move(into)}};
}
// The cut is at the same word for every turn, so two splits differ by their turn id alone.
SpeakerEditAction splitOf(std::string turn) {
    return {SpeakerEditAction::SplitTurn{std::move(turn), WordRef{"seg", 1}}};
}
SpeakerEditAction reassignOf(std::string turn, std::string to) {
    return {SpeakerEditAction::ReassignTurns{{std::move(turn)}, std::move(to)}};
}
SpeakerEditAction excludeOf(std::vector<std::string> turns) {
    return {SpeakerEditAction::ExcludeFromEnrollment{std::move(turns)}};
}

// Speaker and exclusion are what the merge rule is tested on; track, times and score are fixed
// filler.
ProjectedTurn turnOf(std::string id, std::string speaker, bool excluded = false) {
    return ProjectedTurn{.id = std::move(id),
                         .track = "mic",
                         .start = 0,
                         .end = 1,
                         .speakerID = std::move(speaker),
                         .assignmentScore = 1,
                         .excludedFromEnrollment = excluded};
}
// Reads as "speaker may be merged into anchor": suggestionOf("S2", "S1", true) leads to
// mergeOf("S2", "S1") below. The person and the 0.1 are the same in all suggestions.
MeetingVoiceSuggestion suggestionOf(std::string speaker, std::string anchor, bool mergeable) {
    return MeetingVoiceSuggestion{std::move(speaker), "P1", "Ann", std::move(anchor), 0.1, mergeable};
}

TEST(ReviewSaveRules, ALinkBatchIsALinkAndARenameOfTheSpeakerThenOnlyPeopleLevelActions) {
    // Serves both as a batch's first line and as the action asked for in `after`, so the two match
    // by value. The row with another leading action differs from it by its turn alone, T2 instead
    // of T1.
    const SpeakerEditAction created = reassignOf("T1", "S9");
    struct Case {
        const char* name;
        std::vector<SpeakerEditAction> actions;
        std::optional<SpeakerEditAction> after;
        bool claimed;
    };
    // All rows are asked about S1. After S1's own link and rename the tail may hold merges,
    // rejections and even another speaker's link and rename, but a split there refuses the batch.
    // With `after` set, that action must come first and the link and rename must still follow it.
    const std::vector<Case> cases{
        {"a link and a rename", {linkOf("S1"), renameOf("S1")}, std::nullopt, true},
        {"with merges and rejections after", {linkOf("S1"), renameOf("S1"), mergeOf("S2", "S1"),
                                              SpeakerEditAction{SpeakerEditAction::RejectProfile{"S2", "P2"}},
                                              linkOf("S2"), renameOf("S2")},
         std::nullopt, true},
        {"the link alone", {linkOf("S1")}, std::nullopt, false},
        {"a trailing split", {linkOf("S1"), renameOf("S1"), splitOf("T1")}, std::nullopt, false},
        {"another speaker's link", {linkOf("S2"), renameOf("S2")}, std::nullopt, false},
        {"a rename of another speaker", {linkOf("S1"), renameOf("S2")}, std::nullopt, false},
        {"rename before link", {renameOf("S1"), linkOf("S1")}, std::nullopt, false},
        {"after the creating action", {created, linkOf("S1"), renameOf("S1")}, created, true},
        {"a leading action not asked for", {created, linkOf("S1"), renameOf("S1")}, std::nullopt, false},
        {"another leading action", {reassignOf("T2", "S9"), linkOf("S1"), renameOf("S1")}, created, false},
        {"the creating action missing", {linkOf("S1"), renameOf("S1")}, created, false},
        {"nothing", {}, std::nullopt, false},
        {"nothing after the creating action", {}, created, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReviewSaveRules::isLinkBatch(batch(c.actions), "S1", c.after), c.claimed) << c.name;
    }
}

TEST(ReviewSaveRules, AConfirmBatchIsPairsOfALinkAndARenameOfOneSpeaker) {
    struct Case {
        const char* name;
        std::vector<SpeakerEditAction> actions;
        bool claimed;
    };
    // The pairs may name different speakers, as S1 and S2 do, but within a pair the link comes
    // first and both lines name the same one. Three lines leave the last link without its rename,
    // which refuses the whole batch, and an empty batch confirms nothing.
    const std::vector<Case> cases{
        {"one pair", {linkOf("S1"), renameOf("S1")}, true},
        {"two pairs", {linkOf("S1"), renameOf("S1"), linkOf("S2", "P2"), renameOf("S2", "Bo")}, true},
        {"empty", {}, false},
        {"three lines", {linkOf("S1"), renameOf("S1"), linkOf("S2")}, false},
        {"a rename of another speaker", {linkOf("S1"), renameOf("S2")}, false},
        {"rename first", {renameOf("S1"), linkOf("S1")}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(ReviewSaveRules::isConfirmBatch(batch(c.actions)), c.claimed) << c.name;
}

TEST(ReviewSaveRules, SavedSplitsFollowOnlyABatchOfAsManyLinesAsActionsShown) {
    const std::vector<SpeakerEditAction> shown{renameOf("S1"), splitOf("T1"), splitOf("T2")};
    // Parallel to `shown`: O2 is the id under which the split of T1 is shown, O3 that of T2.
    const std::vector<std::string> ids{"O1", "O2", "O3"};

    // Matching goes by place. The second place is a split on both sides, so O2 maps to E2; the
    // third was shown as a split but saved as a rename, so O3 gets no entry.
    EXPECT_EQ(ReviewSaveRules::savedSplits(shown, ids, batch({renameOf("S1"), splitOf("T1"), renameOf("S2")})),
              (std::map<std::string, std::string>{{"O2", "E2"}}))
        << "only where both are splits";
    // The first three lines match what was shown, yet the fourth makes the counts differ and no
    // split is mapped, not even O2.
    EXPECT_TRUE(
        ReviewSaveRules::savedSplits(shown, ids, batch({renameOf("S1"), splitOf("T1"), splitOf("T2"), renameOf("S2")}))
            .empty())
        << "one line more";
    EXPECT_TRUE(ReviewSaveRules::savedSplits({}, {}, {}).empty());
}

TEST(ReviewSaveRules, AnAutomaticMergeExcludesTheTurnsStillEnrolledThenMergesEachMergeableSpeaker) {
    // S2 has two turns still enrolled (T2, T5) and one excluded (T3); S3's single turn is
    // excluded; S4 has no turn and its suggestion is not mergeable.
    const std::vector<ProjectedTurn> turns{turnOf("T1", "S1"), turnOf("T2", "S2"), turnOf("T3", "S2", true),
                                           turnOf("T4", "S3", true), turnOf("T5", "S2")};
    const std::vector<MeetingVoiceSuggestion> suggestions{suggestionOf("S2", "S1", true),
                                                          suggestionOf("S3", "S1", true),
                                                          suggestionOf("S4", "S1", false)};

    // The vectors are compared in order: one exclusion that gathers the enrolled turns comes
    // before the merges, and the merges keep the order of the suggestions. S4 adds neither.
    EXPECT_EQ(ReviewSaveRules::autoMergeActions(suggestions, turns, std::nullopt),
              (std::vector<SpeakerEditAction>{excludeOf({"T2", "T5"}), mergeOf("S2", "S1"), mergeOf("S3", "S1")}))
        << "S3's turns are all excluded already: only its merge";
    // Leaving S2 out drops its exclusion as well as its merge, so T2 and T5 stay enrolled.
    EXPECT_EQ(ReviewSaveRules::autoMergeActions(suggestions, turns, "S2"),
              (std::vector<SpeakerEditAction>{mergeOf("S3", "S1")}))
        << "the speaker being named is left alone";
    // The sole suggestion is for the speaker being named, so nothing is written, not even an empty
    // exclusion.
    EXPECT_TRUE(ReviewSaveRules::autoMergeActions({suggestionOf("S2", "S1", true)}, turns, "S2").empty());
    EXPECT_TRUE(ReviewSaveRules::autoMergeActions({}, turns, std::nullopt).empty());
}

TEST(ReviewSaveRules, LearningRequestsKeepTheBatchesOfOneEpochAndANewerEpochReplacesThem) {
    Requests requests = ReviewSaveRules::owed({}, {"P1"}, true, 3, "B1");
    // Same epoch, so B2 joins B1 for P1, while P2 starts with B2. The map is moved in and the
    // returned one takes its place, which carries the requests from step to step.
    requests = ReviewSaveRules::owed(std::move(requests), {"P1", "P2"}, true, 3, "B2");
    EXPECT_EQ(requests, (Requests{{"P1", {3, {"B1", "B2"}}}, {"P2", {3, {"B2"}}}}));

    // Epoch 4 is newer than the 3 stored for P1, so B1 and B2 are discarded rather than extended.
    requests = ReviewSaveRules::owed(std::move(requests), {"P1"}, true, 4, std::nullopt);
    EXPECT_EQ(requests.at("P1"), (ReviewEnrollRequest{4, {""}})) << "voices were forgotten meanwhile; no batch: \"\"";

    // With learning off the people named lose their requests and gain none: P2 is gone, P9 is not
    // added, and P1, not named, keeps its own.
    requests = ReviewSaveRules::owed(std::move(requests), {"P2", "P9"}, false, 4, "B3");
    EXPECT_EQ(requests, (Requests{{"P1", {4, {""}}}})) << "not learning drops the requests";
}

}  // namespace ReviewSaveRulesTests
}  // namespace auren
