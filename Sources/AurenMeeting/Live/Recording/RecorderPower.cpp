/*
 * Holds at most one power and one display assertion and collects the system's sleep requests until
 * allowSleep answers them together.
 */
#include "AurenMeeting/Live/Recording/RecorderPower.hpp"

#include <utility>

#include "AurenMeeting/Live/Recording/Recorder.hpp"

namespace auren {

RecorderPower::RecorderPower(Services services) : services_(std::move(services)) {}

RecorderPower::~RecorderPower() = default;

void RecorderPower::holdPower(bool hold) {
    if (powerHeld_ == hold) return;
    // Records what was asked for, not what was obtained: without a factory the flag is still set,
    // and a repeated call does nothing until a release.
    powerHeld_ = hold;
    if (!hold) {
        if (auto assertion = std::exchange(powerAssertion_, nullptr)) assertion->release();
        return;
    }
    powerAssertion_ =
        services_.makePowerAssertion ? services_.makePowerAssertion(services_.assertionName) : nullptr;
}

void RecorderPower::holdDisplay(bool hold) {
    if (displayHeld_ == hold) return;
    displayHeld_ = hold;
    if (!hold) {
        if (auto assertion = std::exchange(displayAssertion_, nullptr)) assertion->release();
        return;
    }
    displayAssertion_ =
        services_.makeDisplayAssertion ? services_.makeDisplayAssertion(services_.assertionName) : nullptr;
}

void RecorderPower::releaseAssertions() {
    holdDisplay(false);
    holdPower(false);
}

void RecorderPower::noteSleepPending(std::int64_t token, BootClock::time_point deadline) {
    pendingSleepTokens_.push_back(token);
    // The newest deadline replaces the earlier one, even when several requests are pending.
    sleepDeadline_ = deadline;
}

void RecorderPower::allowSleep() {
    sleepDeadline_.reset();
    if (pendingSleepTokens_.empty()) return;
    // The list is emptied before the answers go out, so each noted token is answered once.
    const auto tokens = std::exchange(pendingSleepTokens_, {});
    if (services_.power) {
        for (const auto token : tokens) services_.power->allowPowerChange(token);
    }
    Recorder::log().notice("Session %{public}s allowed the system to sleep", {services_.sessionID});
}

}  // namespace auren
