#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "AurenCore/Base/SHA256.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenDiarization/Engine/DiarizationWeights.hpp"
#include "AurenDiarization/Engine/DiarizationWeightsConverter.hpp"
#include "AurenDiarization/Engine/DiarizationWeightsFormat.hpp"
#include "AurenDiarization/Engine/TrackSegmentation.hpp"
#include "AurenDiarizationTests/Engine/SegmentationTestSupport.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace {

namespace fs = std::filesystem;

constexpr int segmentationBenchRate = 16000;
constexpr double segmentationBenchSeconds = 600.0;
constexpr int segmentationBenchThreads = 2;

// Ten minutes of speech-shaped sound in a fixed pattern: 7 s of voice, 3 s
// of quiet, over and over, but for a break of 90 s from 4:00 on. The voice
// is a gliding pitch around 120 Hz with six harmonics under a syllable
// envelope of about 4 Hz, over faint noise; the speech ranges are what a
// voice activity detector would hear.
struct SegmentationBenchSetUp {
    testsupport::TemporaryFolder folder;
    std::vector<float> samples;
    std::vector<TrackSegmentation::SpeechRange> speech;
    std::unique_ptr<SegmentationNetwork> network;
    // The same weights with every node that has a ggml form in it.
    std::unique_ptr<SegmentationNetwork> ggmlNetwork;
    std::string problem;

    SegmentationBenchSetUp() {
        const auto total = static_cast<std::size_t>(segmentationBenchSeconds * segmentationBenchRate);
        samples.assign(total, 0.0f);
        std::mt19937 random(3);
        std::normal_distribution<float> noise(0.0f, 0.003f);
        double phase = 0;
        for (std::size_t index = 0; index < total; ++index) {
            const double t = static_cast<double>(index) / segmentationBenchRate;
            const bool onBreak = t >= 240 && t < 330;
            const bool voiced = !onBreak && std::fmod(t, 10.0) < 7.0;
            phase += 2 * M_PI * (120 + 25 * std::sin(2 * M_PI * 0.3 * t)) / segmentationBenchRate;
            double voice = 0;
            if (voiced) {
                for (int harmonic = 1; harmonic <= 6; ++harmonic) voice += std::sin(harmonic * phase) / harmonic;
                voice *= 0.2 * std::fabs(std::sin(2 * M_PI * 2.1 * t));
            }
            samples[index] = static_cast<float>(voice) + noise(random);
        }
        for (double start = 0; start < segmentationBenchSeconds; start += 10) {
            if (start >= 240 && start < 330) continue;
            speech.push_back({static_cast<std::int64_t>(start * segmentationBenchRate),
                              static_cast<std::int64_t>((start + 7) * segmentationBenchRate)});
        }
        try {
            // Real sizes: 40 sinc filter pairs of 251 taps, convolutions of
            // 60, four bidirectional LSTM layers of 128, linear layers of
            // 128, 7 classes; random weights, converted to F16 matrices.
            testsupport::writeSegmentationModel(folder.path(),
                                                "{'pairs': 40, 'kernel': 251, 'channels': [60, 60], 'hidden': 128, "
                                                "'layers': 4, 'linear': [128, 128], 'classes': 7}",
                                                false, 0, 0, DiarizationWeightsFormat::converterVersion);
            const auto checkpoint = folder.path() / "segmentation.pt";
            DiarizationWeightsConverter::convert(
                {{"segmentation", checkpoint, DiarizationWeightSource::Format::torchCheckpoint}},
                folder.path() / "segmentation.gguf", SystemEnv::host());
            std::ifstream in(checkpoint, std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            const std::shared_ptr<const DiarizationWeights> weights =
                DiarizationWeights::load(folder.path() / "segmentation.gguf", {{"segmentation", SHA256::hex(bytes)}});
            network = SegmentationNetwork::load(weights);
            SegmentationNetwork::Options ggml;
            ggml.dense = SegmentationDense::Form::ggml;
            ggml.blockEnd = SegmentationBlockEnd::Form::ggml;
            ggmlNetwork = SegmentationNetwork::load(weights, "segmentation", ggml);
        } catch (const std::exception& error) {
            problem = error.what();
        }
    }
};

SegmentationBenchSetUp& segmentationBenchSetUp() {
    static SegmentationBenchSetUp setUp;
    return setUp;
}

// Segments the whole track `state.iterations()` times and reports the
// real-time factor and the windows run.
void segmentationBenchRun(benchmark::State& state, const std::vector<TrackSegmentation::SpeechRange>& speech,
                          std::size_t batchWindows, bool ggml = false) {
    SegmentationBenchSetUp& setUp = segmentationBenchSetUp();
    if (!setUp.network || !setUp.ggmlNetwork) {
        state.SkipWithError(("the segmentation model did not load: " + setUp.problem).c_str());
        return;
    }
    const PowersetDecoding decoding(3, 2);
    TrackSegmentation::Options options;  // 10 s windows every 2 s, as recorded
    options.threads = segmentationBenchThreads;
    options.batchWindows = batchWindows;
    double seconds = 0;
    double windows = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto& network = ggml ? *setUp.ggmlNetwork : *setUp.network;
        const auto segmented = TrackSegmentation::segment(network, decoding, setUp.samples, speech, options);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        windows += static_cast<double>(segmented.size());
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["audioSeconds"] = segmentationBenchSeconds;
    state.counters["realTimeFactor"] = seconds / iterations / segmentationBenchSeconds;
    state.counters["windows"] = windows / iterations;
}

// Ours: only the windows that overlap speech, two to a graph, two threads.
void BM_SegmentTrackOurs(benchmark::State& state) {
    segmentationBenchRun(state, segmentationBenchSetUp().speech, TrackSegmentation::Options{}.batchWindows);
}
BENCHMARK(BM_SegmentTrackOurs)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(1)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The bound of the custom operations: the same with ggml's own operations
// wherever a node has them (every product and the later block ends; the
// sinc block's end and the LSTM's recurrences stay custom).
void BM_SegmentTrackBoundGgmlOperations(benchmark::State& state) {
    segmentationBenchRun(state, segmentationBenchSetUp().speech, TrackSegmentation::Options{}.batchWindows, true);
}
BENCHMARK(BM_SegmentTrackBoundGgmlOperations)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(1)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The bound: the naive path, every window of the track, one to a graph.
void BM_SegmentTrackBoundEveryWindowAlone(benchmark::State& state) {
    const auto total = static_cast<std::int64_t>(segmentationBenchSeconds * segmentationBenchRate);
    segmentationBenchRun(state, {{0, total}}, 1);
}
BENCHMARK(BM_SegmentTrackBoundEveryWindowAlone)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(1)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace
}  // namespace auren
