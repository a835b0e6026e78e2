#pragma once

#include <sched.h>

#include <atomic>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>

namespace auren {

namespace threadbeside {

// What the caller and its new thread share until the thread has started: the
// cores it may run on in the end, and whether it was kept off one of them.
struct Start {
    cpu_set_t cores{};
    bool narrowed = false;
    std::atomic<bool> placed{false};
};

// The cores of `cores` but `core`; none when `core` is not one of them or is
// the only one.
std::optional<cpu_set_t> coresWithout(const cpu_set_t& cores, int core) noexcept;

// On the caller, once `thread` exists: keeps it off the caller's core when
// the caller may run elsewhere, then lets it start.
void place(std::jthread& thread, Start& start) noexcept;

// On the new thread, first: waits until it was placed and gives it back
// every core the caller had.
void started(Start& start) noexcept;

}  // namespace threadbeside

// A thread for work done beside the caller's own, which starts on another
// core than the one the caller is on (when the caller may run on another)
// and may then run on any of the caller's cores. A new thread otherwise
// tends to be queued on its creator's core and to wait there until the
// creator blocks. `job` takes a std::stop_token or nothing; creation fails
// as std::jthread's does.
template <class Job>
std::jthread threadBeside(Job&& job) {
    auto start = std::make_shared<threadbeside::Start>();
    std::jthread thread([start, job = std::forward<Job>(job)](std::stop_token stop) mutable {
        threadbeside::started(*start);
        if constexpr (std::is_invocable_v<decltype(job)&, std::stop_token>) {
            job(std::move(stop));
        } else {
            job();
        }
    });
    threadbeside::place(thread, *start);
    return thread;
}

}  // namespace auren
