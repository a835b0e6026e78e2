// The echo analysis of a 60-minute call on 2 threads, as a real-time factor
// (seconds of work per second of audio), beside FFTW's transforms alone of
// the same frames and windows (every 1024-sample frame of the microphone and
// of each block's system frames, single precision, and three 2^19-point
// double transforms per delay window), on 2 threads as well. The gap is the
// fit of the echo filter, the search and the classification.
#include <benchmark/benchmark.h>

#include <fftw3.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

#include "AurenSpeakers/Echo/EchoAnalysis.hpp"

namespace {

using namespace auren;

constexpr std::int64_t benchRate = EchoAnalysis::sampleRate;
constexpr std::int64_t benchSamples = 3600 * benchRate;
constexpr std::int64_t benchDelay = 1920;  // 120 ms

// Deterministic noise from a sample's index (no hour of samples in memory).
float benchNoise(std::int64_t index, std::uint64_t salt) {
    std::uint64_t x = static_cast<std::uint64_t>(index) * 0x9E3779B97F4A7C15ull + salt;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    return static_cast<float>(static_cast<double>(x >> 11) / 9007199254740992.0 * 2 - 1);
}

// The far side talks 4 s of every 9; the room 3 s of them; the microphone
// hears the far side at 0.3, 120 ms late.
float benchSystem(std::int64_t i) {
    if (i < 0 || i >= benchSamples) return 0;
    return (i % (9 * benchRate)) < 4 * benchRate ? 0.2f * benchNoise(i, 1) : 0.0f;
}

float benchMicrophone(std::int64_t i) {
    if (i < 0 || i >= benchSamples) return 0;
    const std::int64_t phase = i % (9 * benchRate);
    const float room = phase >= 5 * benchRate && phase < 8 * benchRate ? 0.1f * benchNoise(i, 2) : 0.0f;
    return 0.3f * benchSystem(i - benchDelay) + room + 1e-4f * benchNoise(i, 3);
}

template <float (*Sample)(std::int64_t)>
class BenchSource final : public EchoAudioSource {
public:
    std::int64_t sampleCount() const override { return benchSamples; }
    void read(std::int64_t from, std::int64_t count, float* destination) const override {
        for (std::int64_t k = 0; k < count; ++k) destination[k] = Sample(from + k);
    }
};

void BM_EchoAnalysisHourOurs(benchmark::State& state) {
    const BenchSource<benchMicrophone> microphone;
    const BenchSource<benchSystem> system;
    for (auto _ : state) {
        const auto result = EchoAnalysis::analyze(microphone, &system, {}, {}, 2);
        if (result.verdict != EchoAnalysis::Verdict::echo) state.SkipWithError("no echo found");
        benchmark::DoNotOptimize(result);
    }
    state.counters["realTimeFactor"] =
        benchmark::Counter(3600.0 * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EchoAnalysisHourOurs)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The same transforms, FFTW alone: the frames of each block on one of two
// threads, then the delay windows.
void BM_EchoAnalysisHourBoundTransforms(benchmark::State& state) {
    const std::int64_t frames = (benchSamples - 1024) / 256 + 1;
    const std::vector<std::int64_t> starts = EchoAnalysis::blockStarts(frames);
    const std::int64_t blocks = static_cast<std::int64_t>(starts.size()) - 1;
    float* planIn = fftwf_alloc_real(1024);
    fftwf_complex* planOut = fftwf_alloc_complex(513);
    const fftwf_plan frame = fftwf_plan_dft_r2c_1d(1024, planIn, planOut, FFTW_ESTIMATE);
    constexpr int windowSize = 524288;
    double* padded = fftw_alloc_real(windowSize);
    fftw_complex* spectrum = fftw_alloc_complex(windowSize / 2 + 1);
    const fftw_plan forward = fftw_plan_dft_r2c_1d(windowSize, padded, spectrum, FFTW_ESTIMATE);
    const fftw_plan inverse = fftw_plan_dft_c2r_1d(windowSize, spectrum, padded, FFTW_ESTIMATE);
    for (auto _ : state) {
        const auto transformBlocks = [&](std::int64_t parity) {
            float* in = fftwf_alloc_real(1024);
            fftwf_complex* out = fftwf_alloc_complex(513);
            for (std::int64_t b = parity; b < blocks; b += 2) {
                const std::int64_t n = starts[static_cast<std::size_t>(b) + 1] - starts[static_cast<std::size_t>(b)];
                // The microphone's n frames and the system's n + 7.
                for (std::int64_t f = 0; f < 2 * n + 7; ++f) {
                    const std::int64_t at = (starts[static_cast<std::size_t>(b)] + f % n) * 256;
                    for (int k = 0; k < 1024; ++k) in[k] = f < n ? benchMicrophone(at + k) : benchSystem(at + k);
                    fftwf_execute_dft_r2c(frame, in, out);
                }
            }
            benchmark::DoNotOptimize(out[1][0]);
            fftwf_free(in);
            fftwf_free(out);
        };
        {
            std::jthread other(transformBlocks, 1);
            transformBlocks(0);
        }
        // 120 windows 30 s apart, each two forward transforms and one inverse.
        for (std::int64_t w = 0; w < 120; ++w) {
            for (int pass = 0; pass < 2; ++pass) {
                std::fill(padded, padded + windowSize, 0.0);
                for (std::int64_t k = 0; k < 10 * benchRate; ++k) {
                    padded[k] = pass == 0 ? benchMicrophone(w * 30 * benchRate + k) : benchSystem(w * 30 * benchRate + k);
                }
                fftw_execute_dft_r2c(forward, padded, spectrum);
            }
            fftw_execute_dft_c2r(inverse, spectrum, padded);
        }
        benchmark::DoNotOptimize(padded[0]);
    }
    state.counters["realTimeFactor"] =
        benchmark::Counter(3600.0 * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    fftwf_destroy_plan(frame);
    fftw_destroy_plan(forward);
    fftw_destroy_plan(inverse);
    fftwf_free(planIn);
    fftwf_free(planOut);
    fftw_free(padded);
    fftw_free(spectrum);
}
BENCHMARK(BM_EchoAnalysisHourBoundTransforms)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
