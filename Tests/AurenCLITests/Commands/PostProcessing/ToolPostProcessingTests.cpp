/*
 * Checks how the tool wires up its post-processing: the speaker diarizer, the voice sample
 * extractor, the word fixes, and the hook that turns a run into a record. The tests call the
 * factory functions in process with temporary folders, scripted engines, counting models and
 * stepping clocks, so a result can be traced to one input. The diarizer and extractor tables build
 * fresh folders for every row, while the word fix tests keep one folder across calls because their
 * count of model requests must add up. Where one check comes before another, the tests fix that
 * order too.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenCLI/Commands/PostProcessing/RejectedSettingsDiarizer.hpp"
#include "AurenCLI/Commands/PostProcessing/ToolPostProcessing.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/TextRepair/TidyModel.hpp"
#include "AurenDiarization/LocalDiarizer.hpp"
#include "AurenDiarizationTests/DiarizationTestSupport.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/DiarizerVoiceSampleExtractor.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace ToolPostProcessingTests {

using namespace auren::testsupport;

// ---- The speaker diarizer ------------------------------------------------------

enum class Models { missing, verified, damaged };
enum class Made { none, local, rejected };

// The members with defaults come last so that a row can stop after `made`. A row that checks a
// configuration has to pass an empty refusal before it, as the 0.45 row does.
struct DiarizerCase {
    std::string name;
    std::map<std::string, std::string> overrides;
    Models models;
    Made made;
    std::string refusal{};                                // the rejected diarizer's sentence
    LocalDiarizerConfiguration configuration{};           // the local diarizer's settings
};

// Three checks show through the rows in order: absent models give null whatever the settings say,
// bad settings on a present folder give the rejecting diarizer, and damage counts after that. The
// unknown setting x shows it: null with missing models, but rejected with damaged ones, where
// empty settings give null.
TEST(MakeDiarizer, TheSettingsAndTheInstalledModelsDecideWhichDiarizerIsMade) {
    // A prefix, not the whole sentence: the list of known settings that follows it is left open,
    // so a new setting does not break these rows.
    const std::string unknown = "Unknown engine setting \"x\"; the known settings are ";
    const std::string threshold =
        "The engine setting clusteringThreshold must be a number greater than 0 and at most 2.";
    const std::vector<DiarizerCase> cases{
        {"no settings, no models", {}, Models::missing, Made::none},
        {"no settings, verified models", {}, Models::verified, Made::local},
        {"no settings, damaged models", {}, Models::damaged, Made::none},
        {"known settings, verified models", {{"clusteringThreshold", "0.45"}, {"exclusiveSegments", "true"}},
         Models::verified, Made::local, "", LocalDiarizerConfiguration{true, 0.45}},
        {"unknown setting, no models", {{"x", "1"}}, Models::missing, Made::none},
        {"unknown setting, verified models", {{"x", "1"}}, Models::verified, Made::rejected, unknown},
        {"unknown setting, damaged models", {{"x", "1"}}, Models::damaged, Made::rejected, unknown},
        {"bad value, verified models", {{"clusteringThreshold", "3"}}, Models::verified, Made::rejected, threshold},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        TemporaryFolder folder;
        SpeakerModelTree tree;
        const auto engine = std::make_shared<ScriptedEngine>();
        const fs::path directory = folder / "speaker-diarization@000000000000";
        if (testCase.models != Models::missing) tree.plant(directory);
        // Damage is made on top of a planted tree, hence the order of the two steps: the folder
        // exists, but config.json no longer holds what was planted.
        if (testCase.models == Models::damaged) {
            writeFile(DiarizationModels::repoFolder(directory) / "config.json", "{ }");
        }
        const auto diarizer =
            makeDiarizer(testCase.overrides, SpeakerModelPlace{directory, tree.pins(), engine}, testEnv());
        switch (testCase.made) {
            case Made::none:
                EXPECT_EQ(diarizer, nullptr);
                break;
            case Made::local: {
                const auto* local = dynamic_cast<LocalDiarizer*>(diarizer.get());
                ASSERT_NE(local, nullptr);
                EXPECT_EQ(local->configuration(), testCase.configuration);
                EXPECT_EQ(diarizer->engineInfo().engine, "scripted");
                break;
            }
            case Made::rejected: {
                ASSERT_NE(diarizer, nullptr);
                ASSERT_NE(dynamic_cast<RejectedSettingsDiarizer*>(diarizer.get()), nullptr);
                // A rejecting diarizer is made without complaint and speaks up when it is used.
                // Both calls must give the same sentence, and diarize gives it even though mic.caf
                // was never written, so the refusal does not depend on the audio.
                const auto info = thrownMessage([&] { diarizer->engineInfo(); });
                const auto diarized = thrownMessage([&] {
                    diarizer->diarize(DiarizationRequest{folder / "mic.caf", "mic", std::nullopt}, {}, {});
                });
                EXPECT_EQ(info.substr(0, testCase.refusal.size()), testCase.refusal);
                EXPECT_EQ(diarized, info);
                // Refusing must cost nothing: the engine behind the place is not loaded even after
                // both calls.
                EXPECT_EQ(engine->loadCount(), 0);
                break;
            }
        }
    }
}

// ---- Voice samples -------------------------------------------------------------

TEST(VoiceSampleExtraction, OnlyTheOverrideKeysTheLabellingRecordedAreExpected) {
    DiarizationRun withoutEngine;
    DiarizationRun withEngine;
    withEngine.engine = DiarizationEngineInfo{};
    withEngine.engine->configuration = {
        {"clusteringThreshold", "0.45"}, {"minGapDurationSeconds", "0.1"}, {"segmentationModel", "x"}};
    DiarizationRun withBoth = withEngine;
    withBoth.engine->configuration["exclusiveSegments"] = "true";

    using Settings = std::map<std::string, std::string>;
    EXPECT_EQ(expectedDiarizerSettings(std::nullopt), Settings{});
    EXPECT_EQ(expectedDiarizerSettings(withoutEngine), Settings{});
    EXPECT_EQ(expectedDiarizerSettings(withEngine), (Settings{{"clusteringThreshold", "0.45"}}));
    EXPECT_EQ(expectedDiarizerSettings(withBoth),
              (Settings{{"clusteringThreshold", "0.45"}, {"exclusiveSegments", "true"}}));
}

// A real session folder made by the archive.
struct SessionFolder {
    // Declared before the archive because members are initialised in declaration order and the
    // archive is created inside this folder. Destruction runs the other way round, so the archive
    // pointer is released before the folder goes.
    TemporaryFolder root;
    std::shared_ptr<SessionArchive> archive = SessionArchive::create(root.path(), {.name = "Standup",
                                                                                   .source = AudioSource::microphone,
                                                                                   .locale = "en-US",
                                                                                   .backend = SpeechBackend::speech,
                                                                                   .env = testsupport::testEnv()});
    fs::path path() const { return archive->directory(); }
};

TEST(VoiceSampleExtraction, AnUnreadableLabellingIsSaidOnStandardErrorAndGivesNoExtractor) {
    SessionFolder session;
    TemporaryFolder temporary;
    SpeakerModelTree tree;
    const SpeakerModelPlace models{temporary / "models", tree.pins(), std::make_shared<ScriptedEngine>()};
    // With the models in place from the start, the null result further down can come from the
    // unreadable labelling alone; the first call below proves that the same models do give an
    // extractor.
    tree.plant(models.directory);

    // No labelling yet: nothing to say.
    testing::internal::CaptureStderr();
    EXPECT_NE(makeVoiceSampleExtractor(session.path(), temporary.path(), models, testsupport::testEnv()), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // A head naming a run that is not there.
    fs::create_directories(SessionPaths::head(session.path()).parent_path());
    // The head is well formed, but no run RUN-1 is ever written, so reading the labelling gets
    // past the head and fails at the run it names.
    writeFile(SessionPaths::head(session.path()),
              R"({"schemaVersion": 1, "runID": "RUN-1", "updatedAt": "2026-01-05T10:00:00Z"})");
    testing::internal::CaptureStderr();
    EXPECT_EQ(makeVoiceSampleExtractor(session.path(), temporary.path(), models, testsupport::testEnv()), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Cannot read how this meeting's speakers were labelled, so no voice can be learned from it: Speaker run "
              "RUN-1 does not exist in this session.\n");
}

// The extractor renders into the given folder with a diarizer made with the
// override settings the labelling recorded (the defaults without a labelling
// or without an engine on record); no installed models, no extractor.
TEST(VoiceSampleExtraction, TheExtractorsDiarizerIsMadeWithTheSettingsTheLabellingRecorded) {
    struct Case {
        std::string name;
        std::optional<std::map<std::string, std::string>> recorded;  // none: never labelled
        bool installed;
        std::optional<LocalDiarizerConfiguration> configuration;      // none: no extractor
    };
    // The second row shows the filter at work: of the two recorded settings, clusteringThreshold
    // becomes 0.45 and stepSeconds is dropped, so the expected configuration is {false, 0.45},
    // with exclusive segments left off.
    const std::vector<Case> cases{
        {"never labelled", std::nullopt, true, LocalDiarizerConfiguration{}},
        {"labelled with a threshold and other settings",
         std::map<std::string, std::string>{{"clusteringThreshold", "0.45"}, {"stepSeconds", "0.5"}}, true,
         LocalDiarizerConfiguration{false, 0.45}},
        {"labelled with both overrides",
         std::map<std::string, std::string>{{"clusteringThreshold", "0.7"}, {"exclusiveSegments", "true"}}, true,
         LocalDiarizerConfiguration{true, 0.7}},
        {"no models installed", std::nullopt, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionFolder session;
        TemporaryFolder temporary;
        SpeakerModelTree tree;
        const SpeakerModelPlace models{temporary / "models", tree.pins(), std::make_shared<ScriptedEngine>()};
        if (c.installed) tree.plant(models.directory);
        if (c.recorded) {
            DiarizationRun run;
            run.id = "RUN-1";
            run.sessionID = session.archive->id();
            run.transcriptID = "TR1";
            run.engine = DiarizationEngineInfo{};
            run.engine->configuration = *c.recorded;
            // Run first, head second: a head must not name a run that is not on disk yet, as that
            // is the state the test before this one expects to be reported as an error.
            SessionSpeakerStore::writeRun(run, session.path(), testsupport::testEnv());
            SessionSpeakerStore::writeHead(SpeakerHead{1, run.id, {}}, session.path(), testsupport::testEnv());
        }
        const auto extractor = makeVoiceSampleExtractor(session.path(), temporary.path(), models, testsupport::testEnv());
        if (!c.configuration) {
            EXPECT_EQ(extractor, nullptr);
            continue;
        }
        const auto* made = dynamic_cast<DiarizerVoiceSampleExtractor*>(extractor.get());
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->temporaryDirectory(), temporary.path());
        const auto* local = dynamic_cast<LocalDiarizer*>(made->diarizer().get());
        ASSERT_NE(local, nullptr);
        EXPECT_EQ(local->configuration(), *c.configuration);
    }
}

// The installed models are judged through the extractor's own environment,
// as its speaker head and run are: an environment that cannot open their
// revision marker finds them damaged, so no extractor is made.
TEST(VoiceSampleExtraction, TheModelsAreCheckedThroughTheExtractorsEnvironment) {
    struct Case {
        std::string name;
        bool markerOpens;
        bool made;
    };
    const std::vector<Case> cases{
        {"the marker opens", true, true},
        {"the marker cannot be opened", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionFolder session;
        TemporaryFolder temporary;
        SpeakerModelTree tree;
        const SpeakerModelPlace models{temporary / "models", tree.pins(), std::make_shared<ScriptedEngine>()};
        tree.plant(models.directory);
        SystemEnv env = SystemEnv::system();
        if (!c.markerOpens) {
            // Refuses the revision marker by name, in the way open(2) does, and passes other names
            // on to the system call. Without that pass-through other files would fail as well, and
            // the null extractor could not be put down to the marker.
            env.files.open = [](int folder, const char* name, int flags, mode_t mode) {
                if (std::string_view(name) == DiarizationModels::revisionMarkerName) {
                    errno = EACCES;
                    return -1;
                }
                return FileSteps::systemOpen(folder, name, flags, mode);
            };
        }
        const auto extractor = makeVoiceSampleExtractor(session.path(), temporary.path(), models, env);
        EXPECT_EQ(extractor != nullptr, c.made);
    }
}

// ---- Word fixes ----------------------------------------------------------------

// The word fixes' files in a folder of their own, and a local model that
// counts how often it is asked.
struct WordFixFolder {
    TemporaryFolder folder;
    // Shared and atomic: the model closure keeps its own pointer to the counter, so the count
    // survives the WordFixSources it was handed to and can be read here afterwards.
    std::shared_ptr<std::atomic<int>> asked = std::make_shared<std::atomic<int>>(0);

    WordFixSources sources() const {
        return WordFixSources{folder / "corrections.json", folder / "words.json", UserDefaults(folder / "config", testsupport::testEnv()),
                              [asked = asked](const std::string& language) {
                                  ++*asked;
                                  // Naming the language in the reason lets a test tell a model
                                  // that was asked from one that was switched off, whose reason is
                                  // another sentence.
                                  return WordFixDependencies::Model::unavailable("no model for " + language);
                              }};
    }
    // An empty optional removes the key instead of storing false, so that an unset setting can be
    // tested apart from one that is off.
    void setAIFix(std::optional<bool> on) const {
        if (on) {
            UserDefaults(folder / "config", testsupport::testEnv()).set(aiFixSettingKey, *on);
        } else {
            UserDefaults(folder / "config", testsupport::testEnv()).remove(aiFixSettingKey);
        }
    }
};

TEST(WordFixWiring, WithTheSettingOffOrUnsetNoLanguageAsksTheModel) {
    WordFixFolder files;
    // Two settings times four languages, the empty one among them, make eight requests, and the
    // counter must still be 0 after the last.
    for (const std::optional<bool> setting : {std::optional<bool>{}, std::optional<bool>{false}}) {
        files.setAIFix(setting);
        const auto dependencies = makeWordFixDependencies(files.sources());
        for (const std::string language : {"en", "fr", "de-CH", ""}) {
            const auto model = dependencies.model(language);
            ASSERT_NE(model.reason(), nullptr);
            EXPECT_EQ(*model.reason(), std::string("Fix misheard words with the local model is off; the aiFixMisheard "
                                                   "setting in defaults.json turns it on"));
        }
    }
    EXPECT_EQ(files.asked->load(), 0);

    // The counter-check: with the setting on, the same wiring does reach the model. Without it, a
    // counter that is never touched would pass the check above.
    files.setAIFix(true);
    const auto model = makeWordFixDependencies(files.sources()).model("fr");
    ASSERT_NE(model.reason(), nullptr);
    EXPECT_EQ(*model.reason(), "no model for fr");
    EXPECT_EQ(files.asked->load(), 1);
}

// The app's settings read a yes or no from more than a JSON boolean.
TEST(WordFixWiring, TheSettingIsReadAsTheAppReadsAYesOrNo) {
    WordFixFolder files;
    for (const nlohmann::json& stored : {nlohmann::json("YES"), nlohmann::json("true"), nlohmann::json(1)}) {
        UserDefaults(files.folder / "config", testsupport::testEnv()).set(aiFixSettingKey, stored);
        const auto model = makeWordFixDependencies(files.sources()).model("fr");
        ASSERT_NE(model.reason(), nullptr) << stored.dump();
        EXPECT_EQ(*model.reason(), "no model for fr") << stored.dump();
    }
    for (const nlohmann::json& stored : {nlohmann::json("no"), nlohmann::json(0), nlohmann::json::array()}) {
        UserDefaults(files.folder / "config", testsupport::testEnv()).set(aiFixSettingKey, stored);
        const auto model = makeWordFixDependencies(files.sources()).model("fr");
        ASSERT_NE(model.reason(), nullptr) << stored.dump();
        EXPECT_EQ(*model.reason(), std::string(aiFixOffReason)) << stored.dump();
    }
    // The three yes values asked the model once each and the three no values did not: 3 in total,
    // from one counter across both loops.
    EXPECT_EQ(files.asked->load(), 3);
}

TEST(WordFixWiring, TheListsAreReadAtEveryCallAndADamagedFileThrows) {
    WordFixFolder files;
    // Made once, before the files exist, and used again after they are written. The later throws
    // therefore prove that the files are read at the call and not when the dependencies are made.
    const auto dependencies = makeWordFixDependencies(files.sources());
    EXPECT_EQ(dependencies.timeout, std::chrono::seconds(10));
    EXPECT_TRUE(dependencies.corrections().entries().empty());
    EXPECT_TRUE(dependencies.wordList().count() == 0);

    writeFile(files.folder / "corrections.json", "[not json");
    // Valid JSON this time, yet still refused, because an empty object is not a word list. The
    // corrections file, by contrast, is not even JSON.
    writeFile(files.folder / "words.json", "{}");
    EXPECT_THROW(dependencies.corrections(), AurenError);
    EXPECT_THROW(dependencies.wordList(), AurenError);
}

TEST(WordFixWiring, TheLiveModelIsUnavailableWithoutAnInstalledTidyModel) {
    TemporaryFolder folder;
    // Without arguments makeWordFixDependencies finds its folders through the environment, so
    // these variables point it into the temporary folder before the first call; otherwise the
    // user's own settings and models could decide the result.
    EnvironmentScope config("XDG_CONFIG_HOME", (folder / "config").string());
    EnvironmentScope support("AUREN_SUPPORT_DIR", (folder / "support").string());
    EnvironmentScope tidy("AUREN_TIDY_MODELS_DIR", (folder / "tidy").string());
    // No tidy model is installed in this call or the next, yet the reasons differ: the setting is
    // judged first, and a missing model is mentioned once the fix is on.
    EXPECT_EQ(*makeWordFixDependencies().model("en").reason(),
              "Fix misheard words with the local model is off; the aiFixMisheard setting in defaults.json turns it on");

    UserDefaults::standard(testsupport::testEnv()).set(aiFixSettingKey, true);
    EXPECT_EQ(*makeWordFixDependencies().model("en").reason(), std::string(TidyModel::missingModelMessage));

    fs::create_directories(folder / "support");
    writeFile(folder / "support" / "corrections.json", "[not json");
    EXPECT_THROW(makeWordFixDependencies().corrections(), AurenError);
}

// ---- The post-processing hook --------------------------------------------------

// A clock that moves one second at every reading.
struct SteppingClock {
    std::shared_ptr<std::atomic<int>> readings = std::make_shared<std::atomic<int>>(0);
    // The function owns a share of the counter and may outlive the clock, which
    // SteppingClock{}.now() relies on. fetch_add returns the old value, so the readings are
    // 1767000000, 1767000001 and so on, and no two are equal.
    std::function<Date()> now() const {
        return [readings = readings] { return Date(std::chrono::seconds(1'767'000'000 + readings->fetch_add(1))); };
    }
};

TEST(PostProcessHook, AFailingRunBecomesAFailedRecordThatIsWrittenNowhere) {
    SessionFolder session;
    TemporaryFolder other;
    // The folder holds no manifest, so the session ID in the record has to be taken from its name,
    // without the .auren ending.
    const fs::path unreadable = other / "0B1E5C2A-7A55-4D42-9C55-1F1E4B3C2D10.auren";
    fs::create_directories(unreadable);

    struct Case {
        std::string name;
        fs::path folder;
        std::exception_ptr error;
        std::string sessionID;
        std::string message;
    };
    // In the last row, appending an empty path adds a closing slash. filename() of such a path is
    // empty, so an ID read from it would be blank; the expected ID shows that the name before the
    // slash has to be used. The first row expects the archive's own ID instead.
    const std::vector<Case> cases{
        {"cancelled, with a manifest", session.path(), std::make_exception_ptr(CancellationError()),
         session.archive->id(), "Post-processing was cancelled."},
        {"an error, without a manifest", unreadable, std::make_exception_ptr(AurenError::io("The disk went away.")),
         "0B1E5C2A-7A55-4D42-9C55-1F1E4B3C2D10", "The disk went away."},
        {"a folder path ending in a slash", unreadable / "", std::make_exception_ptr(std::runtime_error("boom")),
         "0B1E5C2A-7A55-4D42-9C55-1F1E4B3C2D10", "boom"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto before = namesIn(testCase.folder);
        SteppingClock clock;
        const auto hook = makePostProcessHook(
            PostProcessingOptions{},
            PostProcessHookDependencies{
                [error = testCase.error](const PostProcessingOptions&, const fs::path&,
                                         std::shared_ptr<ProcessingLease>, MeetingPostProcessor::Progress,
                                         std::stop_token) -> PostProcessingRecord {
                    std::rethrow_exception(error);
                },
                clock.now()});
        PostProcessingRecord record;
        // The assignment inside the macro keeps the record for the checks below. The empty stop
        // token can never ask for a stop, so the cancelled row is cancelled by its exception
        // alone.
        ASSERT_NO_THROW(record = hook(testCase.folder, nullptr, [](const PostProcessingProgress&) {}, {}));
        EXPECT_EQ(record.schemaVersion, 1);
        EXPECT_EQ(record.sessionID, testCase.sessionID);
        EXPECT_EQ(record.state, PostProcessingState::failed);
        EXPECT_EQ(record.progress, std::nullopt);
        EXPECT_TRUE(record.stages.empty());
        EXPECT_EQ(record.runID, std::nullopt);
        EXPECT_EQ(record.transcriptID, std::nullopt);
        EXPECT_EQ(record.othersInRoom, std::nullopt);
        EXPECT_EQ(record.pid, ::getpid());
        // Strictly less, which needs two separate clock readings; the stepping clock makes them
        // differ by whole seconds, where a real clock could give the same time twice.
        EXPECT_LT(record.startedAt, record.updatedAt);
        EXPECT_EQ(record.message, testCase.message);
        EXPECT_EQ(namesIn(testCase.folder), before);
    }
}

TEST(PostProcessHook, ARunsRecordIsReturnedAsItIsWithEverythingHandedOn) {
    SessionFolder session;
    PostProcessingOptions options;
    options.stopReason = StopReason::diskLow;
    options.engineOverrides = {{"clusteringThreshold", "0.5"}};
    PostProcessingRecord done;
    done.sessionID = "S";
    done.state = PostProcessingState::succeeded;
    done.runID = "RUN-2";
    std::vector<double> progressSeen;
    std::stop_source stop;
    const auto hook = makePostProcessHook(
        options, PostProcessHookDependencies{
                     [&](const PostProcessingOptions& given, const fs::path& folder,
                         std::shared_ptr<ProcessingLease> lease, MeetingPostProcessor::Progress progress,
                         std::stop_token token) {
                         EXPECT_EQ(given, options);
                         EXPECT_EQ(folder, session.path());
                         EXPECT_EQ(lease, nullptr);
                         EXPECT_TRUE(token.stop_requested());
                         progress(PostProcessingProgress{});
                         return done;
                     },
                     SteppingClock{}.now()});
    // Asked before the hook is called, so the token is already stopped on entry. The hook must
    // still start the run and leave the decision to it, and the run's record comes back as
    // succeeded.
    stop.request_stop();
    const auto record = hook(session.path(), nullptr,
                             [&](const PostProcessingProgress&) { progressSeen.push_back(1); }, stop.get_token());
    EXPECT_EQ(record, done);
    EXPECT_EQ(progressSeen.size(), 1u);
}

}  // namespace ToolPostProcessingTests
}  // namespace auren
