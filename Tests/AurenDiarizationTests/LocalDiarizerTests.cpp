/*
 * Drives LocalDiarizer over a scripted engine, so that loading, cancellation, progress, failures
 * and the mapping of results are checked without real models. Each test builds its own Harness,
 * which plants a model tree, writes a silent track and hands out diarizers that share one engine
 * and one clock. A test sets up the engine first (its script, held loads or load failures), then
 * calls diarize and checks the output, the thrown sentence or the number of loads. The load count
 * is what shows whether calls shared a load, repeated it or never reached it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <stop_token>
#include <thread>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenDiarization/LocalDiarizer.hpp"
#include "AurenDiarization/ModelTreeDigest.hpp"
#include "DiarizationTestSupport.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace LocalDiarizerTests {

using namespace auren::testsupport;

// Compared whole, since both engineInfo and diarize must refuse with exactly this sentence.
const std::string missingSentence =
    "Speaker models are missing or damaged. Run murmel setup --speakers to install them.";

// A verified install, a track and a diarizer over a scripted engine whose
// clock moves 0.25 s each time it is read.
struct Harness {
    TemporaryFolder folder;
    SpeakerModelTree tree;
    std::shared_ptr<ScriptedEngine> engine = std::make_shared<ScriptedEngine>();
    // Atomic because the clock may be read from several threads when a test runs two diarize calls
    // at once.
    std::atomic<int> ticks{0};
    std::vector<double> progress;
    // Guards progress while recorder's callback appends to it; the tests read the list only after
    // diarize has returned.
    std::mutex progressMutex;

    fs::path models() const { return folder / "Models" / "speaker-diarization@000000000000"; }
    fs::path track() const { return folder / "mic.caf"; }

    Harness() {
        tree.plant(models());
        // 32000 samples at 16 kHz are 2 s of silence, the count the mapping test expects to see in
        // the engine's sample source.
        writeRenderedTrack(track(), std::vector<std::int16_t>(32000, 0));
    }

    std::unique_ptr<LocalDiarizer> diarizer(LocalDiarizerConfiguration configuration = {}) {
        // The clock captures this harness, so the harness must outlive the diarizers it makes.
        // Readings are 0 ms, 250 ms, 500 ms and so on, and diarizers from one harness continue the
        // same count.
        return std::make_unique<LocalDiarizer>(models(), configuration, engine, tree.pins(), [this] {
            return BootClock::time_point(std::chrono::milliseconds(250) * ticks.fetch_add(1));
        }, testEnv());
    }

    SpeakerDiarizer::Progress recorder() {
        return [this](double value) {
            const std::lock_guard lock(progressMutex);
            progress.push_back(value);
        };
    }

    DiarizationRequest request(std::optional<SpeakerCountHint> hint = std::nullopt) const {
        return DiarizationRequest{track(), "mic", hint};
    }
};

TEST(LocalDiarizer, NoSpeechIsAnEmptyOutputWithItsTimeAndProgressFromZeroToOne) {
    Harness harness;
    harness.engine->script = [](const DiarizationSampleSource&, const DiarizationEngineConfig&,
                                const DiarizationEngine::Progress& progress) -> DiarizationEngineResult {
        progress(1, 0.5);  // a total below 1 is ignored
        // No speech is an ordinary outcome: the engine's exception has to come back as an empty
        // output and not as an error.
        throw DiarizationNoSpeech();
    };
    const auto output = harness.diarizer()->diarize(harness.request(), harness.recorder(), {});
    EXPECT_TRUE(output.segments.empty());
    EXPECT_TRUE(output.centroids.empty());
    EXPECT_TRUE(output.windows.empty());
    // Any two readings of the stepping clock differ by at least 0.25 s, so a run that reads it at
    // both ends cannot measure zero.
    EXPECT_GT(output.processingSeconds, 0);
    // The exact list also proves that the ignored report left no value between the start and the
    // end.
    EXPECT_EQ(harness.progress, (std::vector<double>{0.0, 1.0}));
}

TEST(LocalDiarizer, TheEnginesResultIsMappedAndPreparationProgressIsCappedBelowTheEnd) {
    Harness harness;
    const std::vector<float> embedding(256, 0.5f);
    harness.engine->script = [&](const DiarizationSampleSource& source, const DiarizationEngineConfig& config,
                                 const DiarizationEngine::Progress& progress) {
        EXPECT_EQ(source.sampleCount(), 32000);
        EXPECT_EQ(config.exactSpeakers, 2);
        EXPECT_TRUE(config.exposeChunkEmbeddings);
        // Preparation is scaled to 0.95 of the whole: 5 of 10 gives 0.475 and 10 of 10 gives 0.95.
        // The final 1.0 is therefore left for the finished result.
        progress(5, 10);
        progress(10, 10);
        // The two awkward values are deliberate inputs: a NaN quality has to become no value at
        // all, and a chunk with an empty embedding has to be dropped, which leaves one window out
        // of two chunks.
        return DiarizationEngineResult{
            {{"S1", 0.5f, 1.25f, 0.75f}, {"S2", 1.5f, 2.0f, std::nanf("")}},
            std::map<std::string, std::vector<float>>{{"S1", {1, 2}}, {"S2", {3, 4}}},
            std::vector<DiarizationChunkEmbedding>{{"S1", 0, 1, embedding}, {"S2", 1, 2, {}}},
        };
    };
    const auto output =
        harness.diarizer()->diarize(harness.request(SpeakerCountHint{1, 3, 2}), harness.recorder(), {});
    // The times and the quality are sums of powers of two, so widening them from float to double
    // is exact and plain equality holds.
    EXPECT_EQ(output.segments, (std::vector<RawDiarizationSegment>{{"S1", 0.5, 1.25, 0.75}, {"S2", 1.5, 2.0, std::nullopt}}));
    EXPECT_EQ(output.centroids.size(), 2u);
    EXPECT_EQ(output.centroids.at("S2").values, (std::vector<float>{3, 4}));
    ASSERT_EQ(output.windows.size(), 1u);
    EXPECT_EQ(output.windows[0].speaker, "S1");
    EXPECT_EQ(output.windows[0].vector.values, embedding);
    EXPECT_EQ(harness.progress, (std::vector<double>{0.0, 5 * 0.95 / 10, 0.95, 1.0}));
}

TEST(LocalDiarizer, TwoFirstCallsShareOneLoad) {
    Harness harness;
    harness.engine->holdLoads = true;
    auto diarizer = harness.diarizer();
    auto first = std::async(std::launch::async, [&] { return diarizer->diarize(harness.request(), {}, {}); });
    // The first call must be inside the held load before the second starts; otherwise the test
    // would not show a second call arriving while a load is under way.
    ASSERT_TRUE(waitUntil([&] { return harness.engine->loadCount() == 1; }));
    auto second = std::async(std::launch::async, [&] { return diarizer->diarize(harness.request(), {}, {}); });
    harness.engine->release();
    first.get();
    second.get();
    // A third call after the load has ended must reuse its result. The engine then has one load
    // but three recorded configurations, one for each run.
    diarizer->diarize(harness.request(), {}, {});
    EXPECT_EQ(harness.engine->loadCount(), 1);
    EXPECT_EQ(harness.engine->configs.size(), 3u);
}

TEST(LocalDiarizer, ACallersStopEndsOnlyItsOwnWaitNotTheSharedLoad) {
    Harness harness;
    harness.engine->holdLoads = true;
    auto diarizer = harness.diarizer();
    std::stop_source stop;
    auto stopped = std::async(std::launch::async, [&] { return diarizer->diarize(harness.request(), {}, stop.get_token()); });
    ASSERT_TRUE(waitUntil([&] { return harness.engine->loadCount() == 1; }));
    stop.request_stop();
    // The load is still held here, so this get returns only if the caller gives up its own wait. A
    // call that waited for the load would hang, because release comes afterwards.
    EXPECT_THROW(stopped.get(), CancellationError);
    harness.engine->release();
    diarizer->diarize(harness.request(), {}, {});
    // Still one load: the stopped caller neither cancelled it nor made the next call start
    // another.
    EXPECT_EQ(harness.engine->loadCount(), 1);
}

TEST(LocalDiarizer, AFailedLoadIsReportedAndTriedAgainByTheNextCall) {
    Harness harness;
    // One queued failure: the first load consumes it and the second succeeds, so a failed load
    // must not be remembered as the final state.
    harness.engine->loadFailures = {"weights unreadable"};
    auto diarizer = harness.diarizer();
    EXPECT_EQ(thrownMessage([&] { diarizer->diarize(harness.request(), {}, {}); }),
              "The speaker models could not be loaded (weights unreadable). Reinstall them with murmel setup "
              "--speakers.");
    EXPECT_NO_THROW(diarizer->diarize(harness.request(), {}, {}));
    EXPECT_EQ(harness.engine->loadCount(), 2);
}

TEST(LocalDiarizer, AnEngineFailureBecomesOneSentenceNamingTheRepair) {
    Harness harness;
    harness.engine->script = [](const DiarizationSampleSource&, const DiarizationEngineConfig&,
                                const DiarizationEngine::Progress&) -> DiarizationEngineResult {
        // The engine's own words are set in brackets inside the diarizer's sentence, which also
        // tells the user what to do.
        throw std::runtime_error("out of memory");
    };
    EXPECT_EQ(thrownMessage([&] { harness.diarizer()->diarize(harness.request(), {}, {}); }),
              "Speaker labelling failed (out of memory). Try again; if it keeps failing, reinstall the speaker "
              "models with murmel setup --speakers.");
}

TEST(LocalDiarizer, AStopBeforeTheCallIsACancellationWithNothingLoaded) {
    Harness harness;
    std::stop_source stop;
    // The stop is requested before the call, so the check has to come ahead of the load; the count
    // of 0 below proves that order.
    stop.request_stop();
    EXPECT_THROW(harness.diarizer()->diarize(harness.request(), {}, stop.get_token()), CancellationError);
    EXPECT_EQ(harness.engine->loadCount(), 0);
}

TEST(LocalDiarizer, DescribesItselfWithThePinnedModelsAndItsSettings) {
    Harness harness;
    const auto info = harness.diarizer(LocalDiarizerConfiguration{true, 0.45})->engineInfo();
    EXPECT_EQ(info.engine, "scripted");
    EXPECT_EQ(info.engineVersion, "1.0");
    ASSERT_EQ(info.models.size(), 1u);
    EXPECT_EQ(info.models[0].id, std::string(DiarizationModels::repository));
    EXPECT_EQ(info.models[0].revision, std::string(DiarizationModels::revision));
    // The digest is taken over the pins given to this diarizer, here the planted tree's, while the
    // id and the revision come from the DiarizationModels constants.
    EXPECT_EQ(info.models[0].sha256, ModelTreeDigest::digest(harness.tree.pins()));
    EXPECT_EQ(info.embeddingModel.id, std::string(DiarizationModels::repository) + "/Embedding.mlmodelc");
    EXPECT_EQ(info.embeddingModel.revision, std::string(DiarizationModels::revision));
    EXPECT_EQ(info.embeddingDimension, 256);
    EXPECT_EQ(info.configuration, (LocalDiarizerConfiguration{true, 0.45}.flattened()));
}

TEST(LocalDiarizer, MissingModelsGiveNoDiarizerAndDamagedOnesOneThatRefusesBothCalls) {
    Harness harness;
    // Called again after each change on disk, so that every diarizer is made from the folder's
    // present state.
    const auto make = [&] {
        return LocalDiarizer::forInstalledModels(harness.models(), {}, harness.engine, harness.tree.pins(), nullptr,
                                                 testEnv());
    };
    EXPECT_NE(make(), nullptr);
    // The folder stays but this file no longer matches its pin, which is the damaged case as
    // opposed to the missing one.
    writeFile(DiarizationModels::repoFolder(harness.models()) / "config.json", "{ }");
    const auto damaged = make();
    ASSERT_NE(damaged, nullptr);
    EXPECT_EQ(thrownMessage([&] { damaged->engineInfo(); }), missingSentence);
    EXPECT_EQ(thrownMessage([&] { damaged->diarize(harness.request(), {}, {}); }), missingSentence);
    // Both refusals happen before the engine is asked to load anything.
    EXPECT_EQ(harness.engine->loadCount(), 0);
    // With the folder gone the factory returns null, so callers must check the pointer before use.
    fs::remove_all(harness.models());
    EXPECT_EQ(make(), nullptr);
}

}  // namespace LocalDiarizerTests
}  // namespace auren
