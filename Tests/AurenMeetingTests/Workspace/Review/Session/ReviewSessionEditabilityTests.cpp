/*
 * Checks what a review session answers about itself: whether it can be edited and why not, whether
 * its words can, whether there is something to undo, and the counts, name and duration it shows.
 * Tests open a labelled meeting through Review, write straight into the session's state and edit
 * queue, and then ask editability(). The main executor is not pumped here, so operations placed in
 * the queue stay there while the questions are asked. Where reasons compete, a case sets up
 * several at once and the expected sentence shows which one wins.
 */
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenMeeting/Workspace/Review/Maintenance/ReviewMaintenance.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "Support/LabelledSession.hpp"
#include "Support/ScriptedReviewEngine.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace ReviewSessionEditabilityTests {

using Operation = ReviewSession::Operation;
using testsupport::cliEdit;
using testsupport::labelledSessionMade;
using testsupport::LabelledSession;
using testsupport::ScriptedReviewEngine;

SpeakerEditAction rename(std::string speakerID, std::string name) {
    return SpeakerEditAction{SpeakerEditAction::Rename{std::move(speakerID), std::move(name)}};
}

// An operation put straight into the queue: the drain never sees it.
std::shared_ptr<Operation> standing(Operation::Kind kind, std::vector<SpeakerEditAction> optimistic = {}) {
    // R1 is the run the meeting in Review is labelled on, so optimistic edits given here belong to
    // the shown labelling. The change count test has an edit based on R0 instead, and that one is
    // left out of the projection.
    return Operation::make(std::move(kind), 0, "R1", std::move(optimistic));
}
std::shared_ptr<Operation> relabel() { return standing(Operation::Relabel{{"session", "diarize"}}); }
// The rename sits only in the operation's kind. No optimistic edit goes with it, so queueing this
// adds nothing to the labels shown.
std::shared_ptr<Operation> edit() { return standing(Operation::Edit{{rename("S1", "Ada")}, false}); }

// Makes a queue entry by hand; pausing through the session would first wait for queued work. The
// last entry of the list counts as the newest, so the order in which a test lists these matters.
ReviewSession::Pause pause(std::string reason) {
    return {ReviewMaintenance::Hold(ReviewMaintenance::Command::cleanUp), std::move(reason)};
}

// The meeting labelled S1, S2, S1 on run R1 (what `prepare` leaves it as,
// before the labelling is finished) opened with the scripted engine on a
// manual main executor.
struct Review {
    LabelledSession meeting;
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<ScriptedReviewEngine> engine = ScriptedReviewEngine::make();
    std::shared_ptr<ReviewSession> session;

    explicit Review(const std::function<void(LabelledSession&)>& prepare = {}) {
        meeting.label({"S1", "S2", "S1"});
        // Runs before ReviewReading::load, so a torn journal or an added edit is part of what the
        // session reads when it opens. Changes to the session's own state have to wait until the
        // constructor is done.
        if (prepare) prepare(meeting);
        meeting.close();
        // The timer is manual and nobody here advances it, so no wait can end in the middle of a
        // test.
        session = ReviewSession::make({.main = main,
                                       .engine = engine,
                                       .timer = std::make_shared<ManualTimer>(),
                                       .session = meeting.session(),
                                       .env = SystemEnv::host()},
                                      ReviewReading::load(meeting.session(), std::nullopt, testsupport::testEnv()));
    }
    ReviewSession::State& state() { return session->state(); }
    ReviewEditQueue& editQueue() { return session->editQueue(); }
    // Checks read for the snapshot shown now.
    ReviewSession::WordChecks checks() { return {.key = ReviewSession::WordChecks::keyOf(state().snapshot)}; }
};

// The refusal of requireEditable, or none.
std::optional<std::string> refusal(const ReviewSession& session, bool whileUnread) {
    try {
        session.editability().requireEditable(whileUnread);
    } catch (const AurenError& error) {
        // A wrong kind is reported without stopping, so the sentence is still returned and
        // compared by the caller.
        EXPECT_EQ(error.kind(), AurenError::Kind::unavailable);
        return error.message();
    }
    return std::nullopt;
}

// The order the cases pin down: closed, no projection, reload problem, relabel queued, newest
// pause. A missing projection answers with the run problem if there is one, otherwise with a
// general sentence. Each reason is set together with later ones, so swapping two checks in the
// session changes an expected sentence.
TEST(ReviewSessionEditability, RequireEditableRefusesWithTheFirstReasonInOrder) {
    const std::string relabelling = "Murmel is labelling this meeting's speakers again; wait until it finishes.";
    struct Case {
        const char* name;
        std::function<void(ReviewSession::State&, ReviewEditQueue&)> setUp;
        // True passes over a reload problem, for a change that may be queued while the labels are
        // still unread. Closing, a missing projection and a queued relabel refuse all the same.
        bool whileUnread;
        std::optional<std::string> refused;
    };
    const std::vector<Case> cases{
        {"editable", [](auto&, auto&) {}, false, std::nullopt},
        {"closed over everything else",
         [](auto& state, auto& queue) {
             // Every other reason is set as well, so only the precedence of closing can give the
             // expected sentence.
             queue.close();
             state.snapshot.projection.reset();
             state.reloadProblem = "The labels did not read.";
             queue.operations().push_back(relabel());
             queue.pauses() = {pause("Cleaning up."), pause("Deleting the audio.")};
         },
         true, "The review window is closed."},
        {"no projection, no run problem",
         [](auto& state, auto& queue) {
             // The queued relabel has a sentence of its own, which must not win over the missing
             // projection.
             state.snapshot.projection.reset();
             queue.operations().push_back(relabel());
         },
         false, "This meeting's speaker labels cannot be used."},
        {"no projection, with its run problem",
         [](auto& state, auto&) {
             state.snapshot.projection.reset();
             // The specific problem takes the place of the general sentence that the case before
             // expects.
             state.snapshot.runProblem = "Speaker labels do not match the transcript (turn T2).";
             state.reloadProblem = "The labels did not read.";
         },
         true, "Speaker labels do not match the transcript (turn T2)."},
        {"reload problem",
         [](auto& state, auto& queue) {
             state.reloadProblem = "The labels did not read.";
             queue.operations().push_back(relabel());
         },
         false, "The labels did not read."},
        {"reload problem while unread", [](auto& state, auto&) { state.reloadProblem = "The labels did not read."; }, true,
         std::nullopt},
        {"reload problem while unread, relabel queued",
         [](auto& state, auto& queue) {
             // The reload problem drops out because of whileUnread, and the relabel comes next in
             // the order. It is found behind an edit, so the whole queue counts and not just its
             // head.
             state.reloadProblem = "The labels did not read.";
             queue.operations() = {edit(), relabel()};
             queue.pauses() = {pause("Cleaning up.")};
         },
         true, relabelling},
        {"relabel queued over pauses",
         [](auto&, auto& queue) {
             queue.operations() = {relabel()};
             queue.pauses() = {pause("Cleaning up.")};
         },
         false, relabelling},
        {"two pauses",
         [](auto&, auto& queue) { queue.pauses() = {pause("Cleaning up."), pause("Murmel is deleting this meeting's audio.")}; },
         false, "Murmel is deleting this meeting's audio. The review is read-only until it finishes."},
        {"edits queued", [](auto&, auto& queue) { queue.operations() = {edit(), edit()}; }, false, std::nullopt},
    };
    for (const Case& c : cases) {
        // Built anew for each case, because the setups close the queue or drop the projection and
        // nothing puts them back.
        Review review;
        c.setUp(review.state(), review.editQueue());
        EXPECT_EQ(refusal(*review.session, c.whileUnread), c.refused) << c.name;
        // isEditable asks the strict question, with a reload problem counting as a reason. In the
        // case "reload problem while unread" nothing is refused, yet the problem is set, so the
        // review is expected not to be editable.
        const bool editable = c.refused == std::nullopt && !review.state().reloadProblem;
        EXPECT_EQ(review.session->editability().isEditable(), editable) << c.name;
        if (!c.whileUnread) continue;
        // Asks the same state again without the allowance. The lone reload problem now refuses
        // too, so the answer must agree with isEditable.
        EXPECT_EQ(refusal(*review.session, false).has_value(), !editable) << c.name << ", not while unread";
    }
}

// pauseReason gives the hold's text as it was passed in, without the read-only sentence that
// requireEditable adds to it.
TEST(ReviewSessionEditability, PauseReasonIsTheNewestHoldsAndRelabellingFollowsTheQueue) {
    Review review;
    ReviewEditQueue& queue = review.editQueue();
    EXPECT_EQ(review.session->editability().pauseReason(), std::nullopt);
    EXPECT_FALSE(review.session->editability().isRelabelling());
    EXPECT_FALSE(review.session->editability().isWorking());

    queue.pauses() = {pause("Cleaning up."), pause("Deleting the audio.")};
    EXPECT_EQ(review.session->editability().pauseReason(), "Deleting the audio.");
    // Taking the newest pause away brings the older reason back, so the reason has to be read from
    // the list and not remembered.
    queue.pauses().pop_back();
    EXPECT_EQ(review.session->editability().pauseReason(), "Cleaning up.");

    // Any queued operation makes the review working, but an edit and a reload do not make it
    // relabelling. That turns true once a relabel is queued, even in last place.
    queue.operations() = {edit(), standing(Operation::Reload{})};
    EXPECT_TRUE(review.session->editability().isWorking());
    EXPECT_FALSE(review.session->editability().isRelabelling());
    queue.operations().push_back(relabel());
    EXPECT_TRUE(review.session->editability().isRelabelling());
}

// A block is a reason on top of read-only, so a paused or closed review names none although its
// words cannot be edited. While it is editable the order is: transcript changed, journal
// unreadable, base unreadable, repeated ids.
TEST(ReviewSessionEditability, WordEditingIsBlockedForTheFirstReasonOnlyWhileTheReviewIsEditable) {
    const std::string repeated = "That segment's word positions cannot be edited safely.";
    using Checks = ReviewSession::WordChecks;
    struct Case {
        const char* name;
        std::function<void(LabelledSession&)> prepare;
        std::function<void(Review&)> setUp;
        std::optional<std::string> blocked;
    };
    // Names the revision the transcript was made from. An unreadable base counts only when such a
    // revision is named, as the case without one shows.
    const auto fixedFrom = [](Review& review) { review.state().snapshot.transcript.fixedFrom = "TR0"; };
    const auto readyChecks = [](Review& review, bool baseUnreadable, bool repeatedIDs) {
        // The key is taken from the snapshot as it is at this moment, so change the snapshot first
        // and call this last. Checks whose key does not match the snapshot are ignored.
        Checks checks = review.checks();
        checks.baseUnreadable = baseUnreadable;
        checks.repeatedIDs = repeatedIDs;
        review.session->wordCheckReads().take(checks);
    };
    const std::vector<Case> cases{
        {"nothing in the way", {}, [](Review&) {}, std::nullopt},
        {"read-only, the transcript changed", {},
         [](Review& review) {
             // On its own the changed transcript would block word editing; the pause beside it
             // makes the review read-only, and then no block is given.
             review.state().snapshot.transcriptChanged = true;
             review.editQueue().pauses() = {pause("Cleaning up.")};
         },
         std::nullopt},
        {"closed, every check failing", [](LabelledSession& meeting) { meeting.tearJournal(); },
         [&](Review& review) {
             // Journal, transcript, base and ids all fail here, and closing still leaves the
             // answer empty.
             review.state().snapshot.transcriptChanged = true;
             fixedFrom(review);
             readyChecks(review, true, true);
             review.editQueue().close();
         },
         std::nullopt},
        {"the transcript changed, journal torn", [](LabelledSession& meeting) { meeting.tearJournal(); },
         [](Review& review) { review.state().snapshot.transcriptChanged = true; },
         ReviewSession::labelAgainFirst.message()},
        {"journal torn, base unreadable", [](LabelledSession& meeting) { meeting.tearJournal(); },
         [&](Review& review) {
             // The journal is torn as well and comes first, so the unreadable base is not what
             // gets reported.
             fixedFrom(review);
             readyChecks(review, true, true);
         },
         ReviewSession::speakerChangesUnreadable.message()},
        {"journal with an unreadable line",
         [](LabelledSession& meeting) { meeting.appendUnreadableLine("{\"not\": \"an edit\"}"); }, [](Review&) {},
         ReviewSession::speakerChangesUnreadable.message()},
        {"base unreadable and repeated ids", {},
         [&](Review& review) {
             // Both flags are set and the base wins; the last case has the repeated ids alone and
             // gets their sentence.
             fixedFrom(review);
             readyChecks(review, true, true);
         },
         ReviewSession::baseUnreadable.message()},
        {"base unreadable, checks not read yet", {}, [&](Review& review) { fixedFrom(review); }, std::nullopt},
        {"base unreadable, checks of another snapshot", {},
         [&](Review& review) {
             fixedFrom(review);
             readyChecks(review, true, true);
             // Takes the checks just stored and changes only their key. Both flags stay true, so
             // the missing block can only come from the key no longer matching.
             Checks moved = *review.session->wordCheckReads().checks();
             moved.key += "1";
             review.session->wordCheckReads().take(moved);
         },
         std::nullopt},
        {"base unreadable as checked, no revision named", {}, [&](Review& review) { readyChecks(review, true, false); },
         std::nullopt},
        {"repeated ids", {}, [&](Review& review) { readyChecks(review, false, true); }, repeated},
    };
    for (const Case& c : cases) {
        // The journal has to be damaged before the session loads it, hence prepare goes into the
        // constructor and setUp follows on the open session.
        Review review(c.prepare);
        c.setUp(review);
        EXPECT_EQ(review.session->editability().wordEditingBlocked(), c.blocked) << c.name;
        // An empty block is not permission by itself: the paused and closed cases have none, and
        // canEditWords must still be false for them.
        EXPECT_EQ(review.session->editability().canEditWords(),
                  review.session->editability().isEditable() && !c.blocked)
            << c.name;
    }
}

TEST(ReviewSessionEditability, TheSharedRefusalsAreInvalidInputWithTheirSentences) {
    // These are shared error objects, compared here by kind and text. Their kind is invalidInput,
    // unlike the refusals of requireEditable, which are unavailable.
    for (const AurenError* refusal :
         {&ReviewSession::labelAgainFirst, &ReviewSession::speakerChangesUnreadable, &ReviewSession::baseUnreadable}) {
        EXPECT_EQ(refusal->kind(), AurenError::Kind::invalidInput);
        EXPECT_STREQ(refusal->what(), refusal->message().c_str());
    }
    EXPECT_EQ(ReviewSession::speakerChangesUnreadable.message(),
              "Some of this meeting's speaker changes cannot be read (damaged, or saved by a newer Murmel), so words "
              "cannot be edited here: the speaker labels could not be kept on the edited words.");
}

// An entry on the undo stack is enough whatever is queued. Without one, the queue needs an edit, a
// word edit or a mark of the user that has not been undone.
TEST(ReviewSessionEditability, UndoNeedsAnEntryOrAQueuedUndoableOperationNotUndone) {
    struct Case {
        const char* name;
        std::function<std::vector<std::shared_ptr<Operation>>()> queue;
        bool stacked;
        bool canUndo;
    };
    const auto undone = [] {
        auto operation = edit();
        // The operation is still in the queue, but its undo has been asked for already, so it must
        // not offer another one.
        operation->undone = true;
        return operation;
    };
    // Holds one operation of each kind that cannot be undone, the undo itself included. The same
    // queue serves twice, so the stack entry is the only difference between the two cases.
    const auto notUndoable = [] {
        return std::vector<std::shared_ptr<Operation>>{
            standing(Operation::Undo{Operation::UndoTarget::operation(edit())}),
            standing(Operation::RevertWordFix{}), relabel(), standing(Operation::Reload{}),
            standing(Operation::Exports{})};
    };
    const std::vector<Case> cases{
        {"nothing", [] { return std::vector<std::shared_ptr<Operation>>{}; }, false, false},
        {"undo, revert, relabel, reload, exports", notUndoable, false, false},
        {"an undone edit", [&] { return std::vector<std::shared_ptr<Operation>>{undone(), relabel()}; }, false, false},
        {"an entry", notUndoable, true, true},
        {"a queued edit", [] { return std::vector<std::shared_ptr<Operation>>{relabel(), edit()}; }, false, true},
        {"a queued mark of the user",
         [] { return std::vector<std::shared_ptr<Operation>>{standing(Operation::MarkSelf{"S1", false})}; }, false,
         true},
        {"a queued word edit",
         [] { return std::vector<std::shared_ptr<Operation>>{standing(Operation::EditWords{})}; }, false, true},
    };
    for (const Case& c : cases) {
        Review review;
        review.editQueue().operations() = c.queue();
        // An empty entry will do, since only its presence is asked about.
        if (c.stacked) review.session->undoStack().pushEntry(ReviewSession::UndoEntry{});
        EXPECT_EQ(review.session->editability().canUndo(), c.canUndo) << c.name;
    }
}

// Changes are counted in groups: a saved batch is one, a queued operation is one, and an
// optimistic edit without a known owner is one. The count runs 1, 2, 3 as these are added.
TEST(ReviewSessionEditability, ChangesCountSavedBatchesQueuedOperationsAndLoneEditsOnceEach) {
    Review review([](LabelledSession& meeting) {
        meeting.journal({rename("S1", "Ada"), rename("S2", "Bo"), rename("S1", "Ada Lovelace")}, "B1");
        // An edit of another labelling run: not shown, not counted.
        SpeakerEdit other = cliEdit("X1", rename("S2", "Old"), labelledSessionMade);
        // It shares batch B1 with the three edits above, so the run alone sets it apart. Its
        // target, S2, exists in the shown labelling too.
        other.baseRunID = "R0";
        other.batchID = "B1";
        SessionSpeakerStore::appendEdits({other}, meeting.session(), testsupport::testEnv());
    });
    auto& state = review.state();
    // Three edits of the batch and the one of R0: the journal keeps all four, although only three
    // are applied.
    ASSERT_EQ(state.snapshot.journal.edits.size(), 4U);
    ASSERT_TRUE(state.projection);
    EXPECT_EQ(review.session->editability().changeCount(), 1) << "one batch of three";

    // Two optimistic edits of one queued operation.
    const auto queued = standing(Operation::Edit{}, {rename("S2", "Cy"), rename("S1", "Di")});
    review.editQueue().operations().push_back(queued);
    // The owner map ties both optimistic ids to one operation, which is what makes them a single
    // change.
    for (const auto& id : queued->optimisticIDs) review.editQueue().optimisticOwner()[id] = queued;
    // Pushing into the queue by hand does not refresh the projection, and the count is taken from
    // what is applied there.
    review.engine->recomputeProjection(*review.session);
    // Three journal edits and two optimistic ones. They make two groups, B1 and the queued
    // operation.
    ASSERT_EQ(state.projection->appliedEditIDs.size(), 5U);
    EXPECT_EQ(review.session->editability().changeCount(), 2);

    // One shown without an owner known: a group of its own.
    const auto unowned = standing(Operation::Edit{}, {rename("S2", "Ed")});
    // Left out of the owner map on purpose, though the operation is in the queue.
    review.editQueue().operations().push_back(unowned);
    review.engine->recomputeProjection(*review.session);
    EXPECT_EQ(review.session->editability().changeCount(), 3);
}

TEST(ReviewSessionEditability, StaleEditsAndKnownPeopleAreThoseOfTheReview) {
    Review review;
    auto& state = review.state();
    EXPECT_EQ(review.session->editability().staleEditCount(), 0);
    // Written into the projection directly; the count is the length of this list, whatever the
    // reasons say.
    state.projection->staleEdits = {{"E1", "gone"}, {"E2", "gone"}};
    EXPECT_EQ(review.session->editability().staleEditCount(), 2);
    EXPECT_TRUE(review.session->editability().knownPeople().empty());
    state.people = {SpeakerProfile("P1", "Ada", labelledSessionMade, std::nullopt, false, std::nullopt, true, {})};
    ASSERT_EQ(review.session->editability().knownPeople().size(), 1U);
    EXPECT_EQ(review.session->editability().knownPeople().front().id, "P1");
}

// White space decides only whether the name is used. A name with other characters is shown as it
// stands, so "  Q3 " keeps its spaces, while " \n\t " falls back to the session's own name,
// Standup.
TEST(ReviewSessionEditability, SessionNameIsTheMeetingsUnlessItIsOnlyWhiteSpace) {
    struct Case {
        std::optional<std::string> meeting;
        std::string shown;
    };
    for (const Case& c : std::vector<Case>{{std::nullopt, "Standup"},
                                           {"", "Standup"},
                                           {"   ", "Standup"},
                                           {" \n\t ", "Standup"},
                                           {"  Q3 ", "  Q3 "},
                                           {"Planning", "Planning"}}) {
        Review review;
        review.state().snapshot.meeting.name = c.meeting;
        EXPECT_EQ(review.session->editability().sessionName(), c.shown) << c.meeting.value_or("(none)");
    }
}

// The result is the larger of the latest chunk end and the latest shown turn end, or 0 with
// neither. The turns end at 23.3, so a chunk ending at 20 changes nothing and one ending at 40
// gives 40.
TEST(ReviewSessionEditability, DurationIsTheLatestEndOfAnyChunkOrShownTurn) {
    const auto chunk = [](double end) {
        AudioChunkRecord record;
        record.end = end;
        return record;
    };
    struct Case {
        const char* name;
        std::vector<AudioChunkRecord> chunks;
        bool turns;
        double seconds;
    };
    // In the chunks-only case the longest stands in the middle, so taking the last chunk would
    // give 12 instead of 31.5.
    for (const Case& c : std::vector<Case>{{"nothing", {}, false, 0},
                                           {"turns only", {}, true, 23.3},
                                           {"chunks only", {chunk(4), chunk(31.5), chunk(12)}, false, 31.5},
                                           {"chunks ending before the last turn", {chunk(20)}, true, 23.3},
                                           {"a chunk after it", {chunk(20), chunk(40)}, true, 40}}) {
        Review review;
        review.state().snapshot.manifest.chunks = c.chunks;
        // Showing no projection removes the turns, which leaves the chunks alone to decide.
        if (!c.turns) review.session->show(std::nullopt);
        EXPECT_DOUBLE_EQ(review.session->editability().durationSeconds(), c.seconds) << c.name;
    }
}

}  // namespace ReviewSessionEditabilityTests
}  // namespace auren
