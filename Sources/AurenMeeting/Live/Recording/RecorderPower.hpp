#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenAudio/Power/PowerAssertionHandle.hpp"
#include "AurenAudio/Power/SystemPowerEvents.hpp"
#include "AurenCore/Concurrency/BootClock.hpp"

namespace auren {

// The recording's hold on the system: the power and display assertions it
// keeps while it records, and the sleeps the system announced that wait for
// its answer. Runs on the recorder's executor, as the recorder does.
class RecorderPower {
public:
    using MakeAssertion = std::function<std::shared_ptr<PowerAssertionHandle>(const std::string& name)>;

    struct Services {
        MakeAssertion makePowerAssertion;
        MakeAssertion makeDisplayAssertion;
        std::shared_ptr<SystemPowerEvents> power;
        std::string assertionName;
        // Named in the log line of an allowed sleep.
        std::string sessionID;
    };

    explicit RecorderPower(Services services);
    ~RecorderPower();
    RecorderPower(const RecorderPower&) = delete;
    RecorderPower& operator=(const RecorderPower&) = delete;

    // Takes or lets go of the power (display) assertion; holding twice takes one.
    void holdPower(bool hold);
    void holdDisplay(bool hold);
    // Both assertions let go.
    void releaseAssertions();

    // A sleep the system announced with `token`, to be answered by `deadline`.
    void noteSleepPending(std::int64_t token, BootClock::time_point deadline);
    // Answers every pending sleep: the system may sleep now.
    void allowSleep();
    // Pending sleeps forgotten unanswered (the power source is let go).
    void forgetPendingSleeps() { pendingSleepTokens_.clear(); }
    // The deadline of the pending sleep, when one is pending.
    std::optional<BootClock::time_point> sleepDeadline() const {
        if (!sleepDeadline_ || pendingSleepTokens_.empty()) return std::nullopt;
        return sleepDeadline_;
    }
    // The last deadline noted and not yet answered, even when its tokens
    // were forgotten.
    const std::optional<BootClock::time_point>& lastSleepDeadline() const noexcept { return sleepDeadline_; }

    const std::vector<std::int64_t>& pendingSleepTokens() const noexcept { return pendingSleepTokens_; }
    bool powerHeld() const noexcept { return powerHeld_; }
    bool displayHeld() const noexcept { return displayHeld_; }

private:
    const Services services_;
    bool powerHeld_ = false;
    bool displayHeld_ = false;
    std::shared_ptr<PowerAssertionHandle> powerAssertion_;
    std::shared_ptr<PowerAssertionHandle> displayAssertion_;
    std::vector<std::int64_t> pendingSleepTokens_;
    std::optional<BootClock::time_point> sleepDeadline_;
};

}  // namespace auren
