/*
 * Drives a review session's naming and linking commands against a scripted engine and checks which
 * operation reaches it: an Edit with speaker actions, or a Link to a person. A test gives the
 * meeting its people and labels, opens the session, launches a command on review.main and runs
 * that executor until idle. Saved operations are read from review.engine->ran, and the labels
 * shown ahead of the save from their optimistic list. Setting holdNext before a command keeps its
 * operation pending until release(), so a test can look at the time in between.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeetingTests/Workspace/Review/ReviewEditActions.hpp"
#include "AurenMeetingTests/Workspace/Review/SpokenReview.hpp"

namespace auren {
namespace ReviewSessionPeopleTests {

using Operation = ReviewSession::Operation;
using testsupport::errorOf;
using testsupport::SpokenReview;
using testsupport::SpokenTurn;
using testsupport::threeSpeakers;
using testsupport::rename;
using testsupport::linkTo;
using testsupport::reject;

// Ann and "ANN" fold alike; Bo is someone else.
const std::map<std::string, std::string> annBoAndAnn{{"P1", "Ann"}, {"P2", "Bo"}, {"P3", "ANN"}};

// Runs the command to its end; the error it threw, if any.
std::optional<AurenError> finished(SpokenReview& review, Task<void> command) {
    // A command still waiting once the executor is idle, for example on a held operation, fails
    // the expectation here. If the command threw, running.get() rethrows its error for errorOf to
    // catch.
    const auto running = launch(review.main, std::move(command));
    review.main->runUntilIdle();
    EXPECT_TRUE(running.isFinished());
    return errorOf([&] { running.get(); });
}

// std::get throws std::bad_variant_access for another kind of operation, so a command that queued
// an Edit fails the test here. The reference points into the operation and lasts only as long as
// it does.
const Operation::Link& linkOf(const std::shared_ptr<Operation>& operation) {
    return std::get<Operation::Link>(operation->kind);
}
const std::vector<SpeakerEditAction>& editOf(const std::shared_ptr<Operation>& operation) {
    return std::get<Operation::Edit>(operation->kind).actions;
}

TEST(ReviewSessionPeople, ABlankNameClearsItAndRefusesThePersonItShowed) {
    struct Case {
        std::string name;
        // Edits in the meeting's journal before the session opens; the first case starts with S1
        // linked to P2.
        std::vector<SpeakerEditAction> journaled;
        std::vector<SpeakerMatch> recognized;
        std::string speakerID;
        // The whole action list of the queued Edit, compared in order: the name is cleared first,
        // then the person is rejected.
        std::vector<SpeakerEditAction> saved;
        std::vector<SpeakerEditAction> alsoShown{};  // reaching the other members of a joined speaker
    };
    // In the last case S1, S2 and S3 carry Ann, Ann and ann, which fold to one name, so they are
    // joined. Clearing S1 saves only S1's own rename and its rejection of P1, while the optimistic
    // list also rejects P1 for S2 and S3. In the case before it S1 has no link of its own; the P1
    // it must reject comes from S2.
    const Case cases[] = {
        {"a linked speaker", {linkTo("S1", "P2")}, {}, "S1", {rename("S1", std::nullopt), reject("S1", "P2")}},
        {"an unlinked speaker recognised automatically",
         {},
         {SpeakerMatch{"S2", "P2", "Bo", 0.1, RecognitionTier::likely}},
         "S2",
         {rename("S2", std::nullopt), reject("S2", "P2")}},
        {"an unlinked, unmatched speaker", {rename("S3", "Cy")}, {}, "S3", {rename("S3", std::nullopt)}},
        {"a joined same-name speaker whose other member is linked",
         {rename("S1", "Ann"), linkTo("S2", "P1"), rename("S2", "Ann")},
         {},
         "S1",
         {rename("S1", std::nullopt), reject("S1", "P1")},
         {rename("S2", std::nullopt), reject("S2", "P1")}},
        {"a joined same-name speaker whose members share the person",
         {linkTo("S1", "P1"), rename("S1", "Ann"), linkTo("S2", "P1"), rename("S2", "Ann"), rename("S3", "ann")},
         {},
         "S1",
         {rename("S1", std::nullopt), reject("S1", "P1")},
         {reject("S2", "P1"), reject("S3", "P1")}},
    };
    for (const Case& c : cases) {
        // Clearing must save the same Edit with and without a people store, unlike naming, which
        // turns from a Link into a plain rename.
        for (const bool people : {true, false}) {
            SCOPED_TRACE(c.name + (people ? "" : ", without a people store"));
            SpokenReview review(threeSpeakers());
            review.remember(annBoAndAnn);
            if (!c.recognized.empty()) review.meeting().recognize(c.recognized);
            if (!c.journaled.empty()) review.meeting().journal(c.journaled);
            ReviewSession& session = review.open(people);
            EXPECT_FALSE(finished(review, session.speakerEdits().setName(" \t ", c.speakerID)));
            // An assertion, not an expectation, since ran[0] would be out of range if nothing was
            // queued.
            ASSERT_EQ(review.engine->ran.size(), 1u);
            EXPECT_EQ(editOf(review.engine->ran[0]), c.saved);
            const auto& shown = review.engine->ran[0]->optimistic;
            for (const SpeakerEditAction& action : c.alsoShown) {
                // Only membership is checked, so the optimistic list may hold other actions too,
                // in whatever order.
                EXPECT_NE(std::find(shown.begin(), shown.end(), action), shown.end());
            }
            // Clearing a name must not arm the merge, which linking to a person does.
            EXPECT_FALSE(session.voiceAnalyser().voices().mergeArmed());
        }
    }
}

TEST(ReviewSessionPeople, AKnownPersonsNameLinksToThatPerson) {
    SpokenReview review(threeSpeakers());
    review.remember(annBoAndAnn);
    ReviewSession& session = review.open(true);
    // This setting comes back as the first flag of the queued Link; the second is true for a typed
    // name and false for a person passed to link().
    session.setLearnVoices(true);
    review.engine->holdNext = true;
    // The outer spaces are dropped before the name is looked up, so "  Bo " finds P2.
    const auto first = launch(review.main, session.speakerEdits().setName("  Bo ", "S3"));
    review.main->runUntilIdle();
    ASSERT_TRUE(review.engine->isHolding());
    ASSERT_EQ(review.engine->ran.size(), 1u);
    const auto& operation = review.engine->ran[0];
    EXPECT_EQ(linkOf(operation), (Operation::Link{"S3", ProfileTarget::existing("P2"), true, true}));
    EXPECT_EQ(operation->optimistic, (std::vector<SpeakerEditAction>{linkTo("S3", "P2"), rename("S3", "Bo")}));
    EXPECT_TRUE(session.voiceAnalyser().voices().mergeArmed());
    EXPECT_EQ(session.shown().speaker("S3")->name, "Bo") << "shown before it is saved";

    // This returns although the first command is still held, so it neither waits for that one nor
    // queues anything. "bo" folds to the Bo already on screen.
    EXPECT_FALSE(finished(review, session.speakerEdits().setName("bo", "S3"))) << "already shown: returns at once";
    EXPECT_EQ(session.editQueue().operations().size(), 1u);
    EXPECT_FALSE(first.isFinished());
    // Releasing the engine has to come before first.get(), since the first command ends only when
    // its operation does.
    review.engine->release();
    review.main->runUntilIdle();
    EXPECT_FALSE(errorOf([&] { first.get(); }));
    EXPECT_EQ(review.engine->ran.size(), 1u);
}

TEST(ReviewSessionPeople, ANewNameTypedTwiceBeforeItIsSavedLinksOnce) {
    SpokenReview review(threeSpeakers());
    review.remember(annBoAndAnn);
    ReviewSession& session = review.open(true);
    session.setLearnVoices(false);
    review.engine->holdNext = true;
    // The name is tidied before it is used: the double space inside "Cy  Doe" shrinks to one.
    const auto first = launch(review.main, session.speakerEdits().setName("Cy  Doe", "S1"));
    review.main->runUntilIdle();
    ASSERT_EQ(review.engine->ran.size(), 1u);
    EXPECT_EQ(linkOf(review.engine->ran[0]), (Operation::Link{"S1", ProfileTarget::newPerson("Cy Doe"), false, true}));
    // A new person has no ID before the save, so the optimistic list holds only the rename and no
    // link action.
    EXPECT_EQ(review.engine->ran[0]->optimistic, (std::vector<SpeakerEditAction>{rename("S1", "Cy Doe")}));

    EXPECT_FALSE(finished(review, session.speakerEdits().setName(" Cy Doe", "S1")));
    EXPECT_EQ(session.editQueue().operations().size(), 1u) << "the pending link already gives that name";
    review.engine->release();
    review.main->runUntilIdle();
    EXPECT_EQ(review.engine->ran.size(), 1u);

    // The first link has left the queue and the reread labels do not carry its name, so neither
    // reason to skip the work holds and a second Link runs.
    EXPECT_FALSE(finished(review, session.speakerEdits().setName("Cy Doe", "S1"))) << "saved, not shown by the scripted reread";
    EXPECT_EQ(review.engine->ran.size(), 2u) << "no pending link: a new one";
}

TEST(ReviewSessionPeople, ANameMatchingTwoPeopleTakesTheFirstOfTheList) {
    SpokenReview review(threeSpeakers());
    review.remember(annBoAndAnn);
    ReviewSession& session = review.open(true);
    // P1 and P3 both fold to "ann"; the earlier one in the list is returned.
    ASSERT_EQ(session.suggestions().person("ann")->id, "P1");
    EXPECT_EQ(session.suggestions().person(" ÁNN ")->id, "P1") << "folded for case and accents";
    // Blank text finds no one, and neither does a longer name that merely starts alike.
    EXPECT_FALSE(session.suggestions().person("  "));
    EXPECT_FALSE(session.suggestions().person("Annie"));
    EXPECT_FALSE(finished(review, session.speakerEdits().setName("ann", "S2")));
    ASSERT_EQ(review.engine->ran.size(), 1u);
    EXPECT_EQ(linkOf(review.engine->ran[0]).target, ProfileTarget::existing("P1"));

    // Reversed in place to P3, P2, P1 with no further call, which shows that the lookup reads the
    // current list and is not tied to the lowest ID.
    std::reverse(session.state().people.begin(), session.state().people.end());
    EXPECT_EQ(session.suggestions().person("ann")->id, "P3") << "the list's order decides";
}

TEST(ReviewSessionPeople, WithoutAPeopleStoreANameIsAPlainRename) {
    SpokenReview review(threeSpeakers());
    review.remember(annBoAndAnn);
    ReviewSession& session = review.open(false);
    // P2 is remembered as Bo, yet without the store the name is not resolved to a person, so the
    // Edit holds a rename and no link.
    EXPECT_FALSE(finished(review, session.speakerEdits().setName("Bo", "S1")));
    ASSERT_EQ(review.engine->ran.size(), 1u);
    EXPECT_EQ(editOf(review.engine->ran[0]), (std::vector<SpeakerEditAction>{rename("S1", "Bo")}));

    // An explicit link has no plain form to fall back on, so it is refused. The engine's count
    // stays at one, so the refusal ran no operation.
    const auto refused = finished(review, session.speakerEdits().link("S1", ProfileTarget::existing("P2")));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind(), AurenError::Kind::unavailable);
    EXPECT_EQ(std::string(refused->what()), "People are not available here.");
    EXPECT_FALSE(session.voiceAnalyser().voices().mergeArmed());
    EXPECT_EQ(review.engine->ran.size(), 1u);
}

TEST(ReviewSessionPeople, LinksAPickedPersonOrANewOne) {
    SpokenReview review(threeSpeakers());
    review.remember(annBoAndAnn);
    ReviewSession& session = review.open(true);
    session.setLearnVoices(false);
    // Giving the ID picks P3 directly, although the name ANN alone would find P1.
    EXPECT_FALSE(finished(review, session.speakerEdits().link("S1", ProfileTarget::existing("P3"))));
    EXPECT_FALSE(finished(review, session.speakerEdits().link("S2", ProfileTarget::newPerson(" Dee  Ray "))));
    ASSERT_EQ(review.engine->ran.size(), 2u);
    EXPECT_EQ(linkOf(review.engine->ran[0]), (Operation::Link{"S1", ProfileTarget::existing("P3"), false, false}));
    // The label takes the spelling of the person's entry, here ANN.
    EXPECT_EQ(review.engine->ran[0]->optimistic,
              (std::vector<SpeakerEditAction>{linkTo("S1", "P3"), rename("S1", "ANN")}));
    EXPECT_EQ(linkOf(review.engine->ran[1]).target, ProfileTarget::newPerson(" Dee  Ray ")) << "as the caller gave it";
    // Unlike the target, the name shown is already trimmed and its inner spaces are collapsed.
    EXPECT_EQ(review.engine->ran[1]->optimistic, (std::vector<SpeakerEditAction>{rename("S2", "Dee Ray")}));
    EXPECT_TRUE(session.voiceAnalyser().voices().mergeArmed());
}

TEST(ReviewSessionPeople, RefusalsLeaveQueueProjectionAndMergeAsTheyWere) {
    struct Case {
        std::string name;
        std::function<Task<void>(ReviewSession&)> command;
        std::string refusal;
    };
    const std::string gone = "There is no speaker S9 in this meeting's labels any more.";
    // Clearing S9 with an empty name is refused just like naming it, so a blank name does not get
    // round the check that the speaker exists.
    const Case cases[] = {
        {"linking a speaker a relabel removed",
         [](ReviewSession& s) { return s.speakerEdits().link("S9", ProfileTarget::existing("P1")); }, gone},
        {"naming a speaker a relabel removed", [](ReviewSession& s) { return s.speakerEdits().setName("Ann", "S9"); }, gone},
        {"clearing a speaker a relabel removed", [](ReviewSession& s) { return s.speakerEdits().setName("", "S9"); }, gone},
        {"a new person without a name",
         [](ReviewSession& s) { return s.speakerEdits().link("S1", ProfileTarget::newPerson("  ")); }, "A new person needs a name."},
        {"a person gone from the list",
         [](ReviewSession& s) { return s.speakerEdits().link("S1", ProfileTarget::existing("P9")); },
         "That person is not known to Murmel any more; reopen the window."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpokenReview review(threeSpeakers());
        review.remember(annBoAndAnn);
        ReviewSession& session = review.open(true);
        // The earlier edit is held so that the queue and the projection have content that a
        // refused command could disturb.
        review.engine->holdNext = true;
        const auto earlier = launch(review.main, session.speakerEdits().apply({rename("S2", "Eve")}));
        review.main->runUntilIdle();
        // Disarmed just before the command, so a merge found armed afterwards can only come from
        // the refused command.
        session.voiceAnalyser().voices().disarm();
        // Read with the earlier edit already queued, so its rename of S2 is part of what must
        // survive.
        const auto before = session.state().projection;

        const auto refused = finished(review, c.command(session));
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->kind(), AurenError::Kind::invalidInput);
        EXPECT_EQ(std::string(refused->what()), c.refusal);
        EXPECT_EQ(session.editQueue().operations().size(), 1u) << "only the earlier edit";
        EXPECT_EQ(session.state().projection, before);
        EXPECT_FALSE(session.voiceAnalyser().voices().mergeArmed());
        // The held edit must still run to its end, which shows that the refusal did not take it
        // down too.
        review.engine->release();
        review.main->runUntilIdle();
        EXPECT_TRUE(earlier.isFinished());
    }
}

}  // namespace ReviewSessionPeopleTests
}  // namespace auren
