/*
 * Follows an operation from `make` through its lifecycle to `finish`, and the coroutine that waits
 * for it. `finish` settles the lifecycle, stores the result, calls `onFinish` and lets a waiter go
 * on. Waiters run on a `ManualExecutor`, so they move only when a test calls `runUntilIdle`, which
 * makes the order of steps exact. The remaining tests pin down lifecycle equality, which kinds can
 * be undone, and how undo targets compare.
 */
#include "AurenMeeting/Workspace/Review/Queue/ReviewOperation.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace ReviewOperationTests {

using Operation = ReviewSession::Operation;
using Lifecycle = Operation::Lifecycle;
using testsupport::thrownMessage;

SpeakerEditAction rename(std::string speakerID, std::string name) {
    return SpeakerEditAction{SpeakerEditAction::Rename{std::move(speakerID), std::move(name)}};
}

// Passes the same actions as the edit and as its optimistic list, with basis 3 and run R1. Without
// arguments the operation has no optimistic ids, which suits tests that look only at its
// lifecycle.
std::shared_ptr<Operation> queuedEdit(std::vector<SpeakerEditAction> optimistic = {}) {
    return Operation::make(Operation::Edit{optimistic, false}, 3, "R1", optimistic);
}

// One edit command's await of `operation`, with how often it went on.
struct Waiter {
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    // Shared with the coroutine, which takes its own copy of the pointer, so the count can be
    // raised without the coroutine referring back to the `Waiter`.
    std::shared_ptr<int> resumed = std::make_shared<int>(0);
    std::optional<LaunchedTask<void>> task;

    // Static and with parameters by value, so the coroutine's frame owns what it uses across the
    // suspension.
    static Task<void> awaiting(std::shared_ptr<Operation> operation, std::shared_ptr<int> resumed) {
        // The operation is moved on, so this frame does not keep it alive while waiting. The test
        // that drops an unfinished operation depends on this: with a reference left here, `reset`
        // would not destroy it and the waiter would never be cancelled.
        Task<void> waiting = ReviewOperation::wait(std::move(operation));
        try {
            co_await std::move(waiting);
        } catch (...) {
            // Going on with an error counts as much as going on normally. Rethrowing leaves the
            // error in the task, where `outcome` finds it.
            ++*resumed;
            throw;
        }
        ++*resumed;
    }

    // Only launches the coroutine; it reaches its await when the test next pumps `main`. Calling
    // `finish` before that would test a late wait instead of a suspended one.
    void start(std::shared_ptr<Operation> operation) {
        task.emplace(launch(main, awaiting(std::move(operation), resumed)));
    }
    // Gives the message of the error the wait ended with, or "no error" when it succeeded.
    std::string outcome() const {
        return thrownMessage([&] { task->get(); });
    }
};

TEST(ReviewOperation, GivesEachOptimisticActionItsOwnUpperCaseIDAndStartsQueued) {
    const auto three = queuedEdit({rename("S1", "Ada"), rename("S2", "Bo"), rename("S3", "Cy")});
    ASSERT_EQ(three->optimisticIDs.size(), 3U);
    // A set drops duplicates, so a size of 3 means that the three ids differ.
    EXPECT_EQ(std::set<std::string>(three->optimisticIDs.begin(), three->optimisticIDs.end()).size(), 3U);
    for (const auto& id : three->optimisticIDs) {
        const auto parsed = UUID::parse(id);
        ASSERT_TRUE(parsed) << id;
        // Parsing and printing again yields upper case, so an id in lower case would parse but not
        // compare equal.
        EXPECT_EQ(parsed->uuidString(), id) << "upper case";
    }
    EXPECT_EQ(three->optimistic.size(), 3U);
    EXPECT_EQ(three->optimistic[1], rename("S2", "Bo"));
    EXPECT_EQ(three->basis, 3);
    EXPECT_EQ(three->runID, "R1");
    EXPECT_EQ(three->lifecycle, Lifecycle::queued());
    EXPECT_FALSE(three->undone || three->superseded || three->overtaken || three->savedUnreloaded);
    EXPECT_EQ(three->movesSeen, 0);
    EXPECT_FALSE(three->result);
    EXPECT_FALSE(three->isAwaited());

    EXPECT_TRUE(queuedEdit()->optimisticIDs.empty());
    // Two operations with equal actions still get different ids: these come from the operation,
    // not from the content of its actions.
    EXPECT_NE(queuedEdit({rename("S1", "Ada")})->optimisticIDs, queuedEdit({rename("S1", "Ada")})->optimisticIDs);
}

TEST(ReviewOperation, LifecycleEqualityComparesRanOnlyWhenFinished) {
    struct Case {
        Lifecycle a;
        Lifecycle b;
        bool equal;
    };
    const std::vector<Case> cases{
        {Lifecycle::queued(), Lifecycle::queued(), true},
        {Lifecycle::running(), Lifecycle::running(), true},
        {Lifecycle::finished(true), Lifecycle::finished(true), true},
        {Lifecycle::finished(true), Lifecycle::finished(false), false},
        {Lifecycle::queued(), Lifecycle::running(), false},
        {Lifecycle::queued(), Lifecycle::finished(false), false},
        {Lifecycle{Lifecycle::Stage::queued, true}, Lifecycle::queued(), true},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        EXPECT_EQ(cases[index].a == cases[index].b, cases[index].equal) << "case " << index;
    }
}

TEST(ReviewOperation, FinishingTellsWhetherItRanAndCallsOnFinishEachTime) {
    struct Case {
        const char* name;
        Lifecycle before;
        Lifecycle after;
    };
    // Whether it ran is read from the stage before finishing: running gives finished(true), queued
    // gives finished(false). One already finished keeps its answer, so a second call cannot turn
    // "ran" into "did not run".
    const std::vector<Case> cases{{"queued", Lifecycle::queued(), Lifecycle::finished(false)},
                                  {"running", Lifecycle::running(), Lifecycle::finished(true)},
                                  {"finished, not run", Lifecycle::finished(false), Lifecycle::finished(false)},
                                  {"finished, run", Lifecycle::finished(true), Lifecycle::finished(true)}};
    for (const Case& c : cases) {
        const auto operation = queuedEdit();
        operation->lifecycle = c.before;
        std::vector<Lifecycle> seen;
        operation->onFinish = [&seen](Operation& finished) { seen.push_back(finished.lifecycle); };
        operation->finish();
        EXPECT_EQ(operation->lifecycle, c.after) << c.name;
        // The result has two levels: an empty optional means not finished, while a null exception
        // pointer inside it means finished without an error.
        ASSERT_TRUE(operation->result) << c.name;
        EXPECT_FALSE(*operation->result) << c.name;
        EXPECT_EQ(seen, std::vector<Lifecycle>{c.after}) << c.name << ": the lifecycle is set before onFinish";
    }
}

TEST(ReviewOperation, AWaiterOnTheMainExecutorGoesOnOnlyWhenPumped) {
    Waiter waiter;
    const auto operation = queuedEdit();
    waiter.start(operation);
    // Brings the coroutine to its await, so the operation has a registered waiter before it
    // finishes.
    waiter.main->runUntilIdle();
    EXPECT_TRUE(operation->isAwaited());
    EXPECT_FALSE(waiter.task->isFinished());

    operation->lifecycle = Lifecycle::running();
    operation->finish();
    // `finish` has already let go of the waiter, though the waiter's own code has not run yet;
    // that takes the next pump.
    EXPECT_FALSE(operation->isAwaited());
    EXPECT_FALSE(waiter.task->isFinished()) << "resumed as a job of the executor, not inside finish";
    EXPECT_EQ(*waiter.resumed, 0);
    waiter.main->runUntilIdle();
    ASSERT_TRUE(waiter.task->isFinished());
    EXPECT_EQ(waiter.outcome(), "no error");
    EXPECT_EQ(*waiter.resumed, 1);
}

TEST(ReviewOperation, ASecondFinishKeepsRanReplacesTheResultAndDoesNotResumeTheWaiterAgain) {
    Waiter waiter;
    const auto operation = queuedEdit();
    int finishes = 0;
    operation->onFinish = [&finishes](Operation&) { ++finishes; };
    waiter.start(operation);
    waiter.main->runUntilIdle();

    operation->lifecycle = Lifecycle::running();
    operation->finish(std::make_exception_ptr(AurenError::invalidInput("That speaker is gone.")));
    // The executor is not pumped between the two calls, so the waiter goes on only after the
    // second has replaced the stored result. That it still reports the speaker error shows that
    // the first finish handed it its outcome.
    operation->finish();
    waiter.main->runUntilIdle();

    EXPECT_EQ(operation->lifecycle, Lifecycle::finished(true));
    ASSERT_TRUE(operation->result);
    EXPECT_FALSE(*operation->result) << "the second result replaces the first";
    EXPECT_EQ(finishes, 2);
    EXPECT_EQ(*waiter.resumed, 1);
    EXPECT_EQ(waiter.outcome(), "That speaker is gone.") << "the waiter got the first outcome";
}

TEST(ReviewOperation, AWaitAfterTheFinishAnswersAtOnceWithTheStoredOutcome) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        std::string expected;
    };
    for (const Case& c :
         std::vector<Case>{{"success", nullptr, "no error"},
                           {"failure", std::make_exception_ptr(AurenError::unavailable("The review is closed.")),
                            "The review is closed."}}) {
        const auto operation = queuedEdit();
        operation->finish(c.error);
        Waiter waiter;
        waiter.start(operation);
        // One job means the coroutine ran from start to end without suspending. Had it registered
        // as a waiter, resuming it would have taken a second job.
        EXPECT_EQ(waiter.main->runUntilIdle(), 1U) << c.name << ": no second step";
        ASSERT_TRUE(waiter.task->isFinished()) << c.name;
        EXPECT_EQ(waiter.outcome(), c.expected) << c.name;
        EXPECT_FALSE(operation->isAwaited()) << c.name;
    }
}

TEST(ReviewOperation, AWaiterOfAnOperationDroppedUnfinishedIsCancelledRatherThanLeftWaiting) {
    Waiter waiter;
    auto operation = queuedEdit();
    waiter.start(operation);
    waiter.main->runUntilIdle();
    ASSERT_TRUE(operation->isAwaited());

    // This was the last reference, so the operation is destroyed here. The waiter still learns of
    // it through the executor, hence the pump that follows.
    operation.reset();  // the queue let go of it without finishing it
    waiter.main->runUntilIdle();
    ASSERT_TRUE(waiter.task->isFinished());
    EXPECT_EQ(waiter.outcome(), "cancelled");
}

TEST(ReviewOperation, OnlyTheSixEditKindsAreUndoable) {
    const auto entry = ReviewUndoEntry{1, {"B1"}, std::nullopt};
    // The position in this table is also the number expected of each kind, 0 for `Edit` up to 10
    // for `Exports`. A new kind has to be entered at the place its number gives, or the entries
    // after it fail.
    const std::vector<std::pair<Operation::Kind, bool>> kinds{
        {Operation::Edit{}, true},
        {Operation::Link{"S1", ProfileTarget::existing("P1"), false, false}, true},
        {Operation::AssignPerson{rename("S9", "Ada"), "S9", "P1", true}, true},
        {Operation::ConfirmAll{true, {{"S1", "P1"}}}, true},
        {Operation::MarkSelf{"S1", false}, true},
        {Operation::Undo{Operation::UndoTarget::saved(entry)}, false},
        {Operation::RevertWordFix{WordRef{"seg-1", 2}}, false},
        {Operation::EditWords{TranscriptWordEdit::Request::restoring("seg-1"), TranscriptSegment{}}, true},
        {Operation::Relabel{{"session", "diarize"}}, false},
        {Operation::Reload{}, false},
        {Operation::Exports{}, false},
    };
    for (std::size_t number = 0; number < kinds.size(); ++number) {
        EXPECT_EQ(Operation::number(kinds[number].first), number);
        EXPECT_EQ(Operation::isUndoable(kinds[number].first), kinds[number].second) << "kind " << number;
    }
}

TEST(ReviewOperation, AnUndoTargetNamesAQueuedOperationByIdentity) {
    // Both operations have the same content, so they can differ as undo targets only by which
    // object they are. Saved targets compare by their entry instead, so entries 1 and 2 are
    // unequal.
    const auto first = queuedEdit();
    const auto second = queuedEdit();
    EXPECT_EQ(Operation::UndoTarget::operation(first), Operation::UndoTarget::operation(first));
    EXPECT_NE(Operation::UndoTarget::operation(first), Operation::UndoTarget::operation(second));
    EXPECT_NE(Operation::UndoTarget::saved(ReviewUndoEntry{1}), Operation::UndoTarget::saved(ReviewUndoEntry{2}));
}

}  // namespace ReviewOperationTests
}  // namespace auren
