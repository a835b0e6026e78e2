/*
 * Records sleep and wake notices with their arrival times and decides whether a sleep is
 * acknowledged at once or held by its token. A held token leaves `outstanding` through
 * `allowPowerChange` or `detach`, and whichever removes it acknowledges it. State changes under
 * the mutex, but the callbacks run after it is released, so they may call back into this class.
 */
#include "AurenAudio/Power/PowerEventCore.hpp"

#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Concurrency/BootClock.hpp"

namespace auren {

void PowerEventCore::receive(PowerMessage message, std::int64_t argument, std::uint64_t at) {
    switch (message) {
        case PowerMessage::systemWillSleep: {
            bool hold = false;
            std::function<void()> listener;
            {
                MutexLock lock(mutex_);
                if (!state_.stopped && (state_.attached || state_.observing)) {
                    state_.events.push_back(Arrival{PowerEvent::willSleep(argument), at});
                    // Copied under the lock, so `setListener` can replace the member while this
                    // copy runs.
                    listener = listener_;
                    if (state_.attached) {
                        state_.outstanding.insert(argument);
                        hold = true;
                    }
                }
            }
            // A sleep not put in `outstanding` can't be allowed later, so it is acknowledged here.
            if (!hold) acknowledge_(argument);
            if (listener) listener();
            return;
        }
        case PowerMessage::systemHasPoweredOn: {
            std::function<void()> listener;
            {
                MutexLock lock(mutex_);
                if (!state_.stopped && (state_.attached || state_.observing)) {
                    state_.events.push_back(Arrival{PowerEvent::didWake(), at});
                    listener = listener_;
                }
            }
            if (listener) listener();
            return;
        }
    }
}

void PowerEventCore::setListener(std::function<void()> listener) {
    MutexLock lock(mutex_);
    listener_ = std::move(listener);
}

std::vector<TimedPowerEvent> PowerEventCore::pendingTimedEvents() {
    std::vector<Arrival> taken;
    {
        MutexLock lock(mutex_);
        taken.swap(state_.events);
    }
    const std::uint64_t now = continuousNanoseconds();
    std::vector<TimedPowerEvent> timed;
    timed.reserve(taken.size());
    for (const auto& arrival : taken) {
        // An arrival later than `now` would wrap the unsigned subtraction, so its age is 0.
        // Arrived at 5,000,000,000 and collected at 7,500,000,000 gives 2.5 seconds.
        const std::uint64_t elapsed = arrival.at > now ? 0 : now - arrival.at;
        timed.emplace_back(arrival.event, static_cast<double>(elapsed) / 1e9);
    }
    return timed;
}

void PowerEventCore::allowPowerChange(std::int64_t token) {
    {
        MutexLock lock(mutex_);
        // Erasing claims the token: when two calls race, or one races `detach`, just one
        // acknowledges it.
        if (state_.outstanding.erase(token) == 0) return;
    }
    acknowledge_(token);
}

void PowerEventCore::observe() {
    MutexLock lock(mutex_);
    if (!state_.stopped) state_.observing = true;
}

void PowerEventCore::attach() {
    MutexLock lock(mutex_);
    if (!state_.stopped) state_.attached = true;
}

void PowerEventCore::detach() {
    std::set<std::int64_t> held;
    {
        MutexLock lock(mutex_);
        // Cleared under the same lock as the swap, so no sleep is newly held between the two.
        state_.attached = false;
        state_.events.clear();
        held.swap(state_.outstanding);
    }
    for (const auto token : held) acknowledge_(token);
}

void PowerEventCore::stop() {
    // `detach` locks the mutex itself, so it runs before the lock is taken here.
    detach();
    MutexLock lock(mutex_);
    state_.stopped = true;
}

std::uint64_t PowerEventCore::continuousNanoseconds() {
    const auto ticks = BootClock::now().time_since_epoch().count();
    return ticks < 0 ? 0 : static_cast<std::uint64_t>(ticks);
}

}  // namespace auren
