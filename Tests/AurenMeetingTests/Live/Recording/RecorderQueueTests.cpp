#include "AurenMeeting/Live/Recording/RecorderQueue.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Live/Recording/RecorderWake.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace RecorderQueueTests {

using namespace std::chrono_literals;

// What ran on a queue: jobs and calls by name, in order, and their threads.
struct Seen {
    std::mutex mutex;
    std::vector<std::string> order;
    std::set<std::thread::id> threads;
    bool allOnQueue = true;

    void note(const RecorderQueue& queue, const std::string& what) {
        std::lock_guard lock(mutex);
        order.push_back(what);
        threads.insert(std::this_thread::get_id());
        allOnQueue = allOnQueue && queue.isCurrent();
    }
    std::vector<std::string> seen() {
        std::lock_guard lock(mutex);
        return order;
    }
};

// Sets `released` once whatever holds it is destroyed.
std::shared_ptr<void> tracked(std::shared_ptr<bool> released) {
    return std::shared_ptr<void>(nullptr, [released](void*) { *released = true; });
}

// Jobs run in the order they were posted and calls in deadline order, all on
// the queue's one thread, none before its deadline. A call cancelled before
// its turn never runs, and what it held is let go at once; a call that
// throws is dropped and the queue goes on.
TEST(RecorderQueue, RunsJobsInOrderAndCallsByDeadlineOnItsOwnThread) {
    RecorderQueue queue("queue-test", {WorkerPool::current(), testsupport::testEnv()});
    Seen seen;
    // The queue's thread waits in a first job until everything is in, so a
    // slow test thread cannot let a later call fall due before an earlier one
    // is scheduled.
    std::latch scheduled(1);
    queue.post([&] { scheduled.wait(); });
    const auto start = queue.now();
    std::promise<void> done;
    for (const int offset : {40, 10, 30, 20}) {
        queue.schedule(start + std::chrono::milliseconds(offset), [&, offset] {
            seen.note(queue, "call " + std::to_string(offset));
            if (offset == 40) done.set_value();
        });
    }
    auto released = std::make_shared<bool>(false);
    const auto cancel = queue.schedule(start + 25ms, [&, guard = tracked(released)] { seen.note(queue, "cancelled"); });
    cancel();
    EXPECT_TRUE(*released);
    cancel();  // harmless when repeated
    queue.schedule(start + 15ms, [] { throw std::runtime_error("a failing call"); });
    for (const std::string job : {"job a", "job b", "job c"}) queue.post([&, job] { seen.note(queue, job); });
    scheduled.count_down();
    done.get_future().wait();

    EXPECT_EQ(seen.seen(), (std::vector<std::string>{"job a", "job b", "job c", "call 10", "call 20", "call 30",
                                                     "call 40"}));
    EXPECT_TRUE(seen.allOnQueue);
    ASSERT_EQ(seen.threads.size(), 1u);
    EXPECT_NE(*seen.threads.begin(), std::this_thread::get_id());
    EXPECT_GE(queue.now(), start + 40ms);  // none before its deadline
}

// Destroying the queue runs the jobs already posted and drops the calls not
// yet due without running them; cancelling one of those afterwards is
// harmless.
TEST(RecorderQueue, DestructionRunsPostedJobsAndDropsCallsNotYetDue) {
    auto queue = std::make_unique<RecorderQueue>("queue-test", RecordingServices{WorkerPool::current(), testsupport::testEnv()});
    std::latch holding(1);
    queue->post([&] { holding.wait(); });
    std::vector<std::string> ran;  // written on the queue's thread, read after it ended
    queue->post([&] { ran.push_back("posted before the end"); });
    auto released = std::make_shared<bool>(false);
    const auto cancel =
        queue->schedule(queue->now() + 1h, [&, guard = tracked(released)] { ran.push_back("a call not yet due"); });
    holding.count_down();
    queue.reset();
    EXPECT_EQ(ran, (std::vector<std::string>{"posted before the end"}));
    EXPECT_TRUE(*released);
    cancel();
}

// The queue destroyed on its own thread, by the job or the call that lets go
// of the last reference to it (a capture's coroutine ending there long after
// its caller gave up): the jobs already posted behind it still run, in order,
// the calls not yet due are dropped, and the queue's pool joins the thread.
TEST(RecorderQueue, DestructionByItsOwnJobOrCallRunsPostedJobsAndHandsItsThreadToThePool) {
    using Hand = void (*)(RecorderQueue&, std::function<void()>);
    const struct {
        const char* name;
        Hand hand;  // gives the queue the work that destroys it
    } cases[] = {
        {"a job", [](RecorderQueue& queue, std::function<void()> work) { queue.post(std::move(work)); }},
        {"a call", [](RecorderQueue& queue, std::function<void()> work) { queue.schedule(queue.now(), std::move(work)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerPool workers;
        auto owner = std::make_shared<RecorderQueue>("queue-test", RecordingServices{workers, testsupport::testEnv()});
        RecorderQueue& queue = *owner;
        std::vector<std::string> ran;  // written on the queue's thread, read once it was joined
        // The queue's thread waits in a first job until everything is in; a
        // call due at once would otherwise go ahead of it.
        std::latch started(1), holding(1);
        queue.post([&] {
            started.count_down();
            holding.wait();
            ran.push_back("posted first");
        });
        started.wait();
        auto released = std::make_shared<bool>(false);
        queue.schedule(queue.now() + 1h, [guard = tracked(released)] {});
        std::latch destroyed(1);
        c.hand(queue, [&, owner = std::move(owner)]() mutable {
            owner.reset();
            ran.push_back("destroyed it");
            destroyed.count_down();
        });
        // Still waiting behind the work that destroys the queue; slow, so that
        // a thread nobody joined would still be running it below.
        queue.post([&] {
            std::this_thread::sleep_for(20ms);
            ran.push_back("posted behind");
        });
        holding.count_down();
        destroyed.wait();
        workers.shutdown();  // joins the queue's thread, whether its job has started or not

        EXPECT_EQ(ran, (std::vector<std::string>{"posted first", "destroyed it", "posted behind"}));
        EXPECT_TRUE(*released);
    }
}

// The queue's thread is started by the environment it is given, so that what
// that environment binds on its threads (a test's file faults) holds for every
// job and call of the queue; a thread the environment cannot start fails the
// construction, as std::thread does.
TEST(RecorderQueue, ItsThreadIsStartedByItsEnvironment) {
    WorkerPool workers;
    SystemEnv env;
    std::mutex mutex;
    std::vector<std::thread::id> started;
    thread_local bool wrapped = false;
    env.startThread = [&](std::function<void()> body) {
        return std::thread([&, body = std::move(body)] {
            {
                std::lock_guard lock(mutex);
                started.push_back(std::this_thread::get_id());
            }
            wrapped = true;
            body();
        });
    };
    {
        auto queue = std::make_unique<RecorderQueue>("queue-test", RecordingServices{workers, env});
        std::promise<std::pair<std::thread::id, bool>> ran;
        queue->post([&] { ran.set_value({std::this_thread::get_id(), wrapped}); });
        const auto [thread, underEnv] = ran.get_future().get();
        EXPECT_TRUE(underEnv);
        std::lock_guard lock(mutex);
        EXPECT_EQ(started, (std::vector<std::thread::id>{thread}));
    }

    env.startThread = [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    EXPECT_THROW(RecorderQueue("queue-test", RecordingServices{workers, env}), std::system_error);
}

// The run loop's wait on its own queue: a deadline ends it on the queue's
// thread, as does a signal sent from another thread long before its
// deadline.
TEST(RecorderQueue, ARunLoopWaitOnItEndsAtItsDeadlineOrASignal) {
    WorkerPool workers;
    const auto queue = std::make_shared<RecorderQueue>("queue-test", RecordingServices{workers, testsupport::testEnv()});
    RecorderWake wake;
    auto wait = [&](BootClock::duration ahead) -> Task<bool> {
        co_await wake.waitUntil(queue, queue->now() + ahead);
        co_return queue->isCurrent();
    };
    const auto start = queue->now();
    EXPECT_TRUE(launch(std::shared_ptr<Executor>(queue), wait(20ms)).get());
    EXPECT_GE(queue->now(), start + 20ms);

    auto waiting = launch(std::shared_ptr<Executor>(queue), wait(1h));
    std::thread signaller([&] { wake.send(); });
    EXPECT_TRUE(waiting.get());
    signaller.join();
}

}  // namespace RecorderQueueTests
}  // namespace auren
