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
//
// And the stop of a 10-minute call heard through headphones, captured at
// 48 kHz as the recorder does: the delay search's 20 windows read from the
// chunks, resampled to 16 kHz and correlated, which decide it; beside the
// same 20 windows' three 2^19-point double transforms alone (FFTW, planned
// once, on one thread), the floor of the correlations as they are made.
#include <benchmark/benchmark.h>

#include <fftw3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AurenAudio/Recording/AudioChunkWriter.hpp"
#include "AurenAudio/Rendering/TrackRenderer.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Echo/EchoAnalysisStage.hpp"
#include "AurenSpeakers/Echo/EchoPhaseCorrelator.hpp"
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
float stageBenchSystem(std::int64_t i, std::int64_t rate = stageBenchRate) {
    if (i < 0) return 0;
    return (i % (9 * rate)) < 4 * rate ? 0.2f * stageBenchNoise(i, 1) : 0.0f;
}

float stageBenchMicrophone(std::int64_t i, bool headphones, std::int64_t rate) {
    const std::int64_t phase = i % (9 * rate);
    const float room = phase >= 5 * rate && phase < 8 * rate ? 0.1f * stageBenchNoise(i, 2) : 0.0f;
    return (headphones ? 0.0f : 0.3f * stageBenchSystem(i - rate * 120 / 1000, rate)) + room +
           1e-4f * stageBenchNoise(i, 3);
}

// A recorded call in a folder of its own, removed at the end.
struct StageBenchCall {
    std::filesystem::path root;
    std::filesystem::path session;
    auren::SessionManifest manifest;

    // A call of `seconds` captured at `rate`.
    explicit StageBenchCall(bool headphones = false, std::int64_t rate = stageBenchRate,
                            std::int64_t seconds = stageBenchSeconds) {
        root = std::filesystem::temp_directory_path() / ("echo-stage-bench-" + std::to_string(::getpid()) + "-" +
                                                         std::to_string(rate) + (headphones ? "-headphones" : ""));
        std::filesystem::create_directories(root);
        auto archive = auren::SessionArchive::create(root, {.name = "Call",
                                                            .source = auren::AudioSource::microphoneAndSystem,
                                                            .locale = "en-US",
                                                            .backend = auren::SpeechBackend::speech,
                                                            .env = auren::SystemEnv::host()});
        session = archive->directory();
        auren::AudioChunkWriter writer(archive, 30, false);
        std::vector<float> mic(static_cast<std::size_t>(rate));
        std::vector<float> system(mic.size());
        for (std::int64_t second = 0; second < seconds; ++second) {
            for (std::int64_t k = 0; k < rate; ++k) {
                mic[static_cast<std::size_t>(k)] = stageBenchMicrophone(second * rate + k, headphones, rate);
                system[static_cast<std::size_t>(k)] = stageBenchSystem(second * rate + k, rate);
            }
            const double at = static_cast<double>(second);
            writer.append(auren::CapturedAudio{"mic", auren::PCMFrame(mic, rate, 1, at)});
            writer.append(auren::CapturedAudio{"system", auren::PCMFrame(system, rate, 1, at)});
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

void BM_EchoAnalysisStageTenMinuteHeadphonesStopOurs(benchmark::State& state) {
    const StageBenchCall call(true, 48000, 600);
    const auren::FixedFreeSpace space(std::int64_t{1} << 50);
    for (auto _ : state) {
        const auto stored = auren::EchoAnalysisStage::analyzeSession(
            {.session = call.session, .manifest = call.manifest, .freeSpace = space, .env = auren::SystemEnv::host()});
        if (stored.record.verdict != auren::EchoAnalysis::Verdict::noEcho) state.SkipWithError("echo found");
    }
}
BENCHMARK(BM_EchoAnalysisStageTenMinuteHeadphonesStopOurs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EchoAnalysisStageTenMinuteHeadphonesStopBoundTransforms(benchmark::State& state) {
    using Correlator = auren::EchoAnalysis::PhaseCorrelator;
    constexpr int windows = 20;
    std::vector<double> window(static_cast<std::size_t>(Correlator::size), 0.0);
    for (std::int64_t i = 0; i < Correlator::length; ++i) window[static_cast<std::size_t>(i)] = stageBenchSystem(i);
    auto* padded = fftw_alloc_real(Correlator::size);
    auto* spectrum = fftw_alloc_complex(Correlator::size / 2 + 1);
    fftw_plan forward = fftw_plan_dft_r2c_1d(Correlator::size, padded, spectrum, FFTW_ESTIMATE);
    fftw_plan inverse = fftw_plan_dft_c2r_1d(Correlator::size, spectrum, padded, FFTW_ESTIMATE);
    for (auto _ : state) {
        for (int w = 0; w < windows; ++w) {
            for (int side = 0; side < 2; ++side) {
                std::copy(window.begin(), window.end(), padded);
                fftw_execute(forward);
            }
            fftw_execute(inverse);
            benchmark::DoNotOptimize(padded[0]);
        }
    }
    fftw_destroy_plan(forward);
    fftw_destroy_plan(inverse);
    fftw_free(padded);
    fftw_free(spectrum);
}
BENCHMARK(BM_EchoAnalysisStageTenMinuteHeadphonesStopBoundTransforms)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
