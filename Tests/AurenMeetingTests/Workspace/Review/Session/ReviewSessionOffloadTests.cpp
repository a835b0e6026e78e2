/*
 * Pins down two ways of running a review's work on worker threads: one ties the work to the task
 * that awaits it, the other lets it run on and returns its error as a value. Small coroutines wrap
 * the calls and are launched on an executor that the test thread drives by hand. A shared Gate
 * holds the worker at a known point, so a test can cancel while the work is certainly running.
 * Waiting therefore means polling while the executor is run again and again.
 */
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <variant>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace ReviewSessionOffloadTests {

using testsupport::waitUntil;

// Work on a worker thread that tells when it started and then waits until
// the test lets it go or its token is stopped; it reports whether it saw
// the stop.
struct Gate {
    std::mutex mutex;
    // The plain std::condition_variable has no wait that takes a stop token. This variant does,
    // and it needs no notify of ours when a stop is requested.
    std::condition_variable_any changed;
    // The three flags are shared between the worker and the test thread, so they are read and
    // written under the mutex.
    bool started = false;
    bool open = false;
    bool sawStop = false;

    // Runs on the worker.
    bool pass(std::stop_token token) {
        std::unique_lock lock(mutex);
        started = true;
        changed.notify_all();
        // Returns once the gate is open or a stop is requested. A gate opened beforehand is passed
        // without sleeping. The mutex is released during the wait, which lets hasStarted and letGo
        // in meanwhile.
        changed.wait(lock, token, [&] { return open; });
        sawStop = token.stop_requested();
        return sawStop;
    }
    bool hasStarted() {
        std::lock_guard lock(mutex);
        return started;
    }
    void letGo() {
        {
            // Setting the flag under the mutex keeps it from changing between the worker's check
            // and its sleep, where the notification would be missed. The gate is never shut again,
            // so one call is enough.
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
    bool stopSeen() {
        std::lock_guard lock(mutex);
        return sawStop;
    }
};

struct Main {
    // Declared before the executor because that is constructed from it, and so also destroyed
    // after it.
    WorkerPool workers{4, "review-test"};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(workers);

    template <class T>
    bool finish(const LaunchedTask<T>& task) {
        // The executor has to be run inside the poll: the worker finishes at an unknown moment,
        // and the coroutine's continuation then waits for this thread to run it.
        return waitUntil([&] {
            main->runUntilIdle();
            return task.isFinished();
        });
    }
};

// Each makes the awaited task first and awaits it by name (GCC 12 destroys a
// capturing lambda inside a co_await expression twice).
Task<int> cancellableAnswer(std::shared_ptr<Gate> gate, int answer) {
    Task<int> running = ReviewOffload::cancellable([gate, answer](std::stop_token token) {
        // The work answers -1 after a stop, so a wrapper that passed on the value in spite of a
        // cancellation would be told apart from the normal answer. The shared pointer keeps the
        // gate alive for the worker.
        const bool stopped = gate->pass(token);
        return stopped ? -1 : answer;
    });
    co_return co_await std::move(running);
}

Task<int> cancellableFailure(std::string message) {
    // The return type is spelled out because the body only throws, and a deduced type would be
    // void instead of int.
    Task<int> running = ReviewOffload::cancellable([message](std::stop_token) -> int {
        throw AurenError::io(message);
    });
    co_return co_await std::move(running);
}

TEST(ReviewSessionOffload, CancellablePassesTheValueAndTheErrorOfTheWorkOn) {
    Main fixture;
    const auto gate = std::make_shared<Gate>();
    // Opened before the launch, so the worker goes straight through and this test depends on no
    // timing.
    gate->letGo();
    const auto answered = launch(fixture.main, cancellableAnswer(gate, 42));
    const auto failed = launch(fixture.main, cancellableFailure("The disk is full."));
    ASSERT_TRUE(fixture.finish(answered));
    ASSERT_TRUE(fixture.finish(failed));
    EXPECT_EQ(answered.get(), 42);
    try {
        failed.get();
        ADD_FAILURE() << "no error";
    } catch (const AurenError& error) {
        EXPECT_STREQ(error.what(), "The disk is full.");
    }
}

TEST(ReviewSessionOffload, CancellingTheAwaitingTaskStopsTheWorkAndThrowsCancellation) {
    Main fixture;
    const auto gate = std::make_shared<Gate>();
    const auto waiting = launch(fixture.main, cancellableAnswer(gate, 42));
    // A cancellation before the work had begun would prove nothing about its token, so the test
    // first waits until the worker is at the gate.
    ASSERT_TRUE(waitUntil([&] {
        fixture.main->runUntilIdle();
        return gate->hasStarted();
    }));
    waiting.cancel();
    // The gate stays shut in this test, so the worker can leave it only because the token was
    // stopped.
    ASSERT_TRUE(fixture.finish(waiting));
    EXPECT_TRUE(gate->stopSeen()) << "the work's token was stopped";
    // The work itself returned normally with -1. The awaiting task gets the cancellation instead
    // of that value.
    EXPECT_THROW(waiting.get(), CancellationError);
}

Task<ReviewSession::Outcome<bool>> detachedGate(std::shared_ptr<Gate> gate) {
    auto running = ReviewOffload::detachedResult([gate](std::stop_token token) { return gate->pass(token); });
    co_return co_await std::move(running);
}

Task<ReviewSession::Outcome<int>> detachedFailure(std::string message) {
    auto running = ReviewOffload::detachedResult([message](std::stop_token) -> int {
        throw AurenError::invalidInput(message);
    });
    co_return co_await std::move(running);
}

Task<ReviewSession::Outcome<void>> detachedNothing(std::shared_ptr<int> ran) {
    // Work without a result still needs an outcome. The shared counter shows that it ran, and ran
    // once.
    auto running = ReviewOffload::detachedResult([ran](std::stop_token) { ++*ran; });
    co_return co_await std::move(running);
}

TEST(ReviewSessionOffload, DetachedResultReturnsTheWorksErrorAsAValue) {
    Main fixture;
    const auto failing = launch(fixture.main, detachedFailure("Those words changed."));
    const auto ran = std::make_shared<int>(0);
    const auto nothing = launch(fixture.main, detachedNothing(ran));
    ASSERT_TRUE(fixture.finish(failing));
    ASSERT_TRUE(fixture.finish(nothing));

    const auto outcome = failing.get();  // never throws
    // Index 0 holds the value and index 1 the error. It is asserted first because std::get on the
    // wrong alternative would throw bad_variant_access.
    ASSERT_EQ(outcome.index(), 1U);
    EXPECT_TRUE(errorIs<AurenError>(std::get<1>(outcome)));
    EXPECT_EQ(errorDescription(std::get<1>(outcome)), "Those words changed.");
    EXPECT_EQ(nothing.get().index(), 0U);
    EXPECT_EQ(*ran, 1);
}

TEST(ReviewSessionOffload, DetachedResultIgnoresTheCancellationOfTheAwaitingTask) {
    Main fixture;
    const auto gate = std::make_shared<Gate>();
    const auto waiting = launch(fixture.main, detachedGate(gate));
    ASSERT_TRUE(waitUntil([&] {
        fixture.main->runUntilIdle();
        return gate->hasStarted();
    }));
    waiting.cancel();
    // Gives the cancellation its chance to end the task before the next check. The worker is still
    // held at the gate, so a finished task would mean the wait had been given up.
    fixture.main->runUntilIdle();
    EXPECT_FALSE(waiting.isFinished()) << "the work runs on";
    gate->letGo();
    ASSERT_TRUE(fixture.finish(waiting));

    const auto outcome = waiting.get();
    ASSERT_EQ(outcome.index(), 0U) << "the work's value, not a cancellation";
    EXPECT_FALSE(std::get<0>(outcome)) << "the work's token was not stopped";
}

}  // namespace ReviewSessionOffloadTests
}  // namespace auren
