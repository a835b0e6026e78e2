#pragma once

#include <optional>
#include <utility>

namespace auren {

// Calls `end` once, when the guard is destroyed; a guard moved from calls
// nothing. Work handed to a pool or a queue carries one in what it captures
// so that its waiter is ended even when the work is destroyed without
// running (a pool that shuts down drops the jobs not yet started), the way a
// Resolver's end cancels its pending result. `end` runs after a normal run
// too, so it must change nothing once the work has decided (a first-wins
// resolve or finish), and it must not throw.
template <class End>
class OnDrop {
public:
    explicit OnDrop(End end) : end_(std::move(end)) {}
    OnDrop(OnDrop&& other) noexcept : end_(std::exchange(other.end_, std::nullopt)) {}
    OnDrop(const OnDrop&) = delete;
    OnDrop& operator=(const OnDrop&) = delete;
    OnDrop& operator=(OnDrop&&) = delete;
    ~OnDrop() {
        if (end_) (*end_)();
    }

private:
    std::optional<End> end_;
};

}  // namespace auren
