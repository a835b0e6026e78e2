/*
 * Takes and releases the power and display assertions, answers the power changes that wait for the
 * recorder, and builds the stop requests that the recorder addresses to itself.
 */
#include <utility>

#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Base/NumberText.hpp"
#include "AurenMeeting/Control/RecorderChannel.hpp"
#include "AurenMeeting/Recording/Recorder.hpp"

namespace auren {

void Recorder::holdPower(bool hold) {
    // A repeated call with the same value changes nothing, so an assertion already held is neither
    // replaced nor released twice.
    if (powerHeld_ == hold) return;
    powerHeld_ = hold;
    if (!hold) {
        if (auto assertion = std::exchange(powerAssertion_, nullptr)) assertion->release();
        return;
    }
    powerAssertion_ = dependencies_.makePowerAssertion ? dependencies_.makePowerAssertion(assertionName) : nullptr;
}

void Recorder::holdDisplay(bool hold) {
    if (displayHeld_ == hold) return;
    displayHeld_ = hold;
    if (!hold) {
        if (auto assertion = std::exchange(displayAssertion_, nullptr)) assertion->release();
        return;
    }
    displayAssertion_ = dependencies_.makeDisplayAssertion ? dependencies_.makeDisplayAssertion(assertionName) : nullptr;
}

void Recorder::allowSleep() {
    sleepDeadline_.reset();
    if (pendingSleepTokens_.empty()) return;
    // The member is emptied before the loop, so a later call cannot answer the same tokens again.
    const auto tokens = std::exchange(pendingSleepTokens_, {});
    if (dependencies_.power) {
        for (const auto token : tokens) dependencies_.power->allowPowerChange(token);
    }
    log().notice("Session %{public}s allowed the system to sleep", {archive_->id()});
}

ControlRequest Recorder::internalStopRequest(const std::string& sender) {
    ControlRequest request;
    request.schemaVersion = 1;
    request.id = newUUIDString();
    request.sessionID = archive_->id();
    request.command = ControlCommand::stop;
    request.createdAt = now();
    request.sentAtNanos = RecorderChannel::continuousNanoseconds();
    request.sender = sender;
    // The id is remembered so that acknowledge skips this request: it gets no event and no entry
    // among the handled requests.
    internalRequests_.insert(request.id);
    return request;
}

std::string Recorder::seconds(BootClock::duration duration) { return NumberText::seconds(duration); }

}  // namespace auren
