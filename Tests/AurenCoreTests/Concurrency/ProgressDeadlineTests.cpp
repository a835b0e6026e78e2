#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "ExecutorPump.hpp"
#include "ProgressDeadline.hpp"

namespace auren {
namespace ProgressDeadlineTests {

using namespace std::chrono_literals;
using testsupport::ProgressDeadline;

// Spins on its own thread until it has used `cpu` of CPU (counted on its
// own clock, so that a busy machine makes it take longer, not less work).
struct Spinner {
    explicit Spinner(std::chrono::nanoseconds cpu)
        : thread([this, cpu] {
              while (ProgressDeadline::threadCPU() < cpu) {
              }
              done = true;
          }) {}
    std::atomic<bool> done{false};
    std::jthread thread;
};

// Asks the deadline until it passes, for at most a minute of real time.
bool passesInTheEnd(ProgressDeadline& deadline) {
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (!deadline.passed()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(ProgressDeadline, PassesAQuietTimeAfterTheLastProgressAndNotBefore) {
    {
        // No work at all: the quiet time from the start.
        const auto started = std::chrono::steady_clock::now();
        ProgressDeadline deadline(300ms);
        ASSERT_TRUE(passesInTheEnd(deadline));
        EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
    }
    ProgressDeadline deadline(300ms);
    const auto started = std::chrono::steady_clock::now();
    {
        // Three times the quiet time of work on another thread.
        Spinner spinner(900ms);
        while (!spinner.done) {
            ASSERT_FALSE(deadline.passed()) << "passed while the work went on";
            std::this_thread::sleep_for(1ms);
        }
    }
    EXPECT_GE(std::chrono::steady_clock::now() - started, 900ms);
    EXPECT_TRUE(passesInTheEnd(deadline)) << "a hang must end the wait";
}

TEST(ProgressDeadline, TheWaitingThreadsOwnSpinIsNoProgressUnlessItIsTheWork) {
    // (the wait says its spin is the work, the deadline passes during it)
    for (const bool isWork : {false, true}) {
        ProgressDeadline deadline(200ms);
        const std::chrono::nanoseconds start = ProgressDeadline::threadCPU();
        bool passed = false;
        while (!passed && ProgressDeadline::threadCPU() - start < 1s) {
            const std::chrono::nanoseconds before = ProgressDeadline::threadCPU();
            while (ProgressDeadline::threadCPU() - before < 1ms) {
            }
            if (isWork) deadline.workedHere(ProgressDeadline::threadCPU() - before);
            passed = deadline.passed();
        }
        EXPECT_EQ(passed, !isWork) << (isWork ? "its work" : "its spin");
    }
}

TEST(ProgressDeadline, APumpWaitsForWorkLongerThanItsQuietTimeAndGivesUpOnAHang) {
    ManualExecutor main;
    {
        // The work takes five quiet times of CPU on a worker, then reports.
        std::atomic<bool> reported{false};
        std::jthread worker([&] {
            Spinner spinner(1s);
            spinner.thread.join();
            main.post([&] { reported = true; });
        });
        EXPECT_TRUE(testsupport::pumpWhileWorking(main, [&] { return reported.load(); }, 200ms));
    }
    // Nothing runs and nothing reports.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(testsupport::pumpWhileWorking(main, [] { return false; }, 200ms));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);
}

}  // namespace ProgressDeadlineTests
}  // namespace auren
