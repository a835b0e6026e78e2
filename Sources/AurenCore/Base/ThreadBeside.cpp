/*
 * Carries out the handshake that starts a thread away from its creator's core: the creator narrows
 * the new thread's affinity and signals, and the new thread waits for that before restoring the
 * full set.
 */
#include "AurenCore/Base/ThreadBeside.hpp"

#include <pthread.h>

namespace auren::threadbeside {

std::optional<cpu_set_t> coresWithout(const cpu_set_t& cores, int core) noexcept {
    // The range is checked first because sched_getcpu returns -1 on failure.
    if (core < 0 || core >= CPU_SETSIZE || !CPU_ISSET(core, &cores) || CPU_COUNT(&cores) < 2) return std::nullopt;
    cpu_set_t others = cores;
    CPU_CLR(core, &others);
    return others;
}

void place(std::jthread& thread, Start& start) noexcept {
    if (pthread_getaffinity_np(pthread_self(), sizeof start.cores, &start.cores) == 0) {
        if (const auto others = coresWithout(start.cores, sched_getcpu())) {
            start.narrowed = pthread_setaffinity_np(thread.native_handle(), sizeof *others, &*others) == 0;
        }
    }
    // Set even when no affinity was changed, or the new thread would wait forever. The release
    // store publishes the cores and narrowed fields written before it.
    start.placed.store(true, std::memory_order_release);
    start.placed.notify_one();
}

void started(Start& start) noexcept {
    start.placed.wait(false, std::memory_order_acquire);
    if (start.narrowed) pthread_setaffinity_np(pthread_self(), sizeof start.cores, &start.cores);
}

}  // namespace auren::threadbeside
