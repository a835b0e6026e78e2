/*
 * Checks that offMain carries work to a worker thread and brings its value, exception or
 * cancellation back to the awaiting task. The overrides bound on the calling thread have to be
 * seen by the work and be gone from the workers afterwards. Each test launches a task on a
 * ManualExecutor, which runs when pumped, and the lambda reports what it saw from inside the
 * worker. When the first pump happens decides which overrides are in force, so the scopes in these
 * tests must enclose it.
 */
#include "AurenContent/ReadingFiles/OffMain.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <utility>
#include <thread>

#include "AurenContent/ReadingFiles/ReadingFileIO.hpp"
#include "AurenContent/ReadingPaths/RawFilePath.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCoreTests/Concurrency/ExecutorPump.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace OffMainTests {

using testsupport::pumpUntil;

// What the work saw, gathered on the worker and returned by value so the test can compare it on
// its own thread.
struct Seen {
    std::thread::id thread;
    std::optional<std::int64_t> nameLimit;
    std::string mapped;
};

Task<Seen> seenOffMain() {
    co_return co_await offMain([](std::stop_token) {
        return Seen{std::this_thread::get_id(), ReadingOverrides::current().volumeNameLimit,
                    RawFilePath::system("/Books")};
    });
}

// The exception is thrown on the worker, passes through the co_await and surfaces when the test
// calls get.
Task<int> failingOffMain() {
    co_return co_await offMain([](std::stop_token) -> int { throw std::runtime_error("disk error"); });
}

TEST(OffMain, TheWorkRunsOnAWorkerWithTheCallersOverridesAndTheirEndWithIt) {
    WorkerPool workers;
    const auto main = std::make_shared<ManualExecutor>(workers);
    // Optional because the task has to be created inside the scope below and yet outlive it.
    std::optional<LaunchedTask<Seen>> bound;
    {
        // The scope closes before the test waits for the result, so the work may still be running
        // then. It must hold its own hold on the overrides and not look at this thread's binding
        // later.
        const ReadingOverrides::Scope overrides(
            {.volume = [](const std::string& path) { return "/volume" + path; }, .volumeNameLimit = 12});
        bound.emplace(launch(main, seenOffMain()));
        // The task starts here, with the overrides bound on this thread.
        main->runUntilIdle();
    }
    // Launched after the scope has closed, so these two tasks start with no overrides bound.
    const auto unbound = launch(main, seenOffMain());
    const auto failed = launch(main, failingOffMain());
    ASSERT_TRUE(pumpUntil(*main, [&] { return bound->isFinished() && unbound.isFinished() && failed.isFinished(); }));

    const Seen withOverrides = bound->get();
    EXPECT_NE(withOverrides.thread, std::this_thread::get_id());
    EXPECT_EQ(withOverrides.nameLimit, 12);
    EXPECT_EQ(withOverrides.mapped, "/volume/Books");
    // The same workers, after the work: nothing stays bound on them.
    const Seen without = unbound.get();
    EXPECT_EQ(without.nameLimit, std::nullopt);
    EXPECT_EQ(without.mapped, "/Books");
    EXPECT_THROW(failed.get(), std::runtime_error);
}

// A reading lock taken off the main task answers to the lock call its
// caller bound, and a takeover reports to the caller's watcher.
Task<std::pair<int, int>> lockOverridesSeenOffMain() {
    co_return co_await offMain([](std::stop_token) {
        const ReadingOverrides& bound = ReadingOverrides::current();
        // The results tell the failures apart: -2 means no lock call reached the work, -1 that it
        // came with other arguments, and 42 that the bound call ran with "/lock" and 7.
        const int locked = bound.lockCall ? bound.lockCall("/lock", 7) : -2;
        if (bound.takeoverStep) bound.takeoverStep(ReadingTakeoverStep::verified);
        return std::pair<int, int>{locked, bound.takeoverStep ? 1 : 0};
    });
}

TEST(OffMain, TheLockOverridesReachTheWork) {
    WorkerPool workers;
    const auto main = std::make_shared<ManualExecutor>(workers);
    // Atomic because the watcher adds to it on a worker while the test reads it here.
    std::atomic<int> steps = 0;
    std::optional<LaunchedTask<std::pair<int, int>>> bound;
    {
        ReadingOverrides overrides;
        overrides.lockCall = [](const std::string& path, int descriptor) {
            return path == "/lock" && descriptor == 7 ? 42 : -1;
        };
        overrides.takeoverStep = [&steps](ReadingTakeoverStep step) {
            if (step == ReadingTakeoverStep::verified) ++steps;
        };
        const ReadingOverrides::Scope scope(std::move(overrides));
        bound.emplace(launch(main, lockOverridesSeenOffMain()));
        main->runUntilIdle();
    }
    ASSERT_TRUE(pumpUntil(*main, [&] { return bound->isFinished(); }));
    EXPECT_EQ(bound->get(), (std::pair<int, int>{42, 1}));
    EXPECT_EQ(steps.load(), 1);
}

TEST(OffMain, ACancelledCallerStopsTheHashAtItsNextChunkAndGetsCancellation) {
    testsupport::TemporaryFolder folder;
    const std::string file = (folder.path() / "book.m4a").string();
    testsupport::writeFile(file, std::string(4'000'000, 'x'));
    WorkerPool workers;
    const auto main = std::make_shared<ManualExecutor>(workers);

    // The uncancelled run comes first and shows that the file hashes correctly, so the second
    // outcome is due to the cancellation alone.
    const auto whole = launch(main, fileSHA256OffMain(file));
    ASSERT_TRUE(pumpUntil(*main, [&] { return whole.isFinished(); }));
    EXPECT_EQ(whole.get(), ReadingFileIO::sha256(std::string(4'000'000, 'x')));

    const auto cancelled = launch(main, fileSHA256OffMain(file));
    // Cancelled before the executor is pumped, so the outcome does not depend on how fast the
    // worker hashes.
    cancelled.cancel();
    ASSERT_TRUE(pumpUntil(*main, [&] { return cancelled.isFinished(); }));
    EXPECT_THROW(cancelled.get(), CancellationError);
}

}  // namespace OffMainTests
}  // namespace auren
