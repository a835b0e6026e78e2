#include "AurenMeeting/Live/Recording/RecorderRunLoop.hpp"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenMeeting/Live/Control/ControlInbox.hpp"
#include "AurenMeeting/Live/Recorder/LidPolicy.hpp"
#include "AurenMeeting/Live/Recording/Recorder.hpp"
#include "AurenMeeting/Live/Recording/RecorderCaptureEpochs.hpp"

namespace auren {

RecorderRunLoop::RecorderRunLoop(Recorder& recorder) : recorder_(recorder) {}

Task<void> RecorderRunLoop::run() {
    const auto timer = loopTimer();
    const auto& tuning = recorder_.dependencies_.tuning;
    ControlInbox inbox(recorder_.archive_->directory(), recorder_.archive_->id(), recorder_.archive_->env());
    auto nextTick = timer->now();
    const auto stopRequest = recorder_.archive_->directory() / "stop.request";
    const auto& power = recorder_.dependencies_.power;
    const auto listening = listenForWakes();
    if (power) power->attach();
    lidOpen_ = LidPolicy::readsLidAtStart(recorder_.plan_.tracks) ? recorder_.epochs_->lidIsOpen() : true;
    RecorderInput input = RecorderInput::CaptureStarted{0, recorder_.plan_.tracks, recorder_.clock_->now(), recorder_.plan_.microphoneOffWithLidClosed};
    co_await recorder_.apply(std::move(input));
    for (;;) {
        if (recorder_.machine_.stopReason()) break;
        if ((co_await currentToken()).stop_requested() || recorder_.cancelled_) {
            recorder_.cancelled_ = true;
            break;
        }
        if (recorder_.writerFailed_->value()) break;
        co_await feedPowerEvents();
        // Inputs the capture side queued.
        for (auto& input : recorder_.monitor_->takeEvents()) co_await recorder_.apply(std::move(input));
        co_await feedEnvironmentEvents();
        // Control requests.
        for (auto& item : inbox.poll()) {
            if (auto* refused = std::get_if<ControlInbox::Rejected>(&item)) {
                co_await recorder_.statusKeeper_.rejected(refused->file, refused->reason);
            } else {
                RecorderInput input = RecorderInput::Control{std::get<ControlRequest>(item), recorder_.clock_->now()};
                co_await recorder_.apply(std::move(input));
            }
        }
        co_await feedStopTriggers(stopRequest);
        // Tick or status.
        if (timer->now() >= nextTick) {
            nextTick = timer->now() + tuning.tick;
            co_await feedTick();
        } else if (recorder_.statusKeeper_.lastStatusPhase() != recorder_.machine_.phase()) {
            co_await recorder_.refreshStatus();
        }
        if (recorder_.machine_.stopReason()) break;
        co_await recorder_.wake_->waitUntil(timer, nextDeadline(nextTick));
    }
    if (power) power->detach();
    recorder_.power_.forgetPendingSleeps();
}

std::shared_ptr<void> RecorderRunLoop::listenForWakes() {
    const auto wake = recorder_.wake_;
    const auto send = [wake] { wake->send(); };
    recorder_.monitor_->setListener(send);
    const auto& stop = recorder_.dependencies_.stop;
    const auto& power = recorder_.dependencies_.power;
    if (stop) stop->setStopListener(send);
    if (power) power->setEventListener(send);
    std::shared_ptr<void> watch;
    if (recorder_.dependencies_.watchFolder) {
        watch = recorder_.dependencies_.watchFolder(recorder_.archive_->directory() / std::string(ControlInbox::folderName), *recorder_.executor_,
                                          send, recorder_.archive_->env());
    }
    // Let go when the loop ends: nothing is left to wake.
    return std::shared_ptr<void>(nullptr, [monitor = recorder_.monitor_, stop, power, watch](void*) mutable {
        watch.reset();
        monitor->setListener(nullptr);
        if (stop) stop->setStopListener(nullptr);
        if (power) power->setEventListener(nullptr);
    });
}

BootClock::time_point RecorderRunLoop::nextDeadline(BootClock::time_point nextTick) const {
    if (durationHandled_ || !recorder_.options_.duration) return nextTick;
    // The session clock counts seconds; the wait is on the timer's clock,
    // which need not agree to the nanosecond: the wait is at least a
    // millisecond, so that a duration just short of its end never makes the
    // loop spin. It is at most an hour: the deadline only bounds the wait
    // (the duration's stop is decided by the session clock), and a duration
    // far in the future must not overflow the timer's clock.
    const double left = std::clamp(*recorder_.options_.duration - recorder_.clock_->now(), 0.001, 3600.0);
    const auto untilDuration = std::chrono::ceil<BootClock::duration>(std::chrono::duration<double>(left));
    return std::min(nextTick, loopTimer()->now() + untilDuration);
}

const std::shared_ptr<TaskTimer>& RecorderRunLoop::loopTimer() const {
    return recorder_.dependencies_.loopTimer ? recorder_.dependencies_.loopTimer : recorder_.dependencies_.timer;
}

Task<void> RecorderRunLoop::feedPowerEvents() {
    const auto& power = recorder_.dependencies_.power;
    if (!power) co_return;
    const double now = recorder_.clock_->now();
    for (const auto& timed : power->pendingTimedEvents()) {
        const double at = now - std::max(timed.secondsAgo, 0.0);
        if (timed.event.kind == PowerEvent::Kind::didWake) {
            RecorderInput input = RecorderInput::DidWake{at, power->isLidOpen()};
            co_await recorder_.apply(std::move(input));
        } else {
            const auto deadline =
                recorder_.dependencies_.timer->now() + recorder_.dependencies_.timeouts.captureStop + recorder_.dependencies_.tuning.sleepMargin;
            recorder_.power_.noteSleepPending(timed.event.token, deadline);
            RecorderInput input = RecorderInput::WillSleep{at};
            co_await recorder_.apply(std::move(input));
            recorder_.power_.allowSleep();
        }
    }
}

Task<void> RecorderRunLoop::feedEnvironmentEvents() {
    if (!recorder_.dependencies_.environmentEvents) co_return;
    for (const auto& reason : recorder_.dependencies_.environmentEvents()) {
        if (microphoneStillMissing()) continue;
        RecorderInput input = RecorderInput::RetryNow{reason, recorder_.clock_->now()};
        co_await recorder_.apply(std::move(input));
    }
}

Task<void> RecorderRunLoop::feedStopTriggers(std::filesystem::path stopRequest) {
    // The stop source.
    if (!stopSourceHandled_ && recorder_.dependencies_.stop && recorder_.dependencies_.stop->shouldStop()) {
        stopSourceHandled_ = true;
        if (recorder_.dependencies_.stop->stopsOnSignal()) {
            RecorderInput input = RecorderInput::Signal{recorder_.clock_->now()};
            co_await recorder_.apply(std::move(input));
        } else {
            RecorderInput input = RecorderInput::Control{recorder_.internalStopRequest("app"), recorder_.clock_->now()};
            co_await recorder_.apply(std::move(input));
        }
    }
    // The stop-request file: its first sighting only; it is never removed.
    std::error_code missing;
    if (!legacyStopHandled_ && std::filesystem::exists(std::filesystem::symlink_status(stopRequest, missing))) {
        legacyStopHandled_ = true;
        RecorderInput input = RecorderInput::Control{recorder_.internalStopRequest("cli"), recorder_.clock_->now()};
        co_await recorder_.apply(std::move(input));
    }
    // The duration.
    if (!durationHandled_ && recorder_.options_.duration && *recorder_.options_.duration <= recorder_.clock_->now()) {
        durationHandled_ = true;
        RecorderInput input = RecorderInput::DurationElapsed{recorder_.clock_->now()};
        co_await recorder_.apply(std::move(input));
    }
}

Task<void> RecorderRunLoop::feedTick() {
    const bool lid = co_await settleLid();
    const Recorder::FreeBytes freeBytes = recorder_.measureFreeBytes();
    RecorderInput input = RecorderInput::Tick{recorder_.clock_->now(), lid, freeBytes, recorder_.monitor_->lastFrameAt()};
    co_await recorder_.apply(std::move(input));
    // The status shows the free bytes the tick just measured.
    const std::optional<Recorder::FreeBytes> measured = freeBytes;
    co_await recorder_.refreshStatus(measured);
}

Task<bool> RecorderRunLoop::settleLid() {
    const bool lid = recorder_.epochs_->lidIsOpen();
    const auto change = LidPolicy::change(lidOpen_, lid);
    if (change != LidPolicy::Change::none) {
        const bool absent = change == LidPolicy::Change::opened ? microphoneStillMissing() : closingLidDropsMicrophone();
        if (const auto reason = LidPolicy::retryReason(change, absent)) {
            RecorderInput input = RecorderInput::RetryNow{*reason, recorder_.clock_->now()};
            co_await recorder_.apply(std::move(input));
        }
    }
    lidOpen_ = lid;
    co_return lid;
}

bool RecorderRunLoop::microphoneStillMissing() {
    if (!LidPolicy::microphoneMayReturn(recorder_.machine_.phase(), recorder_.machine_.microphoneMissing())) return false;
    return LidPolicy::lacksMicrophone(recorder_.epochs_->planNow(recorder_.epochs_->lidIsOpen()));
}

bool RecorderRunLoop::closingLidDropsMicrophone() {
    if (!LidPolicy::closingMayDropMicrophone(recorder_.machine_.phase(), recorder_.machine_.microphoneMissing(), recorder_.options_.source,
                                             recorder_.plan_.tracks)) {
        return false;
    }
    return LidPolicy::lacksMicrophone(recorder_.epochs_->planNow(false));
}

}  // namespace auren
