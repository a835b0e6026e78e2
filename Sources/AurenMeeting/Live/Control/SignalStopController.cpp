/*
 * Turns a watched signal into a stop request at first and, after `restoreDefaultHandlers`, into
 * the end of the process. That call only sets a flag in `ending_`: the default actions come back
 * when the next signal reaches `handle`, or in the destructor. `handle` copies that state once, so
 * one signal takes one path throughout.
 */
#include "AurenMeeting/Live/Control/SignalStopController.hpp"

#include <csignal>

namespace auren {

SignalStopController::SignalStopController(std::function<void(const std::string&)> tell)
    : tell_(std::move(tell)), watcher_([this](int signalNumber) { handle(signalNumber); }) {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

SignalStopController::~SignalStopController() {
    watcher_.stop();
    if (ending_.value().restored) SignalWatcher::setDispositions(SIG_DFL);
}

void SignalStopController::handle(int signalNumber) {
    const Ending ending = ending_.value();
    if (ending.restored) {
        // A further signal ends the process at once, even while the notice
        // waits for its stream.
        SignalWatcher::setDispositions(SIG_DFL);
        if (ending.notice && tell_) tell_(*ending.notice);
        SignalWatcher::endBy(signalNumber);
        return;
    }
    requested_.withLock([&](std::optional<int>& requested) {
        if (!requested) requested = signalNumber;
    });
    // Runs after the request is stored, so a listener that asks `shouldStop()` already gets true.
    if (const auto listener = listener_.value()) listener();
}

void SignalStopController::setStopListener(std::function<void()> listener) {
    listener_.withLock([&](std::function<void()>& current) { current = std::move(listener); });
}

void SignalStopController::restoreDefaultHandlers() {
    ending_.withLock([](Ending& ending) { ending.restored = true; });
}

void SignalStopController::setInterruptNotice(std::optional<std::string> line) {
    ending_.withLock([&](Ending& ending) { ending.notice = std::move(line); });
}

}  // namespace auren
