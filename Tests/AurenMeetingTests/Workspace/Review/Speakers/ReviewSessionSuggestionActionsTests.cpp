/*
 * Checks the commands that accept or turn down a suggested person, mark a speaker as the user,
 * merge speakers and follow a turn's hint. Each test opens a three-speaker review, puts proposals
 * into the saved recognition or straight into the session's voice matches, then runs a command on
 * the review's main loop. What the command did is read from the operations the engine ran,
 * including the optimistic actions shown ahead of saving. Refusals are checked from the other
 * side: the right error, and nothing run. The saved recognition has to be set before the review is
 * opened, the voice matches after it.
 */
#include <gtest/gtest.h>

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
namespace ReviewSessionSuggestionActionsTests {

using Operation = ReviewSession::Operation;
using testsupport::errorOf;
using testsupport::SpokenReview;
using testsupport::SpokenTurn;
using testsupport::threeSpeakers;
using testsupport::rename;
using testsupport::linkTo;
using testsupport::reject;

// P8 and P9 are left out on purpose: proposals for them concern people who are no longer known.
const std::map<std::string, std::string> annAndBo{{"P1", "Ann"}, {"P2", "Bo"}};

// The possible tier makes this a proposal that waits for confirmation. A likely match names the
// speaker by itself, as the one for S3 does in the reject test.
SpeakerMatch possible(std::string speakerID, std::string profileID) {
    return SpeakerMatch{std::move(speakerID), std::move(profileID), "Saved " + profileID, 0.4,
                        RecognitionTier::possible};
}

MeetingVoiceSuggestion voice(std::string speakerID, std::string profileID) {
    MeetingVoiceSuggestion made;
    made.speakerID = std::move(speakerID);
    made.profileID = std::move(profileID);
    // Built from the member, as the parameter has been moved from by now. The name differs from
    // Ann and Bo, so an expected rename shows whether the proposal's name or the known person's
    // was used.
    made.profileName = "Voice " + made.profileID;
    made.anchorSpeakerID = "S3";
    made.distance = 0.3;
    return made;
}

// Runs the command to its end; the error it threw, if any.
std::optional<AurenError> finished(SpokenReview& review, Task<void> command) {
    // Only for commands that can finish without further help. An operation the engine holds back
    // would leave the task unfinished here, so the first test launches its command itself.
    const auto running = launch(review.main, std::move(command));
    review.main->runUntilIdle();
    EXPECT_TRUE(running.isFinished());
    return errorOf([&] { running.get(); });
}

void expectRefused(const std::optional<AurenError>& refused, AurenError::Kind kind, const std::string& sentence) {
    // ASSERT leaves this helper only, not the calling test. It protects the dereferences below,
    // and the caller's later checks still run.
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind(), kind);
    EXPECT_EQ(std::string(refused->what()), sentence);
}

// For edit operations only; confirming all and marking the user are queued as kinds of their own,
// on which std::get throws.
const std::vector<SpeakerEditAction>& editOf(const std::shared_ptr<Operation>& operation) {
    return std::get<Operation::Edit>(operation->kind).actions;
}

// S1 has two proposals and the voice one wins, giving P2. S2 has just the saved one, giving P1.
// S3's only proposal is P9, who is not among the known people, so S3 is left out instead of
// failing the whole command.
TEST(ReviewSessionSuggestionActions, ConfirmAllLinksEverySpeakerProposedForAKnownPerson) {
    SpokenReview review(threeSpeakers());
    review.remember(annAndBo);
    // S2's saved suggestion names Ann; S1 has one too, but its voice sounds
    // like Bo; S3 sounds like someone no longer known.
    review.meeting().recognize({possible("S1", "P1"), possible("S2", "P1")});
    ReviewSession& session = review.open(true);
    // Set ahead of the command, whose operation is expected to hold true as its first value.
    session.setLearnVoices(true);
    session.state().voiceMatches.suggestions = {voice("S1", "P2"), voice("S3", "P9")};

    // Holding the operation keeps it unsaved, which gives the test a moment in which only the
    // optimistic result can explain what is shown.
    review.engine->holdNext = true;
    const auto confirming = launch(review.main, session.speakerEdits().confirmAllSuggestions());
    review.main->runUntilIdle();
    ASSERT_EQ(review.engine->ran.size(), 1u);
    const auto& operation = review.engine->ran[0];
    EXPECT_EQ(std::get<Operation::ConfirmAll>(operation->kind),
              (Operation::ConfirmAll{true, {{"S1", "P2"}, {"S2", "P1"}}}));
    // The proposals are a map, so speakers come in ID order, and each one is linked before it is
    // renamed.
    EXPECT_EQ(operation->optimistic, (std::vector<SpeakerEditAction>{linkTo("S1", "P2"), rename("S1", "Bo"),
                                                                     linkTo("S2", "P1"), rename("S2", "Ann")}))
        << "the known person's name, not the proposal's";
    EXPECT_TRUE(session.voiceAnalyser().voices().mergeArmed());
    EXPECT_EQ(session.shown().speaker("S2")->name, "Ann") << "shown before it is saved";
    review.engine->release();
    review.main->runUntilIdle();
    // The command ends only after the release, and an error from saving would surface here.
    EXPECT_FALSE(errorOf([&] { confirming.get(); }));
}

// One person may be proposed twice, here by the saved recognition for S1 and by the voices for S3.
// Both speakers are linked to P1 and stay separate speakers; the command does not merge them or
// drop one.
TEST(ReviewSessionSuggestionActions, ConfirmAllLinksTwoSpeakersProposedForOnePerson) {
    SpokenReview review(threeSpeakers());
    review.remember(annAndBo);
    review.meeting().recognize({possible("S1", "P1")});
    ReviewSession& session = review.open(true);
    session.state().voiceMatches.suggestions = {voice("S3", "P1")};
    EXPECT_FALSE(finished(review, session.speakerEdits().confirmAllSuggestions()));
    ASSERT_EQ(review.engine->ran.size(), 1u);
    EXPECT_EQ(std::get<Operation::ConfirmAll>(review.engine->ran[0]->kind).suggestions,
              (std::map<std::string, std::string>{{"S1", "P1"}, {"S3", "P1"}}));
    EXPECT_EQ(review.engine->ran[0]->optimistic, (std::vector<SpeakerEditAction>{
                                                     linkTo("S1", "P1"), rename("S1", "Ann"),
                                                     linkTo("S3", "P1"), rename("S3", "Ann")}));
}

TEST(ReviewSessionSuggestionActions, ConfirmAllRefusesWithoutAKnownProposalAndQueuesNothing) {
    struct Case {
        std::string name;
        bool people;
        std::vector<MeetingVoiceSuggestion> voices;
        AurenError::Kind kind;
        std::string refusal;
    };
    // The last case proposes P1, who is known, so its refusal can come only from the missing
    // people store. It also has a different kind, unavailable, where the others are invalidInput.
    const Case cases[] = {
        {"only people no longer known", true, {voice("S1", "P9"), voice("S2", "P8")}, AurenError::Kind::invalidInput,
         "There are no suggested names to confirm."},
        {"no proposal at all", true, {}, AurenError::Kind::invalidInput, "There are no suggested names to confirm."},
        {"no people store", false, {voice("S1", "P1")}, AurenError::Kind::unavailable,
         "People are not available here."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpokenReview review(threeSpeakers());
        review.remember(annAndBo);
        ReviewSession& session = review.open(c.people);
        session.state().voiceMatches.suggestions = c.voices;
        expectRefused(finished(review, session.speakerEdits().confirmAllSuggestions()), c.kind, c.refusal);
        // Three traces are ruled out: an operation that ran, one still waiting in the queue, and a
        // voice merge armed before the refusal.
        EXPECT_TRUE(review.engine->ran.empty());
        EXPECT_TRUE(session.editQueue().operations().empty());
        EXPECT_FALSE(session.voiceAnalyser().voices().mergeArmed());
    }
}

TEST(ReviewSessionSuggestionActions, MarkSelfLinksThePersonWhoIsTheUserOrTakesTheAccountsName) {
    struct Case {
        std::string name;
        std::optional<std::string> self;  // the person marked as the user
        std::optional<std::string> fullName;
        std::vector<SpeakerEditAction> shown;
    };
    // A person marked as the user wins over the account's name, which is why Ada King does not
    // appear in the first case. Otherwise the full name is trimmed and its inner spaces collapsed,
    // "  Ada   King " giving "Ada King", and a name with nothing left becomes "Me".
    const Case cases[] = {
        {"a person is the user", "P2", "Ada King", {linkTo("S1", "P2"), rename("S1", "Bo")}},
        {"no one is: the cleaned full name", std::nullopt, "  Ada   King ", {rename("S1", "Ada King")}},
        {"an empty full name", std::nullopt, "", {rename("S1", "Me")}},
        {"a blank full name", std::nullopt, " \t ", {rename("S1", "Me")}},
        {"no account entry", std::nullopt, std::nullopt, {rename("S1", "Me")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpokenReview review(threeSpeakers());
        review.remember(annAndBo);
        ReviewSession& session = review.open(true);
        session.setLearnVoices(true);
        // Comparing with an empty optional is false for every ID, so the cases without a user
        // clear the mark on all people.
        for (SpeakerProfile& person : session.state().people) person.isSelf = person.id == c.self;
        // The callback owns a copy of the name and so does not depend on the loop's case.
        session.state().fullName = [name = c.fullName] { return name; };
        EXPECT_FALSE(finished(review, session.speakerEdits().markSelf("S1")));
        ASSERT_EQ(review.engine->ran.size(), 1u);
        // The operation holds just the speaker and the flag; the name it is expected to lead to
        // appears in the optimistic actions alone.
        EXPECT_EQ(std::get<Operation::MarkSelf>(review.engine->ran[0]->kind), (Operation::MarkSelf{"S1", true}));
        EXPECT_EQ(review.engine->ran[0]->optimistic, c.shown);
        EXPECT_TRUE(session.voiceAnalyser().voices().mergeArmed());
    }
}

TEST(ReviewSessionSuggestionActions, MarkSelfAndRejectRefuseBeforeAnythingIsQueued) {
    struct Case {
        std::string name;
        bool people;
        // A function rather than a ready task, because the command must be made from the session
        // that its own case opens.
        std::function<Task<void>(ReviewSession&)> command;
        AurenError::Kind kind;
        std::string refusal;
    };
    const std::string gone = "There is no speaker S9 in this meeting's labels any more.";
    // Naming a person does not help when the speaker is gone: rejecting P1 for S9 gives the
    // missing speaker's sentence. S3 does exist but has neither a proposal nor an automatic
    // person, so it gets the other one.
    const Case cases[] = {
        {"marking a speaker a relabel removed", true, [](ReviewSession& s) { return s.speakerEdits().markSelf("S9"); },
         AurenError::Kind::invalidInput, gone},
        {"marking without a people store", false, [](ReviewSession& s) { return s.speakerEdits().markSelf("S1"); },
         AurenError::Kind::unavailable, "People are not available here."},
        {"rejecting for a speaker a relabel removed", true,
         [](ReviewSession& s) { return s.speakerEdits().rejectSuggestion("S9", std::string("P1")); },
         AurenError::Kind::invalidInput, gone},
        {"rejecting with nothing proposed", true, [](ReviewSession& s) { return s.speakerEdits().rejectSuggestion("S3"); },
         AurenError::Kind::invalidInput, "This speaker has no suggested name to reject."},
        {"a turn without a hint", true, [](ReviewSession& s) { return s.speakerEdits().acceptTurnHint("T2"); },
         AurenError::Kind::invalidInput, "That turn no longer sounds like someone else in this meeting."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpokenReview review(threeSpeakers());
        review.remember(annAndBo);
        ReviewSession& session = review.open(c.people);
        const auto before = session.state().projection;
        expectRefused(finished(review, c.command(session)), c.kind, c.refusal);
        EXPECT_TRUE(review.engine->ran.empty());
        EXPECT_EQ(session.state().projection, before);
        EXPECT_FALSE(session.voiceAnalyser().voices().mergeArmed());
    }
}

TEST(ReviewSessionSuggestionActions, RejectTurnsDownTheGivenProposedOrAutomaticPerson) {
    struct Case {
        std::string name;
        std::string speakerID;
        std::optional<std::string> given;
        std::string rejected;
    };
    // The order of choice is the person given, then the voice proposal, then the saved one, then
    // the automatic person. S1 has P1 from the voices and P2 saved, so leaving the person out
    // rejects P1, while giving P2 overrides that.
    const Case cases[] = {
        {"the person given", "S1", "P2", "P2"},
        {"the voice analysis's proposal", "S1", std::nullopt, "P1"},
        {"the saved recognition's proposal without a voice one", "S2", std::nullopt, "P2"},
        {"the person recognition named the speaker after", "S3", std::nullopt, "P1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpokenReview review(threeSpeakers());
        review.remember(annAndBo);
        review.meeting().recognize({possible("S1", "P2"), possible("S2", "P2"),
                                    SpeakerMatch{"S3", "P1", "Ann", 0.1, RecognitionTier::likely}});
        ReviewSession& session = review.open(true);
        // The last case depends on this: if S3 were not named by recognition, there would be no
        // automatic person to fall back on.
        ASSERT_TRUE(session.shown().speaker("S3")->isAutomatic);
        session.state().voiceMatches.suggestions = {voice("S1", "P1")};
        EXPECT_FALSE(finished(review, session.speakerEdits().rejectSuggestion(c.speakerID, c.given)));
        ASSERT_EQ(review.engine->ran.size(), 1u);
        EXPECT_EQ(editOf(review.engine->ran[0]), (std::vector<SpeakerEditAction>{reject(c.speakerID, c.rejected)}));
        // Turning a person down leaves the voice merge unarmed, in contrast to confirming or
        // marking the user.
        EXPECT_FALSE(session.voiceAnalyser().voices().mergeArmed());
    }
}

TEST(ReviewSessionSuggestionActions, MergeAndATurnsHintGoThroughTheApplyStep) {
    SpokenReview review(threeSpeakers());
    review.remember(annAndBo);
    ReviewSession& session = review.open(true);
    // The hint also names a person, P1, but accepting it only moves the turn: the expected edit
    // reassigns T1 to S3 and links nobody.
    MeetingTurnHint hint;
    hint.turnID = "T1";
    hint.speakerID = "S3";
    hint.profileID = "P1";
    hint.name = "Ann";
    session.state().voiceMatches.turnHints = {{"T1", hint}};

    EXPECT_FALSE(finished(review, session.speakerEdits().acceptTurnHint("T1")));
    EXPECT_FALSE(finished(review, session.speakerEdits().merge("S2", "S3")));
    ASSERT_EQ(review.engine->ran.size(), 2u);
    EXPECT_EQ(editOf(review.engine->ran[0]),
              (std::vector<SpeakerEditAction>{{SpeakerEditAction::ReassignTurns{{"T1"}, std::string("S3")}}}));
    EXPECT_EQ(editOf(review.engine->ran[1]),
              (std::vector<SpeakerEditAction>{{SpeakerEditAction::Merge{"S2", "S3"}}}));

    // Closed after two successful commands, so the unchanged count of 2 shows that the third never
    // reached the engine.
    session.editQueue().close();
    const auto refused = finished(review, session.speakerEdits().merge("S1", "S3"));
    ASSERT_TRUE(refused) << "the edit guard's refusal";
    EXPECT_EQ(refused->kind(), AurenError::Kind::unavailable);
    EXPECT_EQ(review.engine->ran.size(), 2u);
}

}  // namespace ReviewSessionSuggestionActionsTests
}  // namespace auren
