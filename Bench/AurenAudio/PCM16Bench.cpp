// The 16-bit conversion of the chunk files: an hour of one track's 48 kHz
// mono audio in 0.1 s frames, CPU seconds per audio hour, beside the plain
// loop of the same per-sample rule (what the compiler makes of it on its own).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "AurenAudio/Values/PCM16.hpp"

namespace {

using namespace auren;

constexpr std::size_t framesPerBlock = 4800;  // 0.1 s at 48 kHz
constexpr int blocksPerHour = 36000;

std::vector<float> block() {
    std::vector<float> samples(framesPerBlock);
    for (std::size_t i = 0; i < framesPerBlock; ++i) samples[i] = static_cast<float>(i % 96) / 96.0F - 0.5F;
    return samples;
}

void report(benchmark::State& state) {
    state.counters["cpu_s_per_audio_hour"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PCM16_FromFloatsHourOfOneTrack(benchmark::State& state) {
    const std::vector<float> samples = block();
    std::vector<std::int16_t> out(framesPerBlock);
    for (auto _ : state) {
        for (int i = 0; i < blocksPerHour; ++i) {
            PCM16::fromFloats(samples.data(), out.data(), framesPerBlock);
            benchmark::ClobberMemory();
        }
    }
    report(state);
}

void BM_Bound_FromFloatLoopHourOfOneTrack(benchmark::State& state) {
    const std::vector<float> samples = block();
    std::vector<std::int16_t> out(framesPerBlock);
    for (auto _ : state) {
        for (int i = 0; i < blocksPerHour; ++i) {
            for (std::size_t s = 0; s < framesPerBlock; ++s) out[s] = PCM16::fromFloat(samples[s]);
            benchmark::ClobberMemory();
        }
    }
    report(state);
}

}  // namespace

BENCHMARK(BM_PCM16_FromFloatsHourOfOneTrack)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Bound_FromFloatLoopHourOfOneTrack)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
