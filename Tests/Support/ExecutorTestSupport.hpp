#pragma once

#include <chrono>
#include <thread>

#include "AurenCore/Concurrency/ManualExecutor.hpp"

namespace auren::testsupport {

// Runs the executor's jobs on this thread until `done` holds, waiting for
// jobs that other threads post; gives up after `limit`. Answers whether
// `done` held.
template <class Done>
bool pumpUntil(ManualExecutor& main, Done done,
               std::chrono::steady_clock::duration limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (!main.runOne()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace auren::testsupport
