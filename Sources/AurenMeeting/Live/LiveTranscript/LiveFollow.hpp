#pragma once

namespace auren {

// Whether the live view keeps following the newest words: it stops when the
// user scrolls away from the end or holds a selection, and follows again
// within `bottomSlack` points of the end or from its jump-to-live control.
// Owned and changed by the view on the interface thread.
class LiveFollow {
public:
    // Logical pixels of the scrolling view.
    static constexpr double bottomSlack = 24;

    LiveFollow() = default;

    bool following() const noexcept { return following_; }
    bool showsJumpToLive() const noexcept { return !following_; }
    bool scrollsToNewWords() const noexcept { return following_; }

    // The user scrolled: follows exactly when the end of the text is at most
    // `bottomSlack` below the visible area (a distance that is not a number
    // follows too).
    void moved(double distanceFromBottom) noexcept { following_ = !(distanceFromBottom > bottomSlack); }
    void hold() noexcept { following_ = false; }
    void jumpToLive() noexcept { following_ = true; }

    bool operator==(const LiveFollow&) const = default;

private:
    bool following_ = true;
};

}  // namespace auren
