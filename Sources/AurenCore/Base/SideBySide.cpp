/*
 * Spreads numbered jobs over threads and counts the cores available to run them.
 */
#include "AurenCore/Base/SideBySide.hpp"

#include <sched.h>

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

#include "AurenCore/Base/ThreadBeside.hpp"

namespace auren {

void runSideBySide(std::size_t count, const std::function<void(std::size_t)>& job) {
    // Also keeps count - 1 from wrapping round below.
    if (count == 0) return;
    std::vector<std::jthread> helpers;
    helpers.reserve(count - 1);
    for (std::size_t index = 1; index < count; ++index) {
        try {
            // The index is copied because the loop changes it; the job can be held by reference
            // since the helpers are joined before this function returns.
            helpers.push_back(threadBeside([&job, index] { job(index); }));
        } catch (const std::exception&) {
            job(index);  // no thread to spare: run it here
        }
    }
    job(0);
    // Every helper is joined as `helpers` ends.
}

std::size_t usableCores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) == 0) {
        return std::max<std::size_t>(1, static_cast<std::size_t>(CPU_COUNT(&cores)));
    }
    // Reached when the affinity call fails; hardware_concurrency may itself return 0.
    return std::max(1U, std::thread::hardware_concurrency());
}

}  // namespace auren
