#pragma once

#include "AurenCore/Concurrency/BootClock.hpp"
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"

namespace auren {

class ReviewWindow;
struct ReviewWindowShared;

// A review that can be closed at quit: it leaves the screen at once, and its
// closing can be awaited.
struct ClosingReview {
    std::function<void()> startClosing;
    std::function<Task<void>()> waitUntilClosed;
};

// How a review window closes: the close of its own window asked of its word
// edits, the one-time close sequence that hands the last typed word to the
// session and closes it, and the close of every review at quit. Main thread
// only; the window's side class.
class ReviewClosing {
public:
    ReviewClosing(ReviewWindow& window, ReviewWindowShared& shared) : window_(window), shared_(shared) {}
    ReviewClosing(const ReviewClosing&) = delete;
    ReviewClosing& operator=(const ReviewClosing&) = delete;

    // The own window asks to close: true once closing has begun or when the
    // review lives in another window, else what its word edits answer.
    bool windowShouldClose();
    // The own window closed.
    void windowWillClose();
    // Closes the session once: the player stopped, the open field's text
    // (or the edit held for the close) handed over, then onClose run.
    void beginClosing();
    // After every word edit was saved: the own window closed, or the
    // embedding ended once closing has begun.
    void closeWindow();

    // The review as closed at quit.
    static ClosingReview closing(std::shared_ptr<ReviewWindow> window);
    // Every review leaves the screen now; true when they all finished
    // closing within `limit` (their closing goes on after it).
    static Task<bool> closeAll(std::vector<ClosingReview> reviews, BootClock::duration limit,
                               std::shared_ptr<TaskTimer> timer, std::shared_ptr<Executor> main);

private:
    static void startClosing(ReviewWindow& window);
    static Task<void> waitedUntilClosed(std::shared_ptr<ReviewWindow> window);
    static Task<void> closed(std::weak_ptr<ReviewWindow> weak, Task<void> closing);
    static Task<void> waitedForAll(std::vector<ClosingReview> reviews);

    ReviewWindow& window_;
    ReviewWindowShared& shared_;
};

}  // namespace auren
