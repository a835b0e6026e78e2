#include "AurenCore/Concurrency/KeyedCalls.hpp"

namespace auren {

KeyedCalls::Added KeyedCalls::add(BootClock::time_point deadline, std::function<void()> fire) {
    // An empty call is kept as one that does nothing: takeDue's empty answer
    // means only that nothing is due, so a timer never waits on a past deadline.
    if (!fire) fire = [] {};
    const Key key{deadline, next_++};
    const bool first = calls_.empty() || key < calls_.begin()->first;
    calls_.emplace(key, std::move(fire));
    return {key, first};
}

std::optional<BootClock::time_point> KeyedCalls::firstDeadline() const {
    if (calls_.empty()) return std::nullopt;
    return calls_.begin()->first.first;
}

std::function<void()> KeyedCalls::takeDue(BootClock::time_point now) {
    const auto first = calls_.begin();
    if (first == calls_.end() || first->first.first > now) return {};
    std::function<void()> fire = std::move(first->second);
    calls_.erase(first);
    return fire;
}

std::function<void()> KeyedCalls::take(const Key& key) {
    const auto entry = calls_.find(key);
    if (entry == calls_.end()) return {};
    std::function<void()> fire = std::move(entry->second);
    calls_.erase(entry);
    return fire;
}

}  // namespace auren
