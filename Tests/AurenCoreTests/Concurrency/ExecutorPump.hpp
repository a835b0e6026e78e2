#pragma once

#include <chrono>
#include <thread>

#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "ProgressDeadline.hpp"

namespace auren::testsupport {

// Runs the executor's jobs on this thread until `done` holds, waiting a
// millisecond whenever there is none (work on other threads may post more);
// gives up after `limit`. True when `done` holds.
template <class Done>
bool pumpUntil(ManualExecutor& main, Done done,
               std::chrono::steady_clock::duration limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (!main.runOne()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs the executor's jobs on this thread until `done` holds, for work that
// takes as long as the machine lets it (a real model's decode): gives up only
// once the process has made no progress for `quiet` (ProgressDeadline), not
// after a fixed time that a busy machine outlasts while the work goes on.
template <class Done>
bool pumpWhileWorking(ManualExecutor& main, Done done,
                      std::chrono::steady_clock::duration quiet = std::chrono::seconds(30)) {
    ProgressDeadline deadline(quiet);
    while (!done()) {
        if (deadline.passed()) return false;
        const std::chrono::nanoseconds before = ProgressDeadline::threadCPU();
        if (main.runOne()) {
            deadline.workedHere(ProgressDeadline::threadCPU() - before);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return true;
}

}  // namespace auren::testsupport
