// One 2560 × 1440 screen frame made into a fingerprint and compared with the
// retained keyframe and the previous sample: our figure beside the bound of a
// plain loop that only reads every pixel once and sums its luma.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "AurenAudio/Screen/ScreenFrameDifference.hpp"

namespace {

// Synthetic frames feed both benchmarks, built before the timed loops so that only the pixel work
// is measured. The shade is added to three bytes of each pixel and wraps at 256, so frames of
// different shade differ at every pixel: at x = 100 the first byte is 188 for shade 0 and 228 for
// shade 40. The fingerprint benchmark compares shade 0 with 40 and 80, while the plain pass reads
// shade 0 alone.
auren::ScreenImage frame(std::uint8_t shade) {
    auren::ScreenImage image = auren::ScreenImage::black(2560, 1440);
    for (std::int64_t y = 0; y < image.height; ++y) {
        for (std::int64_t x = 0; x < image.width; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(x * 7 + shade);
            p[1] = static_cast<std::uint8_t>(y * 3 + shade);
            p[2] = static_cast<std::uint8_t>((x ^ y) + shade);
        }
    }
    return image;
}

void BM_ScreenFrameDifference_FingerprintAndCompare2560x1440(benchmark::State& state) {
    const auto image = frame(0);
    // The two reference fingerprints are made once, outside the loop, so an iteration pays for one
    // fingerprint and one comparison.
    const auto retained = auren::ScreenFrameDifference::fingerprint(frame(40));
    const auto previous = auren::ScreenFrameDifference::fingerprint(frame(80));
    for (auto _ : state) {
        const auto print = auren::ScreenFrameDifference::fingerprint(image);
        bool keep = auren::ScreenFrameDifference::settledChange(*print, retained, previous);
        benchmark::DoNotOptimize(keep);
    }
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScreenFrameDifference_FingerprintAndCompare2560x1440)->Unit(benchmark::kMillisecond);

void BM_Bound_PlainLumaPass2560x1440(benchmark::State& state) {
    const auto image = frame(0);
    for (auto _ : state) {
        std::uint64_t sum = 0;
        const std::uint8_t* p = image.bgra.data();
        // The weights add up to 256 and the sum is not scaled back, so a white pixel adds 65,280.
        // A full frame can reach about 240 billion, which needs the 64-bit sum.
        for (std::size_t i = 0; i < image.bgra.size(); i += 4) sum += 29u * p[i] + 150u * p[i + 1] + 77u * p[i + 2];
        benchmark::DoNotOptimize(sum);
    }
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Bound_PlainLumaPass2560x1440)->Unit(benchmark::kMillisecond);

}  // namespace
