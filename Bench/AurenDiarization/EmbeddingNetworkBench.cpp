#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/SHA256.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenDiarization/Engine/DiarizationWeights.hpp"
#include "AurenDiarization/Engine/DiarizationWeightsConverter.hpp"
#include "AurenDiarization/Engine/EmbeddingNetwork.hpp"
#include "AurenDiarizationTests/Engine/EngineTestSupport.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace {

namespace fs = std::filesystem;
using Precision = EmbeddingNetwork::Precision;

constexpr int embeddingBenchThreads = 2;
constexpr std::size_t embeddingBenchBins = 80;
constexpr std::size_t embeddingBenchPieces = 6;
// Frames of a piece of whole seconds at 16 kHz (25 ms frames every 10 ms).
constexpr std::size_t embeddingBenchFrames(std::int64_t seconds) { return static_cast<std::size_t>(seconds) * 100 - 2; }

// One array of a NumPy archive: the .npy bytes of float32 values.
std::string embeddingBenchNpy(const std::vector<std::int64_t>& shape, const std::vector<float>& values) {
    std::string dimensions;
    for (const auto extent : shape) dimensions += std::to_string(extent) + ", ";
    if (shape.size() > 1) dimensions.erase(dimensions.size() - 2, 1);
    std::string header = "{'descr': '<f4', 'fortran_order': False, 'shape': (" + dimensions + "), }";
    while ((10 + header.size() + 1) % 64 != 0) header += ' ';
    header += '\n';
    std::string bytes = "\x93NUMPY\x01";
    bytes += '\0';
    bytes += static_cast<char>(header.size() & 0xFF);
    bytes += static_cast<char>(header.size() >> 8);
    bytes += header;
    bytes.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
    return bytes;
}

// The embedding model at its real size with random weights, in the upstream
// names: a stem of 32 channels, stages of 3, 4, 6 and 3 basic blocks of 32,
// 64, 128 and 256 channels, and a linear layer from 2 × 256 × 10 pooled
// statistics to 256 values. Kernels are scaled so that activations keep their
// size through the blocks.
std::vector<std::pair<std::string, std::string>> embeddingBenchModel() {
    std::mt19937 random(17);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::uniform_real_distribution<float> uniform(0.5f, 1.5f);
    std::vector<std::pair<std::string, std::string>> entries;
    const auto add = [&](const std::string& name, const std::vector<std::int64_t>& shape, std::vector<float> values) {
        entries.emplace_back(name + ".npy", embeddingBenchNpy(shape, values));
    };
    const auto convolution = [&](const std::string& name, std::int64_t planes, std::int64_t inputs, std::int64_t size) {
        std::vector<float> values(static_cast<std::size_t>(planes * inputs * size * size));
        const float scale = std::sqrt(2.0f / static_cast<float>(inputs * size * size));
        for (auto& value : values) value = scale * normal(random);
        add(name + ".weight", {planes, inputs, size, size}, std::move(values));
    };
    const auto norm = [&](const std::string& name, std::int64_t planes, float gain) {
        std::vector<float> gamma(planes), beta(planes), mean(planes), variance(planes);
        for (std::int64_t channel = 0; channel < planes; ++channel) {
            gamma[channel] = gain * (1.0f + 0.1f * normal(random));
            beta[channel] = 0.05f * normal(random);
            mean[channel] = 0.05f * normal(random);
            variance[channel] = uniform(random);
        }
        add(name + ".weight", {planes}, gamma);
        add(name + ".bias", {planes}, beta);
        add(name + ".running_mean", {planes}, mean);
        add(name + ".running_var", {planes}, variance);
    };
    convolution("resnet.conv1", 32, 1, 3);
    norm("resnet.bn1", 32, 1.0f);
    std::int64_t inputs = 32;
    const int blocks[] = {3, 4, 6, 3};
    for (int stage = 0; stage < 4; ++stage) {
        const std::int64_t planes = std::int64_t{32} << stage;
        for (int block = 0; block < blocks[stage]; ++block) {
            const std::string prefix = "resnet.layer" + std::to_string(stage + 1) + "." + std::to_string(block);
            convolution(prefix + ".conv1", planes, inputs, 3);
            norm(prefix + ".bn1", planes, 1.0f);
            convolution(prefix + ".conv2", planes, planes, 3);
            norm(prefix + ".bn2", planes, 0.3f);
            if (inputs != planes) {
                convolution(prefix + ".shortcut.0", planes, inputs, 1);
                norm(prefix + ".shortcut.1", planes, 1.0f);
            }
            inputs = planes;
        }
    }
    std::vector<float> projection(256 * 5120);
    for (auto& value : projection) value = normal(random) / std::sqrt(5120.0f);
    add("resnet.seg_1.weight", {256, 5120}, std::move(projection));
    std::vector<float> bias(256);
    for (auto& value : bias) value = 0.05f * normal(random);
    add("resnet.seg_1.bias", {256}, std::move(bias));
    return entries;
}

// Filter-bank-like frames: each bin a level around its own mean, moving
// slowly with syllable-rate modulation, and noise.
std::vector<float> embeddingBenchPiece(std::size_t frames, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    std::vector<float> features(frames * embeddingBenchBins);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const float envelope = 3.0f * std::sin(0.25f * static_cast<float>(frame) + static_cast<float>(seed));
        for (std::size_t bin = 0; bin < embeddingBenchBins; ++bin) {
            features[frame * embeddingBenchBins + bin] =
                8.0f - 0.06f * static_cast<float>(bin) + envelope * std::cos(0.2f * static_cast<float>(bin)) + noise(random);
        }
    }
    return features;
}

struct EmbeddingBenchSetUp {
    testsupport::TemporaryFolder folder;
    std::unique_ptr<DiarizationWeights> weights;
    std::unique_ptr<EmbeddingNetwork> networks[3];
    // F16, every convolution in the direct form (none in Winograd's).
    std::unique_ptr<EmbeddingNetwork> direct;
    // F16, every convolution as ggml's own operations (im2col and mul_mat in F32).
    std::unique_ptr<EmbeddingNetwork> ggml;

    EmbeddingBenchSetUp() {
        const fs::path source = folder.path() / "embedding.npz";
        testsupport::writeZip(source, embeddingBenchModel());
        const fs::path converted = folder.path() / "weights.gguf";
        DiarizationWeightsConverter::convert({{"embedding", source, DiarizationWeightSource::Format::numpyArchive}},
                                             converted, SystemEnv::host());
        weights = DiarizationWeights::load(converted, {{"embedding", SHA256::hex(testsupport::readFileBytes(source))}});
        const Precision precisions[] = {Precision::f32, Precision::f16, Precision::q8_0};
        for (int index = 0; index < 3; ++index) {
            networks[index] = EmbeddingNetwork::load(*weights, {embeddingBenchThreads, precisions[index], 1000});
        }
        direct = EmbeddingNetwork::load(*weights, {embeddingBenchThreads, Precision::f16, 1000, SIZE_MAX});
        ggml = EmbeddingNetwork::load(*weights, {embeddingBenchThreads, Precision::f16, 1000, 32,
                                                 EmbeddingNetwork::ConvolutionForm::ggml});
    }

    std::vector<std::vector<float>> pieces(std::int64_t seconds) const {
        std::vector<std::vector<float>> made;
        for (unsigned index = 0; index < embeddingBenchPieces; ++index) {
            made.push_back(embeddingBenchPiece(embeddingBenchFrames(seconds), 100 + index));
        }
        return made;
    }
};

EmbeddingBenchSetUp& embeddingBenchSetUp() {
    static EmbeddingBenchSetUp setUp;
    return setUp;
}

double embeddingBenchCosine(const std::vector<float>& left, const std::vector<float>& right) {
    double dot = 0, leftSquares = 0, rightSquares = 0;
    for (std::size_t index = 0; index < left.size(); ++index) {
        dot += static_cast<double>(left[index]) * right[index];
        leftSquares += static_cast<double>(left[index]) * left[index];
        rightSquares += static_cast<double>(right[index]) * right[index];
    }
    return dot / std::sqrt(leftSquares * rightSquares);
}

// Six pieces of one length (args: precision 0 F32, 1 F16, 2 Q8_0; seconds a
// piece), all in one call, `together` or one call a piece. Counters: seconds of
// computing per second of audio, the weights' size and the smallest cosine of
// a piece's embedding to the F32 network's.
enum class EmbeddingBenchConvolutions { chosen, direct, ggml };

void embeddingBenchRun(benchmark::State& state, bool together,
                       EmbeddingBenchConvolutions convolutions = EmbeddingBenchConvolutions::chosen) {
    EmbeddingBenchSetUp& setUp = embeddingBenchSetUp();
    const auto precision = state.range(0);
    const auto seconds = state.range(1);
    const EmbeddingNetwork& network = convolutions == EmbeddingBenchConvolutions::direct ? *setUp.direct
                                      : convolutions == EmbeddingBenchConvolutions::ggml ? *setUp.ggml
                                                                                         : *setUp.networks[precision];
    const auto features = setUp.pieces(seconds);
    const std::vector<std::span<const float>> pieces(features.begin(), features.end());
    std::vector<std::vector<float>> embeddings;
    double elapsed = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (together) {
            embeddings = network.embed(pieces);
        } else {
            embeddings.clear();
            for (const auto& piece : pieces) embeddings.push_back(network.embed({piece})[0]);
        }
        elapsed += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const auto reference = setUp.networks[0]->embed(pieces);
    double worst = 1;
    for (std::size_t index = 0; index < reference.size(); ++index) {
        worst = std::min(worst, embeddingBenchCosine(embeddings[index], reference[index]));
    }
    const double audio = static_cast<double>(seconds * embeddingBenchPieces);
    state.counters["secondsPerAudioSecond"] = elapsed / static_cast<double>(state.iterations()) / audio;
    state.counters["weightMB"] = static_cast<double>(network.weightBytes()) / 1e6;
    state.counters["cosineToF32"] = worst;
}

// Ours: like-length pieces computed together, up to 1000 frames a graph (one 10 s piece,
// five of 2 s, six of 1 s).
void BM_EmbedPiecesOurs(benchmark::State& state) { embeddingBenchRun(state, true); }
BENCHMARK(BM_EmbedPiecesOurs)
    ->ArgsProduct({{0, 1, 2}, {10, 2, 1}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// Ours with every convolution in the direct form (F16): what Winograd's
// form saves.
void BM_EmbedPiecesOursDirectConvolutions(benchmark::State& state) {
    embeddingBenchRun(state, true, EmbeddingBenchConvolutions::direct);
}
BENCHMARK(BM_EmbedPiecesOursDirectConvolutions)
    ->ArgsProduct({{1}, {10, 2, 1}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The bound: the same pieces one graph each.
void BM_EmbedPiecesBoundOneAtATime(benchmark::State& state) { embeddingBenchRun(state, false); }
BENCHMARK(BM_EmbedPiecesBoundOneAtATime)
    ->ArgsProduct({{0, 1, 2}, {10, 2, 1}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The bound: the same network (F16) with ggml's own operations for every
// convolution (FoldedConvolution's ggml form), so that the custom
// operations' lead shows for the whole network too.
void BM_EmbedPiecesBoundGgmlConvolutions(benchmark::State& state) {
    embeddingBenchRun(state, true, EmbeddingBenchConvolutions::ggml);
}
BENCHMARK(BM_EmbedPiecesBoundGgmlConvolutions)
    ->ArgsProduct({{1}, {10, 2, 1}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace
}  // namespace auren
