#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Concurrency/CancellableSleep.hpp"
#include "AurenCore/Concurrency/TaskHandle.hpp"
#include "AurenCore/Concurrency/Timeouts.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "Signals.hpp"
#include "ThreadCount.hpp"

namespace auren {
namespace WorkerPoolTests {

using namespace std::chrono_literals;
using testsupport::makeSignal;
using testsupport::raiseOnDestroy;
using testsupport::threadsInProcess;
using testsupport::threadsOnceSettledAt;

constexpr auto forever = std::chrono::hours(1);

// Blocks until the token is stopped; true when it was.
bool waitForStop(std::stop_token token) {
    while (sleepFor(forever, token)) {
    }
    return token.stop_requested();
}

TEST(WorkerPool, NeverStartsMoreThreadsThanItsCapAndRunsQueuedJobsLater) {
    WorkerPool pool(3);
    auto release = makeSignal();
    std::atomic<int> ran{0};
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    auto done = std::make_shared<std::latch>(8);
    for (int i = 0; i < 8; ++i) {
        pool.submit([&, release, done](std::stop_token) {
            const int now = running.fetch_add(1) + 1;
            int seen = mostAtOnce.load();
            while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) {
            }
            release->wait();
            running.fetch_sub(1);
            ran.fetch_add(1);
            done->count_down();
        });
    }
    EXPECT_EQ(pool.threadCount(), 3u);
    release->raise();
    done->wait();
    EXPECT_EQ(ran.load(), 8);
    EXPECT_LE(mostAtOnce.load(), 3);
    EXPECT_EQ(pool.threadCount(), 3u);
}

// The process at its thread limit: the pool starts `startable` threads, then
// none. A job that finds no thread to start waits for the pool's threads
// when it has one, and is refused (dropped at once, its waiter cancelled)
// when it has none; submitting never throws.
TEST(WorkerPool, AThreadThatCannotStartLeavesTheJobToTheThreadsThereAre) {
    struct Case {
        int startable;
        bool accepted;
    };
    for (const Case c : {Case{1, true}, Case{0, false}}) {
        SCOPED_TRACE(c.startable);
        int asked = 0;  // the seam runs on the submitting thread, under the pool's lock
        const StartThread start = [&asked, c](std::function<void()> work) {
            if (asked++ >= c.startable) {
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            return std::thread(std::move(work));
        };
        WorkerPool pool(4, "auren-worker", start);
        auto release = makeSignal();
        if (c.startable > 0) {
            auto busy = makeSignal();
            ASSERT_TRUE(pool.submit([busy, release](std::stop_token) {
                busy->raise();
                release->wait();
            }));
            busy->wait();
        }

        auto ran = std::make_shared<std::atomic<int>>(0);
        auto gone = makeSignal();
        bool accepted = !c.accepted;
        EXPECT_NO_THROW(accepted = pool.submit([ran, guard = raiseOnDestroy(gone)](std::stop_token) { ran->fetch_add(1); }));
        EXPECT_EQ(accepted, c.accepted);
        std::optional<TaskHandle<int>> task;
        EXPECT_NO_THROW(task.emplace(startTask(pool, [](std::stop_token) { return 7; })));
        EXPECT_EQ(ran->load(), 0);
        EXPECT_EQ(gone->isRaised(), !c.accepted);  // a refused job is dropped at once

        release->raise();
        if (c.accepted) gone->wait();  // destroyed once it ran
        EXPECT_EQ(ran->load(), c.accepted ? 1 : 0);
        if (task && c.accepted) {
            EXPECT_EQ(task->get(), 7);
        } else if (task) {
            EXPECT_THROW(task->get(), CancellationError);
        }
        EXPECT_EQ(pool.threadCount(), static_cast<std::size_t>(c.startable));
    }
}

// A thread that hands itself over as it ends is joined: by a worker, or by the
// shutdown when the pool can run no work.
TEST(WorkerPool, AnAdoptedThreadIsJoinedByAWorkerOrTheShutdown) {
    for (const int startable : {1, 0}) {
        SCOPED_TRACE(startable);
        int asked = 0;
        const StartThread start = [&asked, startable](std::function<void()> work) {
            if (asked++ >= startable) {
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            return std::thread(std::move(work));
        };
        auto ended = std::make_shared<std::atomic<bool>>(false);
        {
            WorkerPool pool(4, "auren-worker", start);
            auto handedOver = makeSignal();
            auto self = std::make_shared<std::thread>();
            auto made = makeSignal();
            *self = std::thread([&pool, self, made, handedOver, ended] {
                made->wait();
                pool.adopt(std::move(*self));
                handedOver->raise();
                ended->store(true);
            });
            made->raise();
            handedOver->wait();
            pool.shutdown();
            EXPECT_TRUE(ended->load());  // joined, so its last step is done
        }
    }
}

TEST(WorkerPool, ReusesIdleThreadsSoTheCountReachesAPlateau) {
    WorkerPool pool;
    const std::size_t before = testsupport::settledThreadCount();
    // One job at a time, many times over. A job's caller can hear of its end
    // before its thread is idle again, so a busy machine may add a thread or
    // two; the count stays a few, far from one a job.
    for (int i = 0; i < 400; ++i) {
        auto done = makeSignal();
        pool.submit([done](std::stop_token) { done->raise(); });
        done->wait();
    }
    EXPECT_LE(pool.threadCount(), 8u);
    EXPECT_LE(threadsInProcess(), before + 8);
}

TEST(WorkerPool, ShutdownStopsRunningWorkJoinsItAndDropsPendingWork) {
    const std::size_t before = testsupport::settledThreadCount();
    auto started = makeSignal();
    std::atomic<bool> sawStop{false};
    std::atomic<bool> pendingRan{false};
    auto pendingGone = makeSignal();
    std::optional<WorkerPool> pool(std::in_place, 1);
    pool->submit([&, started](std::stop_token token) {
        started->raise();
        sawStop = waitForStop(token);
    });
    started->wait();
    // Queued behind the running job on the pool's only thread.
    pool->submit([&, guard = raiseOnDestroy(pendingGone)](std::stop_token) { pendingRan = true; });
    EXPECT_FALSE(pendingGone->isRaised());

    pool->shutdown();
    EXPECT_TRUE(sawStop);            // the running job was asked to stop, and has ended
    EXPECT_TRUE(pendingGone->isRaised());  // the pending one was dropped
    EXPECT_FALSE(pendingRan);
    EXPECT_EQ(pool->threadCount(), 0u);
    EXPECT_EQ(threadsOnceSettledAt(before), before);

    // After shutdown nothing runs; the job is dropped at once.
    auto lateGone = makeSignal();
    EXPECT_FALSE(pool->submit([guard = raiseOnDestroy(lateGone)](std::stop_token) {}));
    EXPECT_TRUE(lateGone->isRaised());
    pool.reset();  // the destructor after an explicit shutdown is harmless
}

TEST(WorkerPool, TheDestructorJoinsEveryThread) {
    const std::size_t before = testsupport::settledThreadCount();
    std::atomic<int> stopped{0};
    {
        WorkerPool pool(4);
        auto started = std::make_shared<std::latch>(4);
        for (int i = 0; i < 4; ++i) {
            pool.submit([&, started](std::stop_token token) {
                started->count_down();
                if (waitForStop(token)) stopped.fetch_add(1);
            });
        }
        started->wait();
        // A timer call that never comes due.
        pool.timer()->schedule(pool.timer()->now() + forever, [] {});
        EXPECT_EQ(threadsInProcess(), before + 5);
    }
    EXPECT_EQ(stopped.load(), 4);
    EXPECT_EQ(threadsOnceSettledAt(before), before);
}

TEST(WorkerPool, AJobsTokenStopsWithItsCallersToken) {
    WorkerPool pool;
    std::stop_source caller;
    auto ended = makeSignal();
    std::atomic<bool> sawStop{false};
    pool.submit(
        [&, ended](std::stop_token token) {
            sawStop = waitForStop(token);
            ended->raise();
        },
        caller.get_token());
    caller.request_stop();
    ended->wait();
    EXPECT_TRUE(sawStop);
}

TEST(WorkerPool, AJobSeesItsPoolAsTheCurrentOne) {
    WorkerPool pool;
    std::atomic<WorkerPool*> seen{nullptr};
    auto done = makeSignal();
    pool.submit([&, done](std::stop_token) {
        seen = &WorkerPool::current();
        done->raise();
    });
    done->wait();
    EXPECT_EQ(seen.load(), &pool);

    WorkerPool process;
    {
        WorkerPool::ProcessScope scope(process);
        EXPECT_EQ(&WorkerPool::current(), &process);
    }
    EXPECT_NE(&WorkerPool::current(), &process);
}

// A job that waits, on its own thread, for work it submits after itself:
// a chain of bounded waits, each operation queued behind its waiter.
int nestedWaits(WorkerPool& pool, int depth) {
    if (depth == 0) return 0;
    const auto outcome = awaitWithTimeout(pool, forever, {.cancellable = false}, [&pool, depth](std::stop_token) {
        return nestedWaits(pool, depth - 1) + 1;
    });
    return outcome.isFinished() ? *outcome.value() : -1;
}

TEST(WorkerPool, WaitsForWorkQueuedBehindThemDoNotStarve) {
    // Every level of the chain holds a thread while the next one needs
    // another: the pool grows for them instead of queueing them behind
    // their own waiters.
    WorkerPool pool(8);
    auto result = std::make_shared<std::atomic<int>>(-2);
    auto done = makeSignal();
    pool.submit([&pool, result, done](std::stop_token) {
        result->store(nestedWaits(pool, 6));
        done->raise();
    });
    done->wait();
    EXPECT_EQ(result->load(), 6);
    EXPECT_EQ(pool.threadCount(), 7u);
}

}  // namespace WorkerPoolTests
}  // namespace auren
