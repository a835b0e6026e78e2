/*
 * Times a whole diarization pass over ten synthetic minutes and sets it against an estimate of
 * embedding every window. One set-up, built on first use and shared by the three benchmarks,
 * writes random-weight models, converts them and loads two engines that differ in embedding
 * precision, plus a bare embedding network. The first two benchmarks run an engine over the same
 * signal and speech ranges and report its block timings as counters. The third times only a few
 * embeddings and takes the other blocks from the F16 engine's last run, so it has to come after
 * that benchmark in the same process.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "AurenDiarization/Engine/DiarizationWeightsFormat.hpp"
#include "AurenDiarization/Engine/EmbeddingNetwork.hpp"
#include "AurenDiarization/Engine/DiarizationWeights.hpp"
#include "AurenDiarization/Engine/GgmlDiarizationEngine.hpp"
#include "AurenDiarization/Engine/KaldiFbank.hpp"
#include "AurenDiarizationTests/Engine/EngineTestSupport.hpp"
#include "AurenDiarizationTests/Engine/EngineWeightsTestSupport.hpp"
#include "AurenDiarizationTests/Engine/SegmentationTestSupport.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace {

namespace fs = std::filesystem;

constexpr int engineBenchRate = 16000;
constexpr double engineBenchSeconds = 600.0;
constexpr int engineBenchThreads = 2;

// The speech-shaped track of the segmentation bench: 7 s of voice, 3 s of
// quiet, over and over, but for a break of 90 s from 4:00 on; the speech
// ranges are that fixed pattern.
std::vector<float> engineBenchSignal() {
    // 600 s at 16000 samples a second make 9,600,000 samples. The generator's seed is fixed, so
    // repeated runs with the same standard library get the same signal.
    const auto total = static_cast<std::size_t>(engineBenchSeconds * engineBenchRate);
    std::vector<float> samples(total, 0.0f);
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 0.003f);
    double phase = 0;
    for (std::size_t index = 0; index < total; ++index) {
        const double t = static_cast<double>(index) / engineBenchRate;
        const bool onBreak = t >= 240 && t < 330;
        const bool voiced = !onBreak && std::fmod(t, 10.0) < 7.0;
        // Two voices taking turns every 20 s: 120 Hz and 210 Hz.
        const double pitch = std::fmod(t, 40.0) < 20.0 ? 120 : 210;
        // The phase is summed sample by sample instead of computed from t, so the waveform has no
        // jump where the pitch glides or the voices change. It also advances through quiet
        // stretches.
        phase += 2 * M_PI * (pitch + 25 * std::sin(2 * M_PI * 0.3 * t)) / engineBenchRate;
        double voice = 0;
        if (voiced) {
            for (int harmonic = 1; harmonic <= 6; ++harmonic) voice += std::sin(harmonic * phase) / harmonic;
            // The rectified sine swells and fades the voice 4.2 times a second, roughly like
            // syllables. The six harmonic weights add up to 2.45, so the voice stays below 0.49 in
            // magnitude before noise is added.
            voice *= 0.2 * std::fabs(std::sin(2 * M_PI * 2.1 * t));
        }
        // Noise goes into every sample, so pauses and the break hold a faint floor and not exact
        // zeros.
        samples[index] = static_cast<float>(voice) + noise(random);
    }
    return samples;
}

// Must follow the same pattern as engineBenchSignal: a change to the cycle, the voiced length or
// the break there has to be made here too. Of the 60 cycles, the nine starting at 240 to 320 s are
// left out, which leaves 51 ranges or 357 s of speech.
std::vector<TrackSegmentation::SpeechRange> engineBenchSpeech() {
    std::vector<TrackSegmentation::SpeechRange> speech;
    for (double start = 0; start < engineBenchSeconds; start += 10) {
        if (start >= 240 && start < 330) continue;
        // Ranges are in samples, not seconds: the first is 0 to 112000, and the last ends at
        // 9552000, inside the track.
        speech.push_back({static_cast<std::int64_t>(start * engineBenchRate),
                          static_cast<std::int64_t>((start + 7) * engineBenchRate)});
    }
    return speech;
}

// Serves the samples from memory, so no file reading enters the timing. It keeps a reference and
// no copy, so the vector must outlive it; the benchmarks pass the one in the static set-up.
class EngineBenchSource final : public DiarizationSampleSource {
public:
    explicit EngineBenchSource(const std::vector<float>& samples) : samples_(samples) {}
    std::int64_t sampleCount() const override { return static_cast<std::int64_t>(samples_.size()); }
    void copySamples(float* into, std::int64_t offset, std::int64_t count) const override {
        for (std::int64_t index = 0; index < count; ++index) {
            const auto at = offset + index;
            // Positions before the start or past the end read as silence: offset -2 with count 4
            // gives two zeros, then samples 0 and 1.
            into[index] = at >= 0 && at < sampleCount() ? samples_[static_cast<std::size_t>(at)] : 0.0f;
        }
    }

private:
    const std::vector<float>& samples_;
};

// Real sizes, random weights: the segmentation bench's network; the ResNet34
// (a stem of 32 channels, stages of 3, 4, 6, 3 blocks of 32 to 256 channels,
// 256 values); an x-vector transform to 128 dimensions and its PLDA.
struct EngineBenchSetUp {
    // Declared first, so it exists before the constructor writes into it and is destroyed after
    // everything loaded from its files.
    testsupport::TemporaryFolder folder;
    std::vector<float> samples = engineBenchSignal();
    std::unique_ptr<GgmlDiarizationEngine> engine;
    std::shared_ptr<const DiarizationEngineModels> models;
    std::unique_ptr<GgmlDiarizationEngine> engineQ8;
    std::shared_ptr<const DiarizationEngineModels> modelsQ8;
    std::unique_ptr<DiarizationWeights> weights;
    std::unique_ptr<EmbeddingNetwork> embedding;
    std::string problem;

    EngineBenchSetUp() {
        try {
            const auto out = folder.path();
            testsupport::writeSegmentationModel(out,
                                                "{'pairs': 40, 'kernel': 251, 'channels': [60, 60], 'hidden': 128, "
                                                "'layers': 4, 'linear': [128, 128], 'classes': 7, 'gain': 3}",
                                                false, 0, 0, DiarizationWeightsFormat::converterVersion);
            // Kernels are scaled by the square root of 2 over their fan-in, so random weights
            // neither blow up nor fade through the layers. The second norm of each block has gain
            // 0.3 to keep the residual branch small, and running variances lie between 0.5 and
            // 1.5, so they are never zero. A shortcut convolution is written only where the
            // channel count changes, in the first block of stages two to four.
            static const char* script = R"PY(
import sys, collections, torch, numpy
out = sys.argv[1]
torch.manual_seed(17)
state = collections.OrderedDict()
def conv(name, planes, inputs, size):
    state[name + '.weight'] = torch.randn(planes, inputs, size, size) * (2.0 / (inputs * size * size)) ** 0.5
def norm(name, planes, gain):
    state[name + '.weight'] = gain * (1 + 0.1 * torch.randn(planes))
    state[name + '.bias'] = 0.05 * torch.randn(planes)
    state[name + '.running_mean'] = 0.05 * torch.randn(planes)
    state[name + '.running_var'] = 0.5 + torch.rand(planes)
conv('resnet.conv1', 32, 1, 3)
norm('resnet.bn1', 32, 1.0)
inputs = 32
for stage, count in enumerate([3, 4, 6, 3]):
    planes = 32 << stage
    for block in range(count):
        prefix = 'resnet.layer%d.%d' % (stage + 1, block)
        conv(prefix + '.conv1', planes, inputs, 3)
        norm(prefix + '.bn1', planes, 1.0)
        conv(prefix + '.conv2', planes, planes, 3)
        norm(prefix + '.bn2', planes, 0.3)
        if inputs != planes:
            conv(prefix + '.shortcut.0', planes, inputs, 1)
            norm(prefix + '.shortcut.1', planes, 1.0)
        inputs = planes
state['resnet.seg_1.weight'] = torch.randn(256, 5120) / 5120 ** 0.5
state['resnet.seg_1.bias'] = 0.05 * torch.randn(256)
torch.save({'state_dict': state}, out + '/embedding.pt')
rng = numpy.random.default_rng(5)
numpy.savez(out + '/xvec_transform.npz', mean1=0.1 * rng.standard_normal(256), lda=rng.standard_normal((256, 128)),
            mean2=0.1 * rng.standard_normal(128))
numpy.savez(out + '/plda.npz', mu=0.1 * rng.standard_normal(128), tr=numpy.linalg.qr(rng.standard_normal((128, 128)))[0],
            psi=numpy.linspace(20.0, 0.5, 128))
)PY";
            testsupport::runPythonScript(script, {out.string()}, "the engine bench script failed");
            GgmlDiarizationEngine::Options options;
            // All model files must be in the folder by now. The returned sources are handed to
            // both engines and to the separate weights load below.
            options.expectedSources = testsupport::convertEngineWeights(out);
            const auto file = out / "models" / "speaker-diarization" / "diarization.gguf";
            options.threads = engineBenchThreads;
            // Returns the fixed ranges whatever source it is given, so the work does not depend on
            // how a detector would judge the synthetic voice.
            options.speech = [](const DiarizationSampleSource&) { return engineBenchSpeech(); };
            engine = std::make_unique<GgmlDiarizationEngine>(options);
            models = engine->load(out / "models", {});
            // The second engine shares all other options and the same converted models, so the two
            // runs differ only in this precision.
            options.embeddingPrecision = EmbeddingNetwork::Precision::q8_0;
            engineQ8 = std::make_unique<GgmlDiarizationEngine>(options);
            modelsQ8 = engineQ8->load(out / "models", {});
            weights = DiarizationWeights::load(file, options.expectedSources);
            embedding = EmbeddingNetwork::load(*weights, {engineBenchThreads});
        } catch (const std::exception& error) {
            // The error is kept and not rethrown, so the static set-up still completes and the
            // benchmarks can skip with this message. Members not reached stay null; embedding is
            // assigned last, so when it is set everything before it has loaded.
            problem = error.what();
        }
    }
};

// Built on the first call, which each benchmark makes before its timed loop, so model writing and
// loading stay out of the measurement.
EngineBenchSetUp& engineBenchSetUp() {
    static EngineBenchSetUp setUp;
    return setUp;
}

// The whole engine over the track with the recorded settings.
void engineBenchRun(benchmark::State& state, GgmlDiarizationEngine& engine, const DiarizationEngineModels& models) {
    auto& setUp = engineBenchSetUp();
    const DiarizationEngineConfig config;  // the recorded settings
    double seconds = 0;
    std::size_t speakers = 0;
    std::size_t chunks = 0;
    double embedded = 0;
    GgmlDiarizationEngine::Timings blocks;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        DiarizationEngineConfig asked = config;
        // The piece and embedded-seconds counters below are read from these embeddings.
        asked.exposeChunkEmbeddings = true;
        const auto result = engine.process(models, EngineBenchSource(setUp.samples), asked, {}, {});
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        speakers = result.centroids ? result.centroids->size() : 0;
        chunks = result.chunkEmbeddings ? result.chunkEmbeddings->size() : 0;
        // Reset on each pass, so this and the other results describe the last iteration, while
        // seconds adds up over all of them.
        embedded = 0;
        for (const auto& chunk : result.chunkEmbeddings.value_or(std::vector<DiarizationChunkEmbedding>{})) {
            embedded += chunk.end - chunk.start;
        }
        blocks = engine.lastTimings();
    }
    const double iterations = static_cast<double>(state.iterations());
    // The shares are fractions of these four blocks and add up to 1. Time spent outside the blocks
    // shows only in the real-time factor, which uses the wall clock.
    const double total = blocks.segmentation + blocks.features + blocks.embedding + blocks.clustering;
    // Below 1 is faster than real time: a pass of 60 s over the 600 s track gives 0.1.
    state.counters["realTimeFactor"] = seconds / iterations / engineBenchSeconds;
    state.counters["speakers"] = static_cast<double>(speakers);
    state.counters["pieces"] = static_cast<double>(chunks);
    state.counters["embeddedSeconds"] = embedded;
    state.counters["shareSegmentation"] = blocks.segmentation / total;
    state.counters["shareFbank"] = blocks.features / total;
    state.counters["shareEmbedding"] = blocks.embedding / total;
    state.counters["shareClustering"] = blocks.clustering / total;
}

// Ours: the embedding network's matrices as converted (F16).
void BM_DiarizeTrackOurs(benchmark::State& state) {
    auto& setUp = engineBenchSetUp();
    if (!setUp.engine) {
        state.SkipWithError(("the engine did not load: " + setUp.problem).c_str());
        return;
    }
    engineBenchRun(state, *setUp.engine, *setUp.models);
}
// One iteration is one pass over the full track. CPU time is counted for the whole process, so the
// engine's worker threads are included.
BENCHMARK(BM_DiarizeTrackOurs)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime()->MeasureProcessCPUTime();

// Ours with the embedding network's matrices in 8-bit blocks.
void BM_DiarizeTrackOursQ8(benchmark::State& state) {
    auto& setUp = engineBenchSetUp();
    if (!setUp.engineQ8) {
        state.SkipWithError(("the engine did not load: " + setUp.problem).c_str());
        return;
    }
    engineBenchRun(state, *setUp.engineQ8, *setUp.modelsQ8);
}
BENCHMARK(BM_DiarizeTrackOursQ8)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime()->MeasureProcessCPUTime();

// The naive bound: every window's three local speakers embedded over the
// whole 10 s window. Measured on six window × speaker embeddings (the
// filter bank included) and scaled to the track's 296 windows × 3; the
// segmentation and clustering blocks are those of ours.
void BM_DiarizeTrackBoundNaive(benchmark::State& state) {
    auto& setUp = engineBenchSetUp();
    if (!setUp.embedding) {
        state.SkipWithError(("the engine did not load: " + setUp.problem).c_str());
        return;
    }
    constexpr std::size_t measured = 6;
    // Windows of 10 s every 2 s: (600 - 10) / 2 + 1 = 296.
    const double windows = std::floor((engineBenchSeconds - 10.0) / 2.0) + 1;
    KaldiFbank::Options fbankOptions;
    const KaldiFbank fbank(fbankOptions);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t index = 0; index < measured; ++index) {
            // Windows start at 0, 20, 40, 60, 80 and 100 s, all ahead of the break, and alternate
            // between the two voices.
            const auto first = index * 20 * engineBenchRate;
            const auto features = fbank.compute(std::span<const float>(setUp.samples).subspan(first, 10 * engineBenchRate));
            benchmark::DoNotOptimize(setUp.embedding->embed({features}));
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perEmbedding = seconds / static_cast<double>(state.iterations()) / measured;
    // Timings of the F16 engine's latest process call, which is why this benchmark is registered
    // after the one that makes it.
    const auto blocks = setUp.engine->lastTimings();
    // 296 windows times 3 speakers make 888 embeddings; at 0.5 s each that would be 444 s.
    const double embedding = perEmbedding * windows * 3;
    // The features block is left out because the filter bank is already inside the time per
    // embedding.
    const double total = blocks.segmentation + blocks.clustering + embedding;
    state.counters["secondsPerWindowSpeaker"] = perEmbedding;
    state.counters["realTimeFactorEstimated"] = total / engineBenchSeconds;
    state.counters["shareEmbedding"] = embedding / total;
}
BENCHMARK(BM_DiarizeTrackBoundNaive)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace
}  // namespace auren
