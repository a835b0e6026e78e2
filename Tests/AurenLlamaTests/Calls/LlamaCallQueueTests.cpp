/*
 * Checks that LlamaCallQueue runs one job at a time, however many threads call it, and hands each
 * caller its own result or exception. The jobs here are small lambdas that record when they run,
 * with no model behind them. Counters, a promise and atomics force the moments where an overlap or
 * an early return would show, so the tests do not depend on sleeps.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenLlama/Calls/LlamaCallQueue.hpp"

namespace auren {
namespace LlamaCallQueueTests {

// Counts the jobs inside at once and keeps the largest count seen. A job
// stays inside until every caller still at work has come to the queue, so a
// queue that let a second caller in would have it inside too.
struct Overlap {
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::mutex mutex;
    std::condition_variable changed;
    int atTheQueue = 0;  // callers in a call or about to make one
    int atWork = 0;      // callers with calls still to make

    // The change is made under the lock so that a waiting job cannot test its condition and then
    // miss the wake-up.
    void count(int& which, int by) {
        {
            const std::lock_guard lock(mutex);
            which += by;
        }
        changed.notify_all();
    }

    std::string job(const std::string& answer) {
        const int now = ++inside;
        // A failed exchange loads the current maximum into `seen`, so the loop below ends once the
        // stored value is at least `now`, whoever stored it.
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        {
            std::unique_lock lock(mutex);
            // With four callers at work, a job leaves only when all four are counted at the queue.
            // A caller that has made its last call lowers atWork, so the others do not wait for it
            // for ever.
            changed.wait(lock, [this] { return atTheQueue >= atWork; });
        }
        --inside;
        return answer;
    }
};

TEST(LlamaCallQueue, CallersFromManyThreadsNeverOverlap) {
    LlamaCallQueue queue;
    Overlap overlap;
    constexpr int callerCount = 4;
    // Set before any thread starts. Were it raised by the threads, the first job could see 1 of 1
    // and leave before the others arrived.
    overlap.atWork = callerCount;
    std::vector<std::thread> callers;
    std::atomic<int> wrong{0};
    for (int caller = 0; caller < callerCount; ++caller) {
        callers.emplace_back([&, caller] {
            const std::string mine = std::to_string(caller);
            for (int call = 0; call < 25; ++call) {
                // Counted before the call, because a caller held up by the queue cannot run its
                // job yet. Counting inside the job would leave the running one waiting for ever.
                overlap.count(overlap.atTheQueue, 1);
                const auto answer =
                    queue.call([&](const LlamaStopFlag&) { return overlap.job(mine); }, std::stop_token{});
                overlap.count(overlap.atTheQueue, -1);
                if (answer != mine) ++wrong;
            }
            // Comes after atTheQueue was lowered. The lowered atWork is what lets a job waiting
            // for this caller go on.
            overlap.count(overlap.atWork, -1);
        });
    }
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(overlap.most.load(), 1);
    EXPECT_EQ(wrong.load(), 0) << "each caller gets its own answer";
}

TEST(LlamaCallQueue, AStoppedCallReturnsOnlyOnceItsJobHasEnded) {
    LlamaCallQueue queue;
    std::stop_source stop;
    std::promise<void> started;
    std::atomic<bool> ended{false};
    std::atomic<bool> secondRan{false};
    std::atomic<bool> secondSawFirstEnded{false};

    // This job ends only when its flag is set, so the stop request has to reach it through the
    // queue while it runs.
    auto first = std::async(std::launch::async, [&] {
        return queue.call(
            [&](const LlamaStopFlag& flag) -> std::string {
                started.set_value();
                while (!flag.isSet()) std::this_thread::yield();
                // Set as the last step before the throw, so it tells whether the job had ended
                // when the caller got its exception.
                ended = true;
                throw CancellationError();
            },
            stop.get_token());
    });
    // Makes sure the first job is running before the second call is made; otherwise the second
    // could go first.
    started.get_future().wait();
    // A second caller queued behind the running job waits for it.
    auto second = std::async(std::launch::async, [&] {
        return queue.call(
            [&](const LlamaStopFlag&) {
                // Read at the start of the second job, where it is true only if the queue held
                // this job back until the first was done.
                secondSawFirstEnded = ended.load();
                secondRan = true;
                return std::string("second");
            },
            std::stop_token{});
    });
    stop.request_stop();
    EXPECT_THROW(first.get(), CancellationError);
    // get has only just returned, so a call that gave up on the stop request without waiting for
    // its job could find this still false.
    EXPECT_TRUE(ended.load()) << "the caller was resumed before its job ended";
    EXPECT_EQ(second.get(), "second");
    EXPECT_TRUE(secondSawFirstEnded.load());
}

TEST(LlamaCallQueue, FlagsAndFailuresBelongToTheirCall) {
    LlamaCallQueue queue;
    std::stop_source stopped;
    stopped.request_stop();
    struct Case {
        const char* name;
        std::stop_token token;
        bool flagSet;
    };
    // A token stopped beforehand does not keep the job from running: it runs and finds its flag
    // set. The third case shows that the flag does not carry over to later calls.
    for (const auto& c : std::vector<Case>{{"stopped before the call", stopped.get_token(), true},
                                           {"not stopped", std::stop_token{}, false},
                                           {"a later call of the same queue", std::stop_token{}, false}}) {
        SCOPED_TRACE(c.name);
        const auto answer = queue.call(
            [](const LlamaStopFlag& flag) { return std::string(flag.isSet() ? "set" : "clear"); }, c.token);
        EXPECT_EQ(answer, c.flagSet ? "set" : "clear");
    }
    EXPECT_THROW(queue.call([](const LlamaStopFlag&) -> std::string { throw std::runtime_error("no"); }, {}),
                 std::runtime_error);
    // The job before threw, and the queue must still take and answer another call.
    EXPECT_EQ(queue.call([](const LlamaStopFlag&) { return std::string("after"); }, {}), "after");
}

}  // namespace LlamaCallQueueTests
}  // namespace auren
