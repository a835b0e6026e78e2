#include "AurenCore/Concurrency/TaskTimer.hpp"

#include <stop_token>
#include <thread>
#include <vector>

#include "AurenCore/Concurrency/CancellableSleep.hpp"

namespace auren {

namespace {

class LiveTaskTimer final : public TaskTimer {
public:
    BootClock::time_point now() const override { return BootClock::now(); }

    std::function<void()> schedule(BootClock::time_point deadline, std::function<void()> fire) override {
        std::stop_source stop;
        std::thread([deadline, fire = std::move(fire), token = stop.get_token()] {
            if (sleepUntil(deadline, token)) fire();
        }).detach();
        return [stop]() mutable { stop.request_stop(); };
    }
};

}  // namespace

std::shared_ptr<TaskTimer> TaskTimer::live() { return std::make_shared<LiveTaskTimer>(); }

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
