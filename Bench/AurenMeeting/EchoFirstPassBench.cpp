// The echo check of a recorded 10-minute call heard through headphones (the
// microphone hears only the room), captured at 48 kHz as the recorder does:
// the delay search over the chunks decides it without rendering, so the whole
// stage is its 20 windows read from the chunks, resampled to 16 kHz and
// correlated. Beside the same 20 windows' three 2^19-point double transforms
// alone (FFTW, planned once), the floor of the correlations as they are made.
#include <benchmark/benchmark.h>

#include <fftw3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "AurenAudio/Recording/AudioChunkWriter.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Echo/EchoAnalysisStage.hpp"
#include "AurenSpeakers/Echo/EchoPhaseCorrelator.hpp"
#include "AurenStorage/Files/FreeSpace.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace {

constexpr std::int64_t firstPassRate = 48000;
constexpr std::int64_t firstPassSeconds = 600;
// Windows of the delay search: one of 10 s every 30 s.
constexpr int firstPassWindows = 20;

float firstPassNoise(std::int64_t index, std::uint64_t salt) {
    std::uint64_t x = static_cast<std::uint64_t>(index) * 0x9E3779B97F4A7C15ull + salt;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    return static_cast<float>(static_cast<double>(x >> 11) / 9007199254740992.0 * 2 - 1);
}

// The far side talks 4 s of every 9, the room 3 s of them; the microphone
// hears the room alone.
float firstPassSystem(std::int64_t i) {
    return (i % (9 * firstPassRate)) < 4 * firstPassRate ? 0.2f * firstPassNoise(i, 1) : 0.0f;
}

float firstPassMicrophone(std::int64_t i) {
    const std::int64_t phase = i % (9 * firstPassRate);
    const float room = phase >= 5 * firstPassRate && phase < 8 * firstPassRate ? 0.1f * firstPassNoise(i, 2) : 0.0f;
    return room + 1e-4f * firstPassNoise(i, 3);
}

// A recorded call in a folder of its own, removed at the end.
struct FirstPassCall {
    std::filesystem::path root;
    std::filesystem::path session;
    auren::SessionManifest manifest;

    FirstPassCall() {
        root = std::filesystem::temp_directory_path() / ("echo-first-pass-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root);
        auto archive = auren::SessionArchive::create(root, {.name = "Call",
                                                            .source = auren::AudioSource::microphoneAndSystem,
                                                            .locale = "en-US",
                                                            .backend = auren::SpeechBackend::speech,
                                                            .env = auren::SystemEnv::host()});
        session = archive->directory();
        auren::AudioChunkWriter writer(archive, 30, false);
        std::vector<float> mic(static_cast<std::size_t>(firstPassRate));
        std::vector<float> system(mic.size());
        for (std::int64_t second = 0; second < firstPassSeconds; ++second) {
            for (std::int64_t k = 0; k < firstPassRate; ++k) {
                mic[static_cast<std::size_t>(k)] = firstPassMicrophone(second * firstPassRate + k);
                system[static_cast<std::size_t>(k)] = firstPassSystem(second * firstPassRate + k);
            }
            const double at = static_cast<double>(second);
            writer.append(auren::CapturedAudio{"mic", auren::PCMFrame(mic, firstPassRate, 1, at)});
            writer.append(auren::CapturedAudio{"system", auren::PCMFrame(system, firstPassRate, 1, at)});
        }
        writer.finish();
        archive->finish("complete", false);
        manifest = auren::SessionArchive::readManifest(session, auren::SystemEnv::host());
    }
    ~FirstPassCall() { std::filesystem::remove_all(root); }
};

void BM_EchoFirstPassTenMinuteHeadphonesOurs(benchmark::State& state) {
    const FirstPassCall call;
    const auren::FixedFreeSpace space(std::int64_t{1} << 50);
    for (auto _ : state) {
        const auto stored = auren::EchoAnalysisStage::analyzeSession(
            {.session = call.session, .manifest = call.manifest, .freeSpace = space, .env = auren::SystemEnv::host()});
        if (stored.record.verdict != auren::EchoAnalysis::Verdict::noEcho) state.SkipWithError("echo found");
    }
}
BENCHMARK(BM_EchoFirstPassTenMinuteHeadphonesOurs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EchoFirstPassTenMinuteHeadphonesBoundTransforms(benchmark::State& state) {
    using Correlator = auren::EchoAnalysis::PhaseCorrelator;
    constexpr int bins = Correlator::size / 2 + 1;
    auto* padded = fftw_alloc_real(Correlator::size);
    auto* spectrum = fftw_alloc_complex(bins);
    std::vector<double> window(static_cast<std::size_t>(Correlator::size), 0.0);
    for (std::int64_t i = 0; i < Correlator::length; ++i) window[static_cast<std::size_t>(i)] = firstPassSystem(i);
    fftw_plan forward = fftw_plan_dft_r2c_1d(Correlator::size, padded, spectrum, FFTW_ESTIMATE);
    fftw_plan inverse = fftw_plan_dft_c2r_1d(Correlator::size, spectrum, padded, FFTW_ESTIMATE);
    for (auto _ : state) {
        for (int w = 0; w < firstPassWindows; ++w) {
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
BENCHMARK(BM_EchoFirstPassTenMinuteHeadphonesBoundTransforms)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
