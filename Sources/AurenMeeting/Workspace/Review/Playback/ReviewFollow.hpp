#pragma once

#include <optional>

namespace auren {

// Whether the review's turn list keeps scrolling to the playing turn: it
// stops when the user scrolls by hand and follows again 5 s later. Times are
// the steady clock's seconds.
struct ReviewFollow {
    static constexpr double resumeAfter = 5;

    // The user's last scroll by hand; absent while the list follows.
    std::optional<double> scrolledAt;

    void userScrolled(double time) { scrolledAt = time; }
    void resume() { scrolledAt.reset(); }
    // Also true before the scroll's time (the clock went back).
    bool isFollowing(double time) const {
        return !scrolledAt || time < *scrolledAt || time - *scrolledAt >= resumeAfter;
    }

    bool operator==(const ReviewFollow&) const = default;
};

}  // namespace auren
