#pragma once

#include <sched.h>

namespace auren::testsupport {

// Keeps this thread, and the processes it starts from now on, to two of the
// cores it may use: the tool gives whisper.cpp as many threads as it has
// cores, and on a larger machine busy with other work those threads spin
// against each other (a 20 s meeting took two minutes instead of two seconds
// on 15 cores under load), so a test runs as on the two cores of CI.
inline void useTwoCores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    cpu_set_t two;
    CPU_ZERO(&two);
    int kept = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &two);
            ++kept;
        }
    }
    ::sched_setaffinity(0, sizeof two, &two);
}

}  // namespace auren::testsupport
