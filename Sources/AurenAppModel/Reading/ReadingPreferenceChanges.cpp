/*
 * Keeps listeners by rising number and calls them in that order.
 */
#include "AurenAppModel/Reading/ReadingPreferenceChanges.hpp"

#include <utility>
#include <vector>

namespace auren {

std::uint64_t ReadingPreferenceChanges::listen(Listener listener) {
    MutexLock lock(mutex_);
    listeners_.emplace(++last_, std::move(listener));
    return last_;
}

void ReadingPreferenceChanges::forget(std::uint64_t listening) {
    MutexLock lock(mutex_);
    listeners_.erase(listening);
}

void ReadingPreferenceChanges::post() const {
    // Called from a copy, outside the lock, so a listener may itself call `listen` or `forget`;
    // one forgotten meanwhile may still be called.
    std::vector<Listener> listeners;
    {
        MutexLock lock(mutex_);
        for (const auto& [number, listener] : listeners_) listeners.push_back(listener);
    }
    for (const Listener& listener : listeners) listener();
}

}  // namespace auren
