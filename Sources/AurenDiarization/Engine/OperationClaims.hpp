#pragma once

#include <atomic>
#include <cstdint>

#include "AurenDiarization/Engine/PanelMatrix.hpp"

namespace auren {

// What the threads of one custom graph operation share while the graph
// lives: the counter they claim their parts of the operation's work from
// (one computation each, so it starts from zero).
struct OperationClaims {
    mutable std::atomic<std::int64_t> claims{0};

    // Thread `thread` of `threads`: parts claimed from this counter.
    PanelMatrix::Share share(int thread, int threads) const noexcept { return {thread, threads, &claims}; }
};

}  // namespace auren
