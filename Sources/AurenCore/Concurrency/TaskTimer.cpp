#include "AurenCore/Concurrency/TaskTimer.hpp"

#include "AurenCore/Concurrency/TimerThread.hpp"

namespace auren {

std::shared_ptr<TaskTimer> TaskTimer::live() { return std::make_shared<TimerThread>(); }

BootClock::time_point ManualTimer::now() const {
    std::lock_guard lock(state_->mutex);
    return state_->now;
}

std::function<void()> ManualTimer::schedule(BootClock::time_point deadline, std::function<void()> fire) {
    Key key;
    bool due = false;
    {
        std::lock_guard lock(state_->mutex);
        due = deadline <= state_->now;
        if (!due) {
            key = {deadline, state_->next++};
            state_->entries.emplace(key, std::move(fire));
        }
    }
    if (due) {
        fire();
        return [] {};
    }
    return [weak = std::weak_ptr<State>(state_), key] {
        if (const auto state = weak.lock()) {
            std::lock_guard lock(state->mutex);
            state->entries.erase(key);
        }
    };
}

void ManualTimer::advance(BootClock::duration step) {
    {
        std::lock_guard lock(state_->mutex);
        state_->now += step;
    }
    while (true) {
        std::function<void()> fire;
        {
            std::lock_guard lock(state_->mutex);
            const auto first = state_->entries.begin();
            if (first == state_->entries.end() || first->first.first > state_->now) return;
            fire = std::move(first->second);
            state_->entries.erase(first);
        }
        fire();
    }
}

std::size_t ManualTimer::pendingCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->entries.size();
}

}  // namespace auren
