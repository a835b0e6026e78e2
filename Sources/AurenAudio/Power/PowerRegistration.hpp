#pragma once

#include <memory>
#include <string>

#include "AurenAudio/Power/PowerEventCore.hpp"
#include "AurenAudio/Power/SleepDelayLocks.hpp"
#include "AurenAudio/Power/SystemBus.hpp"
#include "AurenAudio/Power/SystemBusLoop.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"

// sd-bus's match slot, declared here as SystemBus.hpp declares the bus.
struct sd_bus_slot;

namespace auren {

// The power monitor's hold on the system: on its own bus thread
// ("auren.power") it hears logind's PrepareForSleep, keeps a sleep delay lock
// ready (taken again after every wake) and hands each sleep and wake to the
// core; it reads the lid state from UPower.
class PowerRegistration {
public:
    // Watches `bus` and takes the first delay lock before returning. Throws
    // AurenError::unavailable("Cannot watch for system sleep (<reason>).")
    // when the watch cannot be set up. A delay lock that logind refuses is
    // logged; sleeps are then reported without being held.
    PowerRegistration(SystemBus bus, std::shared_ptr<PowerEventCore> core, std::shared_ptr<SleepDelayLocks> locks);
    ~PowerRegistration();
    PowerRegistration(const PowerRegistration&) = delete;
    PowerRegistration& operator=(const PowerRegistration&) = delete;

    // UPower's LidIsClosed, negated; true once torn down or when it cannot
    // be read.
    bool isLidOpen();

    // Stops hearing the system, closes every delay lock and the connection.
    // Later calls do nothing. Safe on any thread, the bus thread included.
    void tearDown();

private:
    Mutex mutex_;
    bool released_ AUREN_GUARDED_BY(mutex_) = false;
    std::shared_ptr<SleepDelayLocks> locks_;
    sd_bus_slot* slot_ = nullptr;  // touched only on the bus thread
    std::unique_ptr<SystemBusLoop> loop_;
};

}  // namespace auren
