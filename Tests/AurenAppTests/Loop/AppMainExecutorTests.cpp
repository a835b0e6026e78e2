/*
 * Posts jobs to an AppMainExecutor and runs the Qt event loop to see which run, on which thread
 * and in what order. The loop ends when a job or a timer calls exit().
 */
#include <QTimer>
#include <QThread>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/Loop/AppMainExecutor.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace AppMainExecutorTests {

TEST(AppMainExecutor, RunsJobsFromAnyThreadOnTheEventLoopInPostingOrder) {
    QApplication& application = apptests::testApplication();
    WorkerPool workers(2, "app-loop-tests");
    AppMainExecutor executor(workers);
    EXPECT_EQ(executor.workers(), &workers);

    constexpr int perThread = 200;
    std::vector<int> ran;
    bool onGuiThread = true;
    const auto post = [&](int first) {
        for (int index = first; index < first + perThread; ++index) {
            // Jobs take index by value, as the loop moves on. They share ran and onGuiThread
            // without a lock because they are expected to run on the GUI thread alone.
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
    // Both threads finish posting before the loop starts.
    other.join();
    // A guard against a lost job, not a measure of speed.
    QTimer::singleShot(30000, &application, [&] { application.exit(1); });
    ASSERT_EQ(application.exec(), 0) << "only " << ran.size() << " jobs ran";

    EXPECT_TRUE(onGuiThread);
    std::vector<int> fromThisThread;
    std::vector<int> fromTheOther;
    // The threads may interleave freely, so order is checked within each: 0 to 199 here, 1000 to
    // 1199 from the other.
    for (int index : ran) (index < 1000 ? fromThisThread : fromTheOther).push_back(index);
    ASSERT_EQ(fromThisThread.size(), static_cast<std::size_t>(perThread));
    ASSERT_EQ(fromTheOther.size(), static_cast<std::size_t>(perThread));
    EXPECT_TRUE(std::is_sorted(fromThisThread.begin(), fromThisThread.end()));
    EXPECT_TRUE(std::is_sorted(fromTheOther.begin(), fromTheOther.end()));
    workers.shutdown();
}

TEST(AppMainExecutor, JobsStillQueuedWhenItIsDestroyedNeverRun) {
    QApplication& application = apptests::testApplication();
    WorkerPool workers(1, "app-loop-tests");
    bool ran = false;
    {
        AppMainExecutor executor(workers);
        executor.post([&] { ran = true; });
    }
    // Gives the loop a turn in which a surviving job could run.
    QTimer::singleShot(0, &application, [&] { application.exit(0); });
    application.exec();
    EXPECT_FALSE(ran);
    workers.shutdown();
}

}  // namespace AppMainExecutorTests
}  // namespace auren
