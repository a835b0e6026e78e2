#include "AurenMeeting/Finishing/VoiceSamples/DiarizerVoiceSampleExtractor.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenAudio/Recording/AudioChunkWriter.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/MeetingInfo.hpp"
#include "AurenSpeakers/Run/FakeDiarizer.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/FaultPlan.hpp"
#include "AurenStorage/Session/AudioDeletedRecord.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "LiveSessionTestSupport.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace DiarizerVoiceSampleExtractorTests {

namespace fs = std::filesystem;
using Configuration = std::map<std::string, std::string>;

// What a call ends with: "kind: sentence" for an AurenError, "cancelled",
// the sentence of any other error, or "no error".
std::string outcomeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const AurenError& error) {
        return std::string(AurenError::caseName(error.kind())) + ": " + error.what();
    } catch (const CancellationError&) {
        return "cancelled";
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no error";
}

const std::string recording = "unavailable: This meeting is still recording. Stop it before learning voices.";
const std::string audioDeleted = "unavailable: The recording's audio was deleted, so this voice can't be learned.";
const std::string modelsChanged =
    "unavailable: The speaker models changed since this meeting was labelled, so its voices can't be learned. Label "
    "its speakers again first.";
const std::string otherSettings =
    "unavailable: This meeting's speakers were labelled again with other settings while the voice was being "
    "learned. Try again.";
const std::string noRoom = "unavailable: Not enough disk space to learn this voice. Free some space, then try again.";

std::vector<float> voiceTone(std::int64_t count, double hertz) {
    std::vector<float> samples(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = 0.2F * static_cast<float>(std::sin(2 * 3.141592653589793 * hertz * static_cast<double>(i) / 16000));
    }
    return samples;
}

// A finished meeting of real chunks: the microphone speaks 0–2 s and, after
// ten minutes of nothing, 602–604 s (rendered as 0–2, five seconds of
// silence, 7–9); the system track speaks 0–2 s.
class VoiceMeeting {
public:
    VoiceMeeting() {
        AudioChunkWriter writer(fixture_.archive(), 30, true);
        writer.append(CapturedAudio{"mic", PCMFrame(voiceTone(32000, 440), 16000, 1, 0)});
        writer.append(CapturedAudio{"system", PCMFrame(voiceTone(32000, 660), 16000, 1, 0)});
        writer.append(CapturedAudio{"mic", PCMFrame(voiceTone(32000, 550), 16000, 1, 602)});
        writer.finish();
        fixture_.close();
        manifest = SessionArchive::readManifest(fixture_.session(), testsupport::testEnv());
    }

    static Date made() { return dateFromUnixSeconds(1'700'000'000); }
    const fs::path& session() const { return fixture_.session(); }

    // Run `runID` as the head: `engine` recorded (or none), mic diarized and
    // system labelled as one speaker unless `bothDiarized`.
    void label(std::optional<DiarizationEngineInfo> engine, bool bothDiarized = false,
               const std::string& runID = "R1") const {
        DiarizationRun run;
        run.id = runID;
        run.sessionID = manifest.id;
        run.createdAt = made();
        run.transcriptID = "TR1";
        run.engine = std::move(engine);
        run.tracks = {TrackDiarization{"mic", TrackPolicy::diarized(), {}, {}},
                      TrackDiarization{"system",
                                       bothDiarized ? TrackPolicy::diarized() : TrackPolicy::channel("system:1", "Guest"),
                                       {},
                                       {}}};
        SessionSpeakerStore::writeRun(run, session(), testsupport::testEnv());
        SessionSpeakerStore::writeHead(SpeakerHead{1, run.id, made()}, session(), testsupport::testEnv());
    }

    void expectSpeakers(std::int64_t count) const {
        MeetingInfo info = MeetingInfo::inferred(manifest.id, manifest.source, made());
        info.expectedSpeakers = count;
        AtomicFile::write(AurenJSON::encode(info, false), session() / "meeting.json", 0600, testsupport::testEnv());
    }

    void markAudioDeleted() const {
        AudioDeletedRecord deleted;
        deleted.sessionID = manifest.id;
        deleted.chunkCount = static_cast<std::int64_t>(manifest.chunks.size());
        AtomicFile::writeJSON(nlohmann::json(deleted), SessionPaths::audioDeleted(session()), 0600,
                              testsupport::testEnv());
    }

    SessionManifest manifest;

private:
    testsupport::LiveSessionFixture fixture_;
};

// A diarizer answering `output` (in rendered time) that records each request
// with the length of the file it was given.
class RecordingDiarizer final : public SpeakerDiarizer {
public:
    DiarizationEngineInfo info = FakeDiarizer::fakeInfo();
    std::optional<AurenError> infoError;
    std::optional<AurenError> diarizeError;
    std::function<void()> during;
    DiarizerOutput output;
    int infoCalls = 0;
    std::vector<DiarizationRequest> requests;
    std::vector<std::int64_t> renderedFrames;  // -1 when the file could not be opened

    DiarizationEngineInfo engineInfo() override {
        ++infoCalls;
        if (infoError) throw *infoError;
        return info;
    }

    DiarizerOutput diarize(const DiarizationRequest& request, const Progress&, std::stop_token stop) override {
        requests.push_back(request);
        SF_INFO format{};
        SNDFILE* file = sf_open(request.audio.c_str(), SFM_READ, &format);
        renderedFrames.push_back(file != nullptr ? static_cast<std::int64_t>(format.frames) : -1);
        if (file != nullptr) sf_close(file);
        if (during) during();
        if (stop.stop_requested()) throw CancellationError();
        if (diarizeError) throw *diarizeError;
        return output;
    }
};

// Speaker A on rendered 0–2 s (unit vector x), B on rendered 7–9 s (y).
DiarizerOutput twoVoices() {
    DiarizerOutput output;
    output.segments = {{"A", 0, 2, std::nullopt}, {"B", 7, 9, std::nullopt}};
    output.windows = {{"A", 0, 2, FloatVector{{2, 0}}}, {"B", 7, 9, FloatVector{{0, 3}}}};
    return output;
}

// Free bytes the test sets (or a failure to measure), with where it was asked.
struct SetFreeSpace final : FreeSpaceProvider {
    std::optional<std::int64_t> bytes;
    mutable std::vector<fs::path> asked;

    explicit SetFreeSpace(std::optional<std::int64_t> bytes) : bytes(bytes) {}
    std::int64_t availableBytes(const fs::path& url) const override {
        asked.push_back(url);
        if (!bytes) throw AurenError::io("The volume cannot be measured.");
        return *bytes;
    }
};

const std::int64_t plentyOfRoom = std::int64_t{1} << 40;

std::vector<TurnRef> micTurns() { return {TurnRef{"T1", 0, 2}, TurnRef{"T2", 602, 604}, TurnRef{"T3", 300, 301}}; }

// The names in `folder` that start with the render prefix.
std::vector<std::string> renderFolders(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(DiarizerVoiceSampleExtractor::renderPrefix)) names.push_back(name);
    }
    return names;
}

class DiarizerVoiceSampleExtractorTest : public ::testing::Test {
protected:
    DiarizerVoiceSampleExtractor extractor(Configuration expected = {},
                                           std::optional<std::int64_t> freeBytes = plentyOfRoom) {
        freeSpace = std::make_shared<SetFreeSpace>(freeBytes);
        return DiarizerVoiceSampleExtractor(diarizer, temporary.path(), freeSpace, std::move(expected), env, removeTree);
    }

    std::string outcome(const VoiceMeeting& meeting, Configuration expected = {},
                        std::optional<std::int64_t> freeBytes = plentyOfRoom, const std::string& track = "mic") {
        return outcomeOf([&] { (void)extractor(std::move(expected), freeBytes).turnEmbeddings(meeting.session(), track, micTurns(), {}); });
    }

    std::shared_ptr<RecordingDiarizer> diarizer = std::make_shared<RecordingDiarizer>();
    std::shared_ptr<SetFreeSpace> freeSpace;
    // How the extractors made here delete their render folders.
    DiarizerVoiceSampleExtractor::RemoveTree removeTree = DiarizerVoiceSampleExtractor::systemRemoveTree;
    // The environment the extractors made here read and write through.
    SystemEnv env = SystemEnv::system();
    testsupport::TemporaryFolder temporary;
};

// The render is written through the extractor's environment (its file
// layer's seams), not the host's.
TEST_F(DiarizerVoiceSampleExtractorTest, TheRenderIsWrittenThroughTheExtractorsEnvironment) {
    const VoiceMeeting meeting;
    diarizer->output = twoVoices();
    FaultPlan plan;
    env = testsupport::envWithHooks({.faultPlan = &plan});
    (void)extractor().turnEmbeddings(meeting.session(), "mic", micTurns(), {});
    std::vector<std::string> changed;
    for (const auto& entry : plan.log()) {
        if (entry.entry) changed.push_back(*entry.entry);
    }
    EXPECT_NE(std::find(changed.begin(), changed.end(), "mic-16k.caf"), changed.end())
        << ::testing::PrintToString(changed);
}

// The render keeps five seconds of a ten-minute gap; the diarizer's times on
// the render come back in session time, and a turn inside the gap that no
// speaker holds is left out (and counted in the log line).
TEST_F(DiarizerVoiceSampleExtractorTest, TurnsAreEmbeddedInSessionTimeFromARenderWithItsLongGapShortened) {
    const VoiceMeeting meeting;
    diarizer->output = twoVoices();
    LogCapture logs;
    const std::vector<TurnEmbedding> embeddings =
        extractor().turnEmbeddings(meeting.session(), "mic", micTurns(), {});

    EXPECT_EQ(embeddings, (std::vector<TurnEmbedding>{{"T1", 2, FloatVector{{1, 0}}}, {"T2", 2, FloatVector{{0, 1}}}}));
    ASSERT_EQ(diarizer->requests.size(), 1U);
    EXPECT_EQ(diarizer->requests[0].track, "mic");
    EXPECT_EQ(diarizer->requests[0].speakers, std::nullopt) << "a meeting never labelled gets no hint";
    EXPECT_EQ(diarizer->requests[0].audio.filename(), "mic-16k.caf");
    EXPECT_EQ(diarizer->requests[0].audio.parent_path().parent_path(), temporary.path());
    EXPECT_EQ(diarizer->renderedFrames, std::vector<std::int64_t>{9 * 16000}) << "2 s, 5 s kept of the gap, 2 s";
    EXPECT_EQ(diarizer->infoCalls, 0) << "a meeting never labelled is not checked against the models";
    EXPECT_EQ(freeSpace->asked, std::vector<fs::path>{temporary.path()});
    EXPECT_TRUE(renderFolders(temporary.path()).empty());
    EXPECT_EQ(logs.messages("profiles"),
              std::vector<std::string>{"Session " + meeting.manifest.id +
                                       ": extracted 2 of 3 requested turn embeddings on mic"});
}

TEST_F(DiarizerVoiceSampleExtractorTest, NoTurnsAnswerNothingWithoutLookingAtTheTrackOrTheMeeting) {
    for (const char* track : {"Mic", "system", ""}) {
        const std::vector<TurnEmbedding> none =
            extractor().turnEmbeddings(temporary / "no-such-meeting", track, {}, {});
        EXPECT_TRUE(none.empty()) << track;
    }
    EXPECT_TRUE(freeSpace->asked.empty());
    EXPECT_TRUE(diarizer->requests.empty());
}

// Refusals made before anything is rendered: nothing reaches the diarizer.
TEST_F(DiarizerVoiceSampleExtractorTest, BadTracksRecordingMeetingsAndDeletedAudioAreRefusedBeforeRendering) {
    const VoiceMeeting meeting;
    for (const char* track : {"Mic", "SYSTEM", "both", ""}) {
        EXPECT_EQ(outcome(meeting, {}, plentyOfRoom, track), "invalidInput: The track must be mic or system.") << track;
    }
    {
        const testsupport::LockHolderProcess writer(meeting.session() / ".writer.lock");
        EXPECT_EQ(outcome(meeting), recording);
    }
    meeting.markAudioDeleted();
    EXPECT_EQ(outcome(meeting), audioDeleted);
    EXPECT_TRUE(diarizer->requests.empty());
    EXPECT_TRUE(renderFolders(temporary.path()).empty());
}

// The meeting's labelling run against the diarizer's model and the settings
// it was built with.
TEST_F(DiarizerVoiceSampleExtractorTest, TheLabellingRunMustMatchTheDiarizersModelAndExpectedSettings) {
    DiarizationEngineInfo recorded = FakeDiarizer::fakeInfo();
    recorded.configuration = {{"threshold", "0.7"}, {"window", "1.5"}};
    DiarizationEngineInfo otherRevision = recorded;
    otherRevision.embeddingModel.revision = "2";
    DiarizationEngineInfo otherModel = recorded;
    otherModel.embeddingModel.id = "mfcc";

    struct Case {
        const char* name;
        bool labelled;
        std::optional<DiarizationEngineInfo> engine;
        Configuration expected;
        std::string outcome;
        int infoCalls;
    };
    const std::vector<Case> cases{
        {"never labelled, settings expected", false, std::nullopt, {{"threshold", "0.9"}}, "no error", 0},
        {"no engine recorded, nothing expected", true, std::nullopt, {}, "no error", 0},
        {"no engine recorded, a setting expected", true, std::nullopt, {{"threshold", "0.7"}}, otherSettings, 0},
        {"same model, extra settings in the run", true, recorded, {{"threshold", "0.7"}}, "no error", 1},
        {"same model, a setting changed", true, recorded, {{"threshold", "0.8"}}, otherSettings, 1},
        {"same model, a setting missing", true, recorded, {{"threshold", "0.7"}, {"tracks", "2"}}, otherSettings, 1},
        {"another revision", true, otherRevision, {}, modelsChanged, 1},
        {"another model", true, otherModel, {{"threshold", "0.7"}}, modelsChanged, 1},
    };
    // One meeting, labelled again before each case (the first case comes
    // before any labelling).
    const VoiceMeeting meeting;
    int runs = 0;
    for (const Case& c : cases) {
        if (c.labelled) meeting.label(c.engine, false, "R" + std::to_string(++runs));
        diarizer = std::make_shared<RecordingDiarizer>();
        diarizer->output = twoVoices();
        EXPECT_EQ(outcome(meeting, c.expected), c.outcome) << c.name;
        EXPECT_EQ(diarizer->infoCalls, c.infoCalls) << c.name;
        EXPECT_EQ(diarizer->requests.size(), c.outcome == "no error" ? 1U : 0U) << c.name;
    }
}

TEST_F(DiarizerVoiceSampleExtractorTest, ErrorsOfTheEngineAndOfTheLabellingFilesPassThrough) {
    const VoiceMeeting meeting;
    meeting.label(FakeDiarizer::fakeInfo());
    diarizer->infoError = AurenError::unavailable("The speaker models are not installed.");
    EXPECT_EQ(outcome(meeting), "unavailable: The speaker models are not installed.");

    fs::remove(SessionPaths::run("R1", meeting.session()));
    EXPECT_EQ(outcome(meeting), outcomeOf(
        [&] { (void)SessionSpeakerStore::readRun("R1", meeting.session(), testsupport::testEnv()); }));
    EXPECT_TRUE(diarizer->requests.empty());
}

// The hint comes from meeting.json's expected speakers and how many of the
// run's tracks were diarized (a track of one fixed speaker does not count).
TEST_F(DiarizerVoiceSampleExtractorTest, ALabelledMeetingGivesTheDiarizerItsSpeakerCountHint) {
    struct Case {
        bool bothDiarized;
        std::optional<SpeakerCountHint> hint;
    };
    for (const Case& c : {Case{false, SpeakerCountHint{2, 4, std::nullopt}},
                          Case{true, SpeakerCountHint{std::nullopt, 4, std::nullopt}}}) {
        const VoiceMeeting meeting;
        meeting.label(FakeDiarizer::fakeInfo(), c.bothDiarized);
        meeting.expectSpeakers(3);
        diarizer = std::make_shared<RecordingDiarizer>();
        EXPECT_EQ(outcome(meeting), "no error");
        ASSERT_EQ(diarizer->requests.size(), 1U);
        EXPECT_EQ(diarizer->requests[0].speakers, c.hint) << c.bothDiarized;
    }
    const VoiceMeeting unset;
    unset.label(FakeDiarizer::fakeInfo());
    EXPECT_EQ(DiarizerVoiceSampleExtractor::speakerHint(SessionSpeakerStore::readRun("R1", unset.session(),
                                                                                     testsupport::testEnv()),
                                                        unset.session(), unset.manifest, testsupport::testEnv()),
              std::nullopt);
}

// The microphone's render is 9 s: 9 × 32,000 bytes and the 10^9-byte margin
// must fit; a volume that cannot be measured does not stop the work.
TEST_F(DiarizerVoiceSampleExtractorTest, TheRenderAndItsMarginMustFitTheFreeSpaceUnlessItCannotBeMeasured) {
    const std::int64_t needed = 9 * 32'000 + 1'000'000'000;
    struct Case {
        std::optional<std::int64_t> free;
        std::string outcome;
    };
    const VoiceMeeting meeting;
    for (const Case& c : {Case{needed, "no error"}, Case{needed - 1, noRoom}, Case{std::nullopt, "no error"},
                          Case{0, noRoom}}) {
        diarizer = std::make_shared<RecordingDiarizer>();
        EXPECT_EQ(outcome(meeting, {}, c.free), c.outcome) << c.free.value_or(-1);
        EXPECT_EQ(diarizer->requests.size(), c.outcome == "no error" ? 1U : 0U);
    }
}

// However the call ends once it could render, its render folder is gone.
TEST_F(DiarizerVoiceSampleExtractorTest, NoRenderFolderOutlivesTheCall) {
    const VoiceMeeting meeting;
    std::vector<fs::path> removed;
    removeTree = [&removed](const fs::path& folder, std::error_code& error) {
        removed.push_back(folder);
        return fs::remove_all(folder, error);
    };
    std::stop_source stopping;
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string outcome;
    };
    const std::vector<Case> cases{
        {"success", [] {}, "no error"},
        {"diarizer failure",
         [&] { diarizer->diarizeError = AurenError::io("The diarizer ran out of memory."); },
         "io: The diarizer ran out of memory."},
        {"cancelled while diarizing", [&] { diarizer->during = [&] { stopping.request_stop(); }; }, "cancelled"},
    };
    for (const Case& c : cases) {
        diarizer = std::make_shared<RecordingDiarizer>();
        c.arrange();
        removed.clear();
        EXPECT_EQ(outcomeOf([&] {
                      (void)extractor().turnEmbeddings(meeting.session(), "mic", micTurns(), stopping.get_token());
                  }),
                  c.outcome)
            << c.name;
        ASSERT_EQ(diarizer->requests.size(), 1U) << c.name;
        ASSERT_EQ(removed.size(), 1U) << c.name;
        EXPECT_EQ(removed[0], diarizer->requests[0].audio.parent_path()) << c.name;
        EXPECT_TRUE(renderFolders(temporary.path()).empty()) << c.name;
    }

    // A stop asked before the call: nothing is rendered.
    diarizer = std::make_shared<RecordingDiarizer>();
    removed.clear();
    EXPECT_EQ(outcomeOf([&] {
                  (void)extractor().turnEmbeddings(meeting.session(), "mic", micTurns(), stopping.get_token());
              }),
              "cancelled");
    EXPECT_TRUE(diarizer->requests.empty());
    EXPECT_TRUE(removed.empty());
}

TEST_F(DiarizerVoiceSampleExtractorTest, AFailedRenderLeavesNoRenderFolderAndItsErrorPassesThrough) {
    const VoiceMeeting meeting;
    std::optional<fs::path> chunk;
    for (const auto& record : meeting.manifest.chunks) {
        if (record.track == "mic" && !chunk) chunk = meeting.session() / record.relativePath;
    }
    ASSERT_TRUE(chunk);
    testsupport::writeFile(*chunk, "not audio");
    std::vector<fs::path> removed;
    removeTree = [&removed](const fs::path& folder, std::error_code& error) {
        removed.push_back(folder);
        return fs::remove_all(folder, error);
    };
    const std::string failure = outcome(meeting);
    EXPECT_NE(failure, "no error");
    EXPECT_TRUE(diarizer->requests.empty());
    ASSERT_EQ(removed.size(), 1U);
    EXPECT_EQ(removed[0].parent_path(), temporary.path());
    EXPECT_TRUE(removed[0].filename().string().starts_with("auren-voice-")) << removed[0];
    EXPECT_EQ(removed[0].filename().string().size(), 12U + 36U);
    EXPECT_TRUE(renderFolders(temporary.path()).empty());
}

// A render folder that cannot be deleted is logged and left for the sweep;
// the embeddings are still answered.
TEST_F(DiarizerVoiceSampleExtractorTest, ARenderFolderThatCannotBeDeletedDoesNotFailTheCall) {
    const VoiceMeeting meeting;
    diarizer->output = twoVoices();
    removeTree = [](const fs::path&, std::error_code& error) {
        error = std::make_error_code(std::errc::permission_denied);
        return std::uintmax_t{0};
    };
    LogCapture logs;
    EXPECT_EQ(extractor().turnEmbeddings(meeting.session(), "mic", micTurns(), {}).size(), 2U);
    EXPECT_TRUE(logs.contains("Cannot delete a temporary voice render; it is removed on a later launch: Permission denied"));
}

// ---- The sweep of leftover render folders -------------------------------------------

class StaleRenderSweepTest : public ::testing::Test {
protected:
    // A folder (with a file inside) last modified `age` seconds before `now`.
    fs::path folder(const std::string& name, std::int64_t seconds) const {
        const fs::path path = temporary / name;
        fs::create_directories(path);
        testsupport::writeFile(path / "mic-16k.caf", "caf");
        age(path, seconds);
        return path;
    }
    void age(const fs::path& path, std::int64_t seconds) const {
        const struct timespec times[2] = {{0, UTIME_OMIT}, {nowSeconds - seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
    std::int64_t sweep() const {
        return DiarizerVoiceSampleExtractor::removeStaleRenders(temporary.path(), now, removeTree);
    }

    static constexpr std::int64_t nowSeconds = 1'800'000'000;
    const Date now = dateFromUnixSeconds(nowSeconds);
    // How the sweep deletes a leftover.
    DiarizerVoiceSampleExtractor::RemoveTree removeTree = DiarizerVoiceSampleExtractor::systemRemoveTree;
    testsupport::TemporaryFolder temporary;
    testsupport::TemporaryFolder elsewhere;
};

TEST_F(StaleRenderSweepTest, OnlyRealRenderFoldersOlderThanSixHoursGo) {
    const std::string uuid = "0F8C2D8E-3A7B-4C1D-9E2F-1A2B3C4D5E6F";
    const fs::path stale = folder("auren-voice-" + uuid, 21'601);
    folder("auren-voice-A" + uuid.substr(1), 21'600);
    folder("auren-voice-", 99'999);
    // Modified in the year 2344, past the range of a date in nanoseconds.
    folder("auren-voice-Z" + uuid.substr(1), -10'000'000'000);
    folder("auren-voice-a.b", 99'999);
    folder("auren-voices-" + uuid, 99'999);
    folder("other-" + uuid, 99'999);
    testsupport::writeFile(temporary / ("auren-voice-file-" + uuid), "x");
    age(temporary / ("auren-voice-file-" + uuid), 99'999);
    fs::create_directories(elsewhere / "target");
    testsupport::writeFile(elsewhere / "target" / "mic-16k.caf", "caf");
    age(elsewhere / "target", 99'999);
    fs::create_directory_symlink(elsewhere / "target", temporary / ("auren-voice-link-" + uuid));
    age(temporary / ("auren-voice-link-" + uuid), 99'999);

    LogCapture logs;
    EXPECT_EQ(sweep(), 1);
    EXPECT_FALSE(fs::exists(stale));
    std::vector<std::string> kept = renderFolders(temporary.path());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"auren-voice-", "auren-voice-A" + uuid.substr(1),
                                              "auren-voice-Z" + uuid.substr(1), "auren-voice-a.b",
                                              "auren-voice-file-" + uuid, "auren-voice-link-" + uuid}));
    EXPECT_TRUE(fs::exists(elsewhere / "target" / "mic-16k.caf")) << "a link is never followed";
    EXPECT_EQ(logs.messages("profiles"), std::vector<std::string>{"Deleted 1 leftover voice renders"});

    LogCapture quiet;
    EXPECT_EQ(sweep(), 0);
    EXPECT_TRUE(quiet.messages("profiles").empty()) << "nothing deleted, nothing logged";
}

TEST_F(StaleRenderSweepTest, OneSweepDeletesTheFirstSixtyFourByName) {
    for (int i = 0; i < 70; ++i) {
        const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
        // Made in reverse, so that making order is not name order.
        folder("auren-voice-" + std::to_string(9 - i / 10) + "-" + number, 30'000);
    }
    std::vector<std::string> before = renderFolders(temporary.path());
    std::sort(before.begin(), before.end());

    LogCapture logs;
    EXPECT_EQ(sweep(), 64);
    std::vector<std::string> after = renderFolders(temporary.path());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, std::vector<std::string>(before.end() - 6, before.end()));
    EXPECT_EQ(logs.messages("profiles"), std::vector<std::string>{"Deleted 64 leftover voice renders"});
    EXPECT_EQ(sweep(), 6);
}

TEST_F(StaleRenderSweepTest, AFolderThatCannotBeListedOrAFolderThatCannotBeDeletedIsLoggedNotThrown) {
    testsupport::writeFile(temporary / "plain", "x");
    for (const fs::path& unreadable : {temporary / "missing", temporary / "plain"}) {
        LogCapture logs;
        EXPECT_EQ(DiarizerVoiceSampleExtractor::removeStaleRenders(unreadable, now), 0);
        const std::vector<std::string> lines = logs.messages("profiles");
        ASSERT_EQ(lines.size(), 1U);
        EXPECT_TRUE(lines[0].starts_with("Cannot look for leftover voice renders: ")) << lines[0];
    }

    folder("auren-voice-A", 30'000);
    folder("auren-voice-B", 30'000);
    folder("auren-voice-C", 30'000);
    removeTree = [](const fs::path& path, std::error_code& error) {
        if (path.filename() == "auren-voice-A") {
            error = std::make_error_code(std::errc::permission_denied);
            return std::uintmax_t{0};
        }
        if (path.filename() == "auren-voice-B") {
            error = std::make_error_code(std::errc::no_such_file_or_directory);
            return std::uintmax_t{0};
        }
        return fs::remove_all(path, error);
    };
    LogCapture logs;
    EXPECT_EQ(sweep(), 1);
    EXPECT_EQ(logs.messages("profiles"), (std::vector<std::string>{"Cannot delete a leftover voice render: Permission denied",
                                                                   "Deleted 1 leftover voice renders"}));
    EXPECT_FALSE(fs::exists(temporary / "auren-voice-C"));
}

}  // namespace DiarizerVoiceSampleExtractorTests
}  // namespace auren
