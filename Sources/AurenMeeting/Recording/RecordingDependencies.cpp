/*
 * Assembles the factories, callbacks and services a recorder runs on. make() moves its arguments
 * into the fields and adds a fallback clock and the host time. live() calls make() with the real
 * audio, power, clock and disk services, then assigns further fields that make() has no parameter
 * for. The power and session log helpers turn an exception into a log line and a null pointer, so
 * a failure there does not reach their caller as an exception.
 */
#include "AurenMeeting/Recording/RecordingDependencies.hpp"

#include <utility>

#include "AurenAudio/Capture/AudioCapture.hpp"
#include "AurenAudio/Capture/AudioEnvironmentEvents.hpp"
#include "AurenAudio/Capture/BuiltInMicrophone.hpp"
#include "AurenAudio/Capture/PulseSourceStandby.hpp"
#include "AurenAudio/Power/PowerAssertion.hpp"
#include "AurenAudio/Power/PowerLog.hpp"
#include "AurenAudio/Power/SystemPowerMonitor.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/ProcessLogSink.hpp"
#include "AurenMeeting/Capture/IndependentMeetingCapture.hpp"
#include "AurenMeeting/Recorder/ContinuousSessionClock.hpp"
#include "AurenMeeting/Recorder/ElapsedSessionClock.hpp"
#include "AurenMeeting/Recording/Recorder.hpp"
#include "AurenMeeting/Replay/ReplayIncomplete.hpp"
#include "AurenMeeting/Replay/TrackReplayer.hpp"
#include "AurenMeeting/ScreenText/MeetingScreenOCR.hpp"
#include "AurenSpeech/Engine/LocalSpeechEngine.hpp"
#include "AurenStorage/Files/FolderWatcher.hpp"
#include "AurenStorage/Files/LogFile.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren {

// Both entries describe the same microphone under id 0, so code reading either one sees equal
// values.
const InputDevices RecordingDependencies::placeholderDevices{
    InputDevice{0, "BuiltInMicrophoneDevice", "Built-in Microphone"},
    InputDevice{0, "BuiltInMicrophoneDevice", "Built-in Microphone"},
};

// Stores its arguments as given, null pointers and empty functions included; only makeClock has a
// fallback. The display assertion, standby release, default locale, replay and screen text fields
// are not assigned here, so a caller that wants them sets them on the result, as live() does.
RecordingDependencies RecordingDependencies::make(
    std::function<std::shared_ptr<MeetingCapture>()> makeCapture, LiveSpeechFactory makeSpeech,
    std::shared_ptr<RecorderStopSource> stop, RecordingReporter reporter, PostProcess postProcess,
    std::function<std::shared_ptr<SessionClock>(double)> makeClock, std::shared_ptr<const FreeSpaceProvider> freeSpace,
    StopTimeouts timeouts, std::shared_ptr<SystemPowerEvents> power,
    std::function<std::shared_ptr<PowerAssertionHandle>(const std::string&)> makePowerAssertion,
    std::function<InputDevices()> findInputDevices, std::function<std::vector<std::string>()> environmentEvents) {
    RecordingDependencies d;
    d.makeCapture = std::move(makeCapture);
    d.makeSpeech = std::move(makeSpeech);
    d.stop = std::move(stop);
    d.reporter = std::move(reporter);
    d.postProcess = std::move(postProcess);
    // The condition is evaluated before the move, so an empty function is detected while the
    // argument is still intact. The fallback clock ignores the origin it is called with.
    d.makeClock = makeClock ? std::move(makeClock) : [](double) -> std::shared_ptr<SessionClock> {
        return std::make_shared<ElapsedSessionClock>();
    };
    d.freeSpace = std::move(freeSpace);
    d.timeouts = timeouts;
    d.power = std::move(power);
    d.makePowerAssertion = std::move(makePowerAssertion);
    d.findInputDevices = std::move(findInputDevices);
    d.environmentEvents = std::move(environmentEvents);
    // Wrapped in a lambda so that the host clock is read on each call, not once while the
    // dependencies are built.
    d.hostTime = [] { return AudioCapture::hostSeconds(); };
    return d;
}

// The watcher comes back as a shared pointer to void, so the holder controls its lifetime without
// depending on its type.
std::shared_ptr<void> RecordingDependencies::liveWatchFolder(const std::filesystem::path& folder, Executor& executor,
                                                             std::function<void()> changed) {
    return FolderWatcher::make(folder, executor, std::move(changed));
}

// The cast fixes the resolution at nanoseconds whatever tick the platform clock uses. This is wall
// time, which can jump when the system clock is set, so the difference of two readings is not a
// dependable duration.
Date RecordingDependencies::systemNow() {
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

// Returns null when the monitor cannot be built. live() passes that result on unchanged, so users
// of the power field have to accept a null pointer.
std::shared_ptr<SystemPowerEvents> RecordingDependencies::livePowerMonitor() {
    try {
        return std::make_shared<SystemPowerMonitor>();
    } catch (...) {
        powerLog().error("No sleep monitor: %{public}s", {errorDescription(std::current_exception())});
        return nullptr;
    }
}

// Failure gives null after one log line, so a caller must check the handle. live() wraps this
// function in a lambda because a std::function does not carry over a default for the bus argument.
std::shared_ptr<PowerAssertionHandle> RecordingDependencies::livePowerAssertion(const std::string& name,
                                                                               const SystemBusConnector& bus) {
    // logind's "idle" inhibitor is what keeps an idle computer awake; its
    // "sleep" inhibitor would also refuse the user's own suspend, which the
    // recorder handles through its sleep notices instead.
    try {
        return std::make_shared<PowerAssertion>(name, PowerAssertion::Kind::display, bus);
    } catch (...) {
        powerLog().error("No idle-sleep assertion: %{public}s", {errorDescription(std::current_exception())});
        return nullptr;
    }
}

std::shared_ptr<PowerAssertionHandle> RecordingDependencies::liveDisplayAssertion(const std::string& name) {
    try {
        return std::make_shared<PowerAssertion>(name, PowerAssertion::Kind::display);
    } catch (...) {
        powerLog().error("No display-sleep assertion: %{public}s", {errorDescription(std::current_exception())});
        return nullptr;
    }
}

// A complete replay returns its segments without a message. An incomplete one returns the segments
// carried by the exception together with its message, so partial text is kept. Other exceptions
// are not caught here and reach the caller.
RecordingDependencies::Replayed RecordingDependencies::liveReplay(
    const std::filesystem::path& session, const std::string& track, const std::string& locale, SpeechBackend backend,
    const std::vector<std::string>& contextualStrings, double from, const LiveSpeechFactory& makeSpeech,
    const StopTimeouts& timeouts, std::stop_token caller) {
    try {
        return {TrackReplayer::replay({.directory = session,
                                       .track = track,
                                       .locale = locale,
                                       .backend = backend,
                                       .contextualStrings = contextualStrings,
                                       .from = from,
                                       .makeSpeech = makeSpeech,
                                       .timeouts = timeouts},
                                      std::move(caller)),
                std::nullopt};
    } catch (const ReplayIncomplete& incomplete) {
        return {incomplete.segments(), incomplete.message()};
    }
}

// Building the path, opening the file and binding it all happen inside the try, so a failure in
// any of them gives null. On success the returned pointer owns the binding, and the caller decides
// how long it lives.
std::shared_ptr<void> RecordingDependencies::liveSessionLog(const std::string& sessionID) {
    try {
        auto file = std::make_shared<LogFile>(SessionPaths::recorderLog(sessionID, AurenPaths::logs()));
        return std::make_shared<ProcessLogSink::Binding>(std::move(file));
    } catch (...) {
        Recorder::log().error("Session %{public}s: no recorder log; its lines are not kept: %{private}s",
                              {sessionID, errorDescription(std::current_exception())});
        return nullptr;
    }
}

RecordingDependencies RecordingDependencies::live(std::shared_ptr<RecorderStopSource> stop,
                                                  RecordingReporter reporter, PostProcess postProcess) {
    auto power = livePowerMonitor();
    // Created once and captured by the lambda passed to make() below, so successive calls ask the
    // same instance for its pending reasons.
    auto environment = std::make_shared<AudioEnvironmentEvents>();
    // A paused recording's sources stay ready for the resume.
    auto standby = std::make_shared<PulseSourceStandby>();
    RecordingDependencies d = make(
        [standby]() -> std::shared_ptr<MeetingCapture> {
            // The same capacity goes to the capture and to its live dependencies; changing just
            // one would make the two disagree.
            return IndependentMeetingCapture::make(captureBufferCapacity,
                                                   IndependentMeetingCapture::Dependencies::live(captureBufferCapacity,
                                                                                                 standby));
        },
        appleSpeechFactory, std::move(stop), std::move(reporter), std::move(postProcess),
        [](double origin) -> std::shared_ptr<SessionClock> { return std::make_shared<ContinuousSessionClock>(origin); },
        std::make_shared<VolumeFreeSpace>(), StopTimeouts::standard, std::move(power), [](const std::string& name) { return livePowerAssertion(name); },
        [] { return BuiltInMicrophone::devices(); },
        [environment] { return environment->pendingReasons(); });
    d.makeDisplayAssertion = liveDisplayAssertion;
    // Acts on the same standby object that the capture factory above hands to its captures; a
    // second instance would know nothing of their sources.
    d.releaseCaptureStandby = [standby] { standby->releaseAll(); };
    // The engine is asked when the locale is needed, not while live() runs.
    d.defaultLocale = [] { return LocalSpeechEngine::live()->defaultLocale(SpeechBackend::speech); };
    d.replay = liveReplay;
    d.screenText = [](const std::filesystem::path& session, const std::string& sessionID,
                      const std::vector<std::string>& languages, BootClock::duration timeout, int maximumFrames,
                      std::stop_token caller) {
        // The worker pool is looked up when the callback runs, so it is the pool current at that
        // moment and not the one current during live().
        return MeetingScreenOCR::processBounded({.session = session,
                                                 .sessionID = sessionID,
                                                 .languages = languages,
                                                 .timeout = timeout,
                                                 .maximumFrames = maximumFrames},
                                                WorkerPool::current(), std::move(caller));
    };
    return d;
}

}  // namespace auren
