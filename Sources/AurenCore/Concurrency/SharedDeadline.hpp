#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>

#include "AurenCore/Concurrency/BootClock.hpp"

namespace auren {

// One end point shared by several awaited steps: set once, and every step
// given it times out at that instant at the latest, whatever its own limit.
// Shared by reference (std::shared_ptr); safe to use from any thread.
class SharedDeadline {
public:
    SharedDeadline() = default;
    SharedDeadline(const SharedDeadline&) = delete;
    SharedDeadline& operator=(const SharedDeadline&) = delete;

    // Sets the instant. The first instant set wins: a later call changes
    // nothing and wakes nobody, even with an earlier instant.
    void set(BootClock::time_point instant);

    // The instant, once one is set.
    std::optional<BootClock::time_point> instant() const;

    // Blocks until the instant has been set and reached, or until `token` is
    // stopped (then it returns without sleeping further). A deadline that is
    // never set bounds nothing: the wait lasts until the token is stopped.
    void wait(std::stop_token token) const;

private:
    // The instant once it is set, or nothing when `token` is stopped first.
    std::optional<BootClock::time_point> whenSet(std::stop_token token) const;

    mutable std::mutex mutex_;
    mutable std::condition_variable_any set_;
    std::optional<BootClock::time_point> instant_;
};

}  // namespace auren
