#pragma once

#include <cstdint>
#include <functional>

#include "AurenCore/Concurrency/ThreadBudget.hpp"

namespace auren {

// How a LlamaModel runs beyond its file and context size.
struct LlamaSettings {
    // Told the size of each prompt batch on the model's queue just before it
    // is decoded; for tests and measurements.
    using BatchWatch = std::function<void(std::int64_t tokens)>;

    // Decoding threads; 0: a lease of `budget` for each call (the cores
    // free then).
    std::int32_t threads = 0;
    BatchWatch watch;
    // The thread budget the process's engines share (outlives the model);
    // none (and no threads given): one thread.
    ThreadBudget* budget = nullptr;
};

}  // namespace auren
