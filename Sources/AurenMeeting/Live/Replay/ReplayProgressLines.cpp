/*
 * Turns fed fractions into progress lines, with copies sharing one locked record of the highest
 * tenth shown.
 */
#include "AurenMeeting/Live/Replay/ReplayProgressLines.hpp"

#include <algorithm>
#include <utility>

namespace auren {

ReplayProgressLines::ReplayProgressLines(std::string message, Send send)
    : message_(std::move(message)), send_(std::move(send)), shown_(std::make_shared<LockedValue<int>>(-1)) {}

std::function<void(double)> ReplayProgressLines::fed() const {
    return [message = message_, send = send_, shown = shown_](double fraction) {
        const int reached = tenth(fraction);
        // The record starts at -1, so a first 0.05 sends "0 %" and a following 0.07 sends nothing.
        const bool fresh = shown->withLock([&](int& last) { return reached > last ? (last = reached, true) : false; });
        if (fresh && send) send(message + " " + std::to_string(reached * 10) + " %");
    };
}

void ReplayProgressLines::finished() const {
    if (send_) send_(message_ + " 100 %");
}

int ReplayProgressLines::tenth(double fraction) {
    if (!(fraction > 0)) return 0;
    // The 1e-9 lifts a rounded 7.999999999999999 to tenth 8.
    return static_cast<int>(std::min(fraction, 0.9) * 10 + 1e-9);
}

}  // namespace auren
