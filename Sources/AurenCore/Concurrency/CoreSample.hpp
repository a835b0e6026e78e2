#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <vector>

namespace auren {

// One reading of the processor as this process sees it: the cores it may
// run on, the physical cores among them, each core's time so far (its
// idle part, iowait counted idle, and its whole, in seconds since boot, as
// /proc/stat gives them), the CPU time this process has used so far and
// when the reading was taken (seconds on a monotonic clock).
struct CoreSample {
    struct Times {
        double idle = 0;
        double total = 0;
        bool operator==(const Times&) const = default;
    };
    // The cores (their numbers) this process may run on; empty: not known.
    std::vector<std::size_t> allowed;
    // The physical cores among `allowed` (hyper-threads of one core count
    // once); 0: not known.
    std::size_t physicalCores = 0;
    // Each core's times; a core missing here is not known.
    std::map<std::size_t, Times> cores;
    double processSeconds = 0;
    double at = 0;
};

// How the cores are read: a reading now, and a short wait between two
// readings when there is no recent one to compare with.
struct CoreSampler {
    std::function<CoreSample()> sample;
    std::function<void(std::chrono::milliseconds)> pause;
};

}  // namespace auren
