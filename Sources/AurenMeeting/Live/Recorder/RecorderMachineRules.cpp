// The recorder machine's rules for system sleep and wake, the free disk
// space seen on every tick, and the per-track stall watchdog.

#include <algorithm>

#include "AurenCore/Base/NumberText.hpp"
#include "AurenCore/JSON/ClosedEnum.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/Live/Recorder/DiskPolicy.hpp"
#include "AurenMeeting/Live/Recorder/RecorderMachine.hpp"

namespace auren {

namespace {

// `action` tells how the wake was handled: "wait" leaves the capture off, "finalize" ends the
// recording, "resume" starts capturing again.
RecorderEffect didWakeEvent(double at, double slept, const char* action) {
    return RecorderEffect::RecordEvent{
        MeetingEventKind::didWake,
        {{"at", NumberText::describe(at)}, {"sleptSeconds", NumberText::describe(slept)}, {"action", action}}};
}

}  // namespace

// `AllowSleep` is the last effect, after the capture stop and the event, so a caller that carries
// out the list in order has done both before it allows the sleep. In a phase not handled here the
// answer is empty, without `AllowSleep`.
std::vector<RecorderEffect> RecorderMachine::willSleep(double at) {
    if (phase_ == RecorderPhase::sleeping) {
        // A further notice: answered again, the sleep start stays.
        wokeWithLidClosed_ = false;
        return {RecorderEffect::AllowSleep{}};
    }
    const bool capturing = phase_ == RecorderPhase::starting || phase_ == RecorderPhase::recording;
    if (!capturing && phase_ != RecorderPhase::paused && phase_ != RecorderPhase::waiting) return {};

    Effects effects;
    if (capturing) effects.push_back(RecorderEffect::StopCapture{GapReason::sleep});
    // An interrupted start is kept as `recording`, so the wake treats it as a recording to resume;
    // `paused` and `waiting` are kept as they are.
    const RecorderPhase returnTo = capturing ? RecorderPhase::recording : phase_;
    effects.push_back(RecorderEffect::RecordEvent{
        MeetingEventKind::systemWillSleep,
        {{"at", NumberText::describe(at)}, {"phaseBeforeSleep", std::string(rawValue(returnTo))}}});
    append(effects, stopWatching());
    phase_ = RecorderPhase::sleeping;
    sleepStart_ = at;
    phaseBeforeSleep_ = returnTo;
    wokeWithLidClosed_ = false;
    retryAt_.reset();
    epochRunningSince_.reset();
    effects.push_back(RecorderEffect::AllowSleep{});
    return effects;
}

// Does nothing unless `willSleep` has set the sleep state. The order of the tests matters: a
// paused recording returns to its pause however long the sleep was, a sleep at or over the limit
// is finalized even with the lid open, and only a shorter one looks at the lid.
std::vector<RecorderEffect> RecorderMachine::didWake(double at, bool lidOpen) {
    if (phase_ != RecorderPhase::sleeping || !sleepStart_ || !phaseBeforeSleep_) return {};
    // A wake time before the sleep start counts as no sleep: start 120 and `at` 118 give 0, not
    // -2.
    const double slept = std::max(at - *sleepStart_, 0.0);
    if (*phaseBeforeSleep_ == RecorderPhase::paused) {
        // The pause and its 6-hour limit go on.
        phase_ = RecorderPhase::paused;
        sleepStart_.reset();
        phaseBeforeSleep_.reset();
        wokeWithLidClosed_ = false;
        return {didWakeEvent(at, slept, "wait")};
    }
    if (slept >= sleepLimitSeconds) return finalizeAfterSleep(at, slept);
    if (lidOpen) return resumeAfterSleep(at, slept);
    // The phase stays `sleeping` and `sleepStart_` is kept, so time with the lid closed goes on
    // counting toward the limit until `sleepingTick` resumes or finalizes.
    wokeWithLidClosed_ = true;
    return {didWakeEvent(at, slept, "wait")};
}

std::vector<RecorderEffect> RecorderMachine::sleepingTick(double at, bool lidOpen) {
    if (!sleepStart_ || !phaseBeforeSleep_) return {};
    if (*phaseBeforeSleep_ == RecorderPhase::paused) {
        // Pause time runs on through the sleep, so this limit can stop a paused recording while
        // the phase is still `sleeping`.
        if (pausedSince_ && at - *pausedSince_ >= pauseLimitSeconds) return {stop(StopReason::pauseTimeout)};
        return {};
    }
    const double slept = std::max(at - *sleepStart_, 0.0);
    if (slept >= sleepLimitSeconds) return finalizeAfterSleep(at, slept);
    // The flag is set only by `didWake`, so a tick that arrives ahead of the wake notice does not
    // resume, even with the lid open.
    if (wokeWithLidClosed_ && lidOpen) return resumeAfterSleep(at, slept);
    return {};
}

std::vector<RecorderEffect> RecorderMachine::finalizeAfterSleep(double at, double slept) {
    Effects effects{didWakeEvent(at, slept, "finalize")};
    effects.push_back(stop(StopReason::sleepTimeout));
    return effects;
}

// The sleep state is cleared first, which is why the caller passes `slept` in. The restart is the
// first effect; the warning and the event follow it.
std::vector<RecorderEffect> RecorderMachine::resumeAfterSleep(double at, double slept) {
    sleepStart_.reset();
    phaseBeforeSleep_.reset();
    wokeWithLidClosed_ = false;
    attempt_ = 0;
    retryAt_.reset();
    // The unavailability limit counts again from the wake.
    if (unavailableSince_) unavailableSince_ = at;
    Effects effects{restart()};
    effects.push_back(warning(RecorderWarningCode::resumedAfterSleep,
                              "Resumed after " + sleepLength(slept) + " of sleep; the gap is marked."));
    effects.push_back(didWakeEvent(at, slept, "resume"));
    return effects;
}

// An unknown free space gives no effects and leaves `diskWarned_` as it was, so a missing reading
// neither raises nor clears the warning.
std::vector<RecorderEffect> RecorderMachine::diskCheck(std::optional<std::int64_t> freeBytes) {
    if (!freeBytes) return {};
    const auto [verdict, warned] = DiskPolicy::runtimeCheck(*freeBytes, diskWarned_);
    Effects effects;
    // `diskWarned_` still holds the previous state here; updating it any earlier would hide the
    // change from warned to not warned, and the warning would stay up.
    if (diskWarned_ && !warned) effects.push_back(RecorderEffect::ClearWarning{RecorderWarningCode::diskLow});
    diskWarned_ = warned;
    const auto event = [&](const char* action) {
        return RecorderEffect::RecordEvent{MeetingEventKind::diskLow,
                                           {{"freeBytes", std::to_string(*freeBytes)}, {"action", action}}};
    };
    switch (verdict.kind) {
        case DiskVerdict::Kind::warn:
            effects.push_back(event("warn"));
            effects.push_back(warning(RecorderWarningCode::diskLow, verdict.message));
            break;
        case DiskVerdict::Kind::stop:
            effects.push_back(event("stop"));
            effects.push_back(warning(RecorderWarningCode::diskLow, verdict.message));
            effects.push_back(stop(StopReason::diskLow));
            break;
        case DiskVerdict::Kind::ok:
        case DiskVerdict::Kind::refuse:
            break;
    }
    return effects;
}

std::vector<RecorderEffect> RecorderMachine::watchdogCheck(double at, const std::map<std::string, double>& lastFrameAt) {
    if (!watching_) return {};
    // Taken before `evaluate`, which changes the stalled flags, so that `stallWarning` gets the
    // earlier list.
    const auto previously = stalledTracks();
    const auto found = watchdog_.evaluate(lastFrameAt, at);
    Effects effects;
    for (const auto& name : found.resumed) {
        effects.push_back(RecorderEffect::RecordEvent{MeetingEventKind::trackResumed, {{"track", name}}});
    }
    for (const auto& name : found.stalled) {
        // Read after `evaluate` has updated the last activity: activity at 10 and `at` 13.5 give
        // 3.5.
        const double silent = watchdog_.silentSeconds(name, at).value_or(0);
        effects.push_back(RecorderEffect::RecordEvent{
            MeetingEventKind::trackStalled, {{"track", name}, {"silentSeconds", NumberText::describe(silent)}}});
    }
    append(effects, stallWarning(previously));
    if (!found.restart.empty()) {
        // A restart of an epoch that never delivered starts the unavailability clock.
        if (!epochRunningSince_ && !unavailableSince_) unavailableSince_ = at;
        // The running capture is stopped before the new one is asked for; one restart is issued
        // however many names the list holds.
        effects.push_back(RecorderEffect::StopCapture{GapReason::captureRestarted});
        effects.push_back(restart());
    }
    return effects;
}

}  // namespace auren
