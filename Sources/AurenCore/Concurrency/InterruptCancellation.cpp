/*
 * Passes the first signal through the latch: notice, then default dispositions, then cancellation.
 */
#include "AurenCore/Concurrency/InterruptCancellation.hpp"

#include <csignal>

namespace auren {

InterruptCancellation::InterruptCancellation(std::function<void()> notice, std::function<void()> cancel)
    : notice_(std::move(notice)),
      latch_(std::make_shared<InterruptLatch>(std::move(cancel))),
      watcher_([this](int signalNumber) {
          latch_->fire(signalNumber, [this] {
              if (notice_) notice_();
              // Comes before the cancellation, so a second signal can end the process while that
              // still runs.
              SignalWatcher::setDispositions(SIG_DFL);
          });
      }) {}

InterruptCancellation::~InterruptCancellation() { restore(); }

void InterruptCancellation::restore() {
    watcher_.stop();
    SignalWatcher::setDispositions(SIG_DFL);
}

}  // namespace auren
