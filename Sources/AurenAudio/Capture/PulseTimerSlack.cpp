/*
 * Keeps one entry per stream and works out from them, afresh at each call, how late the loop
 * thread's timers may run.
 */
#include "AurenAudio/Capture/PulseTimerSlack.hpp"

namespace auren {

void PulseTimerSlack::starting(Stream stream) { streams_[stream] = std::nullopt; }

void PulseTimerSlack::settled(Stream stream, std::chrono::nanoseconds slack) { streams_[stream] = slack; }

void PulseTimerSlack::gone(Stream stream) { streams_.erase(stream); }

std::chrono::nanoseconds PulseTimerSlack::slack() const {
    std::optional<std::chrono::nanoseconds> least;
    for (const auto& [stream, slack] : streams_) {
        if (!slack) return std::chrono::nanoseconds(0);
        // Zero entries are passed over: 0, 5 ms and 20 ms give 5 ms.
        if (slack->count() > 0 && (!least || *slack < *least)) least = *slack;
    }
    return least.value_or(std::chrono::nanoseconds(0));
}

}  // namespace auren
