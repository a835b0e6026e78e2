#pragma once

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>

namespace auren::testsupport {

// The deadline of a wait on work that takes as long as the machine lets it:
// it passes only once `quiet` of real time has gone by without progress,
// that is with the process's other threads and the children it waited for
// using less CPU than a twentieth of a core (and under 20 ms), and with no
// work run by the waiting thread itself. A machine that other work keeps
// busy slows the work in real time and moves the deadline with it; a hang (a
// deadlock, a lost wake-up, a reply that never comes) still ends the wait
// `quiet` after its last progress. The waiting thread's own CPU is not
// progress unless it says so (workedHere): it spins through the wait.
class ProgressDeadline {
public:
    using Clock = std::chrono::steady_clock;

    explicit ProgressDeadline(Clock::duration quiet) : quiet_(quiet), since_(Clock::now()), seen_(used()) {}

    // Counts CPU the waiting thread spent on the work itself.
    void workedHere(std::chrono::nanoseconds cpu) { own_ += cpu; }

    bool passed() {
        const Clock::time_point now = Clock::now();
        const std::chrono::nanoseconds progress = used() - seen_;
        const Clock::duration quietFor = now - since_;
        if (progress >= std::max<Clock::duration>(std::chrono::milliseconds(20), quietFor / 20)) {
            seen_ += progress;
            since_ = now;
            return false;
        }
        return quietFor >= quiet_;
    }

    static std::chrono::nanoseconds threadCPU() { return clockTime(CLOCK_THREAD_CPUTIME_ID); }

private:
    static std::chrono::nanoseconds clockTime(clockid_t clock) {
        timespec time{};
        ::clock_gettime(clock, &time);
        return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
    }

    static std::chrono::nanoseconds childrenCPU() {
        rusage usage{};
        ::getrusage(RUSAGE_CHILDREN, &usage);
        const auto time = [](const timeval& value) {
            return std::chrono::seconds(value.tv_sec) + std::chrono::microseconds(value.tv_usec);
        };
        return time(usage.ru_utime) + time(usage.ru_stime);
    }

    // The CPU of the other threads and the children waited for, and the
    // waiting thread's own work.
    std::chrono::nanoseconds used() const {
        return clockTime(CLOCK_PROCESS_CPUTIME_ID) - threadCPU() + childrenCPU() + own_;
    }

    Clock::duration quiet_;
    Clock::time_point since_;
    std::chrono::nanoseconds own_{0};
    std::chrono::nanoseconds seen_;
};

}  // namespace auren::testsupport
