// The echo check of a recorded 60-minute call as a real-time factor (seconds
// of work per second of call): the whole stage (rendering both tracks from
// their chunks, then the analysis read through the renders), beside the
// rendering alone and the analysis of the rendered tracks alone; and the
// stage for the same call heard through headphones (the microphone hears only
// the room), which the delay search over the chunks decides without
// rendering, beside the same rendering alone. The
// analysis uses its default thread count; run it as
// `taskset -c 0,1 AurenMeetingBench --benchmark_filter=EchoAnalysisStage` for
// two cores.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AurenAudio/Recording/AudioChunkWriter.hpp"
#include "AurenAudio/Rendering/TrackRenderer.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Echo/EchoAnalysisStage.hpp"
#include "AurenStorage/Files/FreeSpace.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace {

constexpr std::int64_t stageBenchRate = 16000;
constexpr std::int64_t stageBenchSeconds = 3600;

float stageBenchNoise(std::int64_t index, std::uint64_t salt) {
    std::uint64_t x = static_cast<std::uint64_t>(index) * 0x9E3779B97F4A7C15ull + salt;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    return static_cast<float>(static_cast<double>(x >> 11) / 9007199254740992.0 * 2 - 1);
}

// The far side talks 4 s of every 9, the room 3 s; the microphone hears the
// far side at 0.3, 120 ms late.
float stageBenchSystem(std::int64_t i) {
    if (i < 0) return 0;
    return (i % (9 * stageBenchRate)) < 4 * stageBenchRate ? 0.2f * stageBenchNoise(i, 1) : 0.0f;
}

float stageBenchMicrophone(std::int64_t i, bool headphones) {
    const std::int64_t phase = i % (9 * stageBenchRate);
    const float room = phase >= 5 * stageBenchRate && phase < 8 * stageBenchRate ? 0.1f * stageBenchNoise(i, 2) : 0.0f;
    return (headphones ? 0.0f : 0.3f * stageBenchSystem(i - 1920)) + room + 1e-4f * stageBenchNoise(i, 3);
}

// A recorded call in a folder of its own, removed at the end.
struct StageBenchCall {
    std::filesystem::path root;
    std::filesystem::path session;
    auren::SessionManifest manifest;

    explicit StageBenchCall(bool headphones = false) {
        root = std::filesystem::temp_directory_path() /
               ("echo-stage-bench-" + std::to_string(::getpid()) + (headphones ? "-headphones" : ""));
        std::filesystem::create_directories(root);
        auto archive = auren::SessionArchive::create(root, {.name = "Call",
                                                            .source = auren::AudioSource::microphoneAndSystem,
                                                            .locale = "en-US",
                                                            .backend = auren::SpeechBackend::speech,
                                                            .env = auren::SystemEnv::host()});
        session = archive->directory();
        auren::AudioChunkWriter writer(archive, 30, false);
        std::vector<float> mic(static_cast<std::size_t>(stageBenchRate));
        std::vector<float> system(mic.size());
        for (std::int64_t second = 0; second < stageBenchSeconds; ++second) {
            for (std::int64_t k = 0; k < stageBenchRate; ++k) {
                mic[static_cast<std::size_t>(k)] = stageBenchMicrophone(second * stageBenchRate + k, headphones);
                system[static_cast<std::size_t>(k)] = stageBenchSystem(second * stageBenchRate + k);
            }
            const double at = static_cast<double>(second);
            writer.append(auren::CapturedAudio{"mic", auren::PCMFrame(mic, stageBenchRate, 1, at)});
            writer.append(auren::CapturedAudio{"system", auren::PCMFrame(system, stageBenchRate, 1, at)});
        }
        writer.finish();
        archive->finish("complete", false);
        manifest = auren::SessionArchive::readManifest(session, auren::SystemEnv::host());
    }
    ~StageBenchCall() { std::filesystem::remove_all(root); }

    auren::RenderedTrack render(const std::string& track) const {
        return auren::TrackRenderer::render({.session = session,
                                             .manifest = manifest,
                                             .track = track,
                                             .to = auren::SessionPaths::render(track, session),
                                             .compressGapsLongerThan = 60,
                                             .keptSilence = 5,
                                             .env = auren::SystemEnv::host()});
    }
};

void stageBenchFactor(benchmark::State& state) {
    state.counters["realTimeFactor"] =
        benchmark::Counter(static_cast<double>(stageBenchSeconds) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_EchoAnalysisStageHourCall(benchmark::State& state) {
    const StageBenchCall call;
    const auren::FixedFreeSpace space(std::int64_t{1} << 50);
    for (auto _ : state) {
        const auto stored = auren::EchoAnalysisStage::analyzeSession(
            {.session = call.session, .manifest = call.manifest, .freeSpace = space, .env = auren::SystemEnv::host()});
        if (stored.record.verdict != auren::EchoAnalysis::Verdict::echo) state.SkipWithError("no echo found");
    }
    stageBenchFactor(state);
}
BENCHMARK(BM_EchoAnalysisStageHourCall)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_EchoAnalysisStageHourRenderingAlone(benchmark::State& state) {
    const StageBenchCall call;
    for (auto _ : state) {
        benchmark::DoNotOptimize(call.render("mic"));
        benchmark::DoNotOptimize(call.render("system"));
    }
    stageBenchFactor(state);
}
BENCHMARK(BM_EchoAnalysisStageHourRenderingAlone)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_EchoAnalysisStageHourHeadphonesCall(benchmark::State& state) {
    const StageBenchCall call(true);
    const auren::FixedFreeSpace space(std::int64_t{1} << 50);
    for (auto _ : state) {
        const auto stored = auren::EchoAnalysisStage::analyzeSession(
            {.session = call.session, .manifest = call.manifest, .freeSpace = space, .env = auren::SystemEnv::host()});
        if (stored.record.verdict != auren::EchoAnalysis::Verdict::noEcho) state.SkipWithError("echo found");
    }
    stageBenchFactor(state);
}
BENCHMARK(BM_EchoAnalysisStageHourHeadphonesCall)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_EchoAnalysisStageHourAnalysisAlone(benchmark::State& state) {
    const StageBenchCall call;
    const auto mic = call.render("mic");
    const auto system = call.render("system");
    for (auto _ : state) {
        const auto stored = auren::EchoAnalysisStage::analyze(
            {.session = call.session,
             .manifest = call.manifest,
             .microphone = mic,
             .system = system,
             .env = auren::SystemEnv::host()});
        if (stored.record.verdict != auren::EchoAnalysis::Verdict::echo) state.SkipWithError("no echo found");
    }
    stageBenchFactor(state);
}
BENCHMARK(BM_EchoAnalysisStageHourAnalysisAlone)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
