/*
 * Follows a batch of speaker edits through apply, from the checks before queueing to the error
 * handed back to the caller. A paused review refuses first, then the actions are validated on a
 * copy of the shown labels, turn ids and names are brought into their saved form, and a batch that
 * would change nothing is left out. What remains is queued as a single edit, shown at once and
 * awaited. A scripted engine records what ran and can hold or fail it, so the tests can also tell
 * that nothing was queued.
 */
#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenMeeting/Workspace/Review/Maintenance/ReviewMaintenance.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeetingTests/Workspace/Review/SpokenReview.hpp"

namespace auren {
namespace ReviewSessionApplyTests {

using Operation = ReviewSession::Operation;
using testsupport::errorOf;
using testsupport::SpokenReview;
using testsupport::SpokenTurn;

// T1 belongs to S1 and T2 to S2, so an id such as S9 or T7 is unknown to these labels.
std::vector<SpokenTurn> twoSpeakers() {
    return {{.id = "T1", .start = 0, .end = 4, .speakerID = "S1", .words = "one two three four"},
            {.id = "T2", .start = 10, .end = 13, .speakerID = "S2", .words = "five six seven"}};
}

SpeakerEditAction rename(std::string speakerID, std::optional<std::string> name) {
    return {SpeakerEditAction::Rename{std::move(speakerID), std::move(name)}};
}
SpeakerEditAction revert(std::string editID) { return {SpeakerEditAction::Revert{std::move(editID)}}; }

// Runs apply to its end; the error it threw, if any.
std::optional<AurenError> applied(SpokenReview& review, std::vector<SpeakerEditAction> actions) {
    // apply runs as a task on the main executor and does nothing until the executor is run. get()
    // then rethrows its error, which errorOf turns into a value.
    const auto running = launch(review.main, review.session->speakerEdits().apply(std::move(actions)));
    review.main->runUntilIdle();
    EXPECT_TRUE(running.isFinished());
    return errorOf([&] { running.get(); });
}

const Operation::Edit& editOf(const std::shared_ptr<Operation>& operation) {
    return std::get<Operation::Edit>(operation->kind);
}

TEST(ReviewSessionApply, RefusesABatchTheLabelsCannotTakeWithoutQueueingOrShowingIt) {
    const std::string newID = "user:7A3E6E5F-C36C-495A-93FC-0C247A3E6E5F";
    struct Case {
        std::string name;
        std::vector<SpeakerEditAction> actions;
        // Empty when the batch is valid.
        std::optional<std::string> refusal;
    };
    // The actions are checked in order, each against the labels as the earlier ones leave them.
    // Merging S2 into S1 therefore makes a later rename of S2 fail, while a speaker made by the
    // batch can be renamed in it. The first action refused gives the message, as the S9 case
    // shows.
    const Case cases[] = {
        {"a revert after a valid rename", {rename("S1", "Ann"), revert("E1")}, "Use Undo to take back a change."},
        {"a refused action before the revert",
         {rename("S9", "Ann"), revert("E1")},
         "There is no speaker S9 in this meeting's speaker labels; name one that is listed."},
        {"an unknown turn",
         {{SpeakerEditAction::ReassignTurns{{"T7"}, "S1"}}},
         "There is no turn T7 in this meeting's speaker labels; name one that is listed."},
        {"a merge into a speaker the batch merged away",
         {{SpeakerEditAction::Merge{"S2", "S1"}}, rename("S2", "Bo")},
         "There is no speaker S2 in this meeting's speaker labels; name one that is listed."},
        {"a new speaker, then a rename of it",
         {{SpeakerEditAction::NewSpeaker{newID, std::nullopt, {"T2"}}}, rename(newID, "Cy")},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpokenReview review(twoSpeakers());
        ReviewSession& session = review.open();
        const auto before = session.state().projection;

        const auto refused = errorOf([&] { session.shown().validate(c.actions); });
        EXPECT_EQ(session.state().projection, before) << "validation works on a copy";
        if (!c.refusal) {
            EXPECT_FALSE(refused) << refused->what();
            // A valid batch has no refusal to compare, so it stops after validation and is not
            // applied.
            continue;
        }
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->kind(), AurenError::Kind::invalidInput);
        EXPECT_EQ(std::string(refused->what()), *c.refusal);

        // The same batch now goes through apply, which must give the same message and leave the
        // queue, the engine and the shown labels untouched.
        const auto thrown = applied(review, c.actions);
        ASSERT_TRUE(thrown);
        EXPECT_EQ(std::string(thrown->what()), *c.refusal);
        EXPECT_TRUE(session.editQueue().operations().empty());
        EXPECT_TRUE(review.engine->ran.empty());
        EXPECT_EQ(session.state().projection, before);
    }
}

TEST(ReviewSessionApply, QueuesTheBatchWithSavedTurnIdsAndCleanNamesAsOneEdit) {
    SpokenReview review(twoSpeakers());
    // Journaled before the review opens, so the split is part of the saved labels. Its second part
    // is a turn named T1/ followed by the id of the split.
    const auto split = review.meeting().journal({{SpeakerEditAction::SplitTurn{"T1", WordRef{"seg-T1", 2}}}});
    ReviewSession& session = review.open();
    // Maps the id a split had while it was just shown to the id it was saved under. A window may
    // still ask for T1/OPT, and the queued edit must name the saved turn.
    session.editQueue().editIDMap() = {{"OPT", split[0]}};
    ASSERT_TRUE(session.shown().turn("T1/" + split[0])) << "the saved split's second part";

    const std::vector<SpeakerEditAction> asked{{SpeakerEditAction::ReassignTurns{{"T1/OPT", "T2"}, "S2"}},
                                               rename("S1", "  Ann \t  Lee ")};
    // T1/OPT becomes the saved turn id and T2 stays. The name is trimmed, and the mix of spaces
    // and tab inside it becomes one space.
    const std::vector<SpeakerEditAction> expected{
        {SpeakerEditAction::ReassignTurns{{"T1/" + split[0], "T2"}, "S2"}}, rename("S1", "Ann Lee")};
    EXPECT_FALSE(applied(review, asked));
    ASSERT_EQ(review.engine->ran.size(), 1u);
    const auto& operation = review.engine->ran[0];
    EXPECT_EQ(editOf(operation).actions, expected);
    EXPECT_FALSE(editOf(operation).requireCompleteJournal);
    // The shown actions are the cleaned ones too, so the window and the journal agree on names and
    // ids.
    EXPECT_EQ(operation->optimistic, expected);
    EXPECT_EQ(operation->lifecycle, Operation::Lifecycle::finished(true));
}

TEST(ReviewSessionApply, ShowsTheBatchAtOnceAndCarriesTheJournalFlag) {
    SpokenReview review(twoSpeakers());
    ReviewSession& session = review.open();
    // Holds the save open, so the label can be seen changed while the caller is still waiting.
    review.engine->holdNext = true;
    // The second argument ends up as requireCompleteJournal on the queued edit. The previous test
    // leaves it out and gets false.
    const auto running = launch(review.main, session.speakerEdits().apply({rename("S1", "Ann")}, true));
    review.main->runUntilIdle();
    ASSERT_TRUE(review.engine->isHolding());
    EXPECT_EQ(session.shown().speaker("S1")->name, "Ann") << "shown before it is saved";
    EXPECT_TRUE(editOf(review.engine->ran[0]).requireCompleteJournal);
    EXPECT_FALSE(running.isFinished()) << "waits for the save";
    review.engine->release();
    review.main->runUntilIdle();
    EXPECT_TRUE(running.isFinished());
    EXPECT_FALSE(errorOf([&] { running.get(); }));
}

TEST(ReviewSessionApply, ABatchThatChangesNothingQueuesNothing) {
    SpokenReview review(twoSpeakers());
    // Saved before opening, so S1 is already called Ann when the rename arrives.
    review.meeting().journal({rename("S1", "Ann")});
    ReviewSession& session = review.open();
    EXPECT_FALSE(applied(review, {rename("S1", " Ann  ")})) << "the same name once cleaned";
    // T2 already belongs to S2, so moving it there is no change either.
    EXPECT_FALSE(applied(review, {{SpeakerEditAction::ReassignTurns{{"T2"}, "S2"}}}));
    EXPECT_TRUE(review.engine->ran.empty());
    EXPECT_EQ(session.editQueue().operations().size(), 0u);
}

TEST(ReviewSessionApply, APausedReviewRefusesBeforeLookingAtTheActions) {
    SpokenReview review(twoSpeakers());
    ReviewSession& session = review.open();
    session.editQueue().pauses() = {{ReviewMaintenance::Hold(ReviewMaintenance::Command::cleanUp), "Cleaning up."}};
    // Both actions would be refused as invalid input on their own. Getting the unavailable error
    // instead proves that the pause is checked first.
    const auto refused = applied(review, {revert("E1"), rename("S9", "Ann")});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind(), AurenError::Kind::unavailable);
    EXPECT_EQ(std::string(refused->what()), "Cleaning up. The review is read-only until it finishes.");
    EXPECT_TRUE(review.engine->ran.empty());
}

TEST(ReviewSessionApply, RethrowsTheErrorOfAFailedSave) {
    SpokenReview review(twoSpeakers());
    review.open();
    // Set before apply starts, since the engine takes the outcome when it runs the edit.
    review.engine->outcomes.push_back(std::make_exception_ptr(AurenError::io("The disk is full.")));
    const auto failed = applied(review, {rename("S1", "Ann")});
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->kind(), AurenError::Kind::io);
    EXPECT_EQ(std::string(failed->what()), "The disk is full.");
    // One run means that the failed save was not tried again.
    EXPECT_EQ(review.engine->ran.size(), 1u);
}

TEST(ReviewSessionApply, ResolveRewritesTurnIdsOnly) {
    SpokenReview review(twoSpeakers());
    ReviewSession& session = review.open();
    // The same suffix is put in several fields below, to show which of them are treated as turn
    // ids. T1/OPT becomes T1/E5 in the turn lists and in the turn to split.
    session.editQueue().editIDMap() = {{"OPT", "E5"}};
    using A = SpeakerEditAction;
    struct Case {
        SpeakerEditAction asked;
        SpeakerEditAction resolved;
    };
    // The word reference contains the mapped text as well and must come back unchanged, as must
    // speaker ids, the new speaker's name and the id of a revert.
    const WordRef word{"T1/OPT", 1};
    const Case cases[] = {
        {{A::ReassignTurns{{"T1/OPT", "T2"}, "S1/OPT"}}, {A::ReassignTurns{{"T1/E5", "T2"}, "S1/OPT"}}},
        {{A::SplitTurn{"T1/OPT", word}}, {A::SplitTurn{"T1/E5", word}}},
        {{A::NewSpeaker{"S1/OPT", "T1/OPT", {"T1/OPT"}}}, {A::NewSpeaker{"S1/OPT", "T1/OPT", {"T1/E5"}}}},
        {{A::ExcludeFromEnrollment{{"T2", "T1/OPT"}}}, {A::ExcludeFromEnrollment{{"T2", "T1/E5"}}}},
        {{A::Merge{"S1/OPT", "S2"}}, {A::Merge{"S1/OPT", "S2"}}},
        {{A::Revert{"T1/OPT"}}, {A::Revert{"T1/OPT"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(session.shown().resolve(c.asked), c.resolved);
}

}  // namespace ReviewSessionApplyTests
}  // namespace auren
