/*
 * Gives sources that track no ages a default of 0 seconds for each event.
 */
#include "AurenAudio/Power/SystemPowerEvents.hpp"

namespace auren {

std::vector<TimedPowerEvent> SystemPowerEvents::pendingTimedEvents() {
    std::vector<TimedPowerEvent> timed;
    for (const auto& event : pendingEvents()) timed.emplace_back(event, 0.0);
    return timed;
}

}  // namespace auren
