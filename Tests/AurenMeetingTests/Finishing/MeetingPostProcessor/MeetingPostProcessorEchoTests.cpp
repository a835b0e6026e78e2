/*
 * Drives the echo check of a finished meeting on copies of short recorded calls, with the free
 * space, the clock, the voice sample extractor and the stop request under the test's control.
 * CallRecordings records a call when it is first asked for, and RecordedCall copies it, so a test
 * may damage its files without touching the others. A test sets the fields of RecordedCall first
 * and then calls check(), which builds a processor from them. Progress comes back through the
 * journal into reports, results through the stage recorder, and the files under derived/ show what
 * was rendered. The later tests call the voice sample sync and the forget guard directly.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenAudio/Recording/AudioChunkWriter.hpp"
#include "AurenAudio/Rendering/TrackRenderer.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/MeetingPostProcessor.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Echo/EchoAnalysisStage.hpp"
#include "AurenMeeting/Model/SessionModel/EchoMaskStore.hpp"
#include "AurenMeeting/Model/SessionModel/SessionMeetingInfo.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Session/AudioDeletedRecord.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "LiveSessionTestSupport.hpp"
#include "Finishing/VoiceSamples/LearnedSample.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace MeetingPostProcessorEchoTests {

namespace fs = std::filesystem;
using testsupport::writeFile;

// The rate of all the recorded audio here, so a length in seconds times rate is a sample count: 2
// * rate is 32000 samples.
constexpr std::int64_t rate = 16000;
const std::string echoReportText = "Finding microphone echo…";
const std::string diskSentence = "Not enough disk space to prepare the audio for the echo check.";
const std::string extractorError = "The voice model is not installed.";
// Built from extractorError, which must stay defined above it: globals of one source file are
// initialised in the order of their definitions.
const std::string syncNote = "A voice sample learned from this meeting could not be updated: " + extractorError;

std::vector<float> tone(std::int64_t count, double hertz) {
    std::vector<float> samples(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The phase is worked out in double and narrowed only at the end, which keeps the tone
        // steady over the whole length. The peak is 0.2, well inside full scale.
        samples[i] = 0.2F * static_cast<float>(std::sin(2 * 3.141592653589793 * hertz * static_cast<double>(i) / rate));
    }
    return samples;
}

// Free space as a test sets it: a fixed answer, or an error when none; it
// notes the folders it is asked about and runs `onAsk` first.
struct ProbedSpace final : FreeSpaceProvider {
    // The default is 2^40 bytes, about 1.1 terabytes, so free space plays no part unless a test
    // lowers it.
    std::optional<std::int64_t> bytes = std::int64_t{1} << 40;
    std::function<void()> onAsk;
    // Mutable because the overridden method is const, yet the tests need to see which folders were
    // asked about and how often.
    mutable std::vector<fs::path> asked;

    std::int64_t availableBytes(const fs::path& url) const override {
        // Noted before the hook and before the throw, so a query that fails still counts as asked.
        asked.push_back(url);
        if (onAsk) onAsk();
        if (!bytes) throw AurenError::io("Cannot measure the disk.");
        return *bytes;
    }
};

// Finished calls of two seconds on both tracks, or on the microphone only,
// each recorded when first asked for.
class CallRecordings {
public:
    const fs::path& bothTracks() { return recorded(bothTracks_, true); }
    const fs::path& microphoneOnly() { return recorded(microphoneOnly_, false); }
    // A call of twelve seconds (one window of the delay search) whose
    // microphone heard only the room: two unrelated noises.
    const fs::path& headphones() {
        if (!headphones_) {
            headphones_ = std::make_unique<testsupport::LiveSessionFixture>();
            // A fixed seed keeps the noise the same from run to run, so the result of the delay
            // search does not vary.
            std::mt19937 random(11);
            std::uniform_real_distribution<float> noise(-0.1F, 0.1F);
            std::vector<float> call(static_cast<std::size_t>(12 * rate));
            std::vector<float> room(call.size());
            // Each sample takes two separate draws, one per track. The tracks therefore share no
            // signal, and no delay between them can line them up.
            for (std::size_t i = 0; i < call.size(); ++i) {
                call[i] = noise(random);
                room[i] = noise(random);
            }
            AudioChunkWriter writer(headphones_->archive(), 30, true);
            writer.append(CapturedAudio{"mic", PCMFrame(room, rate, 1, 0)});
            writer.append(CapturedAudio{"system", PCMFrame(call, rate, 1, 0)});
            // The writer is finished and the session closed before the path is handed out, so a
            // copy is always taken of a completed call.
            writer.finish();
            headphones_->close();
        }
        return headphones_->session();
    }

private:
    // Fills the slot on the first request and reuses it afterwards. The returned reference points
    // into the fixture, so it is valid until TearDownTestSuite drops the recordings.
    static const fs::path& recorded(std::unique_ptr<testsupport::LiveSessionFixture>& slot, bool withSystem) {
        if (!slot) {
            slot = std::make_unique<testsupport::LiveSessionFixture>();
            AudioChunkWriter writer(slot->archive(), 30, true);
            // The tracks carry tones of different pitch, 440 Hz on the microphone and 660 Hz on
            // the system side, each of 32000 samples or two seconds.
            writer.append(CapturedAudio{"mic", PCMFrame(tone(2 * rate, 440), rate, 1, 0)});
            if (withSystem) writer.append(CapturedAudio{"system", PCMFrame(tone(2 * rate, 660), rate, 1, 0)});
            writer.finish();
            slot->close();
        }
        return slot->session();
    }

    std::unique_ptr<testsupport::LiveSessionFixture> bothTracks_;
    std::unique_ptr<testsupport::LiveSessionFixture> microphoneOnly_;
    std::unique_ptr<testsupport::LiveSessionFixture> headphones_;
};

// The suite's recorded calls, made once and copied for each test.
class MeetingPostProcessorEcho : public ::testing::Test {
protected:
    // Only the empty holder is made here; the calls themselves are recorded on demand. Dropping it
    // in TearDownTestSuite releases the fixtures while the test program is still running, not
    // during static destruction.
    static void SetUpTestSuite() { recordings_ = std::make_unique<CallRecordings>(); }
    static void TearDownTestSuite() { recordings_.reset(); }
    static CallRecordings& recordings() { return *recordings_; }

private:
    static inline std::unique_ptr<CallRecordings> recordings_;
};

// A copy of a recorded call, with a real people store, a journal whose
// reports are kept, a recorder on a clock the test moves, and an extractor
// factory that counts its calls and fails.
class RecordedCall {
    // First, as the members below are made from them.
    testsupport::TemporaryFolder root_;
    // Kept apart from the session's folder, and declared above store, whose default initializer
    // takes its path from here.
    testsupport::TemporaryFolder people_;
    fs::path session_;

public:
    explicit RecordedCall(const fs::path& recording) : session_(testsupport::copySession(recording, root_.path())) {
        // Read from the copy and kept in memory, so a test can alter the manifest it hands to the
        // processor without changing the one on disk.
        manifest = SessionArchive::readManifest(session(), testsupport::testEnv());
        PostProcessingRecord first;
        first.sessionID = manifest.id;
        first.state = PostProcessingState::running;
        journal_ = std::make_shared<ProcessingJournal>(
            session(), first,
            [this](const PostProcessingProgress& report) {
                // Stored before the hook runs, so a report that makes the hook request a stop or
                // move the clock is itself still in the list.
                reports.push_back(report);
                if (onReport) onReport(report);
            },
            ProcessingJournal::Effects::live(testsupport::testEnv()));
        // The recorder reads the clock through the lambda, so measured time passes only when a
        // test adds to clock.
        recorder = std::make_unique<StageRecorder>(journal_, [this] { return clock; });
    }
    // The journal's callback and the recorder's clock both hold this object's address; a copy
    // would leave them pointing at the original.
    RecordedCall(const RecordedCall&) = delete;
    RecordedCall& operator=(const RecordedCall&) = delete;

    const fs::path& session() const { return session_; }
    const std::string& id() const { return manifest.id; }

    // Makes a new processor on each call from the present values of the fields, so changes to
    // options, withPeople or withFactory take effect at the next call and not on a processor
    // already made.
    MeetingPostProcessor processor() {
        VoiceSampleSource source = VoiceSampleSource::none();
        if (withFactory) {
            source = VoiceSampleSource::make([this](const fs::path&) -> std::shared_ptr<VoiceSampleExtractor> {
                // Counts before it throws, so extractorsMade is the number of attempts. No
                // extractor ever comes out: the factory ends in a cancellation or in the "not
                // installed" error.
                ++extractorsMade;
                if (extractorCancels) throw CancellationError();
                throw AurenError::unavailable(extractorError);
            });
        }
        return MeetingPostProcessor({.voiceSamples = std::move(source),
                                     .freeSpace = space,
                                     .profiles = withPeople ? store : nullptr,
                                     .workers = WorkerPool::current(),
                                     .env = testsupport::testEnv()},
                                    options);
    }

    // In these tests the answer is true whether the check succeeds, fails or is skipped, so the
    // result itself has to be read from echoOutcomes(). A stop arrives as a CancellationError
    // instead.
    bool check(const std::vector<RenderedTrack>& renders = {}) {
        return processor().checkEcho(renders, session(), manifest, *recorder, stop.get_token());
    }

    // A render of `track` made beforehand, outside derived/.
    RenderedTrack prerendered(const std::string& track) const {
        // Written to ready/ so that an absent derived/ folder still proves that the check rendered
        // nothing itself. The gap settings are the stage's own.
        return TrackRenderer::render({.session = session(),
                                      .manifest = manifest,
                                      .track = track,
                                      .to = session() / "ready" / (track + ".caf"),
                                      .compressGapsLongerThan = EchoAnalysisStage::renderGapSeconds,
                                      .keptSilence = EchoAnalysisStage::renderKeptSilence, .env = testsupport::testEnv()});
    }
    // A render whose file does not exist.
    RenderedTrack missingRender(const std::string& track) const {
        // Names a path that nothing writes to. If the check uses this render it fails with a
        // sentence naming the track, which shows which of several renders was picked.
        RenderedTrack render;
        render.url = session() / ("missing-" + track + ".caf");
        render.track = track;
        render.sampleRate = 16000;
        return render;
    }

    // Someone learned a voice sample from this meeting.
    void learnedHere() const { testsupport::learnSampleFromMeeting(*store, id()); }

    std::vector<StageOutcome> echoOutcomes() const {
        std::vector<StageOutcome> found;
        for (const auto& outcome : recorder->outcomes()) {
            if (outcome.stage == PostProcessingStage::echo) found.push_back(outcome);
        }
        return found;
    }
    bool rendered(const std::string& track) const { return fs::exists(SessionPaths::render(track, session())); }
    bool analysisSaved() const { return fs::exists(EchoMaskStore::recordURL(session())); }
    // Builds the expected sentence from the analysis on disk, so the tests can require that the
    // outcome and the saved record agree. It is nullopt when no current analysis is stored for
    // this manifest.
    std::optional<std::string> savedMessage() const {
        const auto stored = EchoMaskStore::current(session(), manifest, testsupport::testEnv());
        if (!stored) return std::nullopt;
        return EchoAnalysisStage::message(stored->record);
    }

    SessionManifest manifest;
    PostProcessingOptions options;
    std::shared_ptr<ProbedSpace> space = std::make_shared<ProbedSpace>();
    // Exists even when withPeople is false; that flag only keeps it from the processor, so a test
    // can still prepare its files.
    std::shared_ptr<SpeakerProfileStore> store = std::make_shared<SpeakerProfileStore>(people_.path() / "Speakers", testsupport::testEnv());
    bool withPeople = true;
    bool withFactory = true;
    bool extractorCancels = false;
    int extractorsMade = 0;
    std::vector<PostProcessingProgress> reports;
    std::function<void(const PostProcessingProgress&)> onReport;
    BootClock::time_point clock{};
    std::stop_source stop;
    std::unique_ptr<StageRecorder> recorder;

private:
    std::shared_ptr<ProcessingJournal> journal_;
};

// Collects the lines at error level or above, so comparing the whole list also catches an error
// that was not expected.
std::vector<std::string> errorLines(const LogCapture& capture) {
    std::vector<std::string> found;
    for (const auto& line : capture.lines()) {
        if (line.level >= LogLevel::error) found.push_back(line.message);
    }
    return found;
}

// The two iterators come from separate calls to lines(), so this relies on lines() giving a
// reference to one container and not a fresh copy.
bool mentions(const LogCapture& capture, const std::string& part) {
    return std::any_of(capture.lines().begin(), capture.lines().end(),
                       [&](const LogLine& line) { return line.message.find(part) != std::string::npos; });
}

// The log wording of a failed sync. It names the session, whereas syncNote is the text a user sees
// in the outcome.
std::string syncLine(const RecordedCall& call) {
    return "Session " + call.id() + ": voice samples not brought in step: " + extractorError;
}

// Writes over the call's first microphone chunk with bytes that are no audio
// and answers the renderer's sentence for it (empty when the render passes).
std::string damageMicrophoneChunk(const RecordedCall& call) {
    const auto mic = std::find_if(call.manifest.chunks.begin(), call.manifest.chunks.end(),
                                  [](const AudioChunkRecord& chunk) { return chunk.track == "mic"; });
    // Callers assert that the sentence is not empty, so a call without a microphone chunk stops
    // the test here instead of passing by accident.
    if (mic == call.manifest.chunks.end()) return {};
    writeFile(call.session() / mic->relativePath, "this is no audio file");
    // Renders once itself to learn the exact sentence, so the tests do not repeat the renderer's
    // wording. The probe goes to the session's top folder, which leaves derived/ untouched for
    // later checks.
    try {
        TrackRenderer::render({.session = call.session(),
                               .manifest = call.manifest,
                               .track = "mic",
                               .to = call.session() / "probe.caf",
                               .compressGapsLongerThan = 60,
                               .keptSilence = 5, .env = testsupport::testEnv()});
    } catch (...) {
        return errorDescription(std::current_exception());
    }
    return {};
}

// ---- When the check runs --------------------------------------------------------

TEST_F(MeetingPostProcessorEcho, ALowDiskStopSkipsTheCheckWithoutAskingWhetherItIsNeeded) {
    // A damaged saved analysis: asking whether the check is needed logs it.
    const auto damage = [](RecordedCall& call) {
        // The analysis has a folder of its own that a fresh copy may lack, so it is made before
        // the file is written.
        fs::create_directories(EchoMaskStore::recordURL(call.session()).parent_path());
        writeFile(EchoMaskStore::recordURL(call.session()), "not json");
    };
    RecordedCall low(recordings().bothTracks());
    damage(low);
    low.learnedHere();
    low.options.stopReason = StopReason::diskLow;
    LogCapture capture;
    EXPECT_TRUE(low.check());
    // The damaged file would be logged as soon as it was read, so silence here means that the
    // check stopped before looking at it.
    EXPECT_FALSE(mentions(capture, "echo/mask.json unusable"));
    EXPECT_TRUE(low.reports.empty());
    EXPECT_TRUE(low.echoOutcomes().empty());
    EXPECT_TRUE(low.space->asked.empty());
    EXPECT_FALSE(fs::exists(low.session() / "derived"));
    EXPECT_EQ(low.extractorsMade, 1);  // the sync ran; its note went nowhere
    EXPECT_EQ(errorLines(capture), std::vector<std::string>{syncLine(low)});

    // Another stop reason asks, and checks.
    RecordedCall asked(recordings().bothTracks());
    damage(asked);
    asked.options.stopReason = StopReason::requested;
    LogCapture askedCapture;
    EXPECT_TRUE(asked.check());
    EXPECT_TRUE(mentions(askedCapture, "Session " + asked.id() + ": echo/mask.json unusable"));
    EXPECT_EQ(asked.echoOutcomes().size(), 1U);
}

TEST_F(MeetingPostProcessorEcho, AMeetingThatNeedsNoCheckReportsNothingButStillSyncs) {
    // Each case removes one condition for the check, through the meeting's mode, the tracks, the
    // audio or an analysis already present, while a learned sample leaves the sync with work to
    // do.
    struct Case {
        const char* name;
        bool withSystem;
        std::function<void(RecordedCall&)> prepare;
    };
    const std::vector<Case> cases{
        {"in person", true,
         [](RecordedCall& call) {
             // Changes only the mode and writes the rest back as it was. Both tracks are still
             // there, so the mode alone must rule the check out.
             MeetingInfo meeting = SessionFiles::meetingInfo(call.session(), call.manifest, testsupport::testEnv());
             meeting.mode = MeetingMode::inPerson;
             writeFile(call.session() / "meeting.json", AurenJSON::encode(meeting, false));
         }},
        {"no system audio", false, [](RecordedCall&) {}},
        {"audio deleted", true,
         [](RecordedCall& call) {
             // The chunk files stay on disk; the record by itself is what has to tell the
             // processor that the audio is gone.
             AudioDeletedRecord deleted;
             deleted.sessionID = call.manifest.id;
             deleted.chunkCount = static_cast<std::int64_t>(call.manifest.chunks.size());
             AtomicFile::writeJSON(nlohmann::json(deleted), SessionPaths::audioDeleted(call.session()), 0600,
                                   testsupport::testEnv());
         }},
        {"analysis saved", true,
         [](RecordedCall& call) {
             // Runs the real analysis beforehand, straight from the session, so the saved record
             // matches this manifest and counts as current.
             EchoAnalysisStage::analyze(
                 {.session = call.session(), .manifest = call.manifest, .env = testsupport::testEnv()});
         }},
    };
    for (const auto& c : cases) {
        RecordedCall call(c.withSystem ? recordings().bothTracks() : recordings().microphoneOnly());
        c.prepare(call);
        call.learnedHere();
        // True only in the last case. Comparing before and after shows that the skipped check
        // neither writes an analysis nor removes the one that was there.
        const bool savedBefore = call.analysisSaved();
        EXPECT_TRUE(call.check()) << c.name;
        EXPECT_TRUE(call.reports.empty()) << c.name;
        EXPECT_TRUE(call.recorder->outcomes().empty()) << c.name;
        EXPECT_FALSE(fs::exists(call.session() / "derived")) << c.name;
        EXPECT_EQ(call.analysisSaved(), savedBefore) << c.name;
        EXPECT_EQ(call.extractorsMade, 1) << c.name;
    }
}

// ---- Renders ------------------------------------------------------------------------

TEST_F(MeetingPostProcessorEcho, RendersHandedInAreUsedAndOnlyMissingTracksAreRendered) {
    RecordedCall both(recordings().bothTracks());
    EXPECT_TRUE(both.check({both.prerendered("mic"), both.prerendered("system")}));
    // Free space is asked about only ahead of a render, so with both tracks handed in there is no
    // query at all.
    EXPECT_TRUE(both.space->asked.empty());
    EXPECT_FALSE(fs::exists(both.session() / "derived"));
    ASSERT_EQ(both.echoOutcomes().size(), 1U);
    EXPECT_EQ(both.echoOutcomes()[0].result, StageResult::succeeded);
    EXPECT_EQ(both.echoOutcomes()[0].message, both.savedMessage());

    // Of two microphone renders the first is analysed.
    for (const bool goodFirst : {true, false}) {
        RecordedCall call(recordings().bothTracks());
        const RenderedTrack good = call.prerendered("mic");
        const RenderedTrack missing = call.missingRender("mic");
        // The order decides: with the missing render first, the check fails and does not fall back
        // to the good one behind it.
        EXPECT_TRUE(call.check({goodFirst ? good : missing, goodFirst ? missing : good, call.prerendered("system")}));
        ASSERT_EQ(call.echoOutcomes().size(), 1U) << goodFirst;
        const StageOutcome outcome = call.echoOutcomes()[0];
        EXPECT_EQ(outcome.result, goodFirst ? StageResult::succeeded : StageResult::failed);
        if (!goodFirst) {
            EXPECT_EQ(outcome.message, "Cannot open the prepared mic audio for the echo analysis.");
        }
        // A handed-in render keeps its track from being rendered, even when that render turns out
        // not to open.
        EXPECT_FALSE(call.rendered("mic")) << goodFirst;
    }

    // Only the system render handed in: the microphone is rendered (after a
    // look at the free space of derived/), then analysed with the render
    // handed in, here one that cannot be opened.
    RecordedCall system(recordings().bothTracks());
    EXPECT_TRUE(system.check({system.missingRender("system")}));
    EXPECT_EQ(system.space->asked, std::vector<fs::path>{system.session() / "derived"});
    EXPECT_TRUE(system.rendered("mic"));
    EXPECT_FALSE(system.rendered("system"));
    ASSERT_EQ(system.echoOutcomes().size(), 1U);
    EXPECT_EQ(system.echoOutcomes()[0].result, StageResult::failed);
    EXPECT_EQ(system.echoOutcomes()[0].message, "Cannot open the prepared system audio for the echo analysis.");

    // Nothing handed in: both tracks rendered into derived/, in order.
    RecordedCall none(recordings().bothTracks());
    EXPECT_TRUE(none.check());
    // One query per track, as the first render uses up space that the second would otherwise count
    // on.
    EXPECT_EQ(none.space->asked, (std::vector<fs::path>{none.session() / "derived", none.session() / "derived"}));
    EXPECT_TRUE(none.rendered("mic") && none.rendered("system"));
    ASSERT_EQ(none.echoOutcomes().size(), 1U);
    EXPECT_EQ(none.echoOutcomes()[0].result, StageResult::succeeded);
}

// A call the microphone did not hear is told from the delay search's windows
// read from the chunks: nothing is rendered and no free space is asked for
// (here none is left). A chunk that search cannot read leaves the check to
// the render, whose sentence the failure keeps.
TEST_F(MeetingPostProcessorEcho, ACallTheMicrophoneDidNotHearIsToldFromTheChunksWithoutRenders) {
    for (const bool withSystemRender : {false, true}) {
        RecordedCall call(recordings().headphones());
        // With no bytes left a render would be refused, so a succeeded outcome proves that the
        // check got by without one.
        call.space->bytes = 0;
        std::vector<RenderedTrack> renders;
        // A system render handed in must make no difference: the windows are still read from the
        // chunks and the microphone is not rendered.
        if (withSystemRender) renders.push_back(call.prerendered("system"));
        EXPECT_TRUE(call.check(renders)) << withSystemRender;
        EXPECT_TRUE(call.space->asked.empty()) << withSystemRender;
        EXPECT_FALSE(fs::exists(call.session() / "derived")) << withSystemRender;
        ASSERT_EQ(call.echoOutcomes().size(), 1U) << withSystemRender;
        EXPECT_EQ(call.echoOutcomes()[0].result, StageResult::succeeded) << withSystemRender;
        EXPECT_EQ(call.echoOutcomes()[0].message,
                  "The microphone did not pick up the call (headphones?), so nothing is hidden as echo.");
        EXPECT_EQ(call.echoOutcomes()[0].message, call.savedMessage());
    }

    // Keeps the default free space, since this path does go on to a render and must fail on the
    // damaged chunk, not on the disk.
    RecordedCall damaged(recordings().headphones());
    const std::string sentence = damageMicrophoneChunk(damaged);
    ASSERT_FALSE(sentence.empty());
    EXPECT_TRUE(damaged.check());
    ASSERT_EQ(damaged.echoOutcomes().size(), 1U);
    EXPECT_EQ(damaged.echoOutcomes()[0].result, StageResult::failed);
    EXPECT_EQ(damaged.echoOutcomes()[0].message, sentence);
    EXPECT_FALSE(damaged.analysisSaved());
}

// ---- Free space ----------------------------------------------------------------------

TEST_F(MeetingPostProcessorEcho, ARenderNeedsItsBytesPlusTheSpareGigabyte) {
    struct Case {
        const char* name;
        std::int64_t less;    // bytes short of what the render needs
        bool measurable;
        bool renders;
    };
    for (const Case c : {Case{"exactly enough", 0, true, true}, Case{"a byte short", 1, true, false},
                         Case{"not measurable", 0, false, true}}) {
        RecordedCall call(recordings().bothTracks());
        const double seconds = TrackRenderer::renderedSeconds(call.manifest, "mic", 60, 5);
        // For a track that renders to 2 seconds this is 2 * 32000 + 1,000,000,000 = 1,000,064,000
        // bytes. The first case offers exactly that and renders; the second offers 1,000,063,999
        // and is refused.
        const double needed = seconds * 32000 + 1e9;
        // The cast below drops any fraction, so a needed size that was not whole would make the
        // "exactly enough" case fall short.
        ASSERT_EQ(needed, std::floor(needed));
        if (c.measurable) {
            call.space->bytes = static_cast<std::int64_t>(needed) - c.less;
        } else {
            // An empty value makes the provider throw. A disk that cannot be measured must not
            // block the check, so the render goes ahead.
            call.space->bytes.reset();
        }
        LogCapture capture;
        // With the system track handed in, only the microphone's render depends on the free space.
        EXPECT_TRUE(call.check({call.prerendered("system")})) << c.name;
        EXPECT_EQ(call.rendered("mic"), c.renders) << c.name;
        ASSERT_EQ(call.echoOutcomes().size(), 1U) << c.name;
        const StageOutcome outcome = call.echoOutcomes()[0];
        if (c.renders) {
            EXPECT_EQ(outcome.result, StageResult::succeeded) << c.name << ": " << outcome.message.value_or("");
        } else {
            EXPECT_EQ(outcome.result, StageResult::failed) << c.name;
            EXPECT_EQ(outcome.message, diskSentence) << c.name;
            EXPECT_FALSE(call.analysisSaved()) << c.name;
        }
        // Neither a refused render nor a failed measurement is logged as an error; a refusal shows
        // in the outcome alone.
        EXPECT_TRUE(errorLines(capture).empty()) << c.name;
    }

    // No audio to render still needs the spare gigabyte.
    for (const std::int64_t bytes : {std::int64_t{1000000000}, std::int64_t{999999999}}) {
        RecordedCall call(recordings().bothTracks());
        // Empties the microphone's chunks in the in-memory manifest only, so the render's length
        // is 0 and the need comes down to 0 * 32000 + 1,000,000,000 bytes.
        for (auto& chunk : call.manifest.chunks) {
            if (chunk.track != "mic") continue;
            chunk.start = 0;
            chunk.end = 0;
            chunk.frameCount = 0;
        }
        ASSERT_EQ(TrackRenderer::renderedSeconds(call.manifest, "mic", 60, 5), 0);
        call.space->bytes = bytes;
        EXPECT_TRUE(call.check({call.prerendered("system")}));
        ASSERT_EQ(call.echoOutcomes().size(), 1U) << bytes;
        // Compares two truth values: at 1,000,000,000 bytes the disk sentence must not appear, at
        // 999,999,999 it must. How the check ends once the space suffices is left open here.
        EXPECT_EQ(call.echoOutcomes()[0].message == diskSentence, bytes < 1000000000) << bytes;
    }
}

// ---- The outcome --------------------------------------------------------------------

TEST_F(MeetingPostProcessorEcho, ProgressAndTimeAreTheCheckOwn) {
    RecordedCall call(recordings().bothTracks());
    // Time before the first report is not the check's; the free-space query's is.
    call.onReport = [&](const PostProcessingProgress& report) {
        // The first report moves the clock by 100 seconds. Were the timer started before that
        // report, the outcome would show 107 instead of 7.
        if (report.fraction == 0.0) call.clock += std::chrono::seconds(100);
    };
    // One query is expected, as the system render is handed in; a second one would bring the time
    // to 14.
    call.space->onAsk = [&] { call.clock += std::chrono::seconds(7); };
    EXPECT_TRUE(call.check({call.prerendered("system")}));
    // An ASSERT, because the first two reports are read by index below.
    ASSERT_GE(call.reports.size(), 2U);
    EXPECT_EQ(call.reports[0], (PostProcessingProgress{PostProcessingStage::echo, "mic", 0.0, echoReportText}));
    for (const auto& report : call.reports) {
        EXPECT_EQ(report.stage, PostProcessingStage::echo);
        EXPECT_EQ(report.track, "mic");
        EXPECT_EQ(report.message, echoReportText);
    }
    // Exact equality on a double holds because the fraction is handed through without any
    // arithmetic on the way.
    EXPECT_EQ(call.reports[1].fraction, 0.1);  // the analysis's own fraction, passed on
    ASSERT_EQ(call.echoOutcomes().size(), 1U);
    EXPECT_EQ(call.echoOutcomes()[0].seconds, 7);
}

TEST_F(MeetingPostProcessorEcho, ASyncNoteFollowsASucceededCheckAndIsOnlyLoggedAfterAFailedOne) {
    // The sync fails in both rounds, so the only difference is whether there is a succeeded
    // outcome to carry its note.
    for (const bool analysisFails : {false, true}) {
        RecordedCall call(recordings().bothTracks());
        call.learnedHere();
        LogCapture capture;
        const RenderedTrack mic = analysisFails ? call.missingRender("mic") : call.prerendered("mic");
        EXPECT_TRUE(call.check({mic, call.prerendered("system")}));
        ASSERT_EQ(call.echoOutcomes().size(), 1U) << analysisFails;
        const StageOutcome outcome = call.echoOutcomes()[0];
        if (analysisFails) {
            EXPECT_EQ(outcome.result, StageResult::failed);
            EXPECT_EQ(outcome.message, "Cannot open the prepared mic audio for the echo analysis.");
        } else {
            EXPECT_EQ(outcome.result, StageResult::succeeded);
            ASSERT_TRUE(call.savedMessage());
            // The check's own sentence comes first and the note follows after one space. After a
            // failed analysis the message above must stay exactly the failure's sentence.
            EXPECT_EQ(outcome.message, *call.savedMessage() + " " + syncNote);
        }
        EXPECT_EQ(call.extractorsMade, 1) << analysisFails;
        // The log line is written either way, so a note left out of the outcome is still on
        // record, and it appears once.
        EXPECT_EQ(errorLines(capture), std::vector<std::string>{syncLine(call)}) << analysisFails;
    }
}

TEST_F(MeetingPostProcessorEcho, AStopEndsTheCheckWithoutAnOutcomeOrASync) {
    struct Case {
        const char* name;
        bool renderMic;  // else both renders are handed in
        double stopAt;   // the fraction of the report that asks for the stop
    };
    // 0.0 is the opening report, sent before the microphone is rendered, and 0.1 is the analysis's
    // first. With both renders handed in, the second case gets to the analysis without rendering.
    for (const Case c : {Case{"before the microphone render", true, 0.0}, Case{"during the analysis", false, 0.1}}) {
        RecordedCall call(recordings().bothTracks());
        call.learnedHere();
        call.onReport = [&](const PostProcessingProgress& report) {
            if (report.fraction == c.stopAt) call.stop.request_stop();
        };
        std::vector<RenderedTrack> renders{call.prerendered("system")};
        if (!c.renderMic) renders.push_back(call.prerendered("mic"));
        EXPECT_THROW(call.check(renders), CancellationError) << c.name;
        // A cancelled check records neither success nor failure.
        EXPECT_TRUE(call.recorder->outcomes().empty()) << c.name;
        // The meeting has a learned sample, so a sync would have raised this count; the
        // cancellation leaves before reaching it.
        EXPECT_EQ(call.extractorsMade, 0) << c.name;
        EXPECT_FALSE(call.rendered("mic")) << c.name;
    }
}

TEST_F(MeetingPostProcessorEcho, ADamagedChunkFailsTheCheckWithTheRenderersSentence) {
    RecordedCall call(recordings().bothTracks());
    call.learnedHere();
    // The chunk is overwritten before the check and stays listed in the manifest, so the renderer
    // meets it as ordinary audio to read.
    const std::string sentence = damageMicrophoneChunk(call);
    ASSERT_FALSE(sentence.empty());

    EXPECT_TRUE(call.check());
    ASSERT_EQ(call.echoOutcomes().size(), 1U);
    EXPECT_EQ(call.echoOutcomes()[0].result, StageResult::failed);
    EXPECT_EQ(call.echoOutcomes()[0].message, sentence);
    EXPECT_FALSE(call.rendered("system"));  // the loop ends at the failed render
    EXPECT_FALSE(call.analysisSaved());
    // A failed render ends the echo check but not the sync after it, which still tries to make an
    // extractor.
    EXPECT_EQ(call.extractorsMade, 1);
}

// ---- The voice sample sync -----------------------------------------------------------

TEST_F(MeetingPostProcessorEcho, TheSyncReadsNothingWithoutAStoreOrAFactory) {
    RecordedCall call(recordings().bothTracks());
    call.learnedHere();
    call.withPeople = false;
    EXPECT_EQ(call.processor().syncVoiceSamples(call.session(), call.manifest), std::nullopt);
    EXPECT_EQ(call.extractorsMade, 0);

    // A store that cannot be read is not read without a factory.
    writeFile(call.store->databaseURL(), "not json");
    call.withPeople = true;
    call.withFactory = false;
    LogCapture capture;
    EXPECT_EQ(call.processor().syncVoiceSamples(call.session(), call.manifest), std::nullopt);
    EXPECT_TRUE(capture.lines().empty());
    // With one, it is, and its error becomes the note.
    call.withFactory = true;
    const auto note = call.processor().syncVoiceSamples(call.session(), call.manifest);
    ASSERT_TRUE(note);
    // Only the opening is compared, since the rest is the store's own reading error and not
    // extractorError.
    EXPECT_TRUE(note->starts_with("A voice sample learned from this meeting could not be updated: ")) << *note;
    // The store is read before an extractor is asked for, so the factory is not reached when
    // reading fails.
    EXPECT_EQ(call.extractorsMade, 0);
}

TEST_F(MeetingPostProcessorEcho, TheSyncTurnsFailuresIntoANoteAndPassesCancellationOn) {
    RecordedCall call(recordings().bothTracks());
    call.learnedHere();
    LogCapture capture;
    EXPECT_EQ(call.processor().syncVoiceSamples(call.session(), call.manifest), syncNote);
    EXPECT_EQ(call.extractorsMade, 1);
    // Looks at the "postprocess" category alone and expects exactly one line, so a failure is not
    // logged twice.
    EXPECT_EQ(capture.messages("postprocess"), std::vector<std::string>{syncLine(call)});

    // The factory looks at this flag when it is called. A cancellation must pass through as an
    // exception; turned into a note, it would let a stopped run carry on.
    call.extractorCancels = true;
    EXPECT_THROW(call.processor().syncVoiceSamples(call.session(), call.manifest), CancellationError);
    // A meeting nobody learned from makes no extractor.
    RecordedCall unlearned(recordings().bothTracks());
    EXPECT_EQ(unlearned.processor().syncVoiceSamples(unlearned.session(), unlearned.manifest), std::nullopt);
    EXPECT_EQ(unlearned.extractorsMade, 0);
}

// ---- The forget guard ----------------------------------------------------------------

std::string forgetLine(const std::string& id, std::optional<ForgetRecord::Kind> kind,
                       const std::string& state = ForgetRecord::pending) {
    // Makes one journal line. The cases join several with +, so each result has to bring its own
    // line ending.
    ForgetRecord record;
    record.id = id;
    record.kind = kind;
    // Only a pending line names a profile; a "done" line needs just the id of the request it
    // closes.
    if (state == ForgetRecord::pending) record.profileID = "P1";
    record.state = state;
    return AurenJSON::line(record);
}

TEST_F(MeetingPostProcessorEcho, AForgetIsStillCleaningUntilEveryRequestButMergesIsDone) {
    using Kind = ForgetRecord::Kind;
    // The line break is a separate ordinary literal, because an escape inside a raw string would
    // be kept as a backslash and an n.
    const std::string unreadable = R"({"id":"D","kind":"everything","schemaVersion":1,"state":"pending"})" "\n";
    struct Case {
        const char* name;
        // Three states: nullopt puts a folder in the journal's place, an empty string leaves the
        // journal out, and other text becomes its content.
        std::optional<std::string> journal;  // none: the journal is a folder
        bool cleaning;
    };
    // Lines are matched by id. In the finished sample request, "A" is pending and then done, so
    // nothing is left even though the closing line has no kind. Merges do not count, but a request
    // without a kind does, and so does anything that cannot be read: in doubt the guard answers
    // that cleaning goes on.
    const std::vector<Case> cases{
        {"no journal", "", false},
        {"only merges pending", forgetLine("M", Kind::merge) + forgetLine("N", Kind::merge), false},
        {"a finished sample request", forgetLine("A", Kind::sample) + forgetLine("A", std::nullopt, "done"), false},
        {"a sample request pending", forgetLine("M", Kind::merge) + forgetLine("A", Kind::sample), true},
        {"a request without a kind", forgetLine("E", std::nullopt), true},
        {"a finished request without a kind", forgetLine("E", std::nullopt) + forgetLine("E", std::nullopt, "done"),
         false},
        {"an unreadable line, nothing pending", unreadable, true},
        {"the journal cannot be read", std::nullopt, true},
    };
    for (const auto& c : cases) {
        RecordedCall call(recordings().bothTracks());
        // The store's folder must exist before a journal file or folder can be put into it.
        fs::create_directories(call.store->directory());
        if (!c.journal) {
            // A folder at the journal's path makes reading fail for every user, whereas file
            // permissions would not stop a test run as root.
            ASSERT_EQ(::mkdir(call.store->forgetJournalURL().c_str(), 0700), 0);
        } else if (!c.journal->empty()) {
            writeFile(call.store->forgetJournalURL(), *c.journal);
        }
        EXPECT_EQ(call.processor().aForgetIsStillCleaning(), c.cleaning) << c.name;
        // The journal stays as it is and only the store is withheld, so the guard must answer
        // false even in the cases where it has just answered true.
        call.withPeople = false;
        EXPECT_FALSE(call.processor().aForgetIsStillCleaning()) << c.name;
    }
}

}  // namespace MeetingPostProcessorEchoTests
}  // namespace auren
