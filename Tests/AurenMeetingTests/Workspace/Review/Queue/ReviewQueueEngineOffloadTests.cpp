/*
 * Runs the queue engine against real worker threads to show that moving the saves off the main
 * executor does not let them overlap. Three renames and a failing reload are queued. The runner
 * counts each job's start and end in a shared Work, then the coroutine resumes and stores the
 * batch on the operation. The test pumps the main executor until the last waiter wakes, and reads
 * the counters, the undo stack and the queue after that.
 */
#include "AurenMeeting/Workspace/Review/Queue/ReviewQueueEngine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeetingTests/Workspace/Review/QueuedReview.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace ReviewQueueEngineOffloadTests {

using Operation = ReviewSession::Operation;
using testsupport::QueuedReview;
using testsupport::waiter;
using testsupport::waitUntil;

// What the offloaded work of every operation shares across worker threads.
struct Work {
    std::atomic<int> inFlight{0};
    // The highest inFlight value a job has seen. It stays at 1 as long as no two jobs overlap.
    std::atomic<int> mostAtOnce{0};
    std::atomic<int> done{0};
};

// Saves on the worker pool, as the savers do: the work gets copies only,
// and the operation's batch is recorded back on the main executor.
Task<void> offloaded(std::shared_ptr<Work> work, std::shared_ptr<ReviewSession>, std::shared_ptr<Operation> operation) {
    const bool fails = std::holds_alternative<Operation::Reload>(operation->kind);
    // A Reload is queued without shown actions, so the empty check keeps front() from being called
    // on an empty list.
    const std::string batch = operation->optimisticIDs.empty() ? "" : "B-" + operation->optimisticIDs.front();
    auto running = ReviewOffload::detachedResult([work, fails, batch](std::stop_token) -> std::string {
        const int now = ++work->inFlight;
        int most = work->mostAtOnce.load();
        // A failed exchange reloads most, so the loop ends once the stored maximum is at least
        // now. With now 1 and most 0 it stores 1, and the next lone job skips the loop.
        while (now > most && !work->mostAtOnce.compare_exchange_weak(most, now)) {
        }
        --work->inFlight;
        // Counted before the throw, so the failing reload is included in the total of four.
        ++work->done;
        if (fails) throw AurenError::io("The disk is full.");
        return batch;
    });
    ReviewSession::Outcome<std::string> outcome = co_await std::move(running);
    // The job's exception arrives as a value in the outcome. Rethrowing it here makes the
    // operation itself fail with that error.
    if (auto* error = std::get_if<std::exception_ptr>(&outcome)) std::rethrow_exception(*error);
    operation->batches.push_back(std::get<std::string>(outcome));
}

TEST(ReviewQueueEngineOffload, OperationsSavingOnTheWorkerPoolStillRunOneAtATime) {
    // With four threads, overlapping saves would be possible if the engine started them.
    WorkerPool workers{4, "review-queue-test"};
    QueuedReview fixture({{.id = "T1", .start = 0, .end = 4, .speakerID = "S1", .words = "one two three four"}});
    fixture.review.main = std::make_shared<ManualExecutor>(workers);
    const auto work = std::make_shared<Work>();
    fixture.engine = ReviewQueueEngine::make(
        [work](std::shared_ptr<ReviewSession> reviewed, std::shared_ptr<Operation> operation) {
            return offloaded(work, std::move(reviewed), std::move(operation));
        });
    ReviewSession& session = fixture.open();

    std::vector<std::shared_ptr<Operation>> edits;
    std::vector<std::shared_ptr<testsupport::Waited>> waited;
    for (const char* name : {"Ann", "Bo", "Cy"}) {
        const std::vector<SpeakerEditAction> actions = {{SpeakerEditAction::Rename{"S1", name}}};
        edits.push_back(session.queued(Operation::Edit{actions}, actions));
        waited.push_back(waiter(fixture, edits.back()));
    }
    const auto failing = session.queued(Operation::Reload{});
    const auto failed = waiter(fixture, failing);
    // The jobs end on other threads, so a single pump may find nothing to resume. The reload is
    // last in the queue, and its waiter waking means the three edits have ended too.
    ASSERT_TRUE(waitUntil([&] {
        fixture.pump();
        return failed->wakes == 1;
    }));
    EXPECT_EQ(work->done.load(), 4);
    EXPECT_EQ(work->mostAtOnce.load(), 1) << "never two saves at once";
    for (std::size_t index = 0; index < edits.size(); ++index) {
        EXPECT_EQ(waited[index]->wakes, 1);
        EXPECT_EQ(waited[index]->error, std::nullopt);
        EXPECT_EQ(session.undoStack().entries().at(index).batches, edits[index]->batches) << "in queue order";
    }
    EXPECT_EQ(failed->error, "The disk is full.");
    EXPECT_TRUE(session.editQueue().operations().empty());
    EXPECT_FALSE(session.editQueue().draining());
}

}  // namespace ReviewQueueEngineOffloadTests
}  // namespace auren
