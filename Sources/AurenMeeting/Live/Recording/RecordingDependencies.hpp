#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenAudio/Capture/InputDevices.hpp"
#include "AurenAudio/Power/PowerAssertionHandle.hpp"
#include "AurenAudio/Power/SystemBus.hpp"
#include "AurenAudio/Power/SystemPowerEvents.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/PostProcessing/PostProcessingProgress.hpp"
#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"
#include "AurenCore/Recorder/RecorderStatus.hpp"
#include "AurenCore/Recorder/StopTimeouts.hpp"
#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenMeeting/Live/Capture/MeetingCapture.hpp"
#include "AurenMeeting/Live/Control/RecorderStopSource.hpp"
#include "AurenMeeting/Live/LiveTranscript/LiveSpeechSession.hpp"
#include "AurenMeeting/Live/Recorder/RecordingReporter.hpp"
#include "AurenMeeting/Live/Recorder/SessionClock.hpp"
#include "AurenMeeting/Live/Recording/ExitStatusWait.hpp"
#include "AurenMeeting/Live/Recording/RecorderTuning.hpp"
#include "AurenMeeting/Live/Recording/RecordingServices.hpp"
#include "AurenMeeting/Live/Replay/TrackReplayer.hpp"
#include "AurenStorage/Files/FreeSpace.hpp"

namespace auren {

class ProcessingLease;

// Everything a recording reaches the outside world through, so that each
// service can be replaced by a test double or by the app's in-process
// launcher. Blocking functions run on worker threads; `makeCapture` is called
// on the recorder's executor.
struct RecordingDependencies {
    using ProgressCallback = std::function<void(const PostProcessingProgress&)>;
    // Post-processes a recorded session under its processing lease; never
    // throws (its failures are the record's state and message). Blocking.
    using PostProcess = std::function<PostProcessingRecord(
        const std::filesystem::path& session, std::shared_ptr<ProcessingLease> lease, ProgressCallback progress,
        std::stop_token caller)>;

    // What replaying a track's saved audio gave: the segments, and when a
    // step failed or ran past a limit of the request (so that the rest of the
    // track has no text), the sentence saying so.
    struct Replayed {
        std::vector<TranscriptSegment> segments{};
        std::optional<std::string> incomplete{};
    };
    // Transcribes a track's saved chunks from a session time on, as the
    // request asks. Blocking; throws for other failures (CancellationError
    // when cancelled).
    using Replay = std::function<Replayed(const TrackReplayer::Request& request, std::stop_token caller)>;
    // Recognises the text of saved screen keyframes within a time limit and
    // a number of frames; true when none is left without text. Blocking.
    using ScreenText = std::function<bool(const std::filesystem::path& session, const std::string& sessionID,
                                          const std::vector<std::string>& languages, BootClock::duration timeout,
                                          int maximumFrames, std::stop_token caller)>;

    // The process's services: the pool every background task of the
    // recording runs on.
    RecordingServices services;
    std::function<std::shared_ptr<MeetingCapture>()> makeCapture;
    // Lets go of the sources the stopped captures kept ready for a next
    // epoch; called once the recording's capture has stopped for good.
    // Blocking, brief. None: nothing is kept.
    std::function<void()> releaseCaptureStandby{};
    LiveSpeechFactory makeSpeech;
    std::shared_ptr<RecorderStopSource> stop;
    RecordingReporter reporter{};
    PostProcess postProcess{};  // none: no post-processing
    // Work on the session's saved audio while it records that spares its
    // post-processing (the echo check's windows): run on the services' pool
    // every `tuning.followSavedAudio` of the loop's timer, one run at a
    // time, with the session's folder, `ended` false; the stop path asks
    // the run going to stop and awaits it while the capture stops, then,
    // once every chunk is saved, runs it once more with `ended` true beside
    // its other steps and awaits that before post-processing (on every
    // other way out too, asked to stop). Blocking; never throws; none: no
    // such work.
    using FollowSavedAudio =
        std::function<void(const std::filesystem::path& session, bool ended, std::stop_token stop)>;
    FollowSavedAudio followSavedAudio{};
    std::function<std::shared_ptr<SessionClock>(double hostTimeOrigin)> makeClock;
    // The session clock until the first capture gives its origin; none: a
    // clock standing at 0.
    std::function<std::shared_ptr<SessionClock>()> makeStartingClock{};
    std::shared_ptr<const FreeSpaceProvider> freeSpace;
    StopTimeouts timeouts = StopTimeouts::standard;
    std::shared_ptr<SystemPowerEvents> power{};
    std::function<std::shared_ptr<PowerAssertionHandle>(const std::string& name)> makePowerAssertion;
    std::function<std::shared_ptr<PowerAssertionHandle>(const std::string& name)> makeDisplayAssertion =
        [](const std::string&) { return std::shared_ptr<PowerAssertionHandle>(); };
    std::function<InputDevices()> findInputDevices;
    // The audio-environment change reasons gathered since the last call
    // ("audioDevicesChanged", "screenUnlocked"); none: no such events.
    std::function<std::vector<std::string>()> environmentEvents{};
    std::shared_ptr<ExitStatusWait> exitStatusWait{};
    std::function<std::string()> defaultLocale = [] { return std::string("en-CA"); };
    RecorderTuning tuning{};
    std::function<void(const RecorderStatus&)> statusObserver{};
    std::function<void(const RecorderStatus&, const std::filesystem::path&)> statusWrite{};
    std::function<double()> hostTime;
    // The wall-clock time now, as stored in records; none: the wall clock of
    // the services' environment.
    std::function<Date()> now{};
    // The clock of the recorder's sleeps and time limits; none: the timer of
    // the services' pool.
    std::shared_ptr<TaskTimer> timer{};
    // The clock the run loop waits on between its passes, when not `timer`:
    // the recorder's own thread (a RecorderQueue), so that the loop's
    // deadlines wake that thread alone.
    std::shared_ptr<TaskTimer> loopTimer{};
    // Watches a folder, calling `changed` through `executor` when its
    // entries change, until the returned handle is let go (null when it
    // cannot watch); a missing folder is made through `env`. The run loop
    // watches the control folder with it, in the archive's environment;
    // none: requests wait for the loop's regular pass.
    using WatchFolder = std::function<std::shared_ptr<void>(const std::filesystem::path& folder, Executor& executor,
                                                            std::function<void()> changed, const SystemEnv& env)>;
    WatchFolder watchFolder = liveWatchFolder;
    Replay replay{};
    ScreenText screenText{};
    // Opens the log of the session with this ID once the session exists;
    // the recording holds the returned handle until it returns, and the
    // log takes the process's log lines meanwhile. None, or a null handle:
    // no log of its own.
    std::function<std::shared_ptr<void>(const std::string& sessionID)> openSessionLog{};

    // The record `services` completed: the clock factory, when none is
    // given, returns a clock counting from the moment it is made; the host
    // time, when none is given, is the capture's host clock; the wall clock,
    // when none is given, is the services' environment's.
    static RecordingDependencies make(RecordingDependencies services);

    // The production record: an independent capture of microphone and system
    // audio for each epoch, live speech, the session clock on the host
    // clocks, logind's sleep monitor and inhibitors, the sound server's
    // devices and environment events, the track replayer and the text of
    // screen keyframes.
    static RecordingDependencies live(RecordingServices services, std::shared_ptr<RecorderStopSource> stop,
                                      RecordingReporter reporter, PostProcess postProcess);

    // The recorder log of the session, "recorder-<ID>.log" in the log
    // folder (AurenPaths::logs), bound for the process's log lines while
    // the handle lives. A log that cannot be made is logged and gives a
    // null handle: the recording goes on without it. Dated by the wall clock
    // of `env` and written through its file steps; `env` must outlive the
    // handle.
    static std::shared_ptr<void> liveSessionLog(const std::string& sessionID, const SystemEnv& env);

    // A FolderWatcher on the folder, made through `env` when missing.
    static std::shared_ptr<void> liveWatchFolder(const std::filesystem::path& folder, Executor& executor,
                                                 std::function<void()> changed, const SystemEnv& env);

    // The system power monitor, or none (logged under "power") when it cannot be made.
    static std::shared_ptr<SystemPowerEvents> livePowerMonitor();
    // An idle-sleep assertion with this name, or none (logged under "power").
    static std::shared_ptr<PowerAssertionHandle> livePowerAssertion(
        const std::string& name, const SystemBusConnector& bus = SystemBusConnector::live());
    // An idle-display assertion with this name, or none (logged under "power").
    static std::shared_ptr<PowerAssertionHandle> liveDisplayAssertion(const std::string& name);

    // Replays a track through the track replayer; a replay cut short gives
    // what it transcribed with its sentence.
    static Replayed liveReplay(const TrackReplayer::Request& request, std::stop_token caller);

    // Frames the live capture of each epoch buffers between the sound server
    // and the recorder.
    static constexpr int captureBufferCapacity = 4096;

    // Both the built-in and the default input: device 0, "BuiltInMicrophoneDevice", "Built-in Microphone".
    static const InputDevices placeholderDevices;
};

}  // namespace auren
