#pragma once

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <vector>

namespace auren::testsupport {

// The cores this process may run on (their numbers).
inline std::vector<int> allowedCores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    std::vector<int> cores;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return cores;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) cores.push_back(cpu);
    return cores;
}

// Keeps this thread (and the threads it starts from now on) to at most
// `count` of its allowed cores while it lives: which ones follows the
// process's id, so suites side by side take different ones.
class KeptToCores {
public:
    explicit KeptToCores(std::size_t count) {
        CPU_ZERO(&before_);
        if (::sched_getaffinity(0, sizeof before_, &before_) != 0) return;
        const std::vector<int> all = allowedCores();
        if (all.size() <= count) {
            cores_ = all;
            return;
        }
        const std::size_t groups = all.size() / count;
        const std::size_t first = count * (static_cast<std::size_t>(::getpid()) % groups);
        cpu_set_t kept;
        CPU_ZERO(&kept);
        for (std::size_t index = first; index < first + count; ++index) {
            CPU_SET(all[index], &kept);
            cores_.push_back(all[index]);
        }
        restore_ = ::sched_setaffinity(0, sizeof kept, &kept) == 0;
    }
    ~KeptToCores() {
        if (restore_) ::sched_setaffinity(0, sizeof before_, &before_);
    }
    KeptToCores(const KeptToCores&) = delete;
    KeptToCores& operator=(const KeptToCores&) = delete;

    const std::vector<int>& cores() const { return cores_; }

private:
    cpu_set_t before_;
    std::vector<int> cores_;
    bool restore_ = false;
};

// Other programs keeping cores busy: a child process spinning on each of
// the cores given (at normal priority) from `start` until the object goes.
class BusyLoops {
public:
    BusyLoops() = default;
    explicit BusyLoops(const std::vector<int>& cores) { start(cores); }
    ~BusyLoops() { stop(); }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;

    void start(const std::vector<int>& cores) {
        for (const int core : cores) {
            const pid_t child = ::fork();
            if (child == 0) {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(core, &one);
                ::sched_setaffinity(0, sizeof one, &one);
                for (volatile unsigned long spin = 0;; spin = spin + 1) {
                }
            }
            if (child > 0) children_.push_back(child);
        }
    }
    void stop() {
        for (const pid_t child : children_) ::kill(child, SIGKILL);
        for (const pid_t child : children_) ::waitpid(child, nullptr, 0);
        children_.clear();
    }
    bool running() const { return !children_.empty(); }

private:
    std::vector<pid_t> children_;
};

// CPU seconds this process has used so far (its children not counted).
inline double processCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace auren::testsupport
