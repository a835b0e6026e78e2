/*
 * Turns a watched signal into a stored stop flag and a call to the listener, if one is set, until
 * default handling is restored.
 */
#include "AurenMeeting/Control/SignalStopController.hpp"

#include <csignal>

namespace auren {

SignalStopController::SignalStopController()
    : watcher_([this](int) {
          // The flag is set first, so a listener that asks shouldStop() already sees true.
          requested_.withLock([](bool& requested) { requested = true; });
          if (const auto listener = listener_.value()) listener();
      }) {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

void SignalStopController::setStopListener(std::function<void()> listener) {
    listener_.withLock([&](std::function<void()>& current) { current = std::move(listener); });
}

void SignalStopController::restoreDefaultHandlers() {
    watcher_.stop();
    SignalWatcher::setDispositions(SIG_DFL);
}

}  // namespace auren
