// Scoring three hours of speaker labels of 20 speakers against a reference:
// turns of 2 to 20 s one after another, the hypothesis with every boundary
// moved by up to 0.3 s, a short overlap now and then, and one speaker in
// ten labelled as another. Reported beside the bound of a plain loop over the
// same 10 ms frames (the labels painted into one array a side, then one
// pass counting miss, false alarm and confusion under a given pairing),
// which our run-length timeline must beat.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "AurenSpeakers/Scoring/DiarizationScoring.hpp"

namespace {

constexpr double benchSeconds = 3 * 3600;
constexpr int benchSpeakers = 20;
constexpr double benchCollar = 0.25;

struct ScoringLabels {
    std::vector<auren::LabelledInterval> reference;
    std::vector<auren::LabelledInterval> hypothesis;
};

std::string benchSpeaker(const char* prefix, int index) {
    return std::string(prefix) + (index < 10 ? "0" : "") + std::to_string(index);
}

ScoringLabels threeHoursOfLabels() {
    std::mt19937 random(20);
    std::uniform_real_distribution<double> length(2, 20);
    std::uniform_real_distribution<double> shift(-0.3, 0.3);
    std::uniform_int_distribution<int> speaker(0, benchSpeakers - 1);
    std::uniform_int_distribution<int> tenth(0, 9);
    ScoringLabels labels;
    for (double at = 0; at < benchSeconds;) {
        const double end = std::min(benchSeconds, at + length(random));
        const int who = speaker(random);
        labels.reference.push_back({benchSpeaker("ref", who), at, end});
        const int heard = tenth(random) == 0 ? speaker(random) : who;
        const double overlap = tenth(random) == 0 ? 0.8 : 0;
        labels.hypothesis.push_back({benchSpeaker("hyp", heard), std::max(0.0, at + shift(random)), end + overlap});
        at = end;
    }
    return labels;
}

const ScoringLabels& benchLabels() {
    static const ScoringLabels labels = threeHoursOfLabels();
    return labels;
}

void BM_DiarizationDerThreeHoursOurs(benchmark::State& state) {
    const auto& labels = benchLabels();
    for (auto _ : state) {
        auto score = auren::DiarizationScoring::der(labels.reference, labels.hypothesis, benchCollar);
        benchmark::DoNotOptimize(score);
    }
    state.counters["intervals"] = static_cast<double>(labels.reference.size() + labels.hypothesis.size());
}
BENCHMARK(BM_DiarizationDerThreeHoursOurs)->Unit(benchmark::kMillisecond);

// One speaker index a frame (-1 for none; an overlap keeps the later one),
// collars painted as excluded, and one counting pass with "refNN" paired
// with "hypNN". No pairing search: the bound is only the frame loop.
void BM_DiarizationDerThreeHoursBoundFrameLoop(benchmark::State& state) {
    const auto& labels = benchLabels();
    const auto frames = static_cast<std::size_t>(std::ceil(benchSeconds * 100)) + 200;
    auto paint = [&](std::vector<std::int8_t>& track, const auren::LabelledInterval& interval) {
        const auto first = static_cast<std::size_t>(std::max(0.0, std::ceil(100 * interval.start - 0.5)));
        const auto end = std::min(frames, static_cast<std::size_t>(std::ceil(100 * interval.end - 0.5)));
        const auto index = static_cast<std::int8_t>(std::stoi(interval.speaker.substr(3)));
        for (std::size_t k = first; k < end; ++k) track[k] = index;
    };
    for (auto _ : state) {
        std::vector<std::int8_t> reference(frames, -1);
        std::vector<std::int8_t> hypothesis(frames, -1);
        std::vector<bool> excluded(frames, false);
        for (const auto& interval : labels.reference) {
            paint(reference, interval);
            for (const double boundary : {interval.start, interval.end}) {
                const auto lower = std::max(0.0, std::floor(100 * (boundary - benchCollar) - 0.5) + 1);
                const auto upper = std::min(static_cast<double>(frames), std::ceil(100 * (boundary + benchCollar) - 0.5));
                for (auto k = static_cast<std::size_t>(lower); k < static_cast<std::size_t>(upper); ++k) excluded[k] = true;
            }
        }
        for (const auto& interval : labels.hypothesis) paint(hypothesis, interval);
        std::int64_t referenceFrames = 0;
        std::int64_t errors = 0;
        for (std::size_t k = 0; k < frames; ++k) {
            if (excluded[k]) continue;
            const bool speaks = reference[k] >= 0;
            referenceFrames += speaks;
            errors += speaks != (hypothesis[k] >= 0) || (speaks && reference[k] != hypothesis[k]);
        }
        benchmark::DoNotOptimize(referenceFrames);
        benchmark::DoNotOptimize(errors);
    }
}
BENCHMARK(BM_DiarizationDerThreeHoursBoundFrameLoop)->Unit(benchmark::kMillisecond);

}  // namespace
