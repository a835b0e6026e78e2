/*
 * Checks how a labelled run's voices are compared with the saved people, how the result is worded,
 * and how echo is taken out of voice data. Each run test builds a fresh Stage, which writes run-1
 * to the session but keeps its voice data in memory. The test then fills the people store or
 * changes the run, calls RecognizeStage::run, and looks at both the returned outcome and the
 * recognition file. A test that wants a comparison has to store a usable person first, because an
 * empty store ends in a skip. The message and withoutEcho tests work on plain values and need no
 * session.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Finishing/PostProcessing/SpeakerLabels/RecognizeStage.hpp"
#include "AurenSpeakersTests/EchoMaskTestSupport.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "LiveSessionTestSupport.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace RecognizeStageTests {

namespace fs = std::filesystem;

const Date made = dateFromUnixSeconds(1'700'000'000);
// Shared by the run's engine record, the voice data and the people's samples. This keeps the count
// of people skipped for another model at 0 in the expected log line.
const EmbeddingModelID model{"wespeaker", "2"};

// Without a sample the profile also has no embedding model, so such a person is enabled or not but
// has nothing to compare.
SpeakerProfile person(const std::string& id, bool enabled, bool withSample) {
    std::vector<VoiceprintSample> samples;
    if (withSample) {
        VoiceprintSample sample;
        sample.id = "sample-" + id;
        sample.sessionID = "m-" + id;
        sample.speechSeconds = 30;
        // The same vector as the centroid of mic:S1 in Stage, so an enabled person with a sample
        // matches S1 exactly and the tests don't hang on a distance threshold.
        sample.embedding = FloatVector{std::vector<float>{1, 0}};
        sample.addedAt = made;
        samples.push_back(sample);
    }
    return SpeakerProfile(id, "Name of " + id, made, made, false, withSample ? std::optional(model) : std::nullopt,
                          enabled, samples);
}

// A session labelled by run-1 (speaker S1, cluster mic:S1, voice {1, 0}) and
// a people store beside it.
struct Stage {
    testsupport::LiveSessionFixture fixture;
    testsupport::TemporaryFolder peopleRoot;
    // Declared after peopleRoot because its initializer uses that folder's path, and members are
    // built in order of declaration.
    SpeakerProfileStore store{peopleRoot.path() / "Speakers", testsupport::testEnv()};
    // run_() passes this copy, not the file written by the constructor, so a test can alter it
    // after setup.
    DiarizationRun run;
    SessionVoiceData voice;

    Stage() {
        run.id = "run-1";
        run.sessionID = fixture.id();
        run.createdAt = made;
        run.transcriptID = "R1";
        run.engine = DiarizationEngineInfo{};
        run.engine->embeddingModel = model;
        // The id "mic:S1" ties three places together: the track's cluster summary, the speaker's
        // cluster list and the key of the centroid. If one of them differs, the voice no longer
        // belongs to S1.
        run.tracks.push_back(TrackDiarization{"mic", TrackPolicy::diarized(), {}, {ClusterSummary{"mic:S1", "mic", 30}}});
        run.speakers.push_back(
            SessionSpeaker{"S1", 1, std::nullopt, std::nullopt, LabelProvenance::diarizer(), {"mic:S1"}});
        SessionSpeakerStore::writeRun(run, session(), testsupport::testEnv());
        voice.runID = run.id;
        voice.sessionID = fixture.id();
        voice.createdAt = made;
        voice.embeddingModel = model;
        voice.centroids["mic:S1"] = FloatVector{std::vector<float>{1, 0}};
    }

    const fs::path& session() const { return fixture.session(); }
    // Replaces the switch and the whole list of people in one update, so a second call leaves
    // nothing of the first.
    void people(bool remember, std::vector<SpeakerProfile> profiles) const {
        store.update([&](SpeakerProfileDatabase& database) {
            database.rememberVoices = remember;
            database.profiles = profiles;
        });
    }
    // Takes the voice data as an argument so that a test can leave it out. The trailing underscore
    // keeps the name apart from the field run.
    RecognizeStage::Outcome run_(const std::optional<SessionVoiceData>& voiceData) const {
        return RecognizeStage::run(run, voiceData, session(), store, {.env = testsupport::testEnv()});
    }
    RecognizeStage::Outcome run_() const { return run_(voice); }
    bool hasRecognition() const { return fs::exists(SessionPaths::recognition(run.id, session())); }
};

RecognizeStage::Outcome skipped(const std::string& reason) { return {RecognizeStage::Outcome::Skipped{reason}}; }

// Echo before 5 s, quiet after: words 0..9 are echo.
using EchoMaskFrames::echoBefore;

TEST(RecognizeStageRun, SkipsWhenThereIsNothingToCompare) {
    struct Case {
        std::string name;
        std::function<void(Stage&)> prepare;
        bool withVoice;
        std::string reason;
    };
    // Most rows spoil one condition and keep the rest good, so the reason is clear. In the third
    // row P1 has a sample but is switched off, and P2 is switched on but has no sample, so neither
    // can be compared.
    const std::vector<Case> cases{
        {"remembering off", [](Stage& s) { s.people(false, {person("P1", true, true)}); }, true,
         "Remember voices is off."},
        {"nobody known", [](Stage&) {}, true, "No saved voices to compare."},
        {"recognition off or no samples",
         [](Stage& s) { s.people(true, {person("P1", false, true), person("P2", true, false)}); }, true,
         "No saved voices to compare."},
        {"no voice data", [](Stage& s) { s.people(true, {person("P1", true, true)}); }, false,
         "No labelled speaker to compare."},
        {"no engine record",
         [](Stage& s) {
             // The person is usable and the voice data still names its own model, yet a run
             // without an engine record counts as having no speaker to compare.
             s.people(true, {person("P1", true, true)});
             s.run.engine.reset();
         },
         true, "No labelled speaker to compare."},
    };
    for (const auto& c : cases) {
        Stage s;
        c.prepare(s);
        const auto outcome = s.run_(c.withVoice ? std::optional(s.voice) : std::nullopt);
        EXPECT_EQ(outcome, skipped(c.reason)) << c.name;
        // A skip must leave no recognition file behind, not even an empty result.
        EXPECT_FALSE(s.hasRecognition()) << c.name;
    }
}

TEST(RecognizeStageRun, ComparesUnderBothLocksAndStoresTheResult) {
    Stage s;
    s.people(true, {person("P1", true, true)});
    LogCapture capture;
    const auto outcome = s.run_();
    ASSERT_TRUE(outcome.recognized());
    ASSERT_EQ(outcome.recognized()->matches.size(), 1U);
    EXPECT_EQ(outcome.recognized()->matches[0].profileID, "P1");
    RecognitionResult stored = *outcome.recognized();
    stored.createdAt = std::chrono::floor<std::chrono::seconds>(stored.createdAt);  // files keep whole seconds
    EXPECT_EQ(SessionSpeakerStore::readRecognition("run-1", s.session(), testsupport::testEnv()), stored);
    // Comparing the whole list also shows that nothing else was logged under this category.
    EXPECT_EQ(capture.messages("profiles"),
              std::vector<std::string>{"Run run-1: 1 voice suggestions, 0 people skipped (other model)"});
}

TEST(RecognizeStageRun, TheComparisonIsDatedByTheClockOfItsCalls) {
    Stage s;
    s.people(true, {person("P1", true, true)});
    // Differs from the date used in the setup and has no fraction of a second, so the stored date
    // can be compared without rounding.
    const Date at = dateFromUnixSeconds(1'600'000'000);
    SystemEnv env;
    env.wallNow = [at] { return at; };
    const RecognizeStage::Calls calls{.env = env};
    const auto outcome = RecognizeStage::run(s.run, s.voice, s.session(), s.store, calls);
    ASSERT_TRUE(outcome.recognized());
    EXPECT_EQ(outcome.recognized()->createdAt, at);
    EXPECT_EQ(SessionSpeakerStore::readRecognition("run-1", s.session(), testsupport::testEnv()).value().createdAt, at);
}

TEST(RecognizeStageRun, TheResultIsWrittenThroughTheFileStepsOfItsCalls) {
    Stage s;
    s.people(true, {person("P1", true, true)});
    // Returning 0 lets a file step go ahead; another value is the error it fails with. Stage has
    // already written its files through the plain test environment, so only the recognition file
    // is refused.
    const SystemEnv refusing = testsupport::envWithHooks(FileHooks{.failCall = [](const std::string& call) {
        return call == "create run-1.json" ? EROFS : 0;
    }});
    LogCapture capture;
    const auto outcome = RecognizeStage::run(s.run, s.voice, s.session(), s.store, {.env = refusing});
    ASSERT_TRUE(outcome.failed());
    EXPECT_TRUE(outcome.failed()->message.starts_with("Cannot save the voice comparison: ")) << outcome.failed()->message;
    EXPECT_FALSE(s.hasRecognition());
}

TEST(RecognizeStageRun, UsesTheStoreAsReadUnderItsLock) {
    Stage s;
    s.people(true, {person("P1", true, true)});
    // Remembering is switched off after the first read.
    RecognizeStage::Calls calls{.env = testsupport::testEnv()};
    // The first read still sees remembering switched on, so the skip can only come from the later
    // read.
    calls.betweenReads = [&] { s.people(false, {person("P1", true, true)}); };
    EXPECT_EQ(RecognizeStage::run(s.run, s.voice, s.session(), s.store, calls), skipped("Remember voices is off."));
    EXPECT_FALSE(s.hasRecognition());
}

TEST(RecognizeStageRun, FailsWithTheMessageOfWhatWentWrong) {
    {  // An unreadable store: no lock is taken, not even the store's own.
        Stage s;
        fs::create_directories(s.store.directory());
        testsupport::writeFile(s.store.databaseURL(), "{");
        LogCapture capture;
        const auto outcome = s.run_();
        ASSERT_TRUE(outcome.failed());
        EXPECT_TRUE(outcome.failed()->message.starts_with("Cannot read the saved voices: ")) << outcome.failed()->message;
        // The prefix alone is not enough: the outcome must also carry the cause, which the log
        // line leaves out.
        EXPECT_GT(outcome.failed()->message.size(), std::string("Cannot read the saved voices: ").size());
        EXPECT_FALSE(fs::exists(s.store.directory() / "profiles.lock"));
        ASSERT_EQ(capture.lines().size(), 1U);
        EXPECT_EQ(capture.lines()[0].category, "profiles");
        EXPECT_EQ(capture.lines()[0].level, LogLevel::error);
        EXPECT_EQ(capture.lines()[0].format, "Cannot read the saved voices: %{public}s");
        // The format itself holds a brace, so this looks at the filled-in message, where a brace
        // would have come from the store's contents.
        EXPECT_EQ(capture.lines()[0].message.find("{"), std::string::npos);  // no description in the log
    }
    {  // The speaker lock held elsewhere.
        Stage s;
        // Without a usable person the stage would skip before it ever needed the speaker lock.
        s.people(true, {person("P1", true, true)});
        testsupport::LockHolderProcess holder(s.session() / ".speakers.lock");
        LogCapture capture;
        // The outcome carries the full sentence for the user, while the log gets only the kind of
        // error.
        EXPECT_EQ(s.run_(), (RecognizeStage::Outcome{RecognizeStage::Outcome::Failed{
                                "Cannot save the voice comparison: Speaker labels are being saved by another Murmel "
                                "window or command; try again."}}));
        EXPECT_FALSE(s.hasRecognition());
        EXPECT_EQ(capture.messages("profiles"), std::vector<std::string>{"Cannot save the voice comparison: unavailable"});
    }
}

SpeakerMatch matchOf(RecognitionTier tier) { return SpeakerMatch{"S1", "P1", "Ada", 0.1, tier}; }

TEST(RecognizeStageMessage, CountsSuggestedAndRecognizedNames) {
    using enum RecognitionTier;
    struct Case {
        std::vector<RecognitionTier> tiers;
        std::string expected;
    };
    // A possible match counts as suggested and a likely one as recognized. Two possible and one
    // likely give "2 names suggested, 1 name recognized."; a part whose count is 0 is left out.
    const std::vector<Case> cases{
        {{possible, likely, possible}, "2 names suggested, 1 name recognized."},
        {{likely}, "1 name recognized."},
        {{possible}, "1 name suggested."},
        {{likely, likely}, "2 names recognized."},
        {{}, "No voices matched."},
    };
    for (const auto& c : cases) {
        RecognitionResult result;
        for (const RecognitionTier tier : c.tiers) result.matches.push_back(matchOf(tier));
        EXPECT_EQ(RecognizeStage::message(result), c.expected);
    }
}

// Microphone segment "m": twenty words, word k from 0.5 k to 0.5 k + 0.3 s.
Transcript echoTranscript() {
    Transcript t;
    t.id = "R1";
    TranscriptSegment s;
    s.id = "m";
    s.track = "mic";
    s.start = 0;
    s.end = 10;
    // Word 9 runs from 4.5 to 4.8 s and word 10 starts at 5.0 s, so a mask that ends at 5 s splits
    // the words into 0..9 and 10..19. The text offset moves by 2 per word, one letter and one
    // space.
    for (int k = 0; k < 20; ++k) s.words.push_back(TimedWord{"w", 0.5 * k, 0.5 * k + 0.3, 2 * k, 1, std::nullopt});
    t.segments.push_back(s);
    return t;
}

TEST(RecognizeStageWithoutEcho, KeepsOnlyTheCentroidsOfClustersASpeakerKeeps) {
    DiarizationRun run;
    run.id = "run-1";
    run.speakers = {SessionSpeaker{"S1", 1, std::nullopt, std::nullopt, LabelProvenance::diarizer(), {"mic:A"}},
                    SessionSpeaker{"S2", 2, std::nullopt, std::nullopt, LabelProvenance::diarizer(), {"mic:B"}}};
    // Word ranges exclude their end: this turn holds words 0..9, all echo, and the next one holds
    // 10..19, all quiet.
    const auto echoTurn = testsupport::speakerTurn("T1", "mic", 0, 5, "S1", "mic:A", {{"m", 0, 10}});
    const auto roomTurn = testsupport::speakerTurn("T2", "mic", 5, 10, "S2", "mic:B", {{"m", 10, 20}});
    SessionVoiceData voice;
    voice.runID = "run-1";
    voice.centroids = {{"mic:A", FloatVector{std::vector<float>{1, 0}}}, {"mic:B", FloatVector{std::vector<float>{0, 1}}}};
    voice.turnEmbeddings = {TurnEmbedding{"T1", 5, FloatVector{std::vector<float>{1, 0}}}};

    // Without voice data there is nothing to strip, whatever the mask says.
    EXPECT_EQ(RecognizeStage::withoutEcho(std::nullopt, run, echoTranscript(), echoBefore(5.0)), std::nullopt);
    run.turns = {echoTurn, roomTurn};
    // Without a mask the voice data comes back unchanged, echo cluster included.
    EXPECT_EQ(RecognizeStage::withoutEcho(voice, run, echoTranscript(), std::nullopt), voice);

    struct Case {
        std::string name;
        std::vector<SpeakerTurn> turns;
        std::vector<std::string> kept;
    };
    // In the second row S2 has no turn at all, so mic:B goes too although it was never echo. A
    // centroid stays only while its speaker still has words.
    const std::vector<Case> cases{
        {"one echo cluster", {echoTurn, roomTurn}, {"mic:B"}},
        {"only echo", {echoTurn}, {}},
    };
    for (const auto& c : cases) {
        run.turns = c.turns;
        const auto stripped = RecognizeStage::withoutEcho(voice, run, echoTranscript(), echoBefore(5.0));
        ASSERT_TRUE(stripped) << c.name;
        std::vector<std::string> kept;
        for (const auto& [cluster, centroid] : stripped->centroids) kept.push_back(cluster);
        EXPECT_EQ(kept, c.kept) << c.name;
        // Only centroids are dropped; the embedding of the echo turn T1 stays.
        EXPECT_EQ(stripped->turnEmbeddings, voice.turnEmbeddings) << c.name;
        EXPECT_EQ(stripped->runID, voice.runID) << c.name;
    }
}

}  // namespace RecognizeStageTests
}  // namespace auren
