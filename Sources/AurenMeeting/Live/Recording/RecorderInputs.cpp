/*
 * Connects the state machine with the parts that do the work. apply feeds an input to the machine
 * and passes each resulting effect to execute, which picks the matching carryOut overload; a
 * capture start answers with a new input, and that goes back into the queue. The machine itself
 * thus does no work, and apply returns when no input is left or the recording is cancelled.
 */
#include <algorithm>
#include <filesystem>
#include <utility>

#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenMeeting/Live/Control/ControlInbox.hpp"
#include "AurenMeeting/Live/Recorder/LidPolicy.hpp"
#include "AurenMeeting/Live/Recording/Recorder.hpp"
#include "AurenMeeting/Live/Recording/RecorderCaptureEpochs.hpp"
#include "AurenMeeting/Live/Recording/RecorderRunLoop.hpp"

namespace auren {

Task<void> Recorder::apply(RecorderInput input) {
    std::deque<RecorderInput> inputs{std::move(input)};
    while (!inputs.empty()) {
        // Checked between inputs, not between effects: the effects of one input are all carried
        // out, while inputs still queued are dropped.
        if ((co_await currentToken()).stop_requested() || shared_.cancelled) {
            shared_.cancelled = true;
            co_return;
        }
        RecorderInput next = std::move(inputs.front());
        inputs.pop_front();
        const auto effects = RecorderMachine::acknowledgingFirst(shared_.machine.handle(next));
        for (const auto& effect : effects) {
            // A follow-up waits at the end of the queue. If an input gives a capture start and
            // then a warning, the warning is carried out before the machine hears how the start
            // went.
            if (auto more = co_await execute(effect)) inputs.push_back(std::move(*more));
        }
    }
}

namespace {

// The input that follows an effect: only a capture start has one.
using FollowUp = std::optional<RecorderInput>;

// How the recorder carries out each kind of effect: one overload per
// alternative of RecorderEffect and none for effects in general, so that
// `execute` does not compile for a kind of effect nobody carries out.
Task<FollowUp> carryOut(Recorder& recorder, RecorderEffect::StopCapture effect) {
    co_await recorder.captureEpochs().stopCapture(effect.reason);
    co_return std::nullopt;
}

Task<FollowUp> carryOut(Recorder& recorder, RecorderEffect::StartCapture effect) {
    FollowUp started = co_await recorder.captureEpochs().startCapture(effect.epoch);
    co_return started;
}

Task<FollowUp> carryOut(Recorder& recorder, RecorderEffect::RecordEvent effect) {
    co_await recorder.statusKeeper().recordEvent(std::move(effect.kind), std::move(effect.details));
    co_return std::nullopt;
}

Task<FollowUp> carryOut(Recorder& recorder, RecorderEffect::Acknowledge effect) {
    ControlAck ack = std::move(effect.ack);
    // Dated when the acknowledgement is carried out, not when the machine decided on it.
    ack.handledAt = recorder.now();
    // The machine has already handled the input, so phase and markers show the state after it.
    co_await recorder.statusKeeper().acknowledge(std::move(ack), recorder.machine().phase(),
                                                 recorder.machine().markers());
    co_return std::nullopt;
}

Task<FollowUp> carryOut(Recorder& recorder, RecorderEffect::Warn effect) {
    co_await recorder.statusKeeper().warn(std::move(effect.warning));
    co_return std::nullopt;
}

Task<FollowUp> carryOut(Recorder& recorder, RecorderEffect::ClearWarning effect) {
    co_await recorder.statusKeeper().clearWarning(std::move(effect.code));
    co_return std::nullopt;
}

Task<FollowUp> carryOut(Recorder& recorder, RecorderEffect::HoldPowerAssertion effect) {
    recorder.power().holdPower(effect.hold);
    co_return std::nullopt;
}

Task<FollowUp> carryOut(Recorder& recorder, RecorderEffect::Finish effect) {
    // Only logs the reason; no capture is stopped here.
    Recorder::log().notice("Session %{public}s is stopping (%{public}s)",
                           {recorder.archive()->id(), effect.reason.rawValue});
    co_return std::nullopt;
}

Task<FollowUp> carryOut(Recorder& recorder, RecorderEffect::AllowSleep) {
    recorder.power().allowSleep();
    co_return std::nullopt;
}

}  // namespace

Task<std::optional<RecorderInput>> Recorder::execute(RecorderEffect effect) {
    // Picks the overload of the effect's own kind; the task is awaited by name.
    Task<FollowUp> carrying =
        std::visit([this](auto& kind) { return carryOut(*this, std::move(kind)); }, effect.value);
    FollowUp followUp = co_await std::move(carrying);
    co_return followUp;
}

RecorderRunLoop& Recorder::loop() {
    // Made on first use and kept, so later calls get the same loop.
    if (!loop_) loop_ = std::make_unique<RecorderRunLoop>(*this, shared_);
    return *loop_;
}

Task<void> Recorder::runLoop() {
    co_await loop().run();
}

}  // namespace auren
