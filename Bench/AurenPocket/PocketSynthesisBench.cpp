#include <benchmark/benchmark.h>
#include <ggml-cpu.h>
#include <ggml.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "AurenPocket/Engine/MimiDecoder.hpp"
#include "AurenPocket/Engine/PocketGgmlEngine.hpp"
#include "AurenPocket/Engine/PocketWeights.hpp"
#include "AurenPocket/Engine/SeededGenerator.hpp"
#include "AurenPocket/Synthesis/PocketSpeechBackend.hpp"
#include "AurenCore/Weights/SafetensorsFile.hpp"
#include "AurenPocketTests/Engine/TinyPocketModel.hpp"
#include "AurenPocketTests/Engine/TinyTokenizer.hpp"
#include "Support/BenchThreads.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace {

namespace fs = std::filesystem;

// The released English model's dimensions, with random weights: a flow model
// of 6 layers 1024 wide (16 heads, 4096 hidden) over a table of 4001 text
// embeddings, a flow head of 6 blocks 512 wide for 32-wide latents, and the
// audio decoder: the latent projected to 512 channels, upsampled 16 times,
// 2 transformer layers (8 heads, 2048 hidden, a window of 250 rows), then
// convolutions from 512 channels down to one through strides 6, 5 and 4.
constexpr std::int64_t pocketBenchWidth = 1024;
constexpr std::int64_t pocketBenchHidden = 4096;
constexpr int pocketBenchLayers = 6;
constexpr std::int64_t pocketBenchVocabulary = 4001;
constexpr std::int64_t pocketBenchLatent = 32;
constexpr std::int64_t pocketBenchFlowWidth = 512;
constexpr int pocketBenchFlowBlocks = 6;
constexpr std::int64_t pocketBenchTimeFrequencies = 256;
constexpr std::int64_t pocketBenchDecoderWidth = 512;
constexpr std::int64_t pocketBenchDecoderHidden = 2048;
constexpr int pocketBenchDecoderLayers = 2;
constexpr std::int64_t pocketBenchVoiceRows = 125;
constexpr double pocketBenchRate = 24000.0;
constexpr double pocketBenchFrameSeconds = 1920.0 / pocketBenchRate;
constexpr double pocketBenchGoalRealTimeFactor = 0.25;
constexpr double pocketBenchGoalFirstFrameMilliseconds = 300.0;
// Random weights never say the speech ends: the frame bound of the text's
// tokens decides its length.
constexpr const char* pocketBenchText = "hello.";

// Two threads unless AUREN_BENCH_POCKET_THREADS gives another count (0 for
// one a core): on a machine shared with other work ggml's threads spin while
// they wait for each other, and one thread shows what the work itself costs.
int pocketBenchThreadCount() { return testsupport::benchThreads("AUREN_BENCH_POCKET_THREADS", 2); }

double pocketBenchSecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const NaturalVoice& pocketBenchVoice() {
    static const NaturalVoice voice{NaturalVoicePack::english, "alba", "Alba", "bench", NaturalVoiceLicense::cc0};
    return voice;
}

// The pack in its folder layout, written once, and its engine loaded once.
struct PocketBenchPack {
    testsupport::TemporaryFolder folder;
    std::shared_ptr<PocketGgmlEngine> engine;

    PocketBenchPack() {
        const fs::path language = folder.path() / "english" / "Models" / "pocket-tts" / "v2.1" / "english";
        fs::create_directories(language / "constants_bin");
        TinyTokenizer::train(language);
        SeededGenerator generator(97);
        TinyPocketModel::Tensors tensors;
        tensors["flow_lm.conditioner.embed.weight"] = {
            {pocketBenchVocabulary, pocketBenchWidth},
            TinyPocketModel::randomValues(generator, pocketBenchVocabulary * pocketBenchWidth, 1.0)};
        for (int layer = 0; layer < pocketBenchLayers; ++layer) {
            TinyPocketModel::addRandomLayer(tensors, "flow_lm.transformer.layers." + std::to_string(layer) + ".",
                                            pocketBenchWidth, pocketBenchHidden, false, generator);
        }
        TinyPocketModel::addRandomLinear(tensors, "flow_lm.input_linear", pocketBenchWidth, pocketBenchLatent,
                                         generator);
        tensors["flow_lm.bos_emb"] = {{pocketBenchLatent},
                                      TinyPocketModel::randomValues(generator, pocketBenchLatent, 1.0)};
        tensors["flow_lm.emb_mean"] = {{pocketBenchLatent},
                                       TinyPocketModel::randomValues(generator, pocketBenchLatent, 0.1)};
        tensors["flow_lm.emb_std"] = {{pocketBenchLatent},
                                      TinyPocketModel::randomValues(generator, pocketBenchLatent, 0.1, 1.0)};
        TinyPocketModel::addRandomEndHead(tensors, "flow_lm.", pocketBenchWidth, generator);
        tensors["flow_lm.out_eos.bias"].values[0] = -100.0f;
        TinyPocketModel::addRandomFlowHead(tensors, "flow_lm.flow_net.", pocketBenchLatent, pocketBenchFlowWidth,
                                           pocketBenchWidth, pocketBenchFlowBlocks, pocketBenchTimeFrequencies, true,
                                           generator);
        TinyPocketModel::DecoderShape decoder;
        decoder.latent = pocketBenchLatent;
        decoder.channels = pocketBenchDecoderWidth;
        decoder.filters = 64;
        decoder.lastKernel = 3;
        TinyPocketModel::addRandomMimiDecoder(tensors, decoder, generator);
        for (int layer = 0; layer < pocketBenchDecoderLayers; ++layer) {
            TinyPocketModel::addRandomLayer(
                tensors, "mimi.decoder_transformer.transformer.layers." + std::to_string(layer) + ".",
                pocketBenchDecoderWidth, pocketBenchDecoderHidden, true, generator);
        }
        TinyPocketModel::writeSafetensors(language / PocketGgmlEngine::weightsFile, tensors);
        tensors.clear();
        TinyPocketModel::writeSafetensors(
            language / "constants_bin" / "alba.safetensors",
            {{"audio_prompt",
              {{1, pocketBenchVoiceRows, pocketBenchWidth},
               TinyPocketModel::randomValues(generator, pocketBenchVoiceRows * pocketBenchWidth, 1.0)}}});
        PocketGgmlEngine::Settings settings;
        settings.threads = pocketBenchThreadCount();
        engine = PocketGgmlEngine::load({"alba", "english", folder.path() / "english"}, settings, SystemEnv::host());
    }

    fs::path languageFolder() const { return folder.path() / "english" / "Models" / "pocket-tts" / "v2.1" / "english"; }

    // The pack's weights read again, for models and decoders of F32 weights
    // to hold ours beside.
    const PocketWeights& fullWeights() {
        if (!fullWeights_) {
            fullWeights_ = std::make_unique<PocketWeights>(
                PocketWeights::load(languageFolder() / PocketGgmlEngine::convertedWeightsFile));
        }
        return *fullWeights_;
    }

    static PocketBenchPack& shared() {
        static PocketBenchPack pack;
        return pack;
    }

private:
    std::unique_ptr<PocketWeights> fullWeights_;
};

// Ours: the engine's load of the pack (tokenizer, weights, the default
// voice's state fed through the flow model), its weights already converted;
// the bound reads the weights file the engine reads into memory and no more.
void BM_PocketLoadOurs(benchmark::State& state) {
    PocketBenchPack& pack = PocketBenchPack::shared();
    PocketGgmlEngine::Settings settings;
    settings.threads = pocketBenchThreadCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(PocketGgmlEngine::load({"alba", "english", pack.folder.path() / "english"}, settings,
                                                        SystemEnv::host()));
    }
}
BENCHMARK(BM_PocketLoadOurs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PocketLoadBoundRead(benchmark::State& state) {
    PocketBenchPack& pack = PocketBenchPack::shared();
    const fs::path weights = pack.languageFolder() / PocketGgmlEngine::convertedWeightsFile;
    for (auto _ : state) {
        std::vector<char> bytes(static_cast<std::size_t>(fs::file_size(weights)));
        std::FILE* file = std::fopen(weights.c_str(), "rb");
        if (file == nullptr || std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
            state.SkipWithError("the weights could not be read");
        }
        if (file != nullptr) std::fclose(file);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_PocketLoadBoundRead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Ours: the backend's whole synthesis of the text (engine loaded before the
// clock starts), its time over the speech's length; the time reported is
// the synthesis's time a frame, set beside the bound's frame.
void BM_PocketSynthesizeOurs(benchmark::State& state) {
    PocketBenchPack& pack = PocketBenchPack::shared();
    const std::shared_ptr<PocketEngine> engine = pack.engine;
    PocketSpeechBackend backend(pack.folder.path(), [engine](const PocketEngineSettings&) { return engine; });
    double seconds = 0.0;
    double audioSeconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::vector<float> samples =
            backend.synthesize(pocketBenchText, pocketBenchVoice(), 7, std::stop_token());
        const double taken = pocketBenchSecondsSince(start);
        seconds += taken;
        audioSeconds += static_cast<double>(samples.size()) / pocketBenchRate;
        state.SetIterationTime(samples.empty() ? taken : taken / (static_cast<double>(samples.size()) / 1920.0));
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["audioSeconds"] = audioSeconds / iterations;
    state.counters["realTimeFactor"] = seconds / audioSeconds;
    state.counters["goal"] = pocketBenchGoalRealTimeFactor;
}
BENCHMARK(BM_PocketSynthesizeOurs)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// Ours: from a new session to its first frame (the voice's state and the
// text fed through the flow model, one latent sampled and decoded).
void BM_PocketFirstFrameOurs(benchmark::State& state) {
    PocketBenchPack& pack = PocketBenchPack::shared();
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::unique_ptr<PocketEngineSession> session =
            pack.engine->session("alba", PocketSpeechBackend::temperature, 7);
        session->speak(pocketBenchText);
        session->endOfText();
        if (!session->nextFrame()) state.SkipWithError("the session gave no frame");
        seconds += pocketBenchSecondsSince(start);
    }
    state.counters["firstFrameMilliseconds"] = 1000.0 * seconds / static_cast<double>(state.iterations());
    state.counters["goal"] = pocketBenchGoalFirstFrameMilliseconds;
}
BENCHMARK(BM_PocketFirstFrameOurs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Ours: the flow model alone, a frame at a time (its transformer layers on
// the frame's row after the voice's state and the text, the end head and the
// flow head's latent), as many frames as a synthesis of the text speaks; and
// how far its first latent strays from the same model's with F32 weights
// throughout, from the same voice, text and seed (the largest difference over
// the largest F32 element).
void BM_PocketFlowStepOurs(benchmark::State& state) {
    PocketBenchPack& pack = PocketBenchPack::shared();
    const std::vector<std::int32_t> ids = pack.engine->tokenizer().encode(pocketBenchText);
    const PocketGgmlEngine::Settings& settings = pack.engine->settings();
    const std::size_t frames = ids.size() * settings.framesPerToken + settings.extraFrames;
    const auto prefilled = [&](const FlowModel& model) {
        FlowModel::State prefilledState = model.start();
        const SafetensorsFile voice =
            SafetensorsFile::read(pack.languageFolder() / "constants_bin" / "alba.safetensors");
        model.prefill(prefilledState, voice.floats("audio_prompt"), settings.threads);
        model.prefill(prefilledState, model.textRows(ids), settings.threads);
        return prefilledState;
    };
    const FlowModel& model = pack.engine->model();
    const FlowModel::State start = prefilled(model);
    double seconds = 0.0;
    for (auto _ : state) {
        FlowModel::State stream = start;
        SeededGenerator generator(7);
        const auto began = std::chrono::steady_clock::now();
        for (std::size_t frame = 0; frame < frames; ++frame) {
            benchmark::DoNotOptimize(model.step(stream, generator, PocketSpeechBackend::temperature, settings.threads));
        }
        const double taken = pocketBenchSecondsSince(began);
        seconds += taken;
        state.SetIterationTime(taken / static_cast<double>(frames));
    }
    FlowModel::Settings fullSettings = settings.model;
    fullSettings.weights = PocketMatrices::Storage::full;
    fullSettings.headWeights = PocketMatrices::Storage::full;
    const FlowModel full(pack.fullWeights(), fullSettings);
    FlowModel::State ours = start;
    FlowModel::State exact = prefilled(full);
    SeededGenerator oursNoise(7);
    SeededGenerator exactNoise(7);
    const float temperature = PocketSpeechBackend::temperature;
    const std::vector<float> latent = model.step(ours, oursNoise, temperature, settings.threads).latent;
    const std::vector<float> wanted = full.step(exact, exactNoise, temperature, settings.threads).latent;
    double largest = 0.0;
    double error = 0.0;
    for (std::size_t index = 0; index < wanted.size(); ++index) {
        largest = std::max(largest, static_cast<double>(std::abs(wanted[index])));
        error = std::max(error, static_cast<double>(std::abs(latent[index] - wanted[index])));
    }
    const double perFrame = seconds / static_cast<double>(frames) / static_cast<double>(state.iterations());
    state.counters["frameMilliseconds"] = 1000.0 * perFrame;
    state.counters["realTimeFactor"] = perFrame / pocketBenchFrameSeconds;
    state.counters["latentError"] = largest > 0.0 ? error / largest : error;
}
BENCHMARK(BM_PocketFlowStepOurs)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// Ours: the audio decoder alone, a frame at a time with its F16 weight
// panels, and how far its samples stray from the same decoder's with F32
// weights (the largest difference over the loudest F32 sample).
void BM_PocketDecodeFrameOurs(benchmark::State& state) {
    PocketBenchPack& pack = PocketBenchPack::shared();
    SeededGenerator generator(5);
    std::vector<std::vector<float>> latents(8);
    for (auto& latent : latents) latent = TinyPocketModel::randomValues(generator, pocketBenchLatent, 1.0);
    MimiDecoder half = pack.engine->freshDecoder();
    double seconds = 0.0;
    std::size_t frames = 0;
    std::vector<float> halved;
    for (auto _ : state) {
        const std::vector<float>& latent = latents[frames % latents.size()];
        const auto start = std::chrono::steady_clock::now();
        const std::vector<float> samples = half.decodeFrame(latent);
        seconds += pocketBenchSecondsSince(start);
        if (frames < latents.size()) halved.insert(halved.end(), samples.begin(), samples.end());
        ++frames;
    }
    MimiDecoder::Settings settings;
    settings.threads = pocketBenchThreadCount();
    settings.weights = PocketMatrices::Storage::full;
    MimiDecoder full(pack.fullWeights(), "mimi.", settings);
    double largest = 0.0;
    double error = 0.0;
    for (std::size_t frame = 0; frame * 1920 < halved.size(); ++frame) {
        const std::vector<float> samples = full.decodeFrame(latents[frame]);
        for (std::size_t index = 0; index < samples.size(); ++index) {
            largest = std::max(largest, static_cast<double>(std::abs(samples[index])));
            error = std::max(error, static_cast<double>(std::abs(samples[index] - halved[frame * 1920 + index])));
        }
    }
    state.counters["frameMilliseconds"] = 1000.0 * seconds / static_cast<double>(frames);
    state.counters["realTimeFactor"] = seconds / static_cast<double>(frames) / pocketBenchFrameSeconds;
    state.counters["halfWeightsError"] = largest > 0.0 ? error / largest : error;
}
BENCHMARK(BM_PocketDecodeFrameOurs)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// The bound: one ggml graph of a frame's matrix products alone, built once
// over weights of the same sizes and computed on the same threads: the flow
// model's layers and heads on one row, the decoder's transformer on its 16
// rows, and each decoder convolution as one product over its unfolded input
// (a transposed convolution as the product before the overlap-add). Its
// weights are F32, or as the engine keeps them where ggml can multiply them
// so: 8-bit blocks for the flow model's layers, F16 for the flow head and the
// decoder (whose F16 panels are our own). The engine's other work (attention
// over the kept rows, norms, activations, the convolutions' kept rows) is
// not in it.
class PocketBenchFrameGraph {
public:
    explicit PocketBenchFrameGraph(bool engineStorage) {
        const lm_ggml_type layers = engineStorage ? LM_GGML_TYPE_Q8_0 : LM_GGML_TYPE_F32;
        const lm_ggml_type rest = engineStorage ? LM_GGML_TYPE_F16 : LM_GGML_TYPE_F32;
        context_ = lm_ggml_init({std::size_t{1200} << 20, nullptr, false});
        if (context_ == nullptr) throw std::runtime_error("no memory for the bound's graph");
        graph_ = lm_ggml_new_graph_custom(context_, 1024, false);
        for (int layer = 0; layer < pocketBenchLayers; ++layer) {
            product(3 * pocketBenchWidth, pocketBenchWidth, 1, layers);
            product(pocketBenchWidth, pocketBenchWidth, 1, layers);
            product(pocketBenchHidden, pocketBenchWidth, 1, layers);
            product(pocketBenchWidth, pocketBenchHidden, 1, layers);
        }
        product(pocketBenchWidth, pocketBenchLatent, 1, LM_GGML_TYPE_F32);
        product(pocketBenchFlowWidth, pocketBenchWidth, 1, rest);
        product(pocketBenchFlowWidth, pocketBenchLatent, 1, rest);
        for (int block = 0; block < pocketBenchFlowBlocks; ++block) {
            product(3 * pocketBenchFlowWidth, pocketBenchFlowWidth, 1, rest);
            product(pocketBenchFlowWidth, pocketBenchFlowWidth, 1, rest);
            product(pocketBenchFlowWidth, pocketBenchFlowWidth, 1, rest);
        }
        product(2 * pocketBenchFlowWidth, pocketBenchFlowWidth, 1, rest);
        product(pocketBenchLatent, pocketBenchFlowWidth, 1, rest);
        product(pocketBenchDecoderWidth, pocketBenchLatent, 1, rest);
        for (int layer = 0; layer < pocketBenchDecoderLayers; ++layer) {
            product(3 * pocketBenchDecoderWidth, pocketBenchDecoderWidth, 16, rest);
            product(pocketBenchDecoderWidth, pocketBenchDecoderWidth, 16, rest);
            product(pocketBenchDecoderHidden, pocketBenchDecoderWidth, 16, rest);
            product(pocketBenchDecoderWidth, pocketBenchDecoderHidden, 16, rest);
        }
        product(512, 512 * 7, 16, rest);
        std::int64_t width = 512;
        std::int64_t frames = 16;
        for (const std::int64_t ratio : {6, 5, 4}) {
            product(width / 2 * 2 * ratio, width, frames, rest);
            width /= 2;
            frames *= ratio;
            product(width / 2, width * 3, frames, rest);
            product(width, width / 2, frames, rest);
        }
        product(1, width * 3, frames, rest);
        plan_ = lm_ggml_graph_plan(graph_, pocketBenchThreadCount(), nullptr);
        work_.resize(plan_.work_size + 64);
        plan_.work_data = work_.data();
    }
    PocketBenchFrameGraph(const PocketBenchFrameGraph&) = delete;
    PocketBenchFrameGraph& operator=(const PocketBenchFrameGraph&) = delete;
    ~PocketBenchFrameGraph() { lm_ggml_free(context_); }

    void compute() {
        if (lm_ggml_graph_compute(graph_, &plan_) != LM_GGML_STATUS_SUCCESS)
            throw std::runtime_error("the bound's graph did not compute");
    }

private:
    void product(std::int64_t outputs, std::int64_t inputs, std::int64_t columns, lm_ggml_type type) {
        lm_ggml_tensor* weight = lm_ggml_new_tensor_2d(context_, type, inputs, outputs);
        const std::vector<float> values(static_cast<std::size_t>(inputs * outputs), 0.01f);
        if (type == LM_GGML_TYPE_F32) {
            std::copy(values.begin(), values.end(), static_cast<float*>(weight->data));
        } else if (type == LM_GGML_TYPE_F16) {
            lm_ggml_fp32_to_fp16_row(values.data(), static_cast<lm_ggml_fp16_t*>(weight->data), inputs * outputs);
        } else {
            lm_ggml_quantize_chunk(type, values.data(), weight->data, 0, outputs, inputs, nullptr);
        }
        lm_ggml_tensor* input = lm_ggml_new_tensor_2d(context_, LM_GGML_TYPE_F32, inputs, columns);
        std::fill_n(static_cast<float*>(input->data), inputs * columns, 0.5f);
        lm_ggml_build_forward_expand(graph_, lm_ggml_mul_mat(context_, weight, input));
    }

    lm_ggml_context* context_ = nullptr;
    lm_ggml_cgraph* graph_ = nullptr;
    lm_ggml_cplan plan_{};
    std::vector<std::uint8_t> work_;
};

// A frame of the bound's graph, the mean of 20 frames.
void pocketBenchBoundFrames(benchmark::State& state, bool engineStorage) {
    constexpr int frames = 20;
    PocketBenchFrameGraph graph(engineStorage);
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int frame = 0; frame < frames; ++frame) graph.compute();
        const double taken = pocketBenchSecondsSince(start);
        seconds += taken;
        state.SetIterationTime(taken / frames);
    }
    const double perFrame = seconds / frames / static_cast<double>(state.iterations());
    state.counters["frameMilliseconds"] = 1000.0 * perFrame;
    state.counters["realTimeFactor"] = perFrame / pocketBenchFrameSeconds;
}

// The bound with F32 weights.
void BM_PocketSynthesizeBoundFrameGraph(benchmark::State& state) { pocketBenchBoundFrames(state, false); }
BENCHMARK(BM_PocketSynthesizeBoundFrameGraph)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// The bound with the engine's weight types.
void BM_PocketSynthesizeBoundStoredFrameGraph(benchmark::State& state) { pocketBenchBoundFrames(state, true); }
BENCHMARK(BM_PocketSynthesizeBoundStoredFrameGraph)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace
}  // namespace auren
