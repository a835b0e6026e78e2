#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

#include "AurenCore/Concurrency/CoreSample.hpp"

namespace auren::testsupport {

// Four cores whose readings a test sets, counted as a thread budget reads
// them; the clock moves half a second a reading, so that every reading is
// compared with the one before.
struct CountedCores {
    std::vector<double> busy = {0, 0, 0, 0};
    CoreSample now;
    int samples = 0;

    CoreSampler sampler() {
        return {[this] {
                    ++samples;
                    now.at += 0.5;
                    for (std::size_t core = 0; core < busy.size(); ++core) {
                        if (now.allowed.size() <= core) now.allowed.push_back(core);
                        now.cores[core].total += 0.5;
                        now.cores[core].idle += 0.5 * (1.0 - busy[core]);
                    }
                    return now;
                },
                [](std::chrono::milliseconds) {}};
    }
};

}  // namespace auren::testsupport
