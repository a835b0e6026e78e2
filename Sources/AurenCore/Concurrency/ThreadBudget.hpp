#pragma once

#include <optional>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Concurrency/CoreSample.hpp"

namespace auren {

// How many threads the engines of this process take for one decode window,
// span or call: the cores the process may run on that other programs do not
// keep busy now, read afresh for every lease, at least 1 and at most what
// the engine asks for. ggml's threads wait for each other at every step of
// a graph, so a thread on a core that another program holds slows its whole
// decode down many times; a decode on fewer free cores is faster.
//
// What is busy is read from each allowed core's idle time between two
// readings (the last one, when it is recent; else two taken a short pause
// apart), less the CPU time this process itself used meanwhile: its own
// decodes do not count as a neighbour. A core counts as another program's
// only when it had (almost) no idle time left: on a shared machine, while
// this process waits, other programs' short tasks, the kernel's work and
// interrupts land on its idle cores and read as a good part of a core
// busy, yet they make room as soon as its threads run; a program that
// needs a core keeps it busy throughout, whether alone or taking turns
// with one of ours. The engines of one process share a
// budget: a lease counts the threads other leases hold now against the free
// cores, and no lease takes more than an even share of them while others
// hold some. Thread-safe.
class ThreadBudget {
public:
    // A reading this recent is used again as it is.
    static constexpr double reuseSeconds = 0.1;
    // A reading up to this old is compared with a new one; an older one
    // says too little about now.
    static constexpr double recentSeconds = 2.0;
    // The pause between two readings when none is recent.
    static constexpr std::chrono::milliseconds pause{100};
    // The busy share of its time above which a core is held (by others,
    // or by ours and others taking turns).
    static constexpr double fullShare = 0.9;

    // The threads of one decode, window or call, held until the lease ends.
    class Lease {
    public:
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&&) = delete;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();

        int threads() const noexcept { return threads_; }

    private:
        friend class ThreadBudget;
        Lease(ThreadBudget* budget, int threads) noexcept : budget_(budget), threads_(threads) {}

        ThreadBudget* budget_ = nullptr;
        int threads_ = 1;
    };

    // The threads of one call of an engine: `fixed` when above 0 (no lease),
    // else a lease of `budget` of at most `most`, else (no budget) 1.
    struct Grant {
        std::optional<Lease> lease;
        int threads = 1;
    };
    static Grant grant(int fixed, ThreadBudget* budget, int most);

    explicit ThreadBudget(CoreSampler sampler);
    ThreadBudget(const ThreadBudget&) = delete;
    ThreadBudget& operator=(const ThreadBudget&) = delete;

    // Threads for one decode of an engine that uses `most` at most (0 or
    // less: no bound of its own). The budget must outlive the lease.
    Lease take(int most);
    // The same for one of `parts` decodes an engine runs at once, each on
    // an even part of the free cores (at least 1): they lease one after
    // the other, and the first must not take the cores the others need.
    Lease take(int most, int parts);

    // The threads all leases hold now.
    int held();

    // The most threads a lease could get on this machine: the physical
    // cores among the allowed ones (the allowed ones when not known), at
    // least 1. Read now.
    int capacity();

    // The cores of `after.allowed` that others do not keep busy between two
    // readings: the allowed cores less the cores others hold, that is the
    // busy share of their time less this process's own CPU time over the
    // same stretch (rounded to the nearest whole core), but no more cores
    // than were busy at least `fullShare` of the time; at least 1. Without
    // times for any allowed core, all of them. Pure.
    static int freeCores(const CoreSample& before, const CoreSample& after);

    // A lease's threads when `free` cores are free, `othersHold` threads
    // held by `otherLeases` leases: what is left of the free cores, no more
    // than an even share of them, at least 1, at most `most` (when above
    // 0) and `capacity`. Pure.
    static int share(int free, int othersHold, int otherLeases, int most, int capacity);

private:
    int freeNow() AUREN_REQUIRES(mutex_);
    void release(int threads) noexcept;

    CoreSampler sampler_;
    Mutex mutex_;
    std::optional<CoreSample> last_ AUREN_GUARDED_BY(mutex_);
    int lastFree_ AUREN_GUARDED_BY(mutex_) = 1;
    int held_ AUREN_GUARDED_BY(mutex_) = 0;
    int leases_ AUREN_GUARDED_BY(mutex_) = 0;
};

}  // namespace auren
