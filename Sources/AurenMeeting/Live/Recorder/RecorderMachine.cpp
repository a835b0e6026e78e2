/*
 * Turns each input into state changes plus an ordered list of effects. handle dispatches by input
 * type, and the transition methods build their lists from a few shared steps, chiefly restart,
 * stop and failure. The epoch number ties the asynchronous capture reports to the capture they
 * belong to, so reports about an older one are dropped. attempt_, unavailableSince_ and retryAt_
 * outlive single epochs and together decide when to retry and when to give up. Effects are only
 * requests: the machine has already moved on when it returns them, so they must be carried out in
 * list order before the next input.
 */
#include "AurenMeeting/Live/Recorder/RecorderMachine.hpp"

#include <algorithm>
#include <cmath>

#include "AurenCore/Base/NumberText.hpp"
#include "AurenCore/Base/Overloaded.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenCore/Session/TrackName.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenMeeting/Live/Recorder/EpochPlan.hpp"

namespace auren {

namespace {

// The limit handed to Graphemes::prefix for a marker's label, so that a long label cannot fill the
// journal.
constexpr std::size_t markerLabelLimit = 200;

std::string seconds(double value) {
    return NumberText::describe(value);
}

}  // namespace

// The tracks are those of the whole recording and stay the same while epochs come and go; an epoch
// that records fewer is compared against them. The machine begins in epoch 0, and restart counts
// up before it asks for a capture, so the first one it requests is epoch 1.
RecorderMachine::RecorderMachine(std::vector<std::string> tracks, TrackWatchdog watchdog)
    : tracks_(std::move(tracks)), watchdog_(std::move(watchdog)) {}

std::vector<RecorderEffect> RecorderMachine::handle(const RecorderInput& input) {
    // This test precedes the dispatch, so the transitions below can assume that no stop reason is
    // set when they begin.
    if (stopReason_) {
        // Stopping is final: requests are answered and not remembered.
        if (const auto* control = std::get_if<RecorderInput::Control>(&input.value)) {
            return {answer(control->request, ControlResult::ignored, "The recorder is already stopping.")};
        }
        return {};
    }
    return std::visit(
        Overloaded{
            [&](const RecorderInput::CaptureStarted& in) { return captureStarted(in); },
            [&](const RecorderInput::CaptureRunning& in) { return captureRunning(in); },
            [&](const RecorderInput::CaptureEnded& in) { return captureEnded(in); },
            [&](const RecorderInput::Control& in) { return control(in); },
            [&](const RecorderInput::Signal&) { return Effects{stop(StopReason::signal)}; },
            [&](const RecorderInput::DurationElapsed&) { return Effects{stop(StopReason::duration)}; },
            [&](const RecorderInput::WillSleep& in) { return willSleep(in.at); },
            [&](const RecorderInput::DidWake& in) { return didWake(in.at, in.lidOpen); },
            [&](const RecorderInput::RetryNow& in) { return retryNow(in); },
            [&](const RecorderInput::Tick& in) { return tick(in); },
        },
        input.value);
}

// MARK: - Recurring steps

void RecorderMachine::append(Effects& effects, Effects more) {
    effects.insert(effects.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// Moves to a new epoch and returns the request to start it; the caller places that effect in its
// list, after any StopCapture. The phase becomes recording before a frame has arrived, so
// recording with an empty epochRunningSince_ means a capture that has not yet proved itself.
// attempt_ and unavailableSince_ are left alone on purpose: clearing them here would make each
// retry look like the first failure.
RecorderEffect RecorderMachine::restart() {
    epoch_ += 1;
    epochRunningSince_.reset();
    watching_ = false;
    phase_ = RecorderPhase::recording;
    return RecorderEffect::StartCapture{epoch_};
}

// Sets the final state and returns Finish, without a StopCapture. Clearing retryAt_ leaves no
// retry pending.
RecorderEffect RecorderMachine::stop(const StopReason& reason) {
    stopReason_ = reason;
    phase_ = RecorderPhase::stopping;
    retryAt_.reset();
    return RecorderEffect::Finish{reason};
}

std::vector<RecorderEffect> RecorderMachine::stopWatching() {
    Effects effects;
    watching_ = false;
    // The stalled tracks are read before the watchdog is stopped, and the warning is cleared only
    // if there were some.
    if (!watchdog_.stalledTracks().empty()) effects.push_back(RecorderEffect::ClearWarning{RecorderWarningCode::trackStalled});
    watchdog_.stop();
    return effects;
}

// Compares the stalled tracks with the list taken before the watchdog changed, so the caller must
// save that list first. An unchanged list yields nothing, which keeps the same warning from being
// issued again; a changed one replaces the warning, and an emptied one clears it.
std::vector<RecorderEffect> RecorderMachine::stallWarning(const std::vector<std::string>& previously) const {
    const auto now = watchdog_.stalledTracks();
    if (now == previously) return {};
    if (!now.empty()) {
        return {warning(RecorderWarningCode::trackStalled, stallMessage(now, watchdog_.stallSeconds()))};
    }
    return {RecorderEffect::ClearWarning{RecorderWarningCode::trackStalled}};
}

bool RecorderMachine::hasTrack(const std::string& name) const {
    return std::find(tracks_.begin(), tracks_.end(), name) != tracks_.end();
}

RecorderEffect RecorderMachine::answer(const ControlRequest& request, ControlResult result,
                                       std::optional<std::string> message) {
    return RecorderEffect::Acknowledge{
        ControlAck{request.id, request.command, result, std::move(message), placeholderDate}};
}

RecorderEffect RecorderMachine::warning(const RecorderWarningCode& code, std::string message) {
    return RecorderEffect::Warn{RecorderWarning{code, std::move(message), placeholderDate}};
}

// MARK: - Capture

std::vector<RecorderEffect> RecorderMachine::captureStarted(const RecorderInput::CaptureStarted& input) {
    // A start report for an older epoch, or one that comes after a pause or during a wait, must
    // not start the watchdog. The phase is not changed here: the first epoch stays in starting
    // until captureRunning reports a frame.
    if (input.epoch != epoch_ || (phase_ != RecorderPhase::starting && phase_ != RecorderPhase::recording)) return {};
    const auto previously = stalledTracks();
    watchdog_.startEpoch(input.at, input.tracks);
    watching_ = true;
    Effects effects = stallWarning(previously);

    const bool epochHasMicrophone =
        std::find(input.tracks.begin(), input.tracks.end(), TrackName::microphone) != input.tracks.end();
    if (hasTrack(TrackName::microphone) && !epochHasMicrophone) {
        // Warns when the microphone first goes missing and again when the cause changes, but not
        // for every epoch without it. For example, epoch 1 without it and the lid open warns;
        // epoch 2 without it and the lid closed records the event and warns with the other text;
        // epoch 3 in the same state adds nothing.
        if (!microphoneMissing_ || input.lidClosed != microphoneOffWithLidClosed_) {
            std::string message = callMicrophoneMissing;
            if (input.lidClosed) {
                effects.push_back(RecorderEffect::RecordEvent{
                    MeetingEventKind::deviceChanged,
                    {{"track", TrackName::microphone},
                     {"at", seconds(input.at)},
                     {"reason", "builtInMicrophoneLidClosed"}}});
                message = builtInMicrophoneOffInCall;
            }
            effects.push_back(warning(RecorderWarningCode::microphoneUnavailable, std::move(message)));
        }
        microphoneMissing_ = true;
        microphoneOffWithLidClosed_ = input.lidClosed;
    } else {
        // Also reached when the recording has no microphone track at all; the flag is then false
        // already and no warning is cleared.
        if (microphoneMissing_) effects.push_back(RecorderEffect::ClearWarning{RecorderWarningCode::microphoneUnavailable});
        microphoneMissing_ = false;
        microphoneOffWithLidClosed_ = false;
    }
    return effects;
}

// Notes when the epoch's audio began, which the ten-second forgiveness in tick counts from. A
// repeated report does not move that time while recording. In the other phases the report is
// ignored, so a late frame cannot undo a pause or a wait.
std::vector<RecorderEffect> RecorderMachine::captureRunning(const RecorderInput::CaptureRunning& input) {
    if (input.epoch != epoch_) return {};
    if (phase_ == RecorderPhase::recording) {
        if (!epochRunningSince_) epochRunningSince_ = input.at;
    } else if (phase_ == RecorderPhase::starting) {
        phase_ = RecorderPhase::recording;
        epochRunningSince_ = input.at;
    }
    return {};
}

std::vector<RecorderEffect> RecorderMachine::captureEnded(const RecorderInput::CaptureEnded& input) {
    // The late end of an abandoned capture cannot disturb the new one.
    if (input.epoch != epoch_) return {};
    // The epoch number alone is not enough, because waiting and paused keep the number of the
    // capture that ended. The phase tests stop a second end of the same epoch from counting as
    // another failure or device change.
    const bool capturing = phase_ == RecorderPhase::starting || phase_ == RecorderPhase::recording;
    switch (input.end.kind()) {
        case CaptureEnd::Kind::requested:
            return {};
        case CaptureEnd::Kind::userStoppedSharing:
            return {stop(StopReason::requested)};
        case CaptureEnd::Kind::failed:
        case CaptureEnd::Kind::startFailed:
            if (phase_ == RecorderPhase::starting) {
                // Only the start of the first epoch can fail the recording.
                Effects effects{RecorderEffect::RecordEvent{MeetingEventKind::startFailed, {{"error", input.end.message()}}}};
                effects.push_back(stop(StopReason::startFailed));
                return effects;
            }
            if (phase_ == RecorderPhase::recording) return failure(input.end.message(), input.at);
            return {};
        case CaptureEnd::Kind::configurationChanged:
            return capturing ? deviceChange(input.at) : Effects{};
    }
    return {};
}

// A change while audio runs restarts at once and uses up no attempt. Before the first frame it is
// tolerated once. For example, with no earlier failures, a change at 10 s in a running epoch
// restarts; another at 11 s, before any frame, sets attempt_ to 1 and restarts; a third at 12 s
// goes to failure, which waits until 12.5 s.
std::vector<RecorderEffect> RecorderMachine::deviceChange(double at) {
    if (!epochRunningSince_) {
        // A second change before any frame counts as a failure.
        if (attempt_ > 0) return failure(CaptureEnd::configurationChanged().message(), at);
        attempt_ = 1;
        if (!unavailableSince_) unavailableSince_ = at;
    }
    Effects effects;
    effects.push_back(RecorderEffect::RecordEvent{
        MeetingEventKind::deviceChanged,
        {{"track", TrackName::microphone}, {"at", seconds(at)}, {"reason", "configurationChanged"}}});
    effects.push_back(warning(RecorderWarningCode::deviceChanged, "Audio restarted after a device change; the gap is marked."));
    effects.push_back(RecorderEffect::StopCapture{GapReason::deviceChanged});
    effects.push_back(restart());
    return effects;
}

std::vector<RecorderEffect> RecorderMachine::failure(const std::string& message, double at) {
    Effects effects{RecorderEffect::RecordEvent{
        MeetingEventKind::captureFailed, {{"epoch", std::to_string(epoch_)}, {"error", message}}}};
    // Kept from the first failure through all retries, so the limit on lost audio measures the
    // whole outage and not just the latest attempt.
    if (!unavailableSince_) unavailableSince_ = at;
    if (attempt_ == 0) {
        attempt_ = 1;
        effects.push_back(RecorderEffect::StopCapture{GapReason::captureRestarted});
        effects.push_back(restart());
        return effects;
    }
    // The delay doubles with each counted attempt: n = 1 gives 0.5 s, n = 2 gives 1 s, n = 6 gives
    // 16 s, and n = 7 would give 32 s but is cut to 30 s. The inner limit of 16 keeps the exponent
    // small however many attempts there are.
    const int n = attempt_;
    const double delay = std::min(0.5 * std::ldexp(1.0, std::min(n - 1, 16)), 30.0);
    retryAt_ = at + delay;
    phase_ = RecorderPhase::waiting;
    // These two messages are already written for the user and tell what to do, so they are shown
    // as they are. Any other message goes to the journal while the user sees the general sentence.
    const bool userSentence = message == builtInMicrophoneOff || message == EpochPlan::noMicrophoneConnected;
    effects.push_back(RecorderEffect::StopCapture{GapReason::audioUnavailable});
    effects.push_back(RecorderEffect::RecordEvent{MeetingEventKind::captureWaiting,
                                                  {{"at", seconds(at)},
                                                   {"reason", message},
                                                   {"attempt", std::to_string(n)},
                                                   {"retryInSeconds", seconds(delay)}}});
    effects.push_back(warning(RecorderWarningCode::audioUnavailable,
                              userSentence ? message : "Audio is unavailable; retrying. The gap is marked."));
    append(effects, stopWatching());
    // The attempt is counted when the retry happens.
    return effects;
}

// MARK: - Control requests

std::vector<RecorderEffect> RecorderMachine::control(const RecorderInput::Control& input) {
    const ControlRequest& request = input.request;
    // The id is remembered before the phase is looked at, so a rejected request counts as handled
    // too. A pause rejected during the start needs a new id to be tried again.
    if (!handledRequests_.insert(request.id).second) {
        return {answer(request, ControlResult::ignored, "This request was already handled.")};
    }
    const std::string stillStarting = "The recording is still starting.";
    const std::string asleep = "The computer is asleep.";
    switch (request.command) {
        case ControlCommand::stop: {
            Effects effects{answer(request, ControlResult::applied)};
            effects.push_back(stop(StopReason::requested));
            return effects;
        }
        case ControlCommand::pause:
            switch (phase_) {
                case RecorderPhase::recording:
                case RecorderPhase::waiting:
                    return pause(request, input.at);
                case RecorderPhase::paused:
                    return {answer(request, ControlResult::ignored, "Already paused.")};
                case RecorderPhase::sleeping:
                    return {answer(request, ControlResult::rejected, asleep)};
                default:
                    return {answer(request, ControlResult::rejected, stillStarting)};
            }
        case ControlCommand::resume:
            switch (phase_) {
                case RecorderPhase::paused:
                    return resume(request, input.at);
                case RecorderPhase::recording:
                    return {answer(request, ControlResult::ignored, "Already recording.")};
                case RecorderPhase::waiting:
                    return {answer(request, ControlResult::ignored, "Already restarting audio.")};
                case RecorderPhase::sleeping:
                    return {answer(request, ControlResult::rejected, asleep)};
                default:
                    return {answer(request, ControlResult::rejected, stillStarting)};
            }
        case ControlCommand::marker:
            // Markers are taken in every later phase, including paused, waiting and sleeping,
            // since they need no running capture.
            if (phase_ == RecorderPhase::starting) return {answer(request, ControlResult::rejected, stillStarting)};
            return marker(request, input.at);
    }
    return {};
}

std::vector<RecorderEffect> RecorderMachine::pause(const ControlRequest& request, double at) {
    Effects effects;
    // While waiting there is no capture to stop, because failure already asked for that and marked
    // its gap.
    if (phase_ == RecorderPhase::recording) effects.push_back(RecorderEffect::StopCapture{GapReason::paused});
    // The warning can outlast the wait: a retry goes back to recording but leaves the warning up
    // until the audio is forgiven. unavailableSince_ tells that case apart from ordinary
    // recording.
    if (phase_ == RecorderPhase::waiting || (phase_ == RecorderPhase::recording && unavailableSince_)) {
        effects.push_back(RecorderEffect::ClearWarning{RecorderWarningCode::audioUnavailable});
    }
    append(effects, stopWatching());
    phase_ = RecorderPhase::paused;
    pausedSince_ = at;
    retryAt_.reset();
    // A pause wipes the failure history, so the first failure after resuming restarts at once
    // again and time spent paused does not count as lost audio.
    attempt_ = 0;
    unavailableSince_.reset();
    effects.push_back(RecorderEffect::RecordEvent{MeetingEventKind::paused, {{"at", seconds(at)}}});
    effects.push_back(RecorderEffect::HoldPowerAssertion{false});
    effects.push_back(answer(request, ControlResult::applied));
    return effects;
}

std::vector<RecorderEffect> RecorderMachine::resume(const ControlRequest& request, double at) {
    pausedSince_.reset();
    // Called before the event is built so that the journal names the new epoch: pausing in epoch 2
    // records a resume with epoch 3. The start itself is added later, after the power assertion is
    // taken.
    RecorderEffect start = restart();
    Effects effects;
    effects.push_back(
        RecorderEffect::RecordEvent{MeetingEventKind::resumed, {{"at", seconds(at)}, {"epoch", std::to_string(epoch_)}}});
    effects.push_back(RecorderEffect::HoldPowerAssertion{true});
    effects.push_back(std::move(start));
    effects.push_back(answer(request, ControlResult::applied));
    return effects;
}

std::vector<RecorderEffect> RecorderMachine::marker(const ControlRequest& request, double at) {
    markers_ += 1;
    std::map<std::string, std::string> details{{"at", seconds(at)}, {"requestID", request.id}};
    if (request.label) details["label"] = Graphemes::prefix(*request.label, markerLabelLimit);
    Effects effects{RecorderEffect::RecordEvent{MeetingEventKind::marker, std::move(details)}};
    effects.push_back(answer(request, ControlResult::applied));
    return effects;
}

// MARK: - Retries and ticks

std::vector<RecorderEffect> RecorderMachine::retryNow(const RecorderInput::RetryNow& input) {
    const std::string& reason = input.reason;
    if (phase_ == RecorderPhase::waiting) {
        // Closing the lid cannot bring audio back, so the planned retry stands. Any other reason
        // cuts the delay short, yet still counts as an attempt, so another failure waits longer.
        if (reason == lidClosed) return {};
        retryAt_.reset();
        attempt_ += 1;
        return {restart()};
    }
    if (phase_ != RecorderPhase::starting && phase_ != RecorderPhase::recording) return {};
    if (reason == lidClosed) {
        // watching_ is false between restart and captureStarted. In that interval the machine does
        // not yet know which tracks the new epoch records, so it does not restart on a guess.
        if (watching_ && hasTrack(TrackName::microphone) && !microphoneMissing_) {
            return microphoneRestart(reason, input.at);
        }
        return {};
    }
    if (!microphoneMissing_ || !watching_) return {};
    // New devices may supply a microphone whatever the cause of its absence. An opened lid or an
    // unlocked screen helps only if the closed lid was the cause; otherwise a restart would cost a
    // gap for nothing.
    if (reason != "audioDevicesChanged" &&
        !(microphoneOffWithLidClosed_ && (reason == lidOpened || reason == "screenUnlocked"))) {
        return {};
    }
    return microphoneRestart(reason, input.at);
}

// Restarts to gain or drop the microphone without touching attempt_ or unavailableSince_, because
// this is not a failure and must not lengthen later delays.
std::vector<RecorderEffect> RecorderMachine::microphoneRestart(const std::string& reason, double at) {
    Effects effects{RecorderEffect::RecordEvent{
        MeetingEventKind::deviceChanged, {{"track", TrackName::microphone}, {"at", seconds(at)}, {"reason", reason}}}};
    effects.push_back(RecorderEffect::StopCapture{GapReason::deviceChanged});
    effects.push_back(restart());
    return effects;
}

std::vector<RecorderEffect> RecorderMachine::tick(const RecorderInput::Tick& input) {
    const double at = input.at;
    switch (phase_) {
        case RecorderPhase::paused:
            if (pausedSince_ && at - *pausedSince_ >= pauseLimitSeconds) return {stop(StopReason::pauseTimeout)};
            return {};
        case RecorderPhase::waiting: {
            // Checked before the retry time, so a retry that falls due at the limit is not made:
            // audio lost since 100 s ends the recording at the first tick from 700 s on.
            if (unavailableSince_ && at - *unavailableSince_ >= unavailableLimitSeconds) {
                return {stop(StopReason::captureFailed)};
            }
            Effects effects = diskCheck(input.freeBytes);
            // The disk check may have set a stop reason, and a capture must not be started after
            // that. Retries happen on ticks, so a delay lasts until the first tick at or after
            // retryAt_.
            if (stopReason_ || !retryAt_ || at < *retryAt_) return effects;
            retryAt_.reset();
            attempt_ += 1;
            effects.push_back(restart());
            return effects;
        }
        case RecorderPhase::sleeping:
            return sleepingTick(at, input.lidOpen);
        case RecorderPhase::starting:
        case RecorderPhase::recording: {
            Effects effects;
            // The limit applies only while no frame has arrived in this epoch. With audio lost
            // since 100 s and a first frame at 695 s, a tick at 701 s does not stop the recording,
            // and one at 705 s forgives the failures.
            if (!epochRunningSince_) {
                if (unavailableSince_ && at - *unavailableSince_ >= unavailableLimitSeconds) {
                    return {stop(StopReason::captureFailed)};
                }
            } else if (at - *epochRunningSince_ >= forgivenAfterSeconds && (attempt_ > 0 || unavailableSince_)) {
                attempt_ = 0;
                unavailableSince_.reset();
                effects.push_back(RecorderEffect::ClearWarning{RecorderWarningCode::audioUnavailable});
            }
            append(effects, diskCheck(input.freeBytes));
            // A disk stop ends the list here, so no stall warning follows Finish.
            if (stopReason_) return effects;
            append(effects, watchdogCheck(at, input.lastFrameAt));
            return effects;
        }
        default:
            return {};
    }
}

// MARK: - Texts and ordering

std::string RecorderMachine::stallMessage(const std::vector<std::string>& tracks, double seconds) {
    std::string number;
    if (std::isfinite(seconds) && seconds == std::trunc(seconds)) {
        // A whole number is printed without decimals, so 30.0 reads "30". The clamp comes before
        // the cast because converting a double outside the integer's range is undefined.
        number = std::to_string(static_cast<long long>(std::clamp(seconds, -1e9, 1e9)));
    } else {
        number = NumberText::describe(seconds);
    }
    // A set makes order and duplicates irrelevant. Whatever is not exactly one of the two single
    // tracks gets the last sentence, an empty list included.
    const std::set<std::string> names(tracks.begin(), tracks.end());
    if (names == std::set<std::string>{TrackName::microphone}) {
        return "No audio from the microphone for more than " + number + " s.";
    }
    if (names == std::set<std::string>{TrackName::system}) {
        return "No system audio for more than " + number + " s; nothing may be playing.";
    }
    return "No audio from the microphone or system audio for more than " + number + " s.";
}

std::string RecorderMachine::sleepLength(double seconds) {
    // Negative and non-finite lengths end up here too, so the cast below sees only finite values,
    // bounded by the cap. Minutes are rounded to the nearest, halves up: 89 s gives "1 min" and 90
    // s gives "2 min".
    if (!std::isfinite(seconds) || seconds < 60) return "less than a minute";
    const double minutes = std::round(std::min(seconds, 1e9) / 60);
    return std::to_string(static_cast<long long>(minutes)) + " min";
}

// Effects before the first capture change keep their places, and the partition is stable, so the
// rest keep their order. A resume's event, power, start, answer becomes event, power, answer,
// start. Without a capture change the search returns the end and nothing moves.
std::vector<RecorderEffect> RecorderMachine::acknowledgingFirst(std::vector<RecorderEffect> effects) {
    const auto first = std::find_if(effects.begin(), effects.end(), [](const RecorderEffect& effect) {
        return effect.is<RecorderEffect::StopCapture>() || effect.is<RecorderEffect::StartCapture>();
    });
    std::stable_partition(first, effects.end(),
                          [](const RecorderEffect& effect) { return effect.is<RecorderEffect::Acknowledge>(); });
    return effects;
}

}  // namespace auren
