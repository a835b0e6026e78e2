/*
 * Drives the engine through a review session with a scripted runner that can hold an operation,
 * return a chosen outcome or change the session as a save would. Operations are queued on the
 * session, pumping the main executor lets the engine drain them, and the tests then look at run
 * order, lifecycles, waiters, the status line, the undo stack and the shown labels. The last tests
 * build the session by hand, to use an engine with no runner and one with the reread runner.
 * Nothing runs until the executor is pumped, so a test can set up the queue completely before the
 * first operation starts.
 */
#include "AurenMeeting/Workspace/Review/Queue/ReviewQueueEngine.hpp"

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeetingTests/Workspace/Review/QueuedReview.hpp"
#include "Support/WaitUntil.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace ReviewQueueEngineTests {

using Operation = ReviewSession::Operation;
using testsupport::waiter;
using testsupport::SpokenReview;
using testsupport::SpokenTurn;

// One turn for each speaker, so that a rename of S1 and a rename of S2 are independent changes.
std::vector<SpokenTurn> twoSpeakers() {
    return {{.id = "T1", .start = 0, .end = 4, .speakerID = "S1", .words = "one two three four"},
            {.id = "T2", .start = 10, .end = 13, .speakerID = "S2", .words = "five six seven"}};
}

// Builds just the kind, for tables that queue it without actions to show.
Operation::Kind rename(std::string speakerID, std::string name) {
    return Operation::Edit{{{SpeakerEditAction::Rename{std::move(speakerID), std::move(name)}}}};
}

// A speaker edit queued as the review model queues it: shown at once.
std::shared_ptr<Operation> queuedEdit(ReviewSession& session, std::vector<SpeakerEditAction> actions) {
    // The list is passed twice: once as what the operation saves, once as what the window shows
    // until then.
    return session.queued(Operation::Edit{actions}, actions);
}
std::shared_ptr<Operation> queuedRename(ReviewSession& session, std::string speakerID, std::string name) {
    return queuedEdit(session, {{SpeakerEditAction::Rename{std::move(speakerID), std::move(name)}}});
}

// The fixture meeting's review, opened.
struct Fixture : testsupport::QueuedReview {
    // Opening in the constructor means the tests can use session and state() right away.
    Fixture() : QueuedReview(twoSpeakers()) { open(); }
};

std::exception_ptr failure(const char* message) { return std::make_exception_ptr(AurenError::io(message)); }

// Holding the first operation freezes the drain halfway, which is the one moment when running and
// queued can be seen side by side.
TEST(ReviewQueueEngine, RunsQueuedOperationsOneAtATimeEachWaiterWithItsOwnOutcome) {
    Fixture fixture;
    fixture.runner->holdNext = true;
    // Taken in run order: the first operation fails, and the null pointer lets the second succeed.
    fixture.runner->outcomes = {failure("The disk is full."), nullptr};
    const auto first = queuedRename(*fixture.session, "S1", "Ann");
    const auto second = queuedRename(*fixture.session, "S2", "Bo");
    const auto firstWaited = waiter(fixture, first);
    const auto secondWaited = waiter(fixture, second);
    fixture.pump();
    ASSERT_TRUE(fixture.runner->isHolding());
    EXPECT_EQ(fixture.runner->ran.size(), 1u) << "the second waits for the first to end";
    EXPECT_EQ(first->lifecycle, Operation::Lifecycle::running());
    EXPECT_EQ(second->lifecycle, Operation::Lifecycle::queued());

    fixture.runner->release();
    fixture.pump();
    EXPECT_EQ(fixture.runner->ran, (std::vector<std::shared_ptr<Operation>>{first, second}))
        << "a failure does not stop the next";
    EXPECT_EQ(fixture.runner->mostAtOnce, 1u);
    EXPECT_EQ(firstWaited->wakes, 1);
    EXPECT_EQ(firstWaited->error, "The disk is full.");
    EXPECT_EQ(secondWaited->wakes, 1);
    EXPECT_EQ(secondWaited->error, std::nullopt);
    // The flag in finished tells success from failure: true here, false for the dropped operation
    // in the next test.
    EXPECT_EQ(second->lifecycle, Operation::Lifecycle::finished(true));
    EXPECT_TRUE(fixture.editQueue().operations().empty());
    EXPECT_FALSE(fixture.editQueue().draining());
    EXPECT_EQ(fixture.state().activity, std::nullopt);

    // Queued again once idle: a new drain picks it up; a finished one's
    // waiter returns at once.
    const auto third = fixture.session->queued(Operation::Reload{});
    fixture.pump();
    ASSERT_EQ(fixture.runner->ran.size(), 3u);
    EXPECT_EQ(fixture.runner->ran.back(), third);
    // This waiter starts long after the first operation ended, so the error must come from the
    // result kept on the operation.
    const auto late = waiter(fixture, first);
    fixture.pump();
    EXPECT_EQ(late->wakes, 1);
    EXPECT_EQ(late->error, "The disk is full.");
}

TEST(ReviewQueueEngine, ADroppedOperationsWaiterWakesOnceWithTheDropsOutcome) {
    Fixture fixture;
    fixture.runner->holdNext = true;
    // The held reload occupies the engine, so the rename is still queued when it is dropped.
    const auto running = fixture.session->queued(Operation::Reload{});
    const auto dropped = queuedRename(*fixture.session, "S1", "Ann");
    fixture.pump();
    const auto waited = waiter(fixture, dropped);
    fixture.pump();
    ASSERT_EQ(waited->wakes, 0);

    // The callback supplies the error for a dropped operation, and its waiter receives that as if
    // the operation had run and failed.
    fixture.session->dropQueued({dropped}, [](const Operation&) { return failure("Dropped."); });
    fixture.pump();
    EXPECT_EQ(waited->wakes, 1);
    EXPECT_EQ(waited->error, "Dropped.");
    EXPECT_EQ(dropped->lifecycle, Operation::Lifecycle::finished(false));

    // Letting the drain go on shows that the dropped rename is neither run nor finished a second
    // time.
    fixture.runner->release();
    fixture.pump();
    EXPECT_EQ(waited->wakes, 1) << "never woken again";
    EXPECT_EQ(fixture.runner->ran, std::vector<std::shared_ptr<Operation>>{running}) << "the dropped one never ran";

    const auto late = waiter(fixture, dropped);
    fixture.pump();
    EXPECT_EQ(late->wakes, 1);
    EXPECT_EQ(late->error, "Dropped.") << "a finished operation's waiter gets its outcome at once";
}

TEST(ReviewQueueEngine, TheStatusLineNamesTheRunningOperation) {
    struct Case {
        const char* name;
        Operation::Kind kind;
        // Whether an export rewrite is owed. The reread case sets it as well, to show that the
        // flag alone gives no status line.
        bool exportsPending;
        std::optional<std::string> activity;
    };
    const std::vector<Case> cases = {
        {"a speaker edit", rename("S1", "Ann"), false, "Saving…"},
        {"an undo", Operation::Undo{Operation::UndoTarget::saved({0, {"B1"}})}, false, "Saving…"},
        {"a relabel", Operation::Relabel{{"session"}}, false, "Labelling speakers again…"},
        {"a reread", Operation::Reload{}, true, std::nullopt},
        {"an export rewrite owed", Operation::Exports{}, true, "Updating the transcript files…"},
        {"an export rewrite not owed", Operation::Exports{}, false, std::nullopt},
    };
    for (const Case& c : cases) {
        Fixture fixture;
        // Set before the operation is queued, because the engine picks the status line when the
        // operation starts.
        fixture.state().exports->pending = c.exportsPending;
        fixture.runner->holdNext = true;
        std::vector<std::optional<std::string>> seen;
        // Records the activity at each change notice. The final entry must be empty, otherwise the
        // window would go on showing a status line after the work had ended.
        fixture.session->setOnChange([&] { seen.push_back(fixture.state().activity); });
        fixture.session->queued(c.kind);
        fixture.pump();
        ASSERT_TRUE(fixture.runner->isHolding()) << c.name;
        EXPECT_EQ(fixture.state().activity, c.activity) << c.name;
        fixture.runner->release();
        fixture.pump();
        EXPECT_EQ(fixture.state().activity, std::nullopt) << c.name << ": idle again";
        ASSERT_FALSE(seen.empty()) << c.name;
        EXPECT_EQ(seen.back(), std::nullopt) << c.name << ": the window was told";
        // seen is destroyed before fixture, so a change notice during the fixture's teardown would
        // write to a dead vector if the callback stayed set.
        fixture.session->setOnChange({});
    }
}

TEST(ReviewQueueEngine, WhileTheLabelsAreUnreadEditsWaitAndRereadsRunAhead) {
    Fixture fixture;
    // A set reloadProblem is what marks the labels as unread.
    fixture.state().reloadProblem = "The speaker labels could not be reread.";
    // Stands in for a successful reread by clearing the problem. Without it the rename would stay
    // in the queue after the reload.
    fixture.runner->effect = [](ReviewSession& session, ReviewOperation& operation) {
        if (std::holds_alternative<Operation::Reload>(operation.kind)) session.state().reloadProblem.reset();
    };
    const auto renaming = queuedRename(*fixture.session, "S1", "Ann");
    fixture.pump();
    EXPECT_TRUE(fixture.runner->ran.empty()) << "the rename waits";
    EXPECT_EQ(renaming->lifecycle, Operation::Lifecycle::queued());
    EXPECT_FALSE(fixture.editQueue().draining()) << "the drain ended with nothing it may run";
    EXPECT_EQ(fixture.session->shown().speaker("S1")->name, "Ann") << "still shown";

    // One pump runs both, so the choice of the next operation is made again after the reload, with
    // the problem already cleared.
    const auto reread = fixture.session->queued(Operation::Reload{});
    fixture.pump();
    EXPECT_EQ(fixture.runner->ran, (std::vector<std::shared_ptr<Operation>>{reread, renaming}))
        << "the reread runs first; the rename once it cleared the problem";
}

// No effect is set, so the labels stay unread for the whole drain. The first relabel has nothing
// before it and runs. The undo waits and holds back the relabel behind it, while the export
// rewrite passes both.
TEST(ReviewQueueEngine, ARelabelRunsAheadOnlyWithNoEditBeforeIt) {
    Fixture fixture;
    fixture.state().reloadProblem = "The speaker labels could not be reread.";
    const auto head = fixture.session->queued(Operation::Relabel{{"session"}});
    const auto undo = fixture.session->queued(Operation::Undo{Operation::UndoTarget::saved({0, {"B1"}})});
    const auto behind = fixture.session->queued(Operation::Relabel{{"session"}});
    const auto rewrite = fixture.session->queued(Operation::Exports{});
    fixture.pump();
    EXPECT_EQ(fixture.runner->ran, (std::vector<std::shared_ptr<Operation>>{head, rewrite}));
    EXPECT_EQ(fixture.editQueue().operations(), (std::vector<std::shared_ptr<Operation>>{undo, behind}));
}

TEST(ReviewQueueEngine, FinishingGivesASavedChangeAnUndoEntryAndKeepsAnUnreadOneAside) {
    Fixture fixture;
    // Gives each edit a batch named after its first shown action. The edit with two actions is
    // also marked as saved but not reread, which is how the third operation below differs from the
    // others.
    fixture.runner->effect = [](ReviewSession&, ReviewOperation& operation) {
        operation.batches = {"B-" + operation.optimisticIDs.front()};
        if (std::get<Operation::Edit>(operation.kind).actions.size() == 2) operation.savedUnreloaded = true;
    };
    const auto saved = queuedRename(*fixture.session, "S1", "Ann");
    const auto undone = queuedRename(*fixture.session, "S2", "Bo");
    // Set while the rename is still queued, so it is in place when the engine finishes the
    // operation and decides about an undo entry.
    undone->undone = true;
    const auto unread = queuedEdit(
        *fixture.session, {{SpeakerEditAction::Rename{"S1", "Cy"}}, {SpeakerEditAction::Rename{"S2", "Di"}}});
    fixture.pump();
    ASSERT_EQ(fixture.session->undoStack().entries().size(), 1u) << "the undone one leaves none, the unread one none yet";
    EXPECT_EQ(fixture.session->undoStack().entries()[0], (ReviewSession::UndoEntry{0, saved->batches, std::nullopt}));
    // One entry was added with order 0, so the next is 1. The undone and the unread edit used up
    // no order.
    EXPECT_EQ(fixture.session->undoStack().nextOrder(), 1);
    EXPECT_EQ(fixture.editQueue().unreloaded(), std::vector<std::shared_ptr<Operation>>{unread});
    EXPECT_EQ(fixture.session->shown().speaker("S1")->name, "Cy") << "an unread save stays shown";
    // The two owners left match the two actions of the unread edit. The finished renames no longer
    // own anything shown.
    EXPECT_EQ(fixture.editQueue().optimisticOwner().size(), 2u);
}

TEST(ReviewQueueEngine, WithNothingWaitingTheSavedLabelsAreShown) {
    Fixture fixture;
    fixture.state().savedProjection->speakers.front().name = "Saved name";
    // An owner whose operation is gone. With an empty queue the recompute must clear such
    // leftovers as well as show the saved labels.
    fixture.editQueue().optimisticOwner()["stale-id"] = std::weak_ptr<Operation>();
    fixture.engine->recomputeProjection(*fixture.session);
    EXPECT_EQ(fixture.state().projection, fixture.state().savedProjection);
    EXPECT_TRUE(fixture.editQueue().optimisticOwner().empty());
}

// Even a reload fails here, since an engine made without a runner has nothing to carry it out. The
// session is built by hand so that it gets this engine instead of a scripted one.
TEST(ReviewQueueEngine, WithNoRunnerEveryOperationFails) {
    SpokenReview review(twoSpeakers());
    review.meeting().close();
    const auto engine = ReviewQueueEngine::make();
    ReviewSession::Services services{.main = review.main, .engine = engine, .timer = review.timer,
                                     .session = review.meeting().session(), .env = SystemEnv::host()};
    services.analyseVoices = false;
    const auto session =
        ReviewSession::make(std::move(services), ReviewReading::load(review.meeting().session(), std::nullopt, testsupport::testEnv()));
    const auto operation = session->queued(Operation::Reload{});
    review.main->runUntilIdle();
    // The result has two layers: the optional is set once the operation has ended, and the
    // exception pointer inside is null on success. Both are asserted because the line after them
    // reads the error.
    ASSERT_TRUE(operation->result.has_value());
    ASSERT_TRUE(*operation->result);
    EXPECT_EQ(errorDescription(*operation->result), ReviewQueueEngine::noRunner);
}

// Ends without waiting for anything, for a runner whose work counts as saved at once.
Task<void> succeeded() { co_return; }

TEST(ReviewQueueEngine, TheRereadRunnerCarriesOutReloadsAndHandsEveryOtherKindOn) {
    struct Case {
        const char* what;
        bool others;  // a runner for the other kinds is given
    };
    for (const auto& c : std::vector<Case>{{"with a runner for the rest", true}, {"alone", false}}) {
        SpokenReview review(twoSpeakers());
        review.meeting().close();
        std::vector<std::shared_ptr<Operation>> handedOn;
        // Left empty in the second case, where the reread runner has nobody to hand the edit to
        // and must fail it.
        ReviewRunner others;
        if (c.others) {
            // A plain function that returns a task, not a coroutine, so the operation is recorded
            // during the call and the captured reference is not needed once the task runs.
            others = [&handedOn](std::shared_ptr<ReviewSession>, std::shared_ptr<Operation> operation) -> Task<void> {
                handedOn.push_back(std::move(operation));
                return succeeded();
            };
        }
        const auto engine = ReviewQueueEngine::make(ReviewQueueEngine::rereadRunner(others));
        ReviewSession::Services services{.main = review.main, .engine = engine, .timer = review.timer,
                                         .session = review.meeting().session(), .env = SystemEnv::host()};
        services.analyseVoices = false;
        const auto session =
            ReviewSession::make(std::move(services), ReviewReading::load(review.meeting().session(), std::nullopt, testsupport::testEnv()));
        // Read before anything is queued, so that the check for version + 1 proves exactly one
        // reread.
        const auto version = session->editQueue().savedVersion();

        const auto reload = session->queued(Operation::Reload{});
        const auto edit = queuedRename(*session, "S1", "Ann");
        // Keeps running the executor until both results are there, because the reread may need
        // more than one pass.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            review.main->runUntilIdle();
            return reload->result.has_value() && edit->result.has_value();
        })) << c.what;

        EXPECT_FALSE(*reload->result) << c.what;
        EXPECT_EQ(session->editQueue().savedVersion(), version + 1) << "the labels were reread: " << c.what;
        if (c.others) {
            EXPECT_FALSE(*edit->result) << c.what;
            // The list holds the edit alone, so the reload was not handed on in addition to being
            // carried out.
            EXPECT_EQ(handedOn, (std::vector<std::shared_ptr<Operation>>{edit})) << c.what;
        } else {
            // The edit fails while the reload before it succeeded: a missing runner for the other
            // kinds does not affect rereads.
            ASSERT_TRUE(*edit->result) << c.what;
            EXPECT_EQ(errorDescription(*edit->result), ReviewQueueEngine::noRunner) << c.what;
        }
    }
}

}  // namespace ReviewQueueEngineTests
}  // namespace auren
