/*
 * Runs jobs through QtMainExecutor from the GUI thread and from plain threads, and checks where
 * they run, in what order, and what becomes of them when the executor goes first. A posted job
 * waits until the GUI thread's event loop turns, so each test posts, then pumps events or calls
 * exec(), then looks at plain locals that the jobs changed. Those locals have no lock: they rely
 * on the jobs running on the GUI thread, which is also the test's own thread.
 */
#include <gtest/gtest.h>

#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "AurenContent/WebPages/QtMainExecutor.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "OffscreenPage.hpp"

namespace auren {
namespace QtMainExecutorTests {

TEST(QtMainExecutor, RunsJobsFromAnyThreadOnTheGuiThreadInOrder) {
    QGuiApplication& application = offscreenApplication();
    const auto main = std::make_shared<QtMainExecutor>();
    std::vector<int> order;
    bool onGuiThread = true;
    std::thread poster([&] {
        for (int i = 0; i < 5; ++i) {
            main->post([&, i] {
                order.push_back(i);
                onGuiThread = onGuiThread && QThread::currentThread() == application.thread();
            });
        }
    });
    // Joining first means all five jobs are queued before the loop handles any, so the order seen
    // is that of the queue.
    poster.join();
    processEventsUntil([&] { return order.size() == 5; });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(onGuiThread);
}

TEST(QtMainExecutor, DroppedOnTheGuiThreadRunsNothingMore) {
    offscreenApplication();
    bool ran = false;
    auto main = std::make_shared<QtMainExecutor>();
    main->post([&] { ran = true; });
    main.reset();
    // A job posted after it lets the loop show whether the dropped one ran.
    const auto other = std::make_shared<QtMainExecutor>();
    bool later = false;
    other->post([&] { later = true; });
    processEventsUntil([&] { return later; });
    EXPECT_FALSE(ran);
}

TEST(QtMainExecutor, DroppedOnAnotherThreadLeavesItsQueueToTheGuiThread) {
    offscreenApplication();
    bool ran = false;
    auto main = std::make_shared<QtMainExecutor>();
    main->post([&] { ran = true; });
    // The lambda takes over the only reference, so its reset() destroys the executor on that
    // thread while the job is still queued: no events were processed since the post.
    std::thread dropper([held = std::move(main)]() mutable { held.reset(); });
    dropper.join();
    processEventsUntil([&] { return ran; });
    EXPECT_TRUE(ran);
}

TEST(QtMainExecutor, RunsJobsFromAnyThreadOnTheEventLoopInPostingOrder) {
    QGuiApplication& application = offscreenApplication();
    WorkerPool workers(2, "qt-loop-tests");
    QtMainExecutor executor(&workers);
    EXPECT_EQ(executor.workers(), &workers);

    constexpr int perThread = 200;
    std::vector<int> ran;
    bool onGuiThread = true;
    const auto post = [&](int first) {
        for (int index = first; index < first + perThread; ++index) {
            // One thread posts 0 to 199 and the other 1000 to 1199, so an index tells who posted
            // it.
            executor.post([&, index] {
                onGuiThread = onGuiThread && QThread::currentThread() == application.thread();
                ran.push_back(index);
                // The 400th job ends the loop with code 0.
                if (ran.size() == 2 * perThread) application.exit(0);
            });
        }
    };
    std::thread other([&] { post(1000); });
    post(0);
    other.join();
    // A guard against a lost job, not a measure of speed.
    QTimer::singleShot(30000, &application, [&] { application.exit(1); });
    ASSERT_EQ(application.exec(), 0) << "only " << ran.size() << " jobs ran";

    EXPECT_TRUE(onGuiThread);
    std::vector<int> fromThisThread;
    std::vector<int> fromTheOther;
    // The two threads' jobs may interleave in any way; only the order within each thread's share
    // is fixed, so the shares are split at 1000 and checked apart.
    for (int index : ran) (index < 1000 ? fromThisThread : fromTheOther).push_back(index);
    ASSERT_EQ(fromThisThread.size(), static_cast<std::size_t>(perThread));
    ASSERT_EQ(fromTheOther.size(), static_cast<std::size_t>(perThread));
    EXPECT_TRUE(std::is_sorted(fromThisThread.begin(), fromThisThread.end()));
    EXPECT_TRUE(std::is_sorted(fromTheOther.begin(), fromTheOther.end()));
    workers.shutdown();
}

TEST(QtMainExecutor, JobsStillQueuedWhenItIsDestroyedNeverRun) {
    QGuiApplication& application = offscreenApplication();
    WorkerPool workers(1, "qt-loop-tests");
    bool ran = false;
    {
        QtMainExecutor executor(&workers);
        executor.post([&] { ran = true; });
    }
    // The loop must turn once after the executor is gone, or a job that outlived it would have had
    // no chance to show itself.
    QTimer::singleShot(0, &application, [&] { application.exit(0); });
    application.exec();
    EXPECT_FALSE(ran);
    workers.shutdown();
}

}  // namespace QtMainExecutorTests
}  // namespace auren
