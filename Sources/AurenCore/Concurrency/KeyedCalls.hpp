#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Concurrency/BootClock.hpp"

namespace auren {

// The calls a timer has scheduled and not yet run, in deadline order (calls
// with one deadline in the order they came), each under a key that its
// cancellation names. Not locked: the mutex of the timer that holds it guards
// it, and a cancellation takes that mutex.
class KeyedCalls {
public:
    using Key = std::pair<BootClock::time_point, std::uint64_t>;
    using Calls = std::map<Key, std::function<void()>>;

    struct Added {
        Key key;
        bool first = false;  // now the first call due
    };

    Added add(BootClock::time_point deadline, std::function<void()> fire);

    // The earliest deadline, if any call is scheduled.
    std::optional<BootClock::time_point> firstDeadline() const;

    // Removes and returns the first call when it is due at `now`; empty
    // when none is.
    std::function<void()> takeDue(BootClock::time_point now);

    // Removes and returns the call of `key`; empty when it ran or was
    // cancelled already.
    std::function<void()> take(const Key& key);

    // Removes every call and returns them, for the caller to destroy once it
    // has let go of its lock. Keys handed out stay unique afterwards.
    Calls takeAll() { return std::exchange(calls_, {}); }

    bool empty() const noexcept { return calls_.empty(); }
    std::size_t size() const noexcept { return calls_.size(); }

    // The cancellation of `key` for a timer whose shared state has a `mutex`
    // guarding its `calls` (a KeyedCalls). It removes the call and destroys
    // it after the lock, as what the call held may cancel other calls; it is
    // harmless after the call ran and after the state is gone.
    template <class State>
    static std::function<void()> cancellation(std::weak_ptr<State> state, Key key) {
        return [state = std::move(state), key] {
            const auto owner = state.lock();
            if (!owner) return;
            using OwnerMutex = std::remove_cvref_t<decltype(owner->mutex)>;
            // An auren::Mutex through its checked lock.
            using Lock = std::conditional_t<std::is_same_v<OwnerMutex, Mutex>, MutexLock, std::lock_guard<OwnerMutex>>;
            std::function<void()> dropped;
            {
                Lock lock(owner->mutex);
                dropped = owner->calls.take(key);
            }
        };
    }

private:
    Calls calls_;
    std::uint64_t next_ = 0;
};

}  // namespace auren
