#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenAudio/Recording/AudioChunkWriter.hpp"
#include "AurenAudio/Recording/ChunkWriterPump.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/LockedValue.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/TaskHandle.hpp"
#include "AurenCore/Concurrency/TimedOutcome.hpp"
#include "AurenCore/Recorder/ControlAck.hpp"
#include "AurenCore/Recorder/ControlRequest.hpp"
#include "AurenCore/Recorder/RecorderExit.hpp"
#include "AurenCore/Recorder/RecorderPhase.hpp"
#include "AurenCore/Recorder/RecorderWarning.hpp"
#include "AurenCore/Session/TrackName.hpp"
#include "AurenMeeting/Live/LiveTracks/LiveTrack.hpp"
#include "AurenMeeting/Live/LiveTranscript/LiveTextPublisher.hpp"
#include "AurenMeeting/Live/Recorder/EpochMonitor.hpp"
#include "AurenMeeting/Live/Recorder/EpochPlan.hpp"
#include "AurenMeeting/Live/Recorder/RecorderMachine.hpp"
#include "AurenMeeting/Live/Recorder/RecorderWarningPolicy.hpp"
#include "AurenMeeting/Live/Recording/RecorderExitSequence.hpp"
#include "AurenMeeting/Live/Recording/RecorderPower.hpp"
#include "AurenMeeting/Live/Recording/RecorderShared.hpp"
#include "AurenMeeting/Live/Recording/RecorderStatusKeeper.hpp"
#include "AurenMeeting/Live/Recording/RecorderWake.hpp"
#include "AurenMeeting/Live/Recording/RecordingDependencies.hpp"
#include "AurenMeeting/Live/Recording/RecordingOptions.hpp"
#include "AurenMeeting/Live/Recording/RecordingOutcome.hpp"
#include "AurenMeeting/Live/Recording/StatusWriter.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren {

class ProgressMirror;
class RecorderCaptureEpochs;
class RecorderRunLoop;
class RecorderStopPath;

// Records one meeting into one session folder. Every decision about the
// recording is the state machine's; the recorder gathers what happens into
// its inputs, carries out its effects, keeps status.json current, and on
// stop turns what was captured into a saved session.
//
// Everything here runs on the recorder's executor (its main thread), as
// coroutines of the kit; what takes time elsewhere runs elsewhere and is
// awaited: status and archive writes, the live tracks, the lease and
// post-processing on worker threads (a write abandoned at a sleep deadline
// finishes there on its own), and each capture epoch's frame consumer and
// the chunk writer's pump on threads of their own. Held by std::shared_ptr; made by the
// recording workflow and kept alive by it while it runs. Its parts (the
// capture epochs, the run loop, the stop path) reach the recording's state
// through the record it hands them (RecorderShared) and the rest through
// its public face.
class Recorder : public std::enable_shared_from_this<Recorder> {
public:
    static constexpr const char* assertionName = "Murmel meeting recording";

    // Writes meeting.json, vocabulary.json (only with words; both created
    // exclusively) and the first status.json ("starting", sequence 1).
    // Throws when any of them cannot be written.
    static std::shared_ptr<Recorder> make(std::shared_ptr<Executor> executor, std::shared_ptr<SessionArchive> archive,
                                          RecordingOptions options, RecordingDependencies dependencies, EpochPlan plan);

    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // ---- The run (RecorderRun.cpp)
    Task<RecordingOutcome> run();
    Task<void> start();
    std::shared_ptr<LiveTrack> makeLiveTrack(const std::string& track);
    RecorderExitSequence& exitSequence();
    // The exit record of a run that an error ended.
    RecorderExit failedRunExit(const std::exception_ptr& error) const;
    // The clean-up of every way out of `run`: both assertions released.
    void releaseAssertions();

    // ---- Status, warnings, answers and the journal
    RecorderStatusKeeper& statusKeeper() noexcept { return shared_.statusKeeper; }
    // Free bytes of the session's volume; none when they cannot be measured.
    using FreeBytes = std::optional<std::int64_t>;
    // The warnings a refresh raises or takes away written, then the values
    // of status.json in one write (RecorderStatusUpdates.cpp). `measured`:
    // free bytes the caller has just measured; without them they are
    // measured here, after the warnings are written.
    Task<void> refreshStatus(std::optional<FreeBytes> measured = std::nullopt);

    // ---- Power assertions and pending sleeps
    RecorderPower& power() noexcept { return shared_.power; }
    ControlRequest internalStopRequest(const std::string& sender);

    // ---- Capture epochs (RecorderCaptureEpochs; the ends here in RecorderCapture.cpp)
    RecorderCaptureEpochs& captureEpochs() noexcept { return *epochs_; }
    Task<void> failStart();
    Task<void> finishCancelled(std::string status);

    // ---- Inputs and effects (RecorderInputs.cpp)
    Task<void> runLoop();
    Task<void> apply(RecorderInput input);
    Task<std::optional<RecorderInput>> execute(RecorderEffect effect);

    // ---- The run loop (RecorderRunLoop), made by its first use
    RecorderRunLoop& loop();

    // ---- Stop (RecorderStop.cpp; its steps are RecorderStopPath's)
    Task<RecordingOutcome> stopPath();
    // The steps of one stop of this recording.
    RecorderStopPath makeStopPath();

    // ---- What tests and the workflow look at
    const std::shared_ptr<SessionArchive>& archive() const noexcept { return shared_.archive; }
    const RecorderMachine& machine() const noexcept { return shared_.machine; }
    const std::vector<std::string>& tracks() const noexcept { return shared_.tracks; }
    const std::map<std::string, std::shared_ptr<LiveTrack>>& live() const noexcept { return shared_.live; }
    const std::shared_ptr<EpochMonitor>& monitor() const noexcept { return shared_.monitor; }
    const std::shared_ptr<ChunkWriterPump>& pump() const noexcept { return shared_.pump; }
    const std::shared_ptr<MeetingCapture>& capture() const noexcept { return shared_.capture; }
    const EpochPlan& plan() const noexcept { return shared_.plan; }
    bool cancelled() const noexcept { return shared_.cancelled; }
    bool archiveOpen() const noexcept { return shared_.archiveOpen; }

    // The wall-clock time now, from the dependencies.
    Date now() const { return shared_.dependencies.now(); }
    // The environment of the recording's files, clocks and threads, from its services.
    const SystemEnv& env() const noexcept { return shared_.dependencies.services.env; }

    static const Log& log();

private:
    struct Private {};

public:
    Recorder(Private, std::shared_ptr<Executor> executor, std::shared_ptr<SessionArchive> archive,
             RecordingOptions options, RecordingDependencies dependencies, EpochPlan plan);

    // ---- What its parts (the capture epochs, the run loop, the stop path) call
    // No more frames: the pump finished, its runner awaited and the chunk
    // writer finished, closing and listing its open chunks. The errors met.
    Task<std::vector<std::exception_ptr>> drainWriter();
    // Cancels every live track, one after the other, each on a worker thread.
    Task<void> cancelLiveTracks();
    FreeBytes measureFreeBytes() const;
    // Runs `job` on a worker thread and awaits it.
    Task<void> onArchive(std::function<void(SessionArchive&)> job);
    // Finishes the archive as `status` keeping the writer lock for the exit
    // sequence; a failure is dropped (the exit record still tells).
    Task<void> finishArchive(std::string status);
    // The lease rule of the exit sequence.
    void applyLeaseRule(const std::shared_ptr<ProcessingLease>& lease);
    // The sessions folder where the tool looks a session ID up; empty when
    // it cannot be told.
    static std::filesystem::path defaultSessionsFolder();

private:
    // Every way out of `run`: the power source detached, then both
    // assertions released.
    void leaveRun();
    // The start's log line and the reporter's three messages.
    void announceStart();
    // After a run loop that threw: the live tracks cancelled, capture
    // stopped, the handlers restored and the chunk writer drained, so that
    // every chunk written is closed and listed. Failures are logged.
    Task<void> closeAfterLoopFailure(std::exception_ptr error);
    // The end of a run that an error ended: the archive finished as
    // transcription-incomplete when still open, then the exit record of
    // `failedRunExit` (or only the writer lock released when an exit record
    // is already written).
    Task<void> endFailedRun(std::exception_ptr error);
    // The archive finished "failed" and the exit record of a start that
    // failed, with `message`.
    Task<void> exitStartFailed(std::string message);
    // Writes the setup files and makes the status writer (construction).
    void writeSetupFiles();
    RecorderStatus initialStatus() const;
    std::vector<TrackStatus> trackStatuses(const std::map<std::string, EpochMonitor::TrackInfo>& info,
                                           const std::map<std::string, double>& backlog,
                                           const std::set<std::string>& stalled) const;
    void startWriterTask();
    Task<std::optional<std::string>> screenSnapshotText(RecorderPhase phase);
    // The start-up failure path: journals, finishes, writes the exit record
    // and throws.
    Task<void> failStartUp(std::exception_ptr error);
    static Task<void> answerRequestsOf(std::weak_ptr<Recorder> weak);
    // The warnings a status refresh raises or takes away, and the newest
    // live phrase (RecorderStatusUpdates.cpp).
    Task<void> warnAboutSystemAudio();
    Task<void> warnAboutDroppedAudio();
    Task<void> warnIfTranscriptionBehind();
    std::optional<std::string> newestPhrase() const;

    // The recording's state, handed to the parts.
    RecorderShared shared_;
    // Runs the chunk writer's pump on a worker thread.
    std::optional<TaskHandle<void>> writerTask_;
    std::unique_ptr<RecorderExitSequence> exitSequence_;
    // The run loop and what it has handled already; made by its first use.
    std::unique_ptr<RecorderRunLoop> loop_;
    // Starting, restarting and stopping capture, one epoch at a time.
    std::unique_ptr<RecorderCaptureEpochs> epochs_;
};

}  // namespace auren
