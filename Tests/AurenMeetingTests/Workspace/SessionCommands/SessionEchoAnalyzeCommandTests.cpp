/*
 * Runs the echo analysis command against real session folders in temporary directories and checks
 * the outcome it returns, the message it throws and the files and locks it leaves behind. EchoCall
 * builds each session: it writes audio, optionally a transcript and meeting mode, then reads the
 * manifest, and later helpers add labels, a saved analysis, a deletion record or a learned voice
 * sample before run() is called. A run reports through the shared progress list and can be stopped
 * through the shared stop source, so the state of one EchoCall carries over from run to run. Most
 * cases use a hand-made mask with known numbers, while two synthesise speech and mix in a delayed
 * copy to exercise the real analysis.
 */
#include "AurenMeeting/Workspace/SessionCommands/SessionEchoAnalyzeCommand.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenAudio/Recording/AudioChunkWriter.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionLock.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Echo/EchoAnalysisStage.hpp"
#include "AurenMeeting/Model/SessionModel/EchoMaskStore.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenSpeakers/Export/ExportContent.hpp"
#include "AurenSpeakers/Echo/EchoAnalysis.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Session/AudioDeletedRecord.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "LiveSessionTestSupport.hpp"
#include "Finishing/VoiceSamples/LearnedSample.hpp"
#include "Support/TestEnv.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/SpokenMeeting.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace SessionEchoAnalyzeCommandTests {

namespace fs = std::filesystem;
using nlohmann::json;
using Command = SessionEchoAnalyzeCommand;
using Outcome = SessionEchoAnalyzeCommand::Outcome;
using testsupport::SpokenWord;
using testsupport::thrownMessage;
using testsupport::writeFile;

// Shared by the generated audio, the frames handed to the writer and the conversions between
// samples and seconds, so 1600 samples are 100 ms throughout.
constexpr std::int64_t rate = 16000;
const std::string notACall =
    "This meeting was not recorded as a call with microphone audio, so there is no echo of the call to find. "
    "Nothing changed.";
// Starts with a space because it is appended to the message about the analysis; notACall above
// stands as a whole summary and has none.
const std::string noLabels =
    " The meeting has no speaker labels yet; once its speakers are labelled, they are shown without the echo.";
// The summary's tail for the saved mask below over `labelledTranscript`
// without its labels.
const std::string maskedNoLabels =
    " The meeting has no speaker labels yet; its transcript files leave out 5 microphone words as echo.";
// This text and the next are messages of thrown errors, not summaries: a run that ends this way
// returns no Outcome.
const std::string deletedAudio = "The recording's audio was deleted, so its echo can't be analysed.";
const std::string stillRecording = "This meeting is still recording. Stop it before analysing its echo.";
const std::string extractorError = "The voice model is not installed.";
// Built from extractorError, which therefore has to be defined above it: strings at namespace
// scope in one source file are initialised in the order they are written.
const std::string sampleNote =
    " A voice sample learned from this meeting could not be updated (" + extractorError + "); run the command again.";
// The saved mask below: echo over the first two seconds, the room's own
// speech over the next two.
const std::string maskMessage = "Microphone echo found, 100.0 ms behind the call: 49 % of the microphone's sound is echo.";

// Fills a mono buffer with a sine of peak 0.2. Four seconds give 4 * 16000 = 64000 samples; a
// fraction of a sample at the end is cut off by the cast.
std::vector<float> echoTone(double seconds, double hertz) {
    std::vector<float> samples(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = 0.2F * static_cast<float>(std::sin(2 * 3.141592653589793 * hertz * static_cast<double>(i) / rate));
    }
    return samples;
}

// Echo frames (level 0 dB) for the first 2 s, local frames with no echo for
// the next 2 s.
AcousticEchoMask halfEchoMask() {
    // 250 frames cover the four seconds, which makes about 16 ms a frame. The length has to suit
    // the recording EchoCall writes by default.
    constexpr std::size_t frames = 250;
    std::vector<std::uint8_t> classes(frames);
    std::vector<std::int8_t> levels(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        // The class follows from the time of the frame's centre, not from its index, so the border
        // stays at 2.0 s. The word times in labelledTranscript rely on this: its m1 words start by
        // 1.4 s and its m2 words from 2.2 s.
        const bool echo = AcousticEchoMask::centre(static_cast<std::int64_t>(i)) < 2.0;
        classes[i] = static_cast<std::uint8_t>(echo ? AcousticEchoMask::FrameClass::echo
                                                    : AcousticEchoMask::FrameClass::local);
        levels[i] = static_cast<std::int8_t>(echo ? 0 : -80);
    }
    // The result of make is dereferenced unchecked, which relies on the two vectors having equal
    // length and holding valid classes.
    return *AcousticEchoMask::make(std::move(classes), std::move(levels));
}

// A finished recording of four seconds of tones on the microphone and (for
// a call) the system track, with a people store beside it, an extractor
// factory that counts its calls and fails, and the job lock file the tests
// pass.
class EchoCall {
    // These two members come first because the store below is built from support_: members are
    // constructed in the order they are declared and destroyed in reverse, so the folder outlives
    // the store.
    testsupport::LiveSessionFixture fixture_;
    testsupport::TemporaryFolder support_;

public:
    // Describes the session to build. The defaults give a finished recording with both tracks, no
    // meeting.json and no transcript; tests name just the fields they change.
    struct Shape {
        bool microphone = true;
        bool system = true;
        std::optional<MeetingMode> mode;  // meeting.json written with this mode
        std::optional<Transcript> transcript;
        bool keepRecording = false;
        std::vector<float> microphoneAudio;  // empty: four seconds of tone
        std::vector<float> systemAudio;
    };

    // Builds the session in a fixed order: audio, transcript, closing, manifest, meeting mode. The
    // manifest is read after the audio is finished and the session closed, because saveAnalysis
    // and saved() match analyses against this copy.
    explicit EchoCall(Shape shape) {
        {
            AudioChunkWriter writer(fixture_.archive(), 30, true);
            // An empty vector selects the tone, so a silent track has to be passed as explicit
            // zeros. The two tracks get different pitches, 440 and 660 Hz, so neither is a copy of
            // the other.
            const auto audio = [](const std::vector<float>& given, double hertz) {
                return given.empty() ? echoTone(4, hertz) : given;
            };
            if (shape.microphone) {
                writer.append(CapturedAudio{"mic", PCMFrame(audio(shape.microphoneAudio, 440), rate, 1, 0)});
            }
            if (shape.system) {
                writer.append(CapturedAudio{"system", PCMFrame(audio(shape.systemAudio, 660), rate, 1, 0)});
            }
            writer.finish();
        }
        if (shape.transcript) fixture_.archive()->saveTranscript(*shape.transcript, false);
        // With keepRecording the session stays open, which is how a test gets a meeting that is
        // still recording; stopRecording() closes it later.
        if (!shape.keepRecording) fixture_.close();
        manifest = SessionArchive::readManifest(session(), testsupport::testEnv());
        if (shape.mode) {
            // The inferred info is given both audio sources whatever the shape says, and then its
            // mode is replaced. A call without microphone audio is therefore recognisable from the
            // manifest, not from this file.
            MeetingInfo meeting = MeetingInfo::inferred(id(), AudioSource::microphoneAndSystem, manifest.createdAt);
            meeting.mode = *shape.mode;
            AtomicFile::writeJSON(json(meeting), SessionPaths::meetingInfo(session()), 0600, testsupport::testEnv());
        }
    }
    EchoCall() : EchoCall(Shape{}) {}

    const fs::path& session() const { return fixture_.session(); }
    const std::string& id() const { return fixture_.id(); }
    fs::path jobLock() const { return support_ / "deep-transcription.lock"; }
    void stopRecording() { fixture_.close(); }

    // Runs the command once with this object's store, free space and stop source. Passing
    // withJobLock as false leaves the request without a lock path. Neither progress nor
    // extractorsMade is reset, so a test that runs twice has to clear or account for what the
    // earlier run left.
    Outcome run(bool force = false, bool withJobLock = true) {
        Command::Request request{session(), force, std::nullopt, testsupport::testEnv()};
        if (withJobLock) request.jobLock = jobLock();
        VoiceSampleSource source = VoiceSampleSource::make([this](const fs::path&) -> std::shared_ptr<VoiceSampleExtractor> {
            // Counted before the throw, so extractorsMade is the number of attempts. Zero proves
            // the command did not even ask for an extractor, while the throw lets a test see how a
            // failed sample update is reported.
            ++extractorsMade;
            throw AurenError::unavailable(extractorError);
        });
        return Command::run(request, source, store, space, [this](const std::string& line) {
            {
                // The lock covers just the append and is released before onProgress runs, so a
                // callback may take its time, query locks or request a stop without holding up
                // another thread that reports a line.
                const std::lock_guard lock(mutex_);
                progress.push_back(line);
            }
            // Called synchronously: a stop requested in here is already visible when the command
            // goes on from the line it has just reported.
            if (onProgress) onProgress(line);
        }, stop.get_token());
    }

    // The labels: run-1 on the current transcript, head pointing at it.
    void label(const DiarizationRun& run) const {
        SessionSpeakerStore::writeRun(run, session(), testsupport::testEnv());
        fs::create_directories(SessionPaths::head(session()).parent_path());
        writeFile(SessionPaths::head(session()),
                  AurenJSON::encode(json{{"schemaVersion", 1}, {"runID", run.id}, {"updatedAt", "2024-03-05T14:07:09Z"}},
                                    true));
    }
    // An analysis saved as if made earlier: `halfEchoMask`, 100 ms late, 1.5 s.
    void saveAnalysis() const {
        const AcousticEchoMask mask = halfEchoMask();
        const auto bytes = mask.bytes();
        EchoMaskRecord record;
        record.sessionID = id();
        record.analysisVersion = EchoAnalysis::version;
        // Ties the record to this recording's audio through the manifest read in the constructor;
        // saved() looks the analysis up with the same manifest.
        record.audio = EchoMaskStore::audioKey(manifest);
        record.createdAt = dateFromUnixSeconds(1'700'000'000);
        record.verdict = EchoAnalysis::Verdict::echo;
        // In order: 10 windows, 9 of them confident, 8 agreeing, and a delay of 100.0 ms, which is
        // the figure maskMessage quotes.
        record.delay = EchoAnalysis::DelayFit{10, 9, 8, 100.0, 0.0};
        // The frame data is derived from the mask instead of being written out: its count, its
        // timing, a hash over its bytes and two class counts. Editing halfEchoMask thus keeps the
        // record consistent with it, though maskMessage's percentage would need a new value.
        record.frames = EchoMaskRecord::Frames{mask.frameCount(), AcousticEchoMask::hopSeconds,
                                               AcousticEchoMask::firstCentreSeconds,
                                               SHA256::hex(std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                                                            bytes.size())),
                                               std::count(mask.classes().begin(), mask.classes().end(), 1),
                                               std::count(mask.classes().begin(), mask.classes().end(), 2)};
        // A recognisable duration. Tests look for 1.5 to tell this saved analysis from one the
        // command made itself.
        record.seconds = 1.5;
        EchoMaskStore::write(record, mask, session(), testsupport::testEnv());
    }
    // Writes just the record that the audio was deleted; the chunk files stay on disk. The command
    // has to go by the record, since the audio could still be read.
    void deleteAudio() const {
        AudioDeletedRecord deleted;
        deleted.sessionID = id();
        deleted.chunkCount = static_cast<std::int64_t>(manifest.chunks.size());
        AtomicFile::writeJSON(json(deleted), SessionPaths::audioDeleted(session()), 0600, testsupport::testEnv());
    }
    // Someone learned a voice sample from this meeting.
    void learnedHere() const { testsupport::learnSampleFromMeeting(*store, id()); }

    // Empty when the session holds no analysis that is current for this manifest, so it serves
    // both to fetch a record and to ask whether there is one.
    std::optional<EchoMaskStore::Stored> saved() const {
        return EchoMaskStore::current(session(), manifest, testsupport::testEnv());
    }
    // Checks both locks a run can take, the computer-wide job lock and the session's processing
    // lease. Tests call it after successes and after throws, since either way out has to release
    // both.
    bool locksFree() const {
        return DeepTranscriptionLock::state(jobLock(), testsupport::testEnv()) == DeepTranscriptionLock::State::free() &&
               !SessionArchive::isProcessing(session(), testsupport::testEnv());
    }

    SessionManifest manifest;
    std::shared_ptr<SpeakerProfileStore> store = std::make_shared<SpeakerProfileStore>(support_ / "Speakers", testsupport::testEnv());
    // A fixed 2^40 bytes (1 TiB), so that the outcome of a run does not depend on the disk of the
    // machine running the tests.
    FixedFreeSpace space{std::int64_t{1} << 40};
    int extractorsMade = 0;
    std::vector<std::string> progress;
    std::function<void(const std::string&)> onProgress;
    // A stop source cannot be rearmed: once a stop is requested, each later run on this object
    // starts out stopped. Tests that stop a run build a new EchoCall for each case.
    std::stop_source stop;

private:
    // Guards appends to progress during a run. Tests read the list without it, after run() has
    // returned.
    std::mutex mutex_;
};

// A call's transcript: the microphone repeats the call's words in its first
// two seconds (segment m1, one turn of five words) and speaks on its own in
// the next two (segment m2: a turn of two words and a turn of three).
Transcript labelledTranscript() {
    // Each pair is a word and its start in seconds. The microphone's copy lags the call by 0.1 s
    // ("ship" at 0.1 and 0.2), which matches the 100 ms delay in saveAnalysis.
    Transcript t;
    t.id = "R1";
    t.createdAt = dateFromUnixSeconds(1'700'000'000);
    t.locale = "en-US";
    t.segments = {
        testsupport::spokenSegment("s1", "system", {{"ship", 0.1}, {"it", 0.4}, {"on", 0.7}, {"friday", 1.0}, {"please", 1.3}}),
        testsupport::spokenSegment("m1", "mic", {{"ship", 0.2}, {"it", 0.5}, {"on", 0.8}, {"friday", 1.1}, {"please", 1.4}}),
        testsupport::spokenSegment("m2", "mic", {{"i", 2.2}, {"agree", 2.5}, {"but", 3.0}, {"test", 3.3}, {"first", 3.6}}),
    };
    return t;
}

// Labels for labelledTranscript. The last argument of a turn names a segment and a half-open range
// of its words, so {"m2", 0, 2} is "i agree" and {"m2", 2, 5} is "but test first". Of the three
// microphone turns, T1 lies inside the mask's echo and T2 and T3 lie after it, which gives the
// counts 3 before, 2 after and 5 hidden words.
DiarizationRun labelledRun(const std::string& sessionID) {
    DiarizationRun run = testsupport::oneSpeakerRun(
        "run-1", sessionID, dateFromUnixSeconds(1'700'000'000),
        {testsupport::speakerTurn("T0", "system", 0.1, 1.6, "S1", "c1", {{"s1", 0, 5}}),
         testsupport::speakerTurn("T1", "mic", 0.2, 1.7, "S1", "c1", {{"m1", 0, 5}}),
         testsupport::speakerTurn("T2", "mic", 2.2, 2.8, "S1", "c1", {{"m2", 0, 2}}),
         testsupport::speakerTurn("T3", "mic", 3.0, 3.9, "S1", "c1", {{"m2", 2, 5}})});
    return run;
}

// Goes through the JSON form so that a test can tell an absent key from one written as null, which
// comparing Outcome values would not show.
std::set<std::string> keysOf(const Outcome& outcome) {
    std::set<std::string> keys;
    const json encoded = outcome;
    for (const auto& [key, value] : encoded.items()) keys.insert(key);
    return keys;
}

TEST(SessionEchoAnalyzeCommand, OutcomeJSONLeavesOutWhatIsAbsentAndReadsBack) {
    // The delay's last field is empty while the others are set, so leaving out absent values is
    // checked inside the nested object too.
    Outcome full{"A1", EchoAnalysis::Verdict::echo, EchoAnalysis::DelayFit{4, 3, 2, 80.5, std::nullopt}, true, 2.25,
                 5, 3, 12, "Done.", 3};
    EXPECT_EQ(json(full), json::parse(R"({"sessionID":"A1","verdict":"echo","delay":{"windows":4,"confidentWindows":3,
        "agreeingWindows":2,"startMilliseconds":80.5},"analysed":true,"analysisSeconds":2.25,"microphoneTurnsBefore":5,
        "microphoneTurnsAfter":3,"hiddenWords":12,"summary":"Done.","exitCode":3})"));
    EXPECT_EQ(AurenJSON::decode<Outcome>(AurenJSON::encode(full, true)), full);

    const Outcome bare{"A1", std::nullopt, std::nullopt, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                       "Nothing.", 0};
    EXPECT_EQ(AurenJSON::encode(bare, false), R"({"analysed":false,"exitCode":0,"sessionID":"A1","summary":"Nothing."})");
    EXPECT_EQ(AurenJSON::decode<Outcome>(AurenJSON::encode(bare, false)), bare);
    // These four keys are required: the loop removes them one at a time and expects decoding to
    // throw. "no error" is what the helper gives back when nothing was thrown.
    for (const std::string key : {"sessionID", "analysed", "summary", "exitCode"}) {
        json missing = json(bare);
        missing.erase(key);
        EXPECT_NE(thrownMessage([&] { AurenJSON::decode<Outcome>(missing.dump()); }), "no error") << key;
    }
}

TEST(SessionEchoAnalyzeCommand, AMeetingThatIsNoCallWithMicrophoneAudioIsLeftAlone) {
    struct Case {
        std::string name;
        EchoCall::Shape shape;
    };
    const Case cases[] = {
        {"in person", {.microphone = true, .system = true, .mode = MeetingMode::inPerson}},
        {"call without microphone audio", {.microphone = false, .system = true, .mode = MeetingMode::call}},
    };
    for (const auto& c : cases) {
        EchoCall call(c.shape);
        // A learned sample and deleted audio would each matter to a real call. Here neither may
        // show: the run returns notACall instead of throwing the deleted-audio error, and no
        // extractor is requested.
        call.learnedHere();
        call.deleteAudio();
        const Outcome outcome = call.run();
        EXPECT_EQ(outcome, (Outcome{call.id(), std::nullopt, std::nullopt, false, std::nullopt, std::nullopt,
                                    std::nullopt, std::nullopt, notACall, 0}))
            << c.name;
        EXPECT_EQ(keysOf(outcome), (std::set<std::string>{"sessionID", "analysed", "summary", "exitCode"})) << c.name;
        EXPECT_FALSE(fs::exists(EchoMaskStore::directory(call.session()))) << c.name;
        EXPECT_FALSE(fs::exists(call.session() / "exports" / "transcript.md")) << c.name;
        EXPECT_EQ(call.extractorsMade, 0) << c.name;
        EXPECT_TRUE(call.progress.empty()) << c.name;
        EXPECT_TRUE(call.locksFree()) << c.name;
    }
}

TEST(SessionEchoAnalyzeCommand, AnalysesOnceThenReusesTheSavedAnalysisUnlessForced) {
    EchoCall call;
    // No meeting.json is written for this session, and its two tracks are enough for it to be
    // analysed as a call.
    const Outcome first = call.run();
    ASSERT_TRUE(first.analysed);
    const auto saved = call.saved();
    ASSERT_TRUE(saved);
    // Compared with the saved record, not with fixed values, because what the analysis makes of
    // two plain tones is beside the point here; the outcome has to report what was stored.
    EXPECT_EQ(first.verdict, saved->record.verdict);
    EXPECT_EQ(first.delay, saved->record.delay);
    EXPECT_EQ(first.analysisSeconds, saved->record.seconds);
    EXPECT_EQ(first.summary, EchoAnalysisStage::message(saved->record) + noLabels);
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_FALSE(first.microphoneTurnsBefore || first.microphoneTurnsAfter || first.hiddenWords);
    // Without a transcript the transcript files are left alone.
    EXPECT_FALSE(fs::exists(call.session() / "exports" / "transcript.md"));
    EXPECT_EQ(call.progress, (std::vector<std::string>{"Preparing the microphone audio\u2026",
                                                         "Preparing the system audio\u2026",
                                                         "Finding microphone echo\u2026"}));
    EXPECT_TRUE(call.locksFree());

    call.progress.clear();
    Outcome again = call.run();
    EXPECT_FALSE(again.analysed);
    EXPECT_TRUE(call.progress.empty()) << "the audio is not rendered again";
    // The flag is the one difference allowed between the two outcomes. Setting it lets the whole
    // struct be compared, including analysisSeconds, which on reuse comes from the saved record.
    again.analysed = true;
    EXPECT_EQ(again, first);

    const Outcome forced = call.run(true);
    EXPECT_TRUE(forced.analysed);
    // The list was cleared before the second run, which added nothing, so these three lines all
    // belong to the forced one.
    EXPECT_EQ(call.progress.size(), 3U) << "rendered and analysed again";
}

TEST(SessionEchoAnalyzeCommand, DeletedAudioStillLetsASavedAnalysisBeUsed) {
    // A call without system audio is analysed too: it has no echo of it.
    EchoCall lonely({.microphone = true, .system = false, .mode = MeetingMode::call});
    const Outcome alone = lonely.run();
    EXPECT_TRUE(alone.analysed);
    EXPECT_EQ(alone.verdict, EchoAnalysis::Verdict::noSystemAudio);

    EchoCall call({.transcript = labelledTranscript()});
    call.saveAnalysis();
    // A sample that would normally be updated is present, and the audio is marked as deleted, so
    // the zero count of extractors below says something about this path.
    call.learnedHere();
    call.deleteAudio();
    const Outcome reused = call.run();
    EXPECT_FALSE(reused.analysed);
    EXPECT_EQ(reused.analysisSeconds, 1.5);
    EXPECT_EQ(reused.summary, maskMessage + maskedNoLabels);
    EXPECT_EQ(reused.exitCode, 0);
    EXPECT_TRUE(fs::exists(call.session() / "exports" / "transcript.md")) << "the files are rewritten";
    // The voice samples are brought in step without an extractor.
    EXPECT_EQ(call.extractorsMade, 0);

    // Forcing rules out the saved analysis and so needs the audio. The unforced run below fails
    // the same way once the saved analysis is gone, which shows that the reuse above depended on
    // it.
    EXPECT_EQ(thrownMessage([&] { call.run(true); }), deletedAudio);
    EXPECT_TRUE(call.locksFree());
    fs::remove_all(EchoMaskStore::directory(call.session()));
    EXPECT_EQ(thrownMessage([&] { call.run(); }), deletedAudio);
    EXPECT_TRUE(call.locksFree());
}

TEST(SessionEchoAnalyzeCommand, AnAnalysisFromANewerVersionIsRefused) {
    EchoCall call;
    call.saveAnalysis();
    json record = json::parse(testsupport::readFile(EchoMaskStore::recordURL(call.session())));
    // Only the version number is changed, so the rest of the record stays readable and the refusal
    // can come from nothing else. The run is forced to show that even then a newer record is not
    // overwritten.
    record["schemaVersion"] = 3;
    writeFile(EchoMaskStore::recordURL(call.session()), record.dump());
    EXPECT_EQ(thrownMessage([&] { call.run(true); }),
              "echo/mask.json was written by a newer version of Murmel; update Murmel to analyse this meeting's echo "
              "again.");
    EXPECT_TRUE(call.locksFree());
}

TEST(SessionEchoAnalyzeCommand, CountsWhatTheEchoHidesFromTheLabels) {
    EchoCall call({.transcript = labelledTranscript()});
    call.label(labelledRun(call.id()));
    call.saveAnalysis();
    const Outcome outcome = call.run();
    // T1, spoken from 0.2 to 1.7 s, falls into the mask's first two seconds and goes with its five
    // words; T2 and T3 start at 2.2 and 3.0 s and stay.
    EXPECT_EQ(outcome.microphoneTurnsBefore, 3);
    EXPECT_EQ(outcome.microphoneTurnsAfter, 2);
    EXPECT_EQ(outcome.hiddenWords, 5);
    EXPECT_EQ(outcome.summary,
              maskMessage + " The labels show 3 \u2192 2 microphone turns, 5 microphone words hidden as echo.");
    EXPECT_EQ(outcome.exitCode, 0);
    // No line about preparing audio appears, so the saved analysis was used and the transcript
    // files were all that had to be produced.
    EXPECT_EQ(call.progress, std::vector<std::string>{"Writing transcript files\u2026"});
    const std::string markdown = testsupport::readFile(call.session() / "exports" / "transcript.md");
    EXPECT_NE(markdown.find("agree"), std::string::npos);
    // The labels and their files are not changed.
    EXPECT_EQ(SessionSpeakerStore::readRun("run-1", call.session(), testsupport::testEnv()), labelledRun(call.id()));
}

// `text` spoken by one of flite's voices from `start` seconds, its words
// laid evenly over the speech as one segment of `track`.
struct Utterance {
    std::vector<float> samples;
    TranscriptSegment segment;
};

// Speaks the text into a temporary folder that is removed on return; the samples are kept in
// memory. With n words and a duration d, word i starts at start + d * i / n, silence at either end
// included: 13 words over 3.9 s are 0.3 s apart. The start shifts just the word times, so the
// caller has to place the samples at the matching offset.
Utterance spokenUtterance(const std::string& voice, const std::string& text, const std::string& track,
                          const std::string& id, double start) {
    const testsupport::TemporaryFolder folder;
    Utterance made{testsupport::fliteSpeech(folder / "speech.wav", text, voice), {}};
    std::vector<SpokenWord> words;
    std::istringstream stream(text);
    // The start times are filled in below, once the number of words is known.
    for (std::string word; stream >> word;) words.push_back({word, 0});
    const double duration = static_cast<double>(made.samples.size()) / rate;
    for (std::size_t i = 0; i < words.size(); ++i) {
        words[i].start = start + duration * static_cast<double>(i) / static_cast<double>(words.size());
    }
    made.segment = testsupport::spokenSegment(id, track, words);
    return made;
}

TEST(SessionEchoAnalyzeCommand, ARecordedCallsEchoIsFoundAndHiddenFromItsLabels) {
    // Four times, 9 s apart: the far side (slt) speaks from 0.5 s, the microphone
    // hears it 100 ms late at 0.3 × and transcribes it too; the person in the
    // room (awb) speaks from 5 s.
    const std::string farText = "the quarterly numbers look good and we should ship the release on friday";
    const std::string nearText = "i agree but we still need to test the installer first";
    const std::int64_t period = 9 * rate;
    constexpr int rounds = 4;
    std::vector<float> system(static_cast<std::size_t>(rounds * period), 0.0F);
    std::vector<float> microphone(system.size(), 0.0F);
    Transcript transcript;
    transcript.id = "R1";
    transcript.createdAt = dateFromUnixSeconds(1'700'000'000);
    transcript.locale = "en-US";
    // The session id is still unknown, because EchoCall needs the finished audio to create the
    // session; it is set before label() writes the run.
    DiarizationRun run = testsupport::oneSpeakerRun("run-1", "", transcript.createdAt, {});
    for (int k = 0; k < rounds; ++k) {
        const double at = 9.0 * k;
        const std::string n = std::to_string(k);
        const auto far = spokenUtterance("slt", farText, "system", "s" + n, at + 0.5);
        // Just the segment of this one is used. Its sound reaches the microphone through the
        // mixing loop below, and its start 0.1 s after the far side's matches that loop's 1600
        // samples.
        const auto heard = spokenUtterance("slt", farText, "mic", "e" + n, at + 0.6);
        const auto near = spokenUtterance("awb", nearText, "mic", "m" + n, at + 5);
        // The sample offsets repeat the start times given above: rate / 2 is 0.5 s and 5 * rate is
        // 5 s into the round. Copying does no bounds check, so an utterance has to fit before the
        // buffer ends; in the last round the near one has 4 s.
        std::copy(far.samples.begin(), far.samples.end(), system.begin() + k * period + rate / 2);
        std::copy(near.samples.begin(), near.samples.end(), microphone.begin() + k * period + 5 * rate);
        transcript.segments.insert(transcript.segments.end(), {far.segment, heard.segment, near.segment});
        for (const auto* said : {&far.segment, &heard.segment, &near.segment}) {
            // One turn per segment covering all its words. Four rounds with an echoed and a spoken
            // microphone turn each give the 8 turns expected before the mask.
            run.turns.push_back(testsupport::speakerTurn(
                "T" + said->id, *said->track, said->start, said->end, "S1", "c1",
                {{said->id, 0, static_cast<std::int64_t>(said->words.size())}}));
        }
    }
    // Runs after all rounds are laid down, since copying the near speech overwrites what is there
    // and would erase echo mixed in earlier. It reads the system track and not the microphone, so
    // the echo is not echoed again, and it starts at 1600 to keep the unsigned index from
    // wrapping.
    for (std::size_t i = 1600; i < microphone.size(); ++i) microphone[i] += 0.3F * system[i - 1600];

    EchoCall call({.transcript = transcript, .microphoneAudio = microphone, .systemAudio = system});
    run.sessionID = call.id();
    call.label(run);
    const Outcome outcome = call.run();
    EXPECT_TRUE(outcome.analysed);
    EXPECT_EQ(outcome.verdict, EchoAnalysis::Verdict::echo);
    // The comparison stops before the percentage, which depends on the synthesised speech; the
    // delay has to come out as exactly 100.0 ms.
    EXPECT_EQ(outcome.summary.substr(0, 41), "Microphone echo found, 100.0 ms behind th") << outcome.summary;
    // The 52 echoed words go (the mask leaves one, which repeats the call at
    // the echo's delay), and with them the four echoed turns; the room's four
    // turns stay.
    const std::string labels = " The labels show 8 \u2192 4 microphone turns, 52 microphone words hidden as echo.";
    // The subtraction below is unsigned, so a summary shorter than the expected ending has to end
    // the test here.
    ASSERT_GE(outcome.summary.size(), labels.size());
    EXPECT_EQ(outcome.summary.substr(outcome.summary.size() - labels.size()), labels) << outcome.summary;
    EXPECT_EQ(outcome.exitCode, 0);
    const std::string markdown = testsupport::readFile(call.session() / "exports" / "transcript.md");
    EXPECT_NE(markdown.find("installer"), std::string::npos);
}

// `text` spoken by one of flite's voices, its words laid evenly over the
// stretch that sounds (flite's leading and trailing silence left out) as a
// recogniser times them, from `start` seconds on, as one segment of `track`.
Utterance voicedUtterance(const std::string& voice, const std::string& text, const std::string& track,
                          const std::string& id, double start) {
    Utterance made = spokenUtterance(voice, text, track, id, start);
    const auto sounds = [](float sample) { return std::abs(sample) > 0.01F; };
    const auto first = std::find_if(made.samples.begin(), made.samples.end(), sounds) - made.samples.begin();
    // One past the last sample that sounds: with 10 samples of which index 7 is the last to sound,
    // the reverse search stops 2 steps in and this gives 8. Hence last - first is the length of
    // the sounding stretch.
    const auto last = made.samples.rend() - std::find_if(made.samples.rbegin(), made.samples.rend(), sounds);
    const double from = start + static_cast<double>(first) / rate;
    // With first 3200, last 55200 and 13 words this is 52000 / 16000 / 13 = 0.25 s, and the first
    // word starts 0.2 s after start.
    const double step = static_cast<double>(last - first) / rate / static_cast<double>(made.segment.words.size());
    std::vector<SpokenWord> words;
    for (std::size_t i = 0; i < made.segment.words.size(); ++i)
        words.push_back({made.segment.words[i].text, from + step * static_cast<double>(i)});
    made.segment = testsupport::spokenSegment(id, track, words);
    return made;
}

// The microphone words of the meeting's transcript files, as its export
// content shows them; with `withoutMask` as they were before the echo mask
// was applied to a meeting without speaker labels.
std::vector<std::string> exportedMicrophoneWords(const fs::path& session, bool withoutMask = false) {
    SpeakerSessionSnapshot snapshot = SpeakerSessionSnapshot::load(session, {}, true, testsupport::testEnv());
    // Has to come before the document is built, because the document is made from the snapshot.
    // Just the loaded copy loses its mask; the files are untouched.
    if (withoutMask) snapshot.echoMask.reset();
    const ExportDocument document = snapshot.exportDocument("UTC");
    const ExportContent content(document);
    std::vector<std::string> words;
    for (const ExportTurn& turn : content.turns) {
        if (turn.track != "mic") continue;
        std::istringstream stream(turn.text);
        for (std::string word; stream >> word;) words.push_back(word);
    }
    return words;
}

TEST(SessionEchoAnalyzeCommand, WithoutSpeakerLabelsTheTranscriptFilesShowTheCallOnceAtEveryDelayAndLevel) {
    // Four times, 9 s apart (the delay search needs a few windows of 10 s): the far side (slt) speaks from 0.5 s and the microphone
    // hears it `delay` late at `level`, transcribed in words of its own (as a
    // recogniser mishears an echo, so no text gives it away); the person in
    // the room (awb) speaks from 5 s into the microphone alone.
    const std::string farText = "the quarterly numbers look good and we should ship the release on friday";
    // Has 13 words like farText, since the words are timed by index against the far segment. None
    // of them occurs in nearText, so each exported microphone word can be assigned to the echo or
    // to the room by its text alone.
    const std::string misheard = "order forty members took wood sand free shoot slip fee police all why";
    const std::string nearText = "i agree but we still need to test the installer first";
    struct Case {
        int delayMilliseconds;
        int levelDB;
    };
    const Case cases[] = {{20, -3}, {60, -9}, {120, -6}, {180, -15}, {250, -20}};
    const std::int64_t period = 9 * rate;
    constexpr int rounds = 4;
    // The speech is synthesised once and shared by all cases; delay, level and echo segments are
    // what differ between them. "call" is the far side's track and "own" the room's speech without
    // echo.
    std::vector<float> call(static_cast<std::size_t>(rounds * period), 0.0F);
    std::vector<float> own(call.size(), 0.0F);
    std::vector<TranscriptSegment> farSegments;
    std::vector<TranscriptSegment> nearSegments;
    for (int k = 0; k < rounds; ++k) {
        const std::string n = std::to_string(k);
        const auto far = voicedUtterance("slt", farText, "system", "s" + n, 9.0 * k + 0.5);
        const auto near = voicedUtterance("awb", nearText, "mic", "m" + n, 9.0 * k + 5);
        std::copy(far.samples.begin(), far.samples.end(), call.begin() + k * period + rate / 2);
        std::copy(near.samples.begin(), near.samples.end(), own.begin() + k * period + 5 * rate);
        farSegments.push_back(far.segment);
        nearSegments.push_back(near.segment);
    }
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.delayMilliseconds) + " ms, " + std::to_string(c.levelDB) + " dB";
        // 20 ms become 320 samples and 250 ms become 4000.
        const auto lag = static_cast<std::size_t>(c.delayMilliseconds * rate / 1000);
        // Decibels to an amplitude factor: -20 dB gives 0.1 and -6 dB about 0.5. Dividing by 20.0
        // keeps the fraction that integer division would drop.
        const auto gain = static_cast<float>(std::pow(10.0, c.levelDB / 20.0));
        // A new copy for each case, so that echoes from earlier cases do not pile up.
        std::vector<float> microphone = own;
        for (std::size_t i = lag; i < microphone.size(); ++i) microphone[i] += gain * call[i - lag];
        Transcript transcript;
        transcript.id = "R1";
        transcript.createdAt = dateFromUnixSeconds(1'700'000'000);
        transcript.locale = "en-US";
        for (int k = 0; k < rounds; ++k) {
            const TranscriptSegment& far = farSegments[static_cast<std::size_t>(k)];
            std::vector<SpokenWord> heard;
            std::istringstream stream(misheard);
            std::size_t i = 0;
            for (std::string word; stream >> word; ++i)
                heard.push_back({word, far.words[i].start + c.delayMilliseconds / 1000.0});
            transcript.segments.push_back(far);
            transcript.segments.push_back(testsupport::spokenSegment("e" + std::to_string(k), "mic", heard));
            transcript.segments.push_back(nearSegments[static_cast<std::size_t>(k)]);
        }

        // No labels are written, so the mask acts on the transcript files directly and the summary
        // ends with the count of words left out.
        EchoCall meeting({.transcript = transcript, .microphoneAudio = microphone, .systemAudio = call});
        const Outcome outcome = meeting.run();
        EXPECT_EQ(outcome.verdict, EchoAnalysis::Verdict::echo) << name;
        EXPECT_EQ(outcome.exitCode, 0) << name << ": " << outcome.summary;
        const std::vector<std::string> before = exportedMicrophoneWords(meeting.session(), true);
        const std::vector<std::string> after = exportedMicrophoneWords(meeting.session());
        std::set<std::string> echoWords;
        std::istringstream misheardWords(misheard);
        for (std::string word; misheardWords >> word;) echoWords.insert(word);
        // Counts occurrences, not distinct words; the 13 misheard words return in each of the four
        // rounds, 52 in all.
        const auto echoLeft = [&](const std::vector<std::string>& words) {
            return std::count_if(words.begin(), words.end(), [&](const auto& w) { return echoWords.contains(w); });
        };
        const auto echoBefore = echoLeft(before);
        const auto echoAfter = echoLeft(after);
        // The counts are printed for whoever reads the test log; the number before the mask is not
        // asserted.
        std::cout << name << ": words of the call left under the microphone " << echoBefore << " before, "
                  << echoAfter << " with the mask; " << after.size() << " microphone words shown\n";
        std::vector<std::string> expected;
        for (int k = 0; k < rounds; ++k) {
            std::istringstream stream(nearText);
            for (std::string word; stream >> word;) expected.push_back(word);
        }
        // The room's own words all stay; of the call's, the mask keeps at most
        // one under the microphone (the first word of a far utterance, as
        // with speaker labels above).
        std::vector<std::string> ownShown;
        std::copy_if(after.begin(), after.end(), std::back_inserter(ownShown),
                     [&](const auto& word) { return !echoWords.contains(word); });
        // Order and repeats count: the 11 words of nearText have to appear four times, 44 in all,
        // with nothing missing.
        EXPECT_EQ(ownShown, expected) << name;
        EXPECT_LE(echoAfter, 1) << name << ": " << testing::PrintToString(after);
        const std::string hidden = " The meeting has no speaker labels yet; its transcript files leave out " +
                                   std::to_string(52 - echoAfter) + " microphone words as echo.";
        ASSERT_GE(outcome.summary.size(), hidden.size()) << name;
        EXPECT_EQ(outcome.summary.substr(outcome.summary.size() - hidden.size()), hidden) << name;
        const std::string text = testsupport::readFile(meeting.session() / "exports" / "transcript.md");
        // "police" is the eleventh misheard word and so cannot be the first word of an utterance
        // that may be left over; it has to be gone in every case.
        EXPECT_EQ(text.find("police"), std::string::npos) << name;
        EXPECT_NE(text.find("installer"), std::string::npos) << name;
    }
}

TEST(SessionEchoAnalyzeCommand, WhatCouldNotBeUpdatedIsAddedToTheSummary) {
    struct Case {
        std::string name;
        bool exportsBlocked;
        bool learned;
        std::string tail;
    };
    // Ends at the opening bracket because the reason inside it comes from the failed file
    // operation; the words that follow the bracket are checked separately.
    const std::string exportsNote = " The transcript files could not be rewritten (";
    const Case cases[] = {
        {"transcript files", true, false, exportsNote},
        {"voice sample", false, true, sampleNote},
        {"both", true, true, exportsNote},
    };
    for (const auto& c : cases) {
        EchoCall call({.transcript = labelledTranscript()});
        call.saveAnalysis();
        if (c.exportsBlocked) {
            fs::remove_all(call.session() / "exports");
            // A plain file where the exports folder belongs makes writing the transcript files
            // fail, whatever the permissions of the user running the tests.
            writeFile(call.session() / "exports", "not a folder");
        }
        // The extractor factory in run() throws, so a learned sample is enough to make the update
        // fail.
        if (c.learned) call.learnedHere();
        const Outcome outcome = call.run();
        // Both kinds of failure are reported with exit code 3 and a returned outcome, not with an
        // exception.
        EXPECT_EQ(outcome.exitCode, 3) << c.name;
        // Cuts off the expected beginning by length. The minimum keeps substr from throwing on a
        // shorter summary, which then gives an empty tail and a readable failure.
        const std::string tail = outcome.summary.substr(std::min(outcome.summary.size(), (maskMessage + maskedNoLabels).size()));
        EXPECT_EQ(tail.substr(0, c.tail.size()), c.tail) << c.name;
        if (c.exportsBlocked) {
            EXPECT_NE(outcome.summary.find("); run the command again."),
                      std::string::npos)
                << c.name;
        }
        // The sample note has to be the very end of the summary. In the case with both failures
        // this fixes the order: transcript files first, voice sample second.
        const bool sampleLast = outcome.summary.size() >= sampleNote.size() &&
                                outcome.summary.compare(outcome.summary.size() - sampleNote.size(), sampleNote.size(),
                                                        sampleNote) == 0;
        EXPECT_EQ(sampleLast, c.learned) << c.name;
        // The analysis stays valid although something after it failed, so running the command
        // again can reuse it.
        EXPECT_TRUE(call.saved()) << c.name;
        EXPECT_TRUE(call.locksFree()) << c.name;
    }
}

TEST(SessionEchoAnalyzeCommand, HoldsTheJobLockAndTheLeaseOnlyWhileItRuns) {
    EchoCall call({.transcript = labelledTranscript()});
    call.saveAnalysis();
    // Stays empty if no progress line arrives, and the comparison below then fails. Each line
    // overwrites the values, so the checks see the state at the last line reported.
    std::optional<DeepTranscriptionLock::State> during;
    bool processing = false;
    call.onProgress = [&](const std::string&) {
        during = DeepTranscriptionLock::state(call.jobLock(), testsupport::testEnv());
        processing = SessionArchive::isProcessing(call.session(), testsupport::testEnv());
    };
    // Forced, so that the audio is prepared and analysed while the locks are observed even though
    // an analysis is saved.
    call.run(true);
    EXPECT_EQ(during, DeepTranscriptionLock::State::heldBy(
                          DeepTranscriptionLock::Holder{static_cast<std::int32_t>(::getpid()), call.id(), true, "echo"}));
    EXPECT_TRUE(processing);
    EXPECT_TRUE(call.locksFree());

    // Another job on this computer: busy; without a job lock it is not asked.
    {
        // The lock is held by another process for as long as this object lives; the block ends
        // that before the session lock is tried.
        const testsupport::LockHolderProcess child(call.jobLock());
        EXPECT_EQ(thrownMessage([&] { call.run(); }),
                  "Another final transcript, meeting summary or echo analysis is running on this computer; try "
                  "again when it ends.");
        // The job lock is still held by the child here, so success shows that a request without a
        // lock path does not look at it.
        EXPECT_EQ(call.run(false, false).exitCode, 0);
    }
    // Another process on this session.
    {
        const testsupport::LockHolderProcess child(call.session() / ".processing.lock");
        // The job lock is free this time, so the refusal comes from the session's own lock; the
        // check after the block also shows that the refused run kept neither.
        EXPECT_EQ(thrownMessage([&] { call.run(); }), "Another Murmel process is processing this session.");
    }
    EXPECT_TRUE(call.locksFree());
}

TEST(SessionEchoAnalyzeCommand, ARecordingSessionIsRefused) {
    EchoCall call({.keepRecording = true});
    EXPECT_EQ(thrownMessage([&] { call.run(); }), stillRecording);
    EXPECT_FALSE(fs::exists(EchoMaskStore::directory(call.session())));
    // Just the job lock is checked, as the session is still open at this point.
    EXPECT_EQ(DeepTranscriptionLock::state(call.jobLock(), testsupport::testEnv()), DeepTranscriptionLock::State::free());
    call.stopRecording();
}

TEST(SessionEchoAnalyzeCommand, AStopEndsTheRunWithTheLocksFreeAndKeepsWhatWasSaved) {
    struct Case {
        std::string name;
        std::optional<std::string> stopAt;  // none: stopped before the run
        bool savedBefore;
        bool savedAfter;
    };
    const Case cases[] = {
        {"before the run", std::nullopt, false, false},
        {"while the audio is prepared", "Preparing the system audio\u2026", false, false},
        {"while a forced analysis prepares the audio", "Preparing the system audio\u2026", true, true},
        {"before the voice samples", "Writing transcript files\u2026", false, true},
    };
    for (const auto& c : cases) {
        EchoCall call({.transcript = labelledTranscript()});
        call.learnedHere();
        if (c.savedBefore) call.saveAnalysis();
        // Without a line to wait for, the stop is requested before run() takes its token.
        if (!c.stopAt) call.stop.request_stop();
        call.onProgress = [&](const std::string& line) {
            if (c.stopAt && line == *c.stopAt) call.stop.request_stop();
        };
        // Forced exactly when an analysis was saved beforehand; otherwise that analysis would be
        // reused and the line about the system audio, where the stop is due, would not be
        // reported.
        EXPECT_EQ(thrownMessage([&] { call.run(c.savedBefore); }), "cancelled") << c.name;
        EXPECT_EQ(call.saved().has_value(), c.savedAfter) << c.name;
        // The 1.5 s come from saveAnalysis, so this shows that the stopped run left the old record
        // in place instead of replacing it.
        if (c.savedBefore) EXPECT_EQ(call.saved()->record.seconds, 1.5) << c.name;
        EXPECT_EQ(call.extractorsMade, 0) << c.name;
        EXPECT_TRUE(call.locksFree()) << c.name;
    }
}

}  // namespace SessionEchoAnalyzeCommandTests
}  // namespace auren
