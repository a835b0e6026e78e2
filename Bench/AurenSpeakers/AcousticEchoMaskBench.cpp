// The echo verdicts of every microphone word of an hour's meeting: isEcho for
// 10,000 words of an hour's mask (225,000 frames), beside one plain pass over
// the frames (what a scan of the whole mask costs once). Each verdict must
// cost a search and the word's own frames, so the whole set of words stays
// within a small multiple of one pass.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "AurenSpeakers/Echo/AcousticEchoMask.hpp"

namespace {

using auren::AcousticEchoMask;

constexpr std::int64_t hourFrames = 225'000;
constexpr int wordCount = 10'000;

// Runs of silence, echo and local speech of 5 to 80 frames, levels spread
// over −30 … +10 dB, from a fixed seed.
const AcousticEchoMask& hourMask() {
    static const AcousticEchoMask mask = [] {
        std::mt19937 random(7);
        std::uniform_int_distribution<int> runLength(5, 80);
        std::uniform_int_distribution<int> kind(0, 2);
        std::uniform_int_distribution<int> level(-60, 20);
        std::vector<std::uint8_t> classes;
        std::vector<std::int8_t> levels;
        while (static_cast<std::int64_t>(classes.size()) < hourFrames) {
            const auto raw = static_cast<std::uint8_t>(kind(random));
            for (int i = runLength(random); i > 0 && static_cast<std::int64_t>(classes.size()) < hourFrames; --i) {
                classes.push_back(raw);
                levels.push_back(static_cast<std::int8_t>(level(random)));
            }
        }
        return AcousticEchoMask::make(classes, levels).value();
    }();
    return mask;
}

struct BenchWord {
    double start;
    double end;
};

// 10,000 words of 0.2 … 0.6 s in time order over the hour.
const std::vector<BenchWord>& hourWords() {
    static const std::vector<BenchWord> words = [] {
        std::mt19937 random(11);
        std::uniform_real_distribution<double> length(0.2, 0.6);
        std::vector<BenchWord> list;
        const double step = 3600.0 / wordCount;
        for (int i = 0; i < wordCount; ++i) {
            const double start = i * step;
            list.push_back({start, start + length(random)});
        }
        return list;
    }();
    return words;
}

void BM_MaskWordsOurs(benchmark::State& state) {
    const auto& mask = hourMask();
    const auto& words = hourWords();
    for (auto _ : state) {
        int echo = 0;
        for (const auto& word : words) echo += mask.isEcho(word.start, word.end).value_or(false) ? 1 : 0;
        benchmark::DoNotOptimize(echo);
    }
}
BENCHMARK(BM_MaskWordsOurs)->Unit(benchmark::kMicrosecond);

void BM_MaskWordsBoundOnePass(benchmark::State& state) {
    const auto& mask = hourMask();
    const auto& classes = mask.classes();
    const auto& levels = mask.echoLevels();
    for (auto _ : state) {
        std::int64_t sounding = 0;
        std::int64_t level = 0;
        for (std::size_t f = 0; f < classes.size(); ++f) {
            sounding += classes[f] != 0 ? 1 : 0;
            level += levels[f];
        }
        benchmark::DoNotOptimize(sounding);
        benchmark::DoNotOptimize(level);
    }
}
BENCHMARK(BM_MaskWordsBoundOnePass)->Unit(benchmark::kMicrosecond);

}  // namespace
