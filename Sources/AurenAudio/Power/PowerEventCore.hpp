#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "AurenAudio/Power/PowerEvent.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"

namespace auren {

// The system's power notifications as the core receives them.
enum class PowerMessage {
    systemWillSleep,     // the system is about to sleep; the argument is the sleep's token
    systemHasPoweredOn,  // the system has woken
};

// Every decision of the power monitor, apart from the system: which
// notifications are recorded, which sleeps are held back and when each is
// acknowledged. It reaches the system only through the acknowledgement
// function, which it always calls with its lock released.
//
//   state                           will-sleep                          did-wake
//   neither observing nor attached  acknowledged at once, not recorded  ignored
//   observing, not attached         recorded, acknowledged at once      recorded
//   attached                        recorded, held until allowed,       recorded
//                                   detached or stopped
//   stopped                         acknowledged at once, not recorded  ignored
class PowerEventCore {
public:
    // Tells the system that the sleep with this token may proceed.
    using Acknowledge = std::function<void(std::int64_t token)>;

    explicit PowerEventCore(Acknowledge acknowledge) : acknowledge_(std::move(acknowledge)) {}

    // One notification, arrived at `at` (continuousNanoseconds()).
    void receive(PowerMessage message, std::int64_t argument, std::uint64_t at);

    // Takes the collected events, oldest first, each with its age now.
    std::vector<TimedPowerEvent> pendingTimedEvents();
    // Acknowledges a held sleep; a token not held (never, or no longer) is
    // ignored.
    void allowPowerChange(std::int64_t token);
    // Switch recording on, or recording and holding; not after stop().
    void observe();
    void attach();
    // Stops holding: drops the collected events and acknowledges every held
    // token, smallest first. Observing stays as it was.
    void detach();
    // Detaches and stops for good.
    void stop();
    // Called after each event recorded from now on, with the lock released.
    void setListener(std::function<void()> listener);

    // Nanoseconds on the clock that keeps counting while the computer
    // sleeps (CLOCK_BOOTTIME).
    static std::uint64_t continuousNanoseconds();

private:
    struct Arrival {
        PowerEvent event;
        std::uint64_t at = 0;
    };

    struct State {
        bool attached = false;
        bool observing = false;
        bool stopped = false;
        std::vector<Arrival> events;
        std::set<std::int64_t> outstanding;
    };

    Mutex mutex_;
    State state_ AUREN_GUARDED_BY(mutex_);
    std::function<void()> listener_ AUREN_GUARDED_BY(mutex_);
    const Acknowledge acknowledge_;
};

}  // namespace auren
