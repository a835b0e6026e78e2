#include <algorithm>
#include <filesystem>
#include <utility>

#include "AurenCore/Base/Overloaded.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenMeeting/Control/ControlInbox.hpp"
#include "AurenMeeting/Recorder/LidPolicy.hpp"
#include "AurenMeeting/Recording/DateNow.hpp"
#include "AurenMeeting/Recording/EpochPlanning.hpp"
#include "AurenMeeting/Recording/Recorder.hpp"

namespace auren {

Task<void> Recorder::apply(RecorderInput input) {
    std::deque<RecorderInput> inputs{std::move(input)};
    while (!inputs.empty()) {
        if ((co_await currentToken()).stop_requested() || cancelled_) {
            cancelled_ = true;
            co_return;
        }
        RecorderInput next = std::move(inputs.front());
        inputs.pop_front();
        const auto effects = RecorderMachine::acknowledgingFirst(machine_.handle(next));
        for (const auto& effect : effects) {
            if (auto more = co_await execute(effect)) inputs.push_back(std::move(*more));
        }
    }
}

Task<std::optional<RecorderInput>> Recorder::execute(RecorderEffect effect) {
    if (const auto* stop = std::get_if<RecorderEffect::StopCapture>(&effect.value)) {
        co_await stopCapture(stop->reason);
    } else if (const auto* start = std::get_if<RecorderEffect::StartCapture>(&effect.value)) {
        co_return co_await startCapture(start->epoch);
    } else if (const auto* event = std::get_if<RecorderEffect::RecordEvent>(&effect.value)) {
        co_await recordEvent(event->kind, event->details);
    } else if (const auto* answer = std::get_if<RecorderEffect::Acknowledge>(&effect.value)) {
        ControlAck ack = answer->ack;
        ack.handledAt = dateNow();
        co_await acknowledge(ack, machine_.phase(), machine_.markers());
    } else if (const auto* warning = std::get_if<RecorderEffect::Warn>(&effect.value)) {
        co_await warn(warning->warning);
    } else if (const auto* clear = std::get_if<RecorderEffect::ClearWarning>(&effect.value)) {
        co_await clearWarning(clear->code);
    } else if (const auto* hold = std::get_if<RecorderEffect::HoldPowerAssertion>(&effect.value)) {
        holdPower(hold->hold);
    } else if (const auto* finish = std::get_if<RecorderEffect::Finish>(&effect.value)) {
        log().notice("Session %{public}s is stopping (%{public}s)", {archive_->id(), finish->reason.rawValue});
    } else {
        allowSleep();
    }
    co_return std::nullopt;
}

bool Recorder::microphoneStillMissing() {
    if (!LidPolicy::microphoneMayReturn(machine_.phase(), machine_.microphoneMissing())) return false;
    return LidPolicy::lacksMicrophone(planNow(lidIsOpen()));
}

bool Recorder::closingLidDropsMicrophone() {
    if (!LidPolicy::closingMayDropMicrophone(machine_.phase(), machine_.microphoneMissing(), options_.source,
                                             plan_.tracks)) {
        return false;
    }
    return LidPolicy::lacksMicrophone(planNow(false));
}

Task<void> Recorder::runLoop() {
    const auto timer = dependencies_.timer;
    const auto& tuning = dependencies_.tuning;
    ControlInbox inbox(archive_->directory(), archive_->id());
    auto nextTick = timer->now();
    const auto stopRequest = archive_->directory() / "stop.request";
    const auto& power = dependencies_.power;
    if (power) power->attach();
    lidOpen_ = LidPolicy::readsLidAtStart(plan_.tracks) ? lidIsOpen() : true;
    RecorderInput input = RecorderInput::CaptureStarted{0, plan_.tracks, clock_->now(), plan_.microphoneOffWithLidClosed};
    co_await apply(std::move(input));
    for (;;) {
        if (machine_.stopReason()) break;
        if ((co_await currentToken()).stop_requested() || cancelled_) {
            cancelled_ = true;
            break;
        }
        if (writerFailed_->value()) break;
        // Power events.
        if (power) {
            const double now = clock_->now();
            for (const auto& timed : power->pendingTimedEvents()) {
                const double at = now - std::max(timed.secondsAgo, 0.0);
                if (timed.event.kind == PowerEvent::Kind::didWake) {
                    RecorderInput input = RecorderInput::DidWake{at, power->isLidOpen()};
                    co_await apply(std::move(input));
                } else {
                    noteSleepPending(timed.event.token, timer->now() + dependencies_.timeouts.captureStop + tuning.sleepMargin);
                    RecorderInput input = RecorderInput::WillSleep{at};
                    co_await apply(std::move(input));
                    allowSleep();
                }
            }
        }
        // Inputs the capture side queued.
        for (auto& input : monitor_->takeEvents()) co_await apply(std::move(input));
        // Audio environment.
        if (dependencies_.environmentEvents) {
            for (const auto& reason : dependencies_.environmentEvents()) {
                if (microphoneStillMissing()) continue;
                RecorderInput input = RecorderInput::RetryNow{reason, clock_->now()};
                co_await apply(std::move(input));
            }
        }
        // Control requests.
        for (auto& item : inbox.poll()) {
            if (auto* refused = std::get_if<ControlInbox::Rejected>(&item)) {
                co_await rejected(refused->file, refused->reason);
            } else {
                RecorderInput input = RecorderInput::Control{std::get<ControlRequest>(item), clock_->now()};
                co_await apply(std::move(input));
            }
        }
        // The stop source.
        if (!stopSourceHandled_ && dependencies_.stop && dependencies_.stop->shouldStop()) {
            stopSourceHandled_ = true;
            if (dependencies_.stop->stopsOnSignal()) {
                RecorderInput input = RecorderInput::Signal{clock_->now()};
                co_await apply(std::move(input));
            } else {
                RecorderInput input = RecorderInput::Control{internalStopRequest("app"), clock_->now()};
                co_await apply(std::move(input));
            }
        }
        // The stop-request file: its first sighting only; it is never removed.
        std::error_code missing;
        if (!legacyStopHandled_ && std::filesystem::exists(std::filesystem::symlink_status(stopRequest, missing))) {
            legacyStopHandled_ = true;
            RecorderInput input = RecorderInput::Control{internalStopRequest("cli"), clock_->now()};
            co_await apply(std::move(input));
        }
        // The duration.
        if (!durationHandled_ && options_.duration && *options_.duration <= clock_->now()) {
            durationHandled_ = true;
            RecorderInput input = RecorderInput::DurationElapsed{clock_->now()};
            co_await apply(std::move(input));
        }
        // Tick or status.
        if (timer->now() >= nextTick) {
            nextTick = timer->now() + tuning.tick;
            const bool lid = lidIsOpen();
            const auto change = LidPolicy::change(lidOpen_, lid);
            if (change != LidPolicy::Change::none) {
                const bool absent =
                    change == LidPolicy::Change::opened ? microphoneStillMissing() : closingLidDropsMicrophone();
                if (const auto reason = LidPolicy::retryReason(change, absent)) {
                    RecorderInput input = RecorderInput::RetryNow{*reason, clock_->now()};
                    co_await apply(std::move(input));
                }
            }
            lidOpen_ = lid;
            const FreeBytes freeBytes = measureFreeBytes();
            RecorderInput input = RecorderInput::Tick{clock_->now(), lid, freeBytes, monitor_->lastFrameAt()};
            co_await apply(std::move(input));
            // The status shows the free bytes the tick just measured.
            const std::optional<FreeBytes> measured = freeBytes;
            co_await refreshStatus(measured);
        } else if (!lastStatusPhase_ || *lastStatusPhase_ != machine_.phase()) {
            co_await refreshStatus();
        }
        if (machine_.stopReason()) break;
        co_await sleepFor(timer, tuning.poll);
    }
    if (power) power->detach();
    pendingSleepTokens_.clear();
}

}  // namespace auren
