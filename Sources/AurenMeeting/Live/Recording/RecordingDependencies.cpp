/*
 * Builds the record of functions and objects a recording runs with. A partly filled record goes
 * through make, which supplies the clocks it lacks; live fills in the production services, passes
 * them through make and then sets further members on the result. The helpers for power and the
 * session log turn a failure into a log line and a null handle, so a recording can start without
 * them. The closures share the standby and the environment events by ownership, but refer to the
 * worker pool and the environment, which must outlive the record.
 */
#include "AurenMeeting/Live/Recording/RecordingDependencies.hpp"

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
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Live/Capture/IndependentMeetingCapture.hpp"
#include "AurenMeeting/Live/Recorder/ContinuousSessionClock.hpp"
#include "AurenMeeting/Live/Recorder/ElapsedSessionClock.hpp"
#include "AurenMeeting/Live/Recording/Recorder.hpp"
#include "AurenMeeting/Live/Replay/ReplayIncomplete.hpp"
#include "AurenMeeting/Live/Replay/TrackReplayer.hpp"
#include "AurenMeeting/Live/ScreenText/MeetingScreenOCR.hpp"
#include "AurenSpeech/Engine/LocalSpeechEngine.hpp"
#include "AurenStorage/Files/FolderWatcher.hpp"
#include "AurenStorage/Files/LogFile.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren {

const InputDevices RecordingDependencies::placeholderDevices{
    InputDevice{0, "BuiltInMicrophoneDevice", "Built-in Microphone"},
    InputDevice{0, "BuiltInMicrophoneDevice", "Built-in Microphone"},
};

// Touches only the three clock members and leaves a function that is already set alone. Other
// empty members stay empty, so code that uses them has to check first.
RecordingDependencies RecordingDependencies::make(RecordingDependencies services) {
    if (!services.makeClock) {
        // This clock takes no notice of the host time origin it is handed.
        services.makeClock = [](double) -> std::shared_ptr<SessionClock> {
            return std::make_shared<ElapsedSessionClock>();
        };
    }
    if (!services.hostTime) services.hostTime = [] { return AudioCapture::hostSeconds(); };
    // The closure copies the reference wrapper, not a reference into the local record, so it stays
    // valid when the record is moved out. The environment itself has to live as long as the
    // closure.
    if (!services.now) services.now = [env = services.services.env] { return env.get().wallNow(); };
    return services;
}

std::shared_ptr<void> RecordingDependencies::liveWatchFolder(const std::filesystem::path& folder, Executor& executor,
                                                             std::function<void()> changed, const SystemEnv& env) {
    return FolderWatcher::make(folder, executor, std::move(changed), env);
}

std::shared_ptr<SystemPowerEvents> RecordingDependencies::livePowerMonitor() {
    try {
        return std::make_shared<SystemPowerMonitor>();
    } catch (...) {
        // Without a monitor the recording still starts: RecordingWorkflow::run takes the lid as
        // open when there are no power events.
        powerLog().error("No sleep monitor: %{public}s", {errorDescription(std::current_exception())});
        return nullptr;
    }
}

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

RecordingDependencies::Replayed RecordingDependencies::liveReplay(const TrackReplayer::Request& request,
                                                                  std::stop_token caller) {
    try {
        // An empty second member tells the caller that the replay ended without being cut short.
        return {TrackReplayer::replay(request, std::move(caller)), std::nullopt};
    } catch (const ReplayIncomplete& incomplete) {
        // Only this exception becomes a result, keeping the segments transcribed so far. Every
        // other one, cancellation included, passes on to the caller.
        return {incomplete.segments(), incomplete.message()};
    }
}

std::shared_ptr<void> RecordingDependencies::liveSessionLog(const std::string& sessionID, const SystemEnv& env) {
    try {
        auto file = std::make_shared<LogFile>(SessionPaths::recorderLog(sessionID, AurenPaths::logs()), LogFile::Clock{},
                                              env);
        // The binding takes over the file. Although the handle is a shared_ptr<void>, its last
        // release still runs the binding's destructor, because the pointer remembers the type it
        // was made with.
        return std::make_shared<ProcessLogSink::Binding>(std::move(file));
    } catch (...) {
        Recorder::log().error("Session %{public}s: no recorder log; its lines are not kept: %{private}s",
                              {sessionID, errorDescription(std::current_exception())});
        return nullptr;
    }
}

// The host time and the wall clock are not given here, so make supplies them. The session log
// opener, the saved-audio follower and the separate timers also stay unset; a caller that wants
// them sets them on the returned record.
RecordingDependencies RecordingDependencies::live(RecordingServices services, std::shared_ptr<RecorderStopSource> stop,
                                                  RecordingReporter reporter, PostProcess postProcess) {
    auto power = livePowerMonitor();
    // One object serves the whole recording, since reasons have to gather between two calls of the
    // closure that collects them.
    auto environment = std::make_shared<AudioEnvironmentEvents>();
    // A paused recording's sources stay ready for the resume.
    auto standby = std::make_shared<PulseSourceStandby>();
    RecordingDependencies d = make({
        .services = services,
        .makeCapture = [standby, workers = services.workers, env = services.env]() -> std::shared_ptr<MeetingCapture> {
            // Each call makes a new capture, but all of them get the same standby, which is how
            // sources kept by one capture can serve the next.
            return IndependentMeetingCapture::make(
                captureBufferCapacity, IndependentMeetingCapture::Dependencies::live(
                                           captureBufferCapacity, workers.get().timer(), env, standby));
        },
        .makeSpeech = appleSpeechFactory,
        .stop = std::move(stop),
        .reporter = std::move(reporter),
        .postProcess = std::move(postProcess),
        .makeClock = [](double origin) -> std::shared_ptr<SessionClock> {
            // Unlike the default of make, this clock starts from the origin the capture reports.
            return std::make_shared<ContinuousSessionClock>(origin);
        },
        .freeSpace = std::make_shared<VolumeFreeSpace>(),
        .timeouts = StopTimeouts::standard,
        .power = std::move(power),
        .makePowerAssertion = [](const std::string& name) { return livePowerAssertion(name); },
        .findInputDevices = [] { return BuiltInMicrophone::devices(); },
        .environmentEvents = [environment] { return environment->pendingReasons(); },
    });
    // Replaces the member's default, which returns a null handle and so asserts nothing.
    d.makeDisplayAssertion = liveDisplayAssertion;
    // Holds the same standby as the capture factory, so it releases what those captures left
    // there, and keeps it alive as long as this record.
    d.releaseCaptureStandby = [standby] { standby->releaseAll(); };
    // The engine is asked at each call, in place of the fixed locale the member has by default.
    d.defaultLocale = [] { return LocalSpeechEngine::live()->defaultLocale(SpeechBackend::speech); };
    d.replay = liveReplay;
    // The time limit and the number of frames come with each call; only the pool and the
    // environment are fixed here, by reference.
    d.screenText = [workers = services.workers, env = services.env](const std::filesystem::path& session,
                                                                    const std::string& sessionID,
                                                const std::vector<std::string>& languages,
                                                BootClock::duration timeout, int maximumFrames,
                                                std::stop_token caller) {
        return MeetingScreenOCR::processBounded({.session = session,
                                                 .sessionID = sessionID,
                                                 .languages = languages,
                                                 .env = env,
                                                 .timeout = timeout,
                                                 .maximumFrames = maximumFrames},
                                                workers.get(), std::move(caller));
    };
    return d;
}

}  // namespace auren
