#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Recorder/ControlCommand.hpp"
#include "AurenCore/Recorder/ControlResult.hpp"
#include "AurenCore/Recorder/RecorderPhase.hpp"
#include "AurenCore/Recorder/StopReason.hpp"
#include "AurenMeeting/Live/Recorder/RecorderEffect.hpp"
#include "AurenMeeting/Live/Recorder/RecorderInput.hpp"
#include "AurenMeeting/Live/Recorder/TrackWatchdog.hpp"

namespace auren {

// Every decision a running recorder makes about its phase: when to start,
// restart or stop the capture, how long to wait after a failure, what to
// answer to control requests, and when a pause, a long sleep, a full disk or
// a lasting loss of audio ends the recording. A pure value: it reads no
// clock and does no input or output; time comes in with every input as
// session seconds. `handle` changes the machine and returns the effects to
// carry out, in order, before the next input.
//
// Capture trouble: the first failure restarts at once, later ones wait
// 0.5 s, 1 s, 2 s ... up to 30 s, and audio unavailable for 600 s ends the
// recording; ten seconds of running audio forgive earlier failures. Once a
// stop reason is set the machine only answers control requests, with "The
// recorder is already stopping.".
class RecorderMachine {
public:
    RecorderMachine(std::vector<std::string> tracks, TrackWatchdog watchdog);

    std::vector<RecorderEffect> handle(const RecorderInput& input);

    RecorderPhase phase() const noexcept { return phase_; }
    int epoch() const noexcept { return epoch_; }
    std::int64_t markers() const noexcept { return markers_; }
    const std::optional<StopReason>& stopReason() const noexcept { return stopReason_; }
    const std::vector<std::string>& tracks() const noexcept { return tracks_; }
    // The recording has a "mic" track but the current epoch records without it.
    bool microphoneMissing() const noexcept { return microphoneMissing_; }
    // The missing microphone is the built-in one, off because the lid is closed.
    bool microphoneOffWithLidClosed() const noexcept { return microphoneOffWithLidClosed_; }
    // Capture failures since audio last ran for 10 s; 0 means none.
    int attempt() const noexcept { return attempt_; }
    std::optional<double> unavailableSince() const noexcept { return unavailableSince_; }
    std::optional<double> retryAt() const noexcept { return retryAt_; }
    std::optional<double> epochRunningSince() const noexcept { return epochRunningSince_; }
    std::optional<double> pausedSince() const noexcept { return pausedSince_; }
    bool diskWarned() const noexcept { return diskWarned_; }
    const TrackWatchdog& watchdog() const noexcept { return watchdog_; }
    bool watching() const noexcept { return watching_; }
    std::optional<double> sleepStart() const noexcept { return sleepStart_; }
    std::optional<RecorderPhase> phaseBeforeSleep() const noexcept { return phaseBeforeSleep_; }
    bool wokeWithLidClosed() const noexcept { return wokeWithLidClosed_; }
    std::vector<std::string> stalledTracks() const { return watchdog_.stalledTracks(); }

    // The stall warning's text for these tracks ("mic", "system" or both).
    static std::string stallMessage(const std::vector<std::string>& tracks, double seconds);
    // A sleep's length for the user: "less than a minute", "1 min", "2 min".
    static std::string sleepLength(double seconds);
    // The same effects with every answer moved in front of the first capture
    // stop or start, so that a controller is answered before a capture change
    // that can take seconds.
    static std::vector<RecorderEffect> acknowledgingFirst(std::vector<RecorderEffect> effects);

    static const std::string builtInMicrophoneOff;
    static const std::string callMicrophoneMissing;
    static const std::string builtInMicrophoneOffInCall;
    static const std::string lidOpened;
    static const std::string lidClosed;
    // The time of every answer and warning the machine makes (2001-01-01
    // 00:00:00 UTC); the recorder stamps the real time.
    static const Date placeholderDate;

    bool operator==(const RecorderMachine&) const = default;

private:
    using Effects = std::vector<RecorderEffect>;

    static constexpr double pauseLimitSeconds = 21600;      // a pause this long ends the recording
    static constexpr double sleepLimitSeconds = 900;        // so does a sleep this long
    static constexpr double unavailableLimitSeconds = 600;  // and audio unavailable this long
    static constexpr double forgivenAfterSeconds = 10;      // running audio that forgives failures

    static void append(Effects& effects, Effects more);

    // Transitions of capture, control, retries and ticks.
    Effects captureStarted(const RecorderInput::CaptureStarted& input);
    Effects captureRunning(const RecorderInput::CaptureRunning& input);
    Effects captureEnded(const RecorderInput::CaptureEnded& input);
    Effects control(const RecorderInput::Control& input);
    Effects retryNow(const RecorderInput::RetryNow& input);
    Effects tick(const RecorderInput::Tick& input);
    Effects deviceChange(double at);
    Effects failure(const std::string& message, double at);
    Effects pause(const ControlRequest& request, double at);
    Effects resume(const ControlRequest& request, double at);
    Effects marker(const ControlRequest& request, double at);
    Effects microphoneRestart(const std::string& reason, double at);

    // Sleep, wake, disk and watchdog rules.
    Effects willSleep(double at);
    Effects didWake(double at, bool lidOpen);
    Effects sleepingTick(double at, bool lidOpen);
    Effects finalizeAfterSleep(double at, double slept);
    Effects resumeAfterSleep(double at, double slept);
    Effects diskCheck(std::optional<std::int64_t> freeBytes);
    Effects watchdogCheck(double at, const std::map<std::string, double>& lastFrameAt);

    // The recurring steps.
    RecorderEffect restart();
    RecorderEffect stop(const StopReason& reason);
    Effects stopWatching();
    Effects stallWarning(const std::vector<std::string>& previously) const;
    bool hasTrack(const std::string& name) const;

    static RecorderEffect answer(const ControlRequest& request, ControlResult result,
                                 std::optional<std::string> message = std::nullopt);
    static RecorderEffect warning(const RecorderWarningCode& code, std::string message);

    RecorderPhase phase_ = RecorderPhase::starting;
    int epoch_ = 0;
    std::int64_t markers_ = 0;
    std::optional<StopReason> stopReason_;
    std::vector<std::string> tracks_;
    bool microphoneMissing_ = false;
    bool microphoneOffWithLidClosed_ = false;
    int attempt_ = 0;
    std::optional<double> unavailableSince_;
    std::optional<double> retryAt_;
    std::optional<double> epochRunningSince_;
    std::optional<double> pausedSince_;
    bool diskWarned_ = false;
    std::set<std::string> handledRequests_;
    TrackWatchdog watchdog_;
    bool watching_ = false;
    std::optional<double> sleepStart_;
    std::optional<RecorderPhase> phaseBeforeSleep_;
    bool wokeWithLidClosed_ = false;
};

inline const std::string RecorderMachine::builtInMicrophoneOff{
    "The built-in microphone is off. Open the lid to continue recording."};
inline const std::string RecorderMachine::callMicrophoneMissing{"Microphone unavailable; recording call audio only."};
inline const std::string RecorderMachine::builtInMicrophoneOffInCall{
    "The built-in microphone is off while the lid is closed; recording the computer's audio only. Open the lid to "
    "include the microphone."};
inline const std::string RecorderMachine::lidOpened{"lidOpened"};
inline const std::string RecorderMachine::lidClosed{"lidClosed"};
// 978,307,200 s after 1970-01-01: the reference date 2001-01-01 00:00:00 UTC.
inline const Date RecorderMachine::placeholderDate{std::chrono::seconds{978'307'200}};

}  // namespace auren
