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
#include "AurenCore/Session/TrackName.hpp"
#include "AurenMeeting/Live/Control/RecorderChannel.hpp"
#include "AurenMeeting/Live/Recorder/ManualSessionClock.hpp"
#include "AurenMeeting/Live/Recording/EpochPlanning.hpp"
#include "AurenMeeting/Live/Recording/Recorder.hpp"
#include "AurenMeeting/Live/Recording/RecorderCaptureEpochs.hpp"
#include "AurenMeeting/Live/Recording/RecorderRunLoop.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"

namespace auren {

using namespace std::string_literals;
using Details = std::map<std::string, std::string>;

ControlRequest Recorder::internalStopRequest(const std::string& sender) {
    ControlRequest request;
    request.schemaVersion = 1;
    request.id = newUUIDString();
    request.sessionID = archive_->id();
    request.command = ControlCommand::stop;
    request.createdAt = now();
    request.sentAtNanos = RecorderChannel::continuousNanoseconds();
    request.sender = sender;
    statusKeeper_.noteInternalRequest(request.id);
    return request;
}

const Log& Recorder::log() {
    static const Log logger("recorder");
    return logger;
}

namespace {

std::vector<std::string> tracksOf(AudioSource source) {
    switch (source) {
        case AudioSource::microphone: return {TrackName::microphone};
        case AudioSource::system: return {TrackName::system};
        case AudioSource::microphoneAndSystem: return {TrackName::microphone, TrackName::system};
    }
    return {};
}

// The dependencies with the services' timer and wall clock where they name
// none.
RecordingDependencies completed(RecordingDependencies dependencies) {
    if (!dependencies.timer) dependencies.timer = dependencies.services.workers.get().timer();
    if (!dependencies.now) dependencies.now = [env = dependencies.services.env] { return env.get().wallNow(); };
    return dependencies;
}

}  // namespace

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
    : executor_(std::move(executor)),
      options_(std::move(options)),
      dependencies_(completed(std::move(dependencies))),
      archive_(std::move(archive)),
      monitor_(std::make_shared<EpochMonitor>()),
      tracks_(tracksOf(options_.source)),
      machine_(tracks_, dependencies_.tuning.watchdog),
      clock_(dependencies_.makeStartingClock ? dependencies_.makeStartingClock()
                                             : std::make_shared<ManualSessionClock>(0)),
      plan_(std::move(plan)),
      power_(RecorderPower::Services{dependencies_.makePowerAssertion, dependencies_.makeDisplayAssertion,
                                     dependencies_.power, assertionName, archive_->id()}),
      statusKeeper_(RecorderStatusKeeper::Services{
          archive_, dependencies_.timer, &power_, dependencies_.reporter, dependencies_.now,
          [this](RecorderWarning given) {
              const auto& watchdog = machine_.watchdog();
              return RecorderWarningPolicy::shownForm(std::move(given), systemAudioUnavailable(),
                                                      watchdog.stalledTracks(), watchdog.stallSeconds());
          },
          [this] { return archiveOpen_; }}),
      epochs_(std::make_unique<RecorderCaptureEpochs>(*this)) {
    writer_ = std::make_shared<AudioChunkWriter>(archive_, 30.0, false, AudioChunkWriter::defaultFlushSeconds, false,
                                                 dependencies_.services.env);
    pump_ = std::make_shared<ChunkWriterPump>(ChunkWriterPump::Writer::of(writer_),
                                              dependencies_.tuning.pumpCapacitySeconds);
    liveText_ = LiveTextPublisher::make(archive_->directory(), dependencies_.services.workers,
                                        dependencies_.services.env);
}

Recorder::~Recorder() {
    if (consumer_) consumer_->cancel();
    pump_->finish();
}

void Recorder::writeSetupFiles() {
    MeetingInfo info;
    info.schemaVersion = 1;
    info.sessionID = archive_->id();
    info.mode = options_.source == AudioSource::microphone ? MeetingMode::inPerson : MeetingMode::call;
    info.othersInRoom = options_.othersInRoom;
    info.applicationBundleID = options_.applicationBundleID;
    info.origin = MeetingOrigin::recorded;
    info.expectedSpeakers = options_.expectedSpeakers;
    info.createdAt = now();
    if (options_.languages.size() >= 2) info.languages = options_.languages;
    info.nameSource = options_.nameSource;
    AtomicFile::create(AurenJSON::encode(info, true), archive_->directory() / "meeting.json", 0600, env());
    if (!options_.vocabulary.empty()) {
        MeetingVocabulary vocabulary;
        vocabulary.schemaVersion = 1;
        vocabulary.strings = options_.vocabulary;
        AtomicFile::create(AurenJSON::encode(vocabulary, true), archive_->directory() / "vocabulary.json", 0600,
                          env());
    }
    statusKeeper_.open(StatusWriter::make({.session = archive_->directory(),
                                           .initial = initialStatus(),
                                           .heartbeat = dependencies_.tuning.tick,
                                           .timer = dependencies_.timer,
                                           .workers = dependencies_.services.workers,
                                           .observer = dependencies_.statusObserver,
                                           .write = dependencies_.statusWrite,
                                           .now = dependencies_.now,
                                           .env = dependencies_.services.env}));
}

RecorderStatus Recorder::initialStatus() const {
    RecorderStatus status;
    status.schemaVersion = 1;
    status.sessionID = archive_->id();
    status.name = options_.name;
    status.pid = static_cast<std::int32_t>(::getpid());
    status.phase = RecorderPhase::starting;
    status.sequence = 0;
    status.startedAt = status.updatedAt = now();
    status.source = options_.source;
    status.microphoneName = plan_.microphoneName;
    if (options_.source != AudioSource::system) {
        status.microphoneIsSystemDefault = options_.microphone == MicrophoneSelection::systemDefault;
    }
    for (const auto& track : tracks_) {
        TrackStatus entry;
        entry.track = track;
        entry.transcription = options_.recordOnly ? TranscriptionState::off : TranscriptionState::live;
        entry.stalled = false;
        status.tracks.push_back(entry);
    }
    return status;
}

Task<void> Recorder::onArchive(std::function<void(SessionArchive&)> job) {
    auto archive = archive_;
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
    archiveOpen_ = false;
}

Task<void> Recorder::exitStartFailed(std::string message) {
    co_await finishArchive(ArchiveStatus::failed);
    RecorderExit exit;
    exit.archiveStatus = ArchiveStatus::failed;
    exit.reason = StopReason::startFailed;
    exit.message = std::move(message);
    co_await exitSequence().exitStatus(exit);
}

RecorderExitSequence& Recorder::exitSequence() {
    if (!exitSequence_) {
        std::weak_ptr<Recorder> weak = weak_from_this();
        exitSequence_ = std::make_unique<RecorderExitSequence>(RecorderExitSequence::Services{
            .executor = executor_,
            .archive = archive_,
            .status = statusKeeper_.status(),
            .liveText = liveText_,
            .tuning = dependencies_.tuning,
            .timer = dependencies_.timer,
            .exitStatusWait = dependencies_.exitStatusWait,
            .answerRequests = [weak]() -> Task<void> { return answerRequestsOf(weak); },
            .workers = dependencies_.services.workers});
    }
    return *exitSequence_;
}

Task<void> Recorder::answerRequestsOf(std::weak_ptr<Recorder> weak) {
    if (const auto recorder = weak.lock()) co_await recorder->statusKeeper().answerStoppedRequests();
}

std::shared_ptr<LiveTrack> Recorder::makeLiveTrack(const std::string& track) {
    LiveTrack::Parameters p{.env = dependencies_.services.env};
    p.track = track;
    p.locale = options_.locale;
    p.backend = options_.backend;
    p.contextualStrings = options_.vocabulary;
    p.makeSpeech = dependencies_.makeSpeech;
    auto archive = archive_;
    p.events = [archive](const std::string& kind, const std::map<std::string, std::string>& details) {
        archive->recordEvent(kind, details);
    };
    p.reporter = dependencies_.reporter;
    p.showPhrases = options_.liveText;
    p.timeouts = dependencies_.timeouts;
    p.queueSeconds = dependencies_.tuning.liveQueueSeconds;
    p.journalCapacity = std::max<std::int64_t>(dependencies_.tuning.journalCapacity, 1);
    auto liveText = liveText_;
    p.onVolatile = [liveText](const std::string& name, const std::vector<TranscriptSegment>& segments) {
        liveText->set(name, segments);
    };
    return LiveTrack::make(std::move(p), dependencies_.services.workers);
}

Task<void> Recorder::start() {
    std::exception_ptr failure;
    try {
        if (!options_.recordOnly) {
            for (const auto& name : tracks_) {
                if ((co_await currentToken()).stop_requested()) throw CancellationError();
                auto track = makeLiveTrack(name);
                live_[name] = track;
                Task<void> preparing = offload([track](std::stop_token token) { track->prepareSession(0, 0, token); });
                co_await std::move(preparing);
            }
        }
        if ((co_await currentToken()).stop_requested()) throw CancellationError();
        if (const auto fresh = epochs_->planNow(epochs_->lidIsOpen()); fresh && !(*fresh == plan_)) {
            if (fresh->microphoneName != plan_.microphoneName) {
                const auto name = fresh->microphoneName;
                auto change = [name](RecorderStatus& status) { status.microphoneName = name; };
                co_await statusKeeper_.updateStatus(change);
            }
            plan_ = *fresh;
        }
        capture_ = dependencies_.makeCapture();
        captureStopped_ = false;
        monitor_->begin(0);
        CaptureRequest request;
        request.source = plan_.source;
        request.applicationBundleID = options_.applicationBundleID;
        request.timelineOffset = 0;
        request.microphone = options_.microphone;
        request.screen = options_.screen;
        if (options_.screen) request.sessionDirectory = archive_->directory();
        // The first start is bounded like every restart: a stuck audio server
        // must not hold the recording in "starting" for ever.
        auto capture = capture_;
        const auto outcome = co_await epochs_->startWithinLimit(capture, request);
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
    clock_ = dependencies_.makeClock(capture_->hostTimeOrigin());
    {
        Details journaled{{"hostTimeOrigin"s, NumberText::describe(capture_->hostTimeOrigin())}, {"epoch"s, "0"s}, {"timelineOffset"s, "0"s}};
        co_await statusKeeper_.recordEvent(MeetingEventKind::captureStarted, std::move(journaled));
    }
    startWriterTask();
    epochs_->startConsumer(capture_, 0);
}

Task<void> Recorder::failStartUp(std::exception_ptr error) {
    dependencies_.stop->restoreDefaultHandlers();
    co_await cancelLiveTracks();
    if (capture_ && !captureStopped_) {
        captureStopped_ = true;
        auto capture = capture_;
        co_await awaitWithTimeout<void>(dependencies_.timer, dependencies_.timeouts.captureStop, {}, RecorderCaptureEpochs::stopTask(capture));
    }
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
                    {archive_->id(), errorDescription(std::current_exception())});
    }
    co_await exitStartFailed(details["error"]);
    log().error("Session %{public}s failed to start capture", {archive_->id()});
    if (cancellation) throw CancellationError();
    std::rethrow_exception(error);
}

void Recorder::startWriterTask() {
    auto pump = pump_;
    auto failed = writerFailed_;
    auto wake = wake_;
    writerTask_ = startTask(dependencies_.services.workers, [pump, failed, wake](std::stop_token token) {
        try {
            pump->run(token);
        } catch (...) {
            failed->withLock([](bool& value) { value = true; });
            wake->send();
            throw;
        }
    });
}

RecorderExit Recorder::failedRunExit(const std::exception_ptr& error) const {
    RecorderExit exit;
    try {
        exit.archiveStatus = SessionArchive::readManifest(archive_->directory(), archive_->env()).status;
    } catch (...) {
        exit.archiveStatus = ArchiveStatus::incomplete;
    }
    exit.reason = machine_.stopReason().value_or(StopReason::requested);
    exit.message = isCancellation(error) ? std::string("Cancelled.") : errorDescription(error);
    return exit;
}

void Recorder::releaseAssertions() { power_.releaseAssertions(); }

void Recorder::leaveRun() {
    if (dependencies_.power) dependencies_.power->detach();
    releaseAssertions();
}

void Recorder::announceStart() {
    log().notice("Session %{public}s started recording (%{public}s)", {archive_->id(), std::string(rawValue(options_.source))});
    dependencies_.reporter.message("Recording " + archive_->id() + ": " + options_.name);
    dependencies_.reporter.message("Audio archive: " + archive_->directory().string());
    dependencies_.reporter.message("Press Ctrl-C to stop. Source labels identify tracks, not individual speakers.");
}

Task<void> Recorder::closeAfterLoopFailure(std::exception_ptr error) {
    log().error("Session %{public}s: the recording failed: %{private}s", {archive_->id(), errorDescription(error)});
    try {
        co_await cancelLiveTracks();
        // A stop that fails logs its error itself; the run's own error is the one told.
        co_await epochs_->stopLastCapture();
    } catch (...) {
        log().error("Session %{public}s: cannot stop capture after the failure: %{private}s",
                    {archive_->id(), errorDescription(std::current_exception())});
    }
    dependencies_.stop->restoreDefaultHandlers();
    for (const auto& drainError : co_await drainWriter()) {
        log().error("Session %{public}s: cannot save the last audio after the failure: %{private}s",
                    {archive_->id(), errorDescription(drainError)});
    }
}

Task<void> Recorder::endFailedRun(std::exception_ptr error) {
    if (archiveOpen_) co_await finishArchive(ArchiveStatus::transcriptionIncomplete);
    if (exitSequence().exitWritten()) {
        co_await exitSequence().releaseWriterLock();
    } else {
        RecorderExit exit = failedRunExit(error);
        co_await exitSequence().exitStatus(std::move(exit));
    }
}

Task<RecordingOutcome> Recorder::run() {
    power_.holdPower(true);
    if (dependencies_.power) dependencies_.power->observe();
    archive_->setJournalSync(JournalSync::interval(1.0));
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
    power_.holdDisplay(true);
    announceStart();
    try {
        co_await runLoop();
    } catch (...) {
        failure = std::current_exception();
    }
    std::optional<RecordingOutcome> outcome;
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
    co_await endFailedRun(failure);
    leaveRun();
    std::rethrow_exception(failure);
}

}  // namespace auren
