#pragma once

#include <sched.h>
#include <unistd.h>

#include <cstddef>
#include <vector>

namespace auren::testsupport {

// Keeps this thread, and the processes it starts from now on, to two of the
// cores it may use: the tool gives whisper.cpp as many threads as it has
// cores, and on a larger machine busy with other work those threads spin
// against each other (a 20 s meeting took two minutes instead of two seconds
// on 15 cores under load), so a test runs as on the two cores of CI. Which
// pair follows the process's id: suites that run side by side each take
// their own pair instead of all sharing the first two cores (an app tidy-up
// on SmolLM2-1.7B ran past five minutes beside the other models suites).
inline void useTwoCores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    std::vector<int> cores;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) cores.push_back(cpu);
    }
    if (cores.size() <= 2) return;
    const std::size_t pairs = cores.size() / 2;
    const std::size_t first = 2 * (static_cast<std::size_t>(::getpid()) % pairs);
    cpu_set_t two;
    CPU_ZERO(&two);
    CPU_SET(cores[first], &two);
    CPU_SET(cores[first + 1], &two);
    ::sched_setaffinity(0, sizeof two, &two);
}

}  // namespace auren::testsupport
