#pragma once

#include <functional>
#include <memory>

#include "AurenAudio/Power/SystemBus.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"

namespace auren {

class SystemBusLoop;

// Hears that the screen of this login session was unlocked: logind's Unlock
// signal for the session (a request to the screen locker) or its LockedHint
// turning false (the locker reporting the screen unlocked). The handler runs
// on the observer's bus thread. Without a system bus, or when logind has no
// session for us, the observer never calls its handler; it never fails.
class UnlockObserver {
public:
    explicit UnlockObserver(std::function<void()> handler,
                            const SystemBusConnector& bus = SystemBusConnector::live());
    ~UnlockObserver();

    UnlockObserver(const UnlockObserver&) = delete;
    UnlockObserver& operator=(const UnlockObserver&) = delete;

    // Whether the session is being watched.
    bool isObserving() const noexcept { return observing_; }
    // Stops hearing the session, once; safe on any thread, the handler's included.
    void remove();

private:
    struct Watch;

    Mutex mutex_;
    bool removed_ AUREN_GUARDED_BY(mutex_) = false;
    bool observing_ = false;
    Watch* watch_ = nullptr;  // owned by its matches; touched on the bus thread
    std::unique_ptr<SystemBusLoop> loop_;
};

}  // namespace auren
