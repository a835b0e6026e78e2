/*
 * Checks what assigning turns turns into: which operation reaches the engine, for which speaker,
 * and what is shown meanwhile. The tests write earlier edits to the journal, open a spoken review
 * of three speakers, run assign on the review's main loop and read the operations the engine
 * recorded. Turns given to a speaker, to no one or to a new speaker become one Edit, while a
 * person who must first be linked needs an AssignPerson operation. The journal and the remembered
 * people have to be in place before the review is opened.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeetingTests/Workspace/Review/ReviewEditActions.hpp"
#include "AurenMeetingTests/Workspace/Review/SpokenReview.hpp"

namespace auren {
namespace ReviewSessionAssignTests {

using Operation = ReviewSession::Operation;
using Target = ReviewAssignTarget;
using A = SpeakerEditAction;
using testsupport::errorOf;
using testsupport::SpokenReview;
using testsupport::SpokenTurn;
using testsupport::threeSpeakers;
using testsupport::rename;
using testsupport::linkTo;
using testsupport::reassign;

// The people the store knows, by profile id. P9 is absent, which the refusal test relies on.
const std::map<std::string, std::string> annAndBo{{"P1", "Ann"}, {"P2", "Bo"}};

// Runs assign to its end; the error it threw, if any.
std::optional<AurenError> assigned(SpokenReview& review, std::vector<std::string> turns, Target to) {
    // assign runs as a task on the main loop, so nothing is decided until the loop has gone idle.
    // An error thrown inside is kept and comes out of get, where errorOf catches it. A save held
    // back in the engine would fail the isFinished check, so that test launches its own task.
    const auto running = launch(review.main, review.session->speakerEdits().assign(std::move(turns), std::move(to)));
    review.main->runUntilIdle();
    EXPECT_TRUE(running.isFinished());
    return errorOf([&] { running.get(); });
}

// A speaker id the review made: "user:" and an upper-case UUID.
bool isNewSpeakerID(const std::string& id) {
    if (!id.starts_with("user:")) return false;
    const std::string uuid = id.substr(5);
    const auto parsed = UUID::parse(uuid);
    // Writing the parsed value out again and comparing catches the spelling: a lower-case UUID may
    // parse, but would not equal its upper-case form.
    return parsed && parsed->uuidString() == uuid;
}

// The speaker a NewSpeaker action made, with its id checked and blanked.
SpeakerEditAction madeSpeaker(SpeakerEditAction action) {
    // Works on a copy, so the recorded operation keeps its real id. Other actions pass through
    // unchanged, which lets one comparison serve rows with and without a new speaker.
    auto* created = std::get_if<A::NewSpeaker>(&action.value);
    if (!created) return action;
    EXPECT_TRUE(isNewSpeakerID(created->speakerID)) << created->speakerID;
    created->speakerID = "user:new";
    return action;
}

TEST(ReviewSessionAssign, TurnsGoToASpeakerNoOneOrANewSpeakerAsOneEdit) {
    struct Case {
        std::string name;
        std::vector<SpeakerEditAction> journaled;
        std::vector<std::string> turns;
        Target to;
        std::optional<SpeakerEditAction> saved;  // none: nothing queued
    };
    // Turn ids are made unique but keep their order: T1 twice saves T1 once, and T2, T1 stays that
    // way round. A new speaker's name is first looked up among the shown speakers, ignoring case
    // and outer spaces, so " ann " finds S2, called Ann. If two of them bear the name, the choice
    // is ambiguous and a new speaker is made; in that row their links to P1 and P2 set them apart.
    const Case cases[] = {
        {"no turns", {}, {}, Target::speaker("S2"), std::nullopt},
        {"one turn named twice", {}, {"T1", "T1"}, Target::speaker("S2"), reassign({"T1"}, "S2")},
        {"no one", {}, {"T2", "T1"}, Target::unknown(), reassign({"T2", "T1"}, std::nullopt)},
        {"the one shown speaker of the new speaker's name",
         {rename("S2", "Ann")},
         {"T1"},
         Target::newSpeaker(" ann "),
         reassign({"T1"}, "S2")},
        {"a name two shown speakers bear",
         {rename("S2", "Ann"), linkTo("S2", "P1"), rename("S3", "Ann"), linkTo("S3", "P2")},
         {"T1"},
         Target::newSpeaker("Ann"),
         SpeakerEditAction{A::NewSpeaker{"user:new", "Ann", {"T1"}}}},
        {"a name no one bears", {}, {"T1"}, Target::newSpeaker("Cy"),
         SpeakerEditAction{A::NewSpeaker{"user:new", "Cy", {"T1"}}}},
        {"no name", {}, {"T1", "T2"}, Target::newSpeaker(),
         SpeakerEditAction{A::NewSpeaker{"user:new", std::nullopt, {"T1", "T2"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpokenReview review(threeSpeakers());
        if (!c.journaled.empty()) review.meeting().journal(c.journaled);
        ReviewSession& session = review.open();
        EXPECT_FALSE(assigned(review, c.turns, c.to));
        // Without turns no operation is made, so there is no first entry to inspect and the rest
        // of the loop must be skipped.
        if (!c.saved) {
            EXPECT_TRUE(review.engine->ran.empty());
            continue;
        }
        ASSERT_EQ(review.engine->ran.size(), 1u);
        const auto& actions = std::get<Operation::Edit>(review.engine->ran[0]->kind).actions;
        ASSERT_EQ(actions.size(), 1u);
        EXPECT_EQ(madeSpeaker(actions[0]), *c.saved);
        // No person was linked, so there is no reason to look for voices to merge.
        EXPECT_FALSE(session.voiceAnalyser().voices().mergeArmed());
    }
}

TEST(ReviewSessionAssign, TurnsGoToAPersonThroughTheirSpeakerOrALinkedOne) {
    struct Case {
        std::string name;
        std::vector<SpeakerEditAction> journaled;
        // The assignPerson operation's create action, or the one edit saved.
        SpeakerEditAction saved;
        bool links;
    };
    // The order of preference runs from a speaker already linked to P2, through one of the same
    // name, to a new speaker. For the joined speaker the turns go to S3, the member that holds the
    // link, not to S2. A same-named speaker who refused P2 gets the turns but no link. One linked
    // to P1 is passed over, since taking it would mix two people.
    const Case cases[] = {
        {"a speaker already linked to the person", {linkTo("S3", "P2")}, reassign({"T1"}, "S3"), false},
        {"the member of a joined speaker linked to the person",
         {rename("S2", "Bo"), linkTo("S3", "P2"), rename("S3", "Bo")},
         reassign({"T1"}, "S3"),
         false},
        {"a same-named speaker that refused the person",
         {rename("S3", "Bo"), {A::RejectProfile{"S3", "P2"}}},
         reassign({"T1"}, "S3"),
         false},
        {"a same-named speaker linked to no one", {rename("S3", "bo")}, reassign({"T1"}, "S3"), true},
        {"no same-named speaker", {}, {A::NewSpeaker{"user:new", "Bo", {"T1"}}}, true},
        {"a same-named speaker linked to someone else",
         {rename("S3", "Bo"), linkTo("S3", "P1")},
         {A::NewSpeaker{"user:new", "Bo", {"T1"}}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpokenReview review(threeSpeakers());
        review.remember(annAndBo);
        if (!c.journaled.empty()) review.meeting().journal(c.journaled);
        ReviewSession& session = review.open(true);
        // Switched on so that the operation's learnVoice flag can be seen to follow the session's
        // setting.
        session.setLearnVoices(true);
        EXPECT_FALSE(assigned(review, {"T1"}, Target::person("P2")));
        ASSERT_EQ(review.engine->ran.size(), 1u);
        const auto& operation = review.engine->ran[0];
        // Merging is armed exactly in the rows where the assignment makes a new link to the
        // person.
        EXPECT_EQ(session.voiceAnalyser().voices().mergeArmed(), c.links);
        if (!c.links) {
            const auto& actions = std::get<Operation::Edit>(operation->kind).actions;
            EXPECT_EQ(actions, std::vector<SpeakerEditAction>{c.saved});
            continue;
        }
        const auto& kind = std::get<Operation::AssignPerson>(operation->kind);
        EXPECT_EQ(madeSpeaker(kind.create), c.saved);
        EXPECT_EQ(kind.profileID, "P2");
        EXPECT_TRUE(kind.learnVoice);
        const std::string& speakerID = kind.speakerID;
        // madeSpeaker blanked the id for the comparison above, so the real one is checked here:
        // the operation's speaker must be the one its create action makes, or the link would go to
        // a different speaker.
        if (std::holds_alternative<A::NewSpeaker>(kind.create.value)) {
            EXPECT_EQ(std::get<A::NewSpeaker>(kind.create.value).speakerID, speakerID);
        } else {
            EXPECT_EQ(speakerID, "S3");
        }
        // The order counts: the speaker must exist or own the turn before it is linked, and the
        // rename comes last. In the row where S3 is called "bo", that rename brings in the
        // person's spelling, "Bo".
        ASSERT_EQ(operation->optimistic.size(), 3u);
        EXPECT_EQ(operation->optimistic[0], kind.create);
        EXPECT_EQ(operation->optimistic[1], linkTo(speakerID, "P2"));
        EXPECT_EQ(operation->optimistic[2], rename(speakerID, "Bo"));
    }
}

TEST(ReviewSessionAssign, APersonIsRefusedWithoutAPeopleStoreOrOnceForgotten) {
    struct Case {
        std::string name;
        bool people;
        std::string profileID;
        AurenError::Kind kind;
        std::string message;
    };
    const Case cases[] = {
        {"no people store", false, "P2", AurenError::Kind::unavailable, "People are not available here."},
        {"a person no longer known", true, "P9", AurenError::Kind::invalidInput,
         "That person is not known to Murmel any more; reopen the window."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpokenReview review(threeSpeakers());
        review.remember(annAndBo);
        ReviewSession& session = review.open(c.people);
        // Compared after the refusal, to show that the check comes before anything is displayed:
        // the turns must not move on screen for an assignment that will not be saved.
        const auto before = session.state().projection;
        const auto refused = assigned(review, {"T1"}, Target::person(c.profileID));
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->kind(), c.kind);
        EXPECT_EQ(std::string(refused->what()), c.message);
        EXPECT_TRUE(review.engine->ran.empty());
        EXPECT_EQ(session.state().projection, before);
        EXPECT_FALSE(session.voiceAnalyser().voices().mergeArmed());
    }
}

TEST(ReviewSessionAssign, ShowsTheLinkAtOnceAndRethrowsTheSavesError) {
    SpokenReview review(threeSpeakers());
    review.remember(annAndBo);
    ReviewSession& session = review.open(true);
    // Set before the launch, so the save stops inside the engine and the state between showing and
    // saving can be looked at.
    review.engine->holdNext = true;
    const auto running = launch(review.main, session.speakerEdits().assign({"T1"}, Target::person("P1")));
    review.main->runUntilIdle();
    ASSERT_TRUE(review.engine->isHolding());
    // The journal is empty, so no speaker is named Ann or linked to P1, and the turn goes to a
    // newly made speaker.
    const auto owner = session.shown().turn("T1")->speakerID;
    ASSERT_TRUE(owner);
    EXPECT_TRUE(isNewSpeakerID(*owner));
    EXPECT_EQ(session.shown().speaker(*owner)->name, "Ann") << "shown before it is saved";
    // The outcome must be in place before release, as the held save picks it up when it goes on.
    review.engine->outcomes.push_back(std::make_exception_ptr(AurenError::io("The disk is full.")));
    review.engine->release();
    review.main->runUntilIdle();
    ASSERT_TRUE(running.isFinished());
    // The engine's error has to reach the caller of assign with its message intact, not be
    // swallowed by the queue.
    const auto failed = errorOf([&] { running.get(); });
    ASSERT_TRUE(failed);
    EXPECT_EQ(std::string(failed->what()), "The disk is full.");
}

}  // namespace ReviewSessionAssignTests
}  // namespace auren
