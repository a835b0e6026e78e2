/*
 * Drives turn splitting on a review opened over two spoken turns and checks both the answer the
 * caller gets and the operation that reaches the engine. A chosen word is numbered in the words of
 * the revision it was picked under, so the session first carries it through the word changes
 * recorded in the edit queue, then splits at the carried place or refuses with a sentence. The
 * tests change the queue or session state by hand between opening and asking, which imitates edits
 * that arrived in between. The last tests ask the synchronous questions behind a split: the
 * refusal, the place a word falls at, and whether an older labelling run still counts.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeetingTests/Workspace/Review/SpokenReview.hpp"

namespace auren {
namespace ReviewSessionSplitsTests {

using Operation = ReviewSession::Operation;
using testsupport::errorOf;
using testsupport::SpokenReview;
using testsupport::SpokenTurn;

// These sentences are compared whole with what the session returns or throws, so a change of
// wording there must be made here too.
constexpr const char* labelledAgain = "The speakers were labelled again since; choose where to split again.";
constexpr const char* editedMeanwhile =
    "That word was edited while the split was being chosen; choose where to split again.";
constexpr const char* changedElsewhere =
    "The words were changed elsewhere while the split was being chosen; choose where to split again.";
constexpr const char* insideEdit = "That word is part of words you edited together; split before or after them.";

// Words count from 0 within segment "seg-" plus the turn ID: T1 has words 0 to 5 and T2 has 0 to
// 2, so word 6 of seg-T1 is already past the end.
std::vector<SpokenTurn> twoTurns() {
    return {{.id = "T1", .start = 0, .end = 6, .speakerID = "S1", .words = "one two three four five six"},
            {.id = "T2", .start = 10, .end = 13, .speakerID = "S2", .words = "seven eight nine"}};
}

WordRef inT1(std::int64_t word) { return {"seg-T1", word}; }

// The review saved one word change in T1's segment: its second word became
// two words ("two" -> "to o"), and the shown words contain it.
void savedWordChange(ReviewSession& session) {
    ReviewEditQueue& queue = session.editQueue();
    // The ranges leave out their end: {1, 2} is word 1 alone and {1, 3} is words 1 and 2. Words
    // after the change therefore move on by one, 3 becoming 4, while word 1 itself has no
    // counterpart.
    queue.wordMoves() = {ReviewWordMove{"seg-T1", {1, 2}, {1, 3}}};
    // The count says how many listed moves the shown words contain; setting it back to 0 takes the
    // change out of view while the move stays listed.
    queue.setMovesRead(1);
}

// After a failure only error is set, because at is assigned once get() has returned without
// throwing.
struct Split {
    std::optional<WordRef> at;
    std::optional<AurenError> error;
};

// Runs split to its end.
Split splitting(SpokenReview& review, std::string turnID, WordRef at, std::optional<ReviewRevision> seen) {
    const auto running = launch(review.main, review.session->speakerEdits().split(std::move(turnID), std::move(at), seen));
    review.main->runUntilIdle();
    // EXPECT rather than ASSERT, since GoogleTest's ASSERT macros return without a value and this
    // function returns one.
    EXPECT_TRUE(running.isFinished());
    Split result;
    result.error = errorOf([&] { result.at = running.get(); });
    return result;
}

// An operation of another kind makes std::get throw, which fails the test. The reference points
// into the operation, so the engine's list must keep it alive meanwhile.
const std::vector<SpeakerEditAction>& savedActions(const std::shared_ptr<Operation>& operation) {
    return std::get<Operation::Edit>(operation->kind).actions;
}

TEST(ReviewSessionSplits, ASplitLandsOnTheChosenWordOrRefusesWhenTheWordsOrLabelsMoved) {
    // chosen is numbered in the words of seen, splitAt in the words shown at the time of the
    // split. A case sets one of splitAt and refusal, never both.
    struct Case {
        std::string name;
        std::function<void(ReviewSession&)> meanwhile;
        ReviewRevision seen;
        WordRef chosen;
        std::optional<WordRef> splitAt;
        std::optional<std::string> refusal{};
    };
    // The first number of a revision counts the moves its words contained, the second is the words
    // epoch, and the string is the labelling run. With one move saved since, word 3 becomes 4. A
    // different epoch cannot be carried across and is refused, and R0 passes only when the run map
    // says R1 kept its turns.
    const Case cases[] = {
        {"nothing changed", [](ReviewSession&) {}, ReviewRevision{0, 0, "R1"}, inT1(3), inT1(3)},
        {"chosen before a word change of the segment was saved", savedWordChange, ReviewRevision{0, 0, "R1"},
         inT1(3), inT1(4)},
        {"chosen on a word that change replaced", savedWordChange, ReviewRevision{0, 0, "R1"}, inT1(1),
         std::nullopt, editedMeanwhile},
        {"chosen while the change was shown, which was taken back since",
         [](ReviewSession& session) {
             savedWordChange(session);
             // Carrying also works backwards: word 4 was chosen with one move in view and none is
             // in view now, so it returns to 3.
             session.editQueue().setMovesRead(0);
         },
         ReviewRevision{1, 0, "R1"}, inT1(4), inT1(3)},
        {"the words reread from outside since",
         [](ReviewSession& session) { session.editQueue().setWordsEpoch(1); }, ReviewRevision{0, 0, "R1"}, inT1(3),
         std::nullopt, changedElsewhere},
        {"chosen under a run the shown run does not keep", [](ReviewSession&) {}, ReviewRevision{0, 0, "R0"},
         inT1(3), std::nullopt, labelledAgain},
        {"chosen under a run whose turns the shown run kept",
         [](ReviewSession& session) { session.editQueue().turnKeepingRuns() = {{"R1", "R0"}}; },
         ReviewRevision{0, 0, "R0"}, inT1(3), inT1(3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpokenReview review(twoTurns());
        ReviewSession& session = review.open();
        c.meanwhile(session);
        // Taken after the case's own change, so that a difference found later can only come from
        // the split.
        const auto before = session.state().projection;

        const Split split = splitting(review, "T1", c.chosen, c.seen);
        if (c.refusal) {
            ASSERT_TRUE(split.error);
            EXPECT_EQ(split.error->kind(), AurenError::Kind::invalidInput);
            EXPECT_EQ(std::string(split.error->what()), *c.refusal);
            EXPECT_TRUE(review.engine->ran.empty()) << "nothing queued";
            EXPECT_EQ(session.state().projection, before) << "nothing shown";
            // A refused case has no splitAt, which the checks below dereference.
            continue;
        }
        // The message is evaluated only when the assertion fails, which is when an error exists to
        // read.
        ASSERT_FALSE(split.error) << split.error->what();
        EXPECT_EQ(split.at, c.splitAt);
        ASSERT_EQ(review.engine->ran.size(), 1u);
        // The engine gets the carried word, not the chosen one: 4 in the case that chose 3 before
        // the word change.
        EXPECT_EQ(savedActions(review.engine->ran[0]),
                  (std::vector<SpeakerEditAction>{{SpeakerEditAction::SplitTurn{"T1", *c.splitAt}}}));
    }
}

TEST(ReviewSessionSplits, WordsEditedTogetherInThisReviewAreSplitOnlyBeforeOrAfterThem) {
    SpokenReview review(twoTurns());
    ReviewSession& session = review.open();
    TranscriptWordFix edit;
    // first to end is again half open, so the edit covers words 2 and 3. A split at 3 would cut it
    // in two, while 2 and 4 are its borders.
    edit.first = 2;
    edit.end = 4;
    edit.heard = "three for";
    edit.kind = TranscriptWordFixKind::reviewEdit;
    session.state().segments.at("seg-T1").fixes = std::vector<TranscriptWordFix>{edit};

    EXPECT_EQ(session.speakerEdits().splitRefusal("T1", inT1(3)), insideEdit);
    EXPECT_EQ(session.speakerEdits().splitRefusal("T1", inT1(2)), std::nullopt) << "at the edit's first word";
    EXPECT_EQ(session.speakerEdits().splitRefusal("T1", inT1(4)), std::nullopt) << "at the word right after it";

    // The same word is tried through the running command as well, which must give the sentence
    // splitRefusal gave and queue nothing.
    const Split inside = splitting(review, "T1", inT1(3), std::nullopt);
    ASSERT_TRUE(inside.error);
    EXPECT_EQ(std::string(inside.error->what()), insideEdit);
    EXPECT_TRUE(review.engine->ran.empty());
    const Split after = splitting(review, "T1", inT1(4), std::nullopt);
    EXPECT_FALSE(after.error);
    // The refused attempt ran on this session too, so a count of one belongs to the second split
    // alone.
    EXPECT_EQ(review.engine->ran.size(), 1u);
}

TEST(ReviewSessionSplits, ASplitRefusalGivesTheGuardsAndTheLabelsSentences) {
    SpokenReview review(twoTurns());
    ReviewSession& session = review.open();
    EXPECT_EQ(session.speakerEdits().splitRefusal("T1", inT1(3)), std::nullopt);
    EXPECT_EQ(session.speakerEdits().splitRefusal("T9", inT1(3)),
              "There is no turn T9 in this meeting's speaker labels; name one that is listed.");
    // Closing comes last because it overrides the rest: the same turn and word were accepted a
    // moment ago.
    session.editQueue().close();
    EXPECT_EQ(session.speakerEdits().splitRefusal("T1", inT1(3)), "The review window is closed.");
}

TEST(ReviewSessionSplits, ASplitPlaceFallsAtTheTurnsEndsOrInsideIt) {
    SpokenReview review(twoTurns());
    ReviewSession& session = review.open();
    struct Case {
        WordRef word;
        bool after;
        std::optional<std::string> turnID;
        std::optional<ReviewSplitPlace> place;
    };
    // With after set, the place is one word further on: word 2 gives 3, and word 5, the last of
    // T1, gives the turn's end. A given turn must contain the word, so a T1 word asked for in T2
    // has no place, and neither has an unknown segment or a word past the end.
    const Case cases[] = {
        {inT1(0), false, std::nullopt, ReviewSplitPlace::turnStart("T1")},
        {inT1(5), true, std::nullopt, ReviewSplitPlace::turnEnd("T1")},
        {inT1(2), false, std::nullopt, ReviewSplitPlace::inside("T1", inT1(2))},
        {inT1(2), true, "T1", ReviewSplitPlace::inside("T1", inT1(3))},
        {{"seg-T2", 0}, true, std::nullopt, ReviewSplitPlace::inside("T2", {"seg-T2", 1})},
        {inT1(2), false, "T2", std::nullopt},
        {inT1(6), false, std::nullopt, std::nullopt},
        {{"seg-X", 0}, false, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(session.shown().splitPlace(c.word, c.after, c.turnID), c.place)
            << c.word.segmentID << " " << c.word.word << (c.after ? " after" : " before");
    }

    savedWordChange(session);
    EXPECT_EQ(session.shown().splitPlace(inT1(2), false, std::nullopt, ReviewRevision{0, 0, "R1"}),
              ReviewSplitPlace::inside("T1", inT1(3)))
        << "carried through the word change";
    // A word that was replaced throws, unlike an unknown word, which gives no place. This revision
    // names no run, and that alone is not refused.
    const auto refused =
        errorOf([&] { session.shown().splitPlace(inT1(1), false, std::nullopt, ReviewRevision{0, 0}); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(std::string(refused->what()), editedMeanwhile);
}

TEST(ReviewSessionSplits, KeepsTurnsAndTheRunRefusalReadTheReviewsRunMap) {
    SpokenReview review(twoTurns());
    ReviewSession& session = review.open();
    // The search starts at the second argument and follows the map towards the first. From R1 it
    // finds R0 at once; looking for R9 it goes R1, R0, R1 and has to notice the loop.
    session.editQueue().turnKeepingRuns() = {{"R1", "R0"}, {"R0", "R1"}};
    EXPECT_TRUE(session.shown().keepsTurns("R0", "R1"));
    // A run is not said to keep its own turns, even though the loop leads back to it.
    // splitRunRefusal still accepts R1, the run being shown.
    EXPECT_FALSE(session.shown().keepsTurns("R1", "R1"));
    EXPECT_FALSE(session.shown().keepsTurns("R9", "R1")) << "a cycle ends the search";
    EXPECT_EQ(session.shown().splitRunRefusal(std::nullopt), std::nullopt);
    EXPECT_EQ(session.shown().splitRunRefusal("R1"), std::nullopt);
    EXPECT_EQ(session.shown().splitRunRefusal("R0"), std::nullopt);
    EXPECT_EQ(session.shown().splitRunRefusal("R9"), labelledAgain);
}

}  // namespace ReviewSessionSplitsTests
}  // namespace auren
