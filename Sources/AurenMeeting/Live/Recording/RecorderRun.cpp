/*
 * Carries one recording from its setup files through start, run loop and stop to its exit record.
 * run() is the spine: it takes the power assertion, awaits start(), hands control to the run loop,
 * and then takes the stop path or, after an error, the failure path. The methods share their state
 * through `shared_`, which the run loop and the capture epochs use as well. Order matters
 * throughout: the session clock exists only once capture has started, and the archive is finished
 * before the exit status is written. Slow archive and speech work is offloaded and awaited, so it
 * does not run on the recorder's executor.
 */
#include <unistd.h>

#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/NumberText.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Concurrency/TaskTimeouts.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenCore/Session/MeetingInfo.hpp"
#include "AurenCore/Session/MeetingVocabulary.hpp"
#include "AurenMeeting/Live/Control/RecorderChannel.hpp"
#include "AurenMeeting/Live/Recording/EpochPlanning.hpp"
#include "AurenMeeting/Live/Recording/Recorder.hpp"
#include "AurenMeeting/Live/Recording/RecorderCaptureEpochs.hpp"
#include "AurenMeeting/Live/Recording/RecorderRunLoop.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"

namespace auren {

using namespace std::string_literals;
using Details = std::map<std::string, std::string>;

// Builds a stop request of the same form as one read from the control inbox, so that the run loop
// can feed both to the state machine as a Control input. The status keeper learns the id before
// the caller has the request, and so before the machine can handle it.
ControlRequest Recorder::internalStopRequest(const std::string& sender) {
    ControlRequest request;
    request.schemaVersion = 1;
    request.id = newUUIDString();
    request.sessionID = shared_.archive->id();
    request.command = ControlCommand::stop;
    request.createdAt = now();
    request.sentAtNanos = RecorderChannel::continuousNanoseconds();
    request.sender = sender;
    shared_.statusKeeper.noteInternalRequest(request.id);
    return request;
}

const Log& Recorder::log() {
    static const Log logger("recorder");
    return logger;
}

// The setup files are written here and not in the constructor: by now a shared_ptr owns the
// recorder, so weak_from_this() works, and if a file cannot be written the complete object is
// destroyed through its destructor.
std::shared_ptr<Recorder> Recorder::make(std::shared_ptr<Executor> executor, std::shared_ptr<SessionArchive> archive,
                                         RecordingOptions options, RecordingDependencies dependencies,
                                         EpochPlan plan) {
    auto recorder = std::make_shared<Recorder>(Private{}, std::move(executor), std::move(archive), std::move(options),
                                               std::move(dependencies), std::move(plan));
    recorder->writeSetupFiles();
    return recorder;
}

Recorder::Recorder(Private, std::shared_ptr<Executor> executor, std::shared_ptr<SessionArchive> archive,
                   RecordingOptions options, RecordingDependencies dependencies, EpochPlan plan)
    : shared_(std::move(executor), std::move(archive), std::move(options), std::move(dependencies), std::move(plan),
              assertionName),
      epochs_(std::make_unique<RecorderCaptureEpochs>(*this, shared_)) {}

// Asks the tasks to end without waiting for them, as a destructor cannot co_await. The writer task
// holds its own copies of what it uses, so it may still be running when the recorder is gone.
Recorder::~Recorder() {
    if (shared_.consumer) shared_.consumer->cancel();
    if (shared_.follower) shared_.follower->cancel();
    shared_.pump->finish();
}

void Recorder::writeSetupFiles() {
    MeetingInfo info;
    info.schemaVersion = 1;
    info.sessionID = shared_.archive->id();
    // Only a recording of the microphone alone counts as in person; each other source is a call.
    info.mode = shared_.options.source == AudioSource::microphone ? MeetingMode::inPerson : MeetingMode::call;
    info.othersInRoom = shared_.options.othersInRoom;
    info.applicationBundleID = shared_.options.applicationBundleID;
    info.origin = MeetingOrigin::recorded;
    info.expectedSpeakers = shared_.options.expectedSpeakers;
    info.createdAt = now();
    // A single language is left out of the file: one entry writes nothing, two or more are written
    // whole.
    if (shared_.options.languages.size() >= 2) info.languages = shared_.options.languages;
    info.nameSource = shared_.options.nameSource;
    // Mode 0600 lets only the file's owner read or write it.
    AtomicFile::create(AurenJSON::encode(info, true), shared_.archive->directory() / "meeting.json", 0600, env());
    if (!shared_.options.vocabulary.empty()) {
        MeetingVocabulary vocabulary;
        vocabulary.schemaVersion = 1;
        vocabulary.strings = shared_.options.vocabulary;
        AtomicFile::create(AurenJSON::encode(vocabulary, true), shared_.archive->directory() / "vocabulary.json", 0600,
                          env());
    }
    // The status opens last, so a setup file that cannot be written throws before any status says
    // that the recording is starting.
    shared_.statusKeeper.open(StatusWriter::make({.session = shared_.archive->directory(),
                                           .initial = initialStatus(),
                                           .heartbeat = shared_.dependencies.tuning.tick,
                                           .timer = shared_.dependencies.timer,
                                           .workers = shared_.dependencies.services.workers,
                                           .observer = shared_.dependencies.statusObserver,
                                           .write = shared_.dependencies.statusWrite,
                                           .now = shared_.dependencies.now,
                                           .env = shared_.dependencies.services.env}));
}

RecorderStatus Recorder::initialStatus() const {
    RecorderStatus status;
    status.schemaVersion = 1;
    status.sessionID = shared_.archive->id();
    status.name = shared_.options.name;
    status.pid = static_cast<std::int32_t>(::getpid());
    status.phase = RecorderPhase::starting;
    status.sequence = 0;
    // One reading of the clock fills both fields, so the first status shows exactly equal times.
    status.startedAt = status.updatedAt = now();
    status.source = shared_.options.source;
    status.microphoneName = shared_.plan.microphoneName;
    // With system audio only there is no microphone, and the field stays unset instead of saying
    // false.
    if (shared_.options.source != AudioSource::system) {
        status.microphoneIsSystemDefault = shared_.options.microphone == MicrophoneSelection::systemDefault;
    }
    for (const auto& track : shared_.tracks) {
        TrackStatus entry;
        entry.track = track;
        // A track says live from the first status on, although start() prepares its speech session
        // only later.
        entry.transcription = shared_.options.recordOnly ? TranscriptionState::off : TranscriptionState::live;
        entry.stalled = false;
        status.tracks.push_back(entry);
    }
    return status;
}

// Runs `job` on a worker and resumes here when it is done; what the job throws comes out of the
// co_await. The closure shares ownership of the archive and holds the job itself, so neither
// depends on the caller's frame. The job is not given the stop token, so a cancellation cannot
// make it break off halfway.
Task<void> Recorder::onArchive(std::function<void(SessionArchive&)> job) {
    auto archive = shared_.archive;
    Task<void> work = offload([archive, job = std::move(job)](std::stop_token) { job(*archive); });
    co_await std::move(work);
}

Task<void> Recorder::finishArchive(std::string status) {
    try {
        auto finishing = [status](SessionArchive& archive) { archive.finish(status, true); };
        co_await onArchive(finishing);
    } catch (...) {
        // The exit record still says how the recording ended.
    }
    // Cleared even when finishing failed, so that endFailedRun() does not try a second time.
    shared_.archiveOpen = false;
}

// finishArchive() swallows its errors, so the exit status is written even when the archive cannot
// be finished.
Task<void> Recorder::exitStartFailed(std::string message) {
    co_await finishArchive(ArchiveStatus::failed);
    RecorderExit exit;
    exit.archiveStatus = ArchiveStatus::failed;
    exit.reason = StopReason::startFailed;
    exit.message = std::move(message);
    co_await exitSequence().exitStatus(exit);
}

// Built on first use, because weak_from_this() has no owner to refer to while the constructor
// runs. The services are read once, at that moment, so the first call must come after
// writeSetupFiles() has opened the status keeper. The callback holds the recorder weakly: a strong
// reference would form a cycle, since the recorder owns the sequence.
RecorderExitSequence& Recorder::exitSequence() {
    if (!exitSequence_) {
        std::weak_ptr<Recorder> weak = weak_from_this();
        exitSequence_ = std::make_unique<RecorderExitSequence>(RecorderExitSequence::Services{
            .executor = shared_.executor,
            .archive = shared_.archive,
            .status = shared_.statusKeeper.status(),
            .liveText = shared_.liveText,
            .tuning = shared_.dependencies.tuning,
            .timer = shared_.dependencies.timer,
            .exitStatusWait = shared_.dependencies.exitStatusWait,
            .answerRequests = [weak]() -> Task<void> { return answerRequestsOf(weak); },
            .workers = shared_.dependencies.services.workers});
    }
    return *exitSequence_;
}

// Takes the weak pointer by value, so it lives in the coroutine's frame and not in the closure
// that made the call. The locked pointer then keeps the recorder alive until the answers are done;
// with the recorder gone there is nothing to do.
Task<void> Recorder::answerRequestsOf(std::weak_ptr<Recorder> weak) {
    if (const auto recorder = weak.lock()) co_await recorder->statusKeeper().answerStoppedRequests();
}

// The callbacks capture the archive and the live text, never the recorder, so a track does not
// keep its recorder alive and may call them after it is gone.
std::shared_ptr<LiveTrack> Recorder::makeLiveTrack(const std::string& track) {
    LiveTrack::Parameters p{.env = shared_.dependencies.services.env};
    p.track = track;
    p.locale = shared_.options.locale;
    p.backend = shared_.options.backend;
    p.contextualStrings = shared_.options.vocabulary;
    p.makeSpeech = shared_.dependencies.makeSpeech;
    auto archive = shared_.archive;
    p.events = [archive](const std::string& kind, const std::map<std::string, std::string>& details) {
        archive->recordEvent(kind, details);
    };
    p.reporter = shared_.dependencies.reporter;
    p.showPhrases = shared_.options.liveText;
    p.timeouts = shared_.dependencies.timeouts;
    p.queueSeconds = shared_.dependencies.tuning.liveQueueSeconds;
    // A capacity of zero or less becomes 1.
    p.journalCapacity = std::max<std::int64_t>(shared_.dependencies.tuning.journalCapacity, 1);
    auto liveText = shared_.liveText;
    p.onVolatile = [liveText](const std::string& name, const std::vector<TranscriptSegment>& segments) {
        liveText->set(name, segments);
    };
    return LiveTrack::make(std::move(p), shared_.dependencies.services.workers);
}

// Prepares the live tracks, brings the plan up to date, starts capture as epoch 0 and only then
// makes the session clock. On failure it does not return normally: failStartUp() cleans up and
// throws.
Task<void> Recorder::start() {
    // The error is carried out of the handler because a coroutine may not co_await inside a catch
    // block; run() does the same.
    std::exception_ptr failure;
    try {
        if (!shared_.options.recordOnly) {
            for (const auto& name : shared_.tracks) {
                // Checked before each track and once more after the last, as preparing a session
                // can take long and the offloaded call may return normally despite a stop.
                if ((co_await currentToken()).stop_requested()) throw CancellationError();
                auto track = makeLiveTrack(name);
                // Stored before it is prepared, so that a track whose preparation fails is already
                // in `live` when failStartUp() cancels the live tracks.
                shared_.live[name] = track;
                Task<void> preparing = offload([track](std::stop_token token) { track->prepareSession(0, 0, token); });
                co_await std::move(preparing);
            }
        }
        if ((co_await currentToken()).stop_requested()) throw CancellationError();
        // The lid or the microphone may have changed while speech was being prepared, so the plan
        // given to make() is compared with one made now. When no new plan can be made the old one
        // stands. The status is touched only when the microphone's name differs.
        if (const auto fresh = epochs_->planNow(epochs_->lidIsOpen()); fresh && !(*fresh == shared_.plan)) {
            if (fresh->microphoneName != shared_.plan.microphoneName) {
                const auto name = fresh->microphoneName;
                auto change = [name](RecorderStatus& status) { status.microphoneName = name; };
                co_await shared_.statusKeeper.updateStatus(change);
            }
            shared_.plan = *fresh;
        }
        shared_.capture = shared_.dependencies.makeCapture();
        // From here on failStartUp() has a capture to stop, even if the start below never
        // completes.
        shared_.captureStopped = false;
        shared_.monitor->begin(0);
        CaptureRequest request;
        request.source = shared_.plan.source;
        request.applicationBundleID = shared_.options.applicationBundleID;
        request.timelineOffset = 0;
        request.microphone = shared_.options.microphone;
        request.screen = shared_.options.screen;
        // The capture is told the session's directory only when it also records the screen.
        if (shared_.options.screen) request.sessionDirectory = shared_.archive->directory();
        // The first start is bounded like every restart: a stuck audio server
        // must not hold the recording in "starting" for ever.
        auto capture = shared_.capture;
        const auto outcome = co_await epochs_->startWithinLimit(capture, request);
        // The ways a start can fail all become exceptions, so that one path below cleans up after
        // each of them.
        if (outcome.isCancelled()) throw CancellationError();
        if (outcome.isTimedOut()) throw AurenError::incomplete(epochs_->notStartedMessage());
        if (const auto error = outcome.error()) std::rethrow_exception(error);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await failStartUp(failure);
        co_return;
    }
    // The clock is based on the capture's own time origin, which is why it is made only after a
    // successful start. The run loop reads it from its first input on.
    shared_.clock = shared_.dependencies.makeClock(shared_.capture->hostTimeOrigin());
    {
        Details journaled{{"hostTimeOrigin"s, NumberText::describe(shared_.capture->hostTimeOrigin())}, {"epoch"s, "0"s}, {"timelineOffset"s, "0"s}};
        co_await shared_.statusKeeper.recordEvent(MeetingEventKind::captureStarted, std::move(journaled));
    }
    startWriterTask();
    epochs_->startConsumer(shared_.capture, 0);
}

// Undoes a partial start, journals the failure, writes the exit record and then always throws.
// Steps that fail on the way are not allowed to replace the start's own error.
Task<void> Recorder::failStartUp(std::exception_ptr error) {
    shared_.dependencies.stop->restoreDefaultHandlers();
    co_await cancelLiveTracks();
    if (shared_.capture && !shared_.captureStopped) {
        // Set before the wait, so that the capture counts as stopped even if the stop runs into
        // its limit. The result of the wait is not looked at.
        shared_.captureStopped = true;
        auto capture = shared_.capture;
        co_await awaitWithTimeout<void>(shared_.dependencies.timer, shared_.dependencies.timeouts.captureStop, {}, RecorderCaptureEpochs::stopTask(capture));
    }
    // A stopped token makes this a cancellation whatever the error was: a start that timed out
    // while the task was being cancelled is journaled as cancelled and leaves as
    // CancellationError.
    const bool cancellation = isCancellation(error) || (co_await currentToken()).stop_requested();
    std::map<std::string, std::string> details;
    if (cancellation) {
        details = {{"error"s, "Cancelled before capture started."s}, {"cancelled"s, "true"s}};
    } else {
        details = {{"error"s, errorDescription(error)}};
    }
    try {
        auto journal = [details](SessionArchive& archive) { archive.recordEvent(MeetingEventKind::startFailed, details); };
        co_await onArchive(journal);
    } catch (...) {
        log().error("Session %{public}s: cannot journal the failed start: %{private}s",
                    {shared_.archive->id(), errorDescription(std::current_exception())});
    }
    // The exit record carries the same text as the journal entry; both branches above set this
    // key.
    co_await exitStartFailed(details["error"]);
    log().error("Session %{public}s failed to start capture", {shared_.archive->id()});
    if (cancellation) throw CancellationError();
    std::rethrow_exception(error);
}

// Runs the pump on a worker. The closure copies the pump, the flag and the wake, so it does not
// touch the recorder.
void Recorder::startWriterTask() {
    auto pump = shared_.pump;
    auto failed = shared_.writerFailed;
    auto wake = shared_.wake;
    writerTask_ = startTask(shared_.dependencies.services.workers, [pump, failed, wake](std::stop_token token) {
        try {
            pump->run(token);
        } catch (...) {
            // The flag is set before the wake is sent. The other way round, the loop could wake,
            // see no failure and wait again until its next deadline.
            failed->withLock([](bool& value) { value = true; });
            wake->send();
            // Thrown on, so that the task itself also ends with the error.
            throw;
        }
    });
}

// Describes a run that ended in an error. The archive status comes from the manifest on disk,
// which endFailedRun() has had finished by then, and is incomplete when that cannot be read. An
// error that came before the machine had a stop reason is told as requested, with the error in the
// message.
RecorderExit Recorder::failedRunExit(const std::exception_ptr& error) const {
    RecorderExit exit;
    try {
        exit.archiveStatus = SessionArchive::readManifest(shared_.archive->directory(), shared_.archive->env()).status;
    } catch (...) {
        exit.archiveStatus = ArchiveStatus::incomplete;
    }
    exit.reason = shared_.machine.stopReason().value_or(StopReason::requested);
    exit.message = isCancellation(error) ? std::string("Cancelled.") : errorDescription(error);
    return exit;
}

void Recorder::releaseAssertions() { shared_.power.releaseAssertions(); }

// The run loop detaches the power source itself when it ends normally; this call covers a failed
// start and a loop that threw, which never got that far.
void Recorder::leaveRun() {
    if (shared_.dependencies.power) shared_.dependencies.power->detach();
    releaseAssertions();
}

void Recorder::announceStart() {
    log().notice("Session %{public}s started recording (%{public}s)",
                 {shared_.archive->id(), std::string(rawValue(shared_.options.source))});
    shared_.dependencies.reporter.message("Recording " + shared_.archive->id() + ": " + shared_.options.name);
    shared_.dependencies.reporter.message("Audio archive: " + shared_.archive->directory().string());
    shared_.dependencies.reporter.message(
        "Press Ctrl-C to stop. Source labels identify tracks, not individual speakers.");
}

// Capture is stopped before the writer is drained, so that the drain saves the last audio with no
// more coming in behind it. Errors here are logged only: the caller still holds the loop's error
// and rethrows it.
Task<void> Recorder::closeAfterLoopFailure(std::exception_ptr error) {
    log().error("Session %{public}s: the recording failed: %{private}s",
                {shared_.archive->id(), errorDescription(error)});
    try {
        co_await cancelLiveTracks();
        // A stop that fails logs its error itself; the run's own error is the one told.
        co_await epochs_->stopLastCapture();
    } catch (...) {
        log().error("Session %{public}s: cannot stop capture after the failure: %{private}s",
                    {shared_.archive->id(), errorDescription(std::current_exception())});
    }
    shared_.dependencies.stop->restoreDefaultHandlers();
    for (const auto& drainError : co_await drainWriter()) {
        log().error("Session %{public}s: cannot save the last audio after the failure: %{private}s",
                    {shared_.archive->id(), errorDescription(drainError)});
    }
}

Task<void> Recorder::endFailedRun(std::exception_ptr error) {
    if (shared_.archiveOpen) co_await finishArchive(ArchiveStatus::transcriptionIncomplete);
    // The stop path can fail after it has written the exit record. That record stands, and only
    // the writer lock is left to release.
    if (exitSequence().exitWritten()) {
        co_await exitSequence().releaseWriterLock();
    } else {
        RecorderExit exit = failedRunExit(error);
        co_await exitSequence().exitStatus(std::move(exit));
    }
}

Task<RecordingOutcome> Recorder::run() {
    // Held before start(), so that it also covers the preparation of speech and capture.
    shared_.power.holdPower(true);
    if (shared_.dependencies.power) shared_.dependencies.power->observe();
    shared_.archive->setJournalSync(JournalSync::interval(1.0));
    std::exception_ptr failure;
    try {
        co_await start();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        leaveRun();
        std::rethrow_exception(failure);
    }
    // Taken only after a successful start, so a failed one never holds the display.
    shared_.power.holdDisplay(true);
    announceStart();
    try {
        co_await runLoop();
    } catch (...) {
        failure = std::current_exception();
    }
    std::optional<RecordingOutcome> outcome;
    // Only a loop that threw goes this way. One that ended through a stop request, a cancellation
    // or a failed writer returned normally and takes the stop path.
    if (failure) {
        co_await closeAfterLoopFailure(failure);
    } else {
        try {
            outcome = co_await stopPath();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (outcome) {
        leaveRun();
        co_return std::move(*outcome);
    }
    // Reached from both failures. When it was the stop path that threw, closeAfterLoopFailure()
    // has not run. The assertions are released only afterwards, so power is held while the exit
    // record is written.
    co_await endFailedRun(failure);
    leaveRun();
    std::rethrow_exception(failure);
}

}  // namespace auren
