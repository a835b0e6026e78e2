#pragma once

#include <optional>
#include <utility>

namespace auren {

// Tells whether a value differs from the one last acted on, so that a window
// that refreshes often acts on each change of a state once.
template <class T>
class StateChangeTracker {
public:
    // The value last reported as changed; absent at first.
    const std::optional<T>& shown() const noexcept { return shown_; }

    // True (and `value` becomes the shown one) unless `value` equals the
    // shown one; the first call is always true.
    bool update(T value) {
        if (shown_ && *shown_ == value) return false;
        shown_ = std::move(value);
        return true;
    }

private:
    std::optional<T> shown_;
};

}  // namespace auren
