#pragma once

#include <functional>

#include "AurenCore/Concurrency/LockedValue.hpp"
#include "AurenMeeting/Live/Control/RecorderStopSource.hpp"

namespace auren {

// The stop source of a recording run inside the app: the in-process launcher
// keeps one per recording and calls `requestStop()` when asked to end it.
// It never touches the process's signal handling.
class ManualStopSource final : public RecorderStopSource {
public:
    bool shouldStop() const override { return requested_.value(); }
    void restoreDefaultHandlers() override {}
    bool stopsOnSignal() const noexcept override { return false; }

    // Asks for the stop; any number of calls, from any thread, give one stop.
    void requestStop() {
        requested_.withLock([](bool& requested) { requested = true; });
        if (const auto listener = listener_.value()) listener();
    }
    void setStopListener(std::function<void()> listener) override {
        listener_.withLock([&](std::function<void()>& current) { current = std::move(listener); });
    }

private:
    LockedValue<bool> requested_{false};
    LockedValue<std::function<void()>> listener_{std::function<void()>()};
};

}  // namespace auren
