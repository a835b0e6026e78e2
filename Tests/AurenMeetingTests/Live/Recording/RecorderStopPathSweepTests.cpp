// A fault at every step of a recording's stop, on the recorder's own
// threads: the session archive is reopened for writing in the sweep's
// environment, and the recorder's queue, the workers it sends its writes to
// and their timer take that environment as their services', so that the
// chunk writer's drain, the manifest, the transcript, the journal,
// status.json and the exit record all reach the sweep's hooks through it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "AurenAudio/Recording/ChunkAudioFile.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenCore/Text/Joined.hpp"
#include "AurenMeeting/Live/Recording/ExitStatusWait.hpp"
#include "AurenMeeting/Live/Recording/RecorderQueue.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/SessionRecovery.hpp"
#include "RecordingTestSupport.hpp"
#include "Support/FaultSweep.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace RecorderStopPathSweepTests {

using namespace testsupport;
namespace fs = std::filesystem;

// The session a recording writes into, made in `root` before the
// operation: created (still "recording", its journal flushed) and let go, to
// be reopened by the recording's writer.
void prepareSession(const fs::path& root) {
    SessionArchive::create(root, {.name = "Standup",
                                  .source = AudioSource::microphone,
                                  .locale = "en-CA",
                                  .backend = SpeechBackend::speech,
                                  .env = testsupport::testEnv()})
        ->releaseLock();
}

// The session prepared in `root` reopened as its writer in the sweep's
// environment `env` (its manifest, journal, transcript and chunk list written
// through it), and a recorder made on it with `env` as its services' (its
// threads started through it), run with a second of audio captured and
// transcribed live and a stop asked for at once, to the end of its stop;
// then, as the tool's process does, the exit record awaited when it had to be
// retried. Everything the run made is gone when it returns: its threads
// joined, its locks let go.
void stopRecording(const fs::path& root, const SystemEnv& env) {
    std::shared_ptr<SessionArchive> session = SessionArchive::open(FaultSweep::onlyFolderIn(root), env);
    WorkerPool workers(WorkerPool::defaultMaxThreads, "sweep-worker", env.startThread);
    std::shared_ptr<RecorderQueue> queue =
        std::make_shared<RecorderQueue>("sweep-recorder", RecordingServices{workers, env});
    const std::shared_ptr<Executor> executor = queue;
    auto capture = std::make_shared<FakeCapture>();
    auto clock = std::make_shared<ManualSessionClock>(0);
    FakeSpeechFactory speech;
    speech.configure = [](FakeSpeechSession& made) { made.finishResult = {segment("SPOKEN", 0.2, 0.8)}; };
    const auto exitWait = std::make_shared<ExitStatusWait>();
    // Asked to stop before the run begins: its first pass stops the
    // recording, as Ctrl-C would; the audio captured before that is saved.
    const auto stop = std::make_shared<CountingStopSource>();
    stop->stop = true;
    stop->signal = false;
    RecordingDependencies d = RecordingDependencies::make({
        .services = {workers, env},
        .makeCapture = [capture]() -> std::shared_ptr<MeetingCapture> { return capture; },
        .makeSpeech = speech.function(),
        .stop = stop,
        .reporter = RecordingReporter{nullptr, [](const std::string&) {}},
        .makeClock = [clock](double) -> std::shared_ptr<SessionClock> { return clock; },
        .freeSpace = std::make_shared<FixedFreeSpace>(std::int64_t{100'000'000'000}),
        .timeouts = StopTimeouts::standard,
        .power = std::make_shared<FakePower>(),
        .makePowerAssertion = [](const std::string&) -> std::shared_ptr<PowerAssertionHandle> {
            return std::make_shared<FakeAssertion>();
        },
        .findInputDevices = [] { return RecordingDependencies::placeholderDevices; },
    });
    d.makeStartingClock = [clock] { return std::static_pointer_cast<SessionClock>(clock); };
    d.hostTime = [] { return 1000.0; };
    d.exitStatusWait = exitWait;
    // The control folder is looked at on the loop's passes only.
    d.watchFolder = nullptr;
    // No heartbeat and no poll falls due during the run; a retried exit
    // record is tried again at once.
    d.tuning.tick = std::chrono::hours(1);
    d.tuning.stoppedPoll = std::chrono::hours(1);
    d.tuning.exitRetry = std::chrono::milliseconds(1);
    d.tuning.exitRetryLimit = std::chrono::milliseconds(5);
    d.postProcess = [](const fs::path&, std::shared_ptr<ProcessingLease> lease,
                       RecordingDependencies::ProgressCallback, std::stop_token) {
        if (!lease) throw std::runtime_error("post-processing ran without the processing lease");
        PostProcessingRecord record;
        record.state = PostProcessingState::succeeded;
        return record;
    };
    RecordingOptions options;
    options.name = "Standup";
    options.source = AudioSource::microphone;
    options.locale = "en-CA";
    options.root = session->directory().parent_path();
    options.microphone = RecordingOptions::microphoneFor(AudioSource::microphone);
    const auto plan = EpochPlanning::make(options, RecordingDependencies::placeholderDevices, true);

    const auto offered = capture->stream->offer(
        CapturedAudio{"mic", PCMFrame(std::vector<float>(48000, 0.01f), 48000, 1, 0), false, std::nullopt});
    if (offered != CapturedAudioStream::Offer::accepted) throw std::runtime_error("the audio was not taken");
    std::shared_ptr<Recorder> recorder = Recorder::make(executor, session, options, std::move(d), plan.value_or(EpochPlan{}));
    session.reset();
    std::exception_ptr failure;
    try {
        launch(executor, recorder->run()).get();
    } catch (...) {
        failure = std::current_exception();
    }
    recorder.reset();
    if (exitWait->retrying() && !exitWait->finished()) throw std::runtime_error("the exit record was never written");
    if (failure) std::rethrow_exception(failure);
}

// What a reader of the session sees, through the session's own readers: the
// manifest's status, the audio it lists (each chunk read back as declared),
// the current transcript's segments and the exit record of status.json. A
// file half-written is a reader's failure.
std::string sessionView(const fs::path& root) {
    const fs::path session = FaultSweep::onlyFolderIn(root);
    const SessionManifest manifest = SessionArchive::readManifest(session, testsupport::testEnv());
    std::string view = manifest.status + "; audio";
    for (const auto& chunk : manifest.chunks) {
        const auto declared = ChunkAudioFile::readDeclared(session / chunk.relativePath, testsupport::testEnv());
        if (declared.frames != chunk.frameCount) {
            throw std::runtime_error(chunk.relativePath + " holds " + std::to_string(declared.frames) + " frames, not " +
                                     std::to_string(chunk.frameCount));
        }
        view += " " + chunk.relativePath + " (" + std::to_string(chunk.frameCount) + " frames)";
    }
    view += "; transcript";
    if (const auto id = SessionArchive::currentTranscriptID(session, testsupport::testEnv())) {
        const auto transcript = AtomicFile::readJSON<Transcript>(SessionPaths::transcript(*id, session), 1 << 24, testsupport::testEnv());
        view += " " + joined(idsOf(transcript.segments), " ");
    } else {
        view += " none";
    }
    view += "; exit";
    if (fs::exists(session / "status.json")) {
        const auto status = statusFile(session);
        if (status.exit) {
            view += " " + status.exit->archiveStatus;
            if (status.exit->postprocessing) view += " " + status.exit->postprocessing->rawValue;
        } else {
            view += " none";
        }
    } else {
        view += " none";
    }
    return view;
}

// What a user does after a recording that failed or was killed: a session
// not complete is recovered (murmel session recover, as the recorder's
// message says); a complete one needs nothing.
void recoverIfUnfinished(const fs::path& root) {
    const fs::path session = FaultSweep::onlyFolderIn(root);
    if (SessionArchive::readManifest(session, testsupport::testEnv()).status != ArchiveStatus::complete) {
        SessionRecovery::recover(session, testsupport::testEnv());
    }
}

const std::string audio = "audio audio/mic/000001.caf (48000 frames)";
const std::string saved = "complete; " + audio + "; transcript SPOKEN; exit complete succeeded";

// A recording asked to stop at once with a second of audio, faulted at every
// step of the file layer, on every thread the recorder writes from: the
// audio, the transcript, the manifest and status.json read as before, as
// after, or as one of the steps of the stop in between; what a failure or a
// kill leaves, recovery (what the user is told to run) takes in. A run that
// reports success has saved everything.
TEST(RecorderStopPathFaultSweep, AFaultAtAnyStepOfTheStopLeavesTheAudioAndWhatWasSavedReadable) {
    const auto counts = FaultSweep::run({
        .name = "recorder stop path",
        .prepare = prepareSession,
        .operate =
            [&](const fs::path& root, const SystemEnv& env) {
                stopRecording(root, env);
                // The sweep takes a state of `alsoAfter` for good even after
                // a success: a success must have saved everything.
                EXPECT_EQ(sessionView(root), saved) << "the recording reported success";
            },
        .state = sessionView,
        .repeat = [](const std::filesystem::path& root, const SystemEnv&) { recoverIfUnfinished(root); },
        // The steps of the stop, each durable before the next: the last
        // chunk listed as the writer is drained, the status "processing",
        // the transcript saved (its pointer moved last), then the archive
        // finished and the exit record written.
        .between = {"recording; " + audio + "; transcript none; exit none",
                    "processing; " + audio + "; transcript none; exit none",
                    "processing; " + audio + "; transcript SPOKEN; exit none"},
        .alsoAfter = {
            // Killed after the archive was finished and before the exit
            // record: the session is whole; status.json keeps the phase it
            // had, as after any kill of the recorder.
            "complete; " + audio + "; transcript SPOKEN; exit none",
            // Recovered after a kill or a failure: before the chunk was
            // written (or, after a power cut, before it was listed), the
            // session has no audio; after, the chunk is taken in, with the
            // transcript once it was saved.
            "interrupted; audio; transcript none; exit none",
            "interrupted; " + audio + "; transcript none; exit none",
            "interrupted; " + audio + "; transcript SPOKEN; exit none",
            // The chunk writer failed: the recording ends incomplete, saying
            // so, with its exit record; recovery takes in the chunk when the
            // file was written whole.
            "incomplete; audio; transcript none; exit incomplete",
            "incomplete; " + audio + "; transcript none; exit incomplete",
            // A later step failed (the transcript, the journal, the
            // manifest): the archive is finished as transcription-incomplete,
            // saying so, with the transcript when it was saved.
            "transcriptionIncomplete; " + audio + "; transcript none; exit transcriptionIncomplete",
            "transcriptionIncomplete; " + audio + "; transcript SPOKEN; exit transcriptionIncomplete",
        },
    });
    // The recorder's threads are reached: the chunk, the transcript, the
    // manifest and the exit record are written on workers, only meeting.json
    // and the first status.json on the thread that makes the recorder.
    EXPECT_GE(counts.steps, 40);
    EXPECT_GE(counts.killPoints, 40);
    EXPECT_GE(counts.powerLossPoints, 10);
}

}  // namespace RecorderStopPathSweepTests
}  // namespace auren
