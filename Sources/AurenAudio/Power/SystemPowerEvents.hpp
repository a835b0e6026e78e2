#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "AurenAudio/Power/PowerEvent.hpp"

namespace auren {

// What the recorder asks of a source of sleep and wake events, so that it can
// also run with a substitute.
class SystemPowerEvents {
public:
    virtual ~SystemPowerEvents() = default;

    // Takes the collected events, oldest first, and empties the list.
    virtual std::vector<PowerEvent> pendingEvents() = 0;
    // The same with their ages; by default each with 0 seconds.
    virtual std::vector<TimedPowerEvent> pendingTimedEvents();
    // Lets a held sleep proceed.
    virtual void allowPowerChange(std::int64_t token) = 0;
    virtual bool isLidOpen() = 0;
    virtual void observe() = 0;
    virtual void attach() = 0;
    virtual void detach() = 0;
    // Called, from any thread, each time an event is collected after this
    // call (an empty one calls nothing). A source that cannot tell keeps
    // this default: its events wait for the recorder's next regular look.
    virtual void setEventListener(std::function<void()> listener) { (void)listener; }
};

}  // namespace auren
