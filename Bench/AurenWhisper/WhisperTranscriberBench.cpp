#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <whisper.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "AurenWhisper/WhisperCppEngine.hpp"
#include "AurenWhisper/WhisperCppParameters.hpp"
#include "AurenWhisper/WhisperTranscriber.hpp"
#include "Support/ForwardingWhisperEngine.hpp"
#include "Support/SpokenMeeting.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TinyWhisperModel.hpp"

namespace auren {
namespace {

namespace fs = std::filesystem;
using testsupport::TinyWhisperModel;

constexpr int whisperBenchRate = 16000;
constexpr double whisperBenchSeconds = 600.0;
// Random weights: a few tokens a window, no temperature fallback; the same
// on both sides.
constexpr int whisperBenchMaxTokens = 8;
const std::string whisperBenchPrompt = "Murmel, quarterly budget, Sarah, John, board report";

// The engine's settings on both sides: greedy at 0 with the token bound that
// random weights need, on the machine's cores.
WhisperCppSettings whisperBenchSettings() {
    WhisperCppSettings settings;
    settings.voiceActivityModel = AUREN_SILERO_VAD_MODEL;
    settings.threads = 0;
    settings.maxTokens = whisperBenchMaxTokens;
    settings.temperatureStep = 0.0F;
    return settings;
}

// The parameters the engine decodes an English span with, for whisper_full
// called directly with the same threads.
whisper_full_params whisperBenchBoundParameters() {
    static const WhisperDecodeOptions english{std::string("en"), std::nullopt};
    return whisperCppParameters(whisperBenchSettings(), english,
                                static_cast<int>(std::max(1U, std::thread::hardware_concurrency())));
}

// The encoder positions of one whisper.cpp window (30 s), which every span's
// first decode runs over.
constexpr std::int64_t whisperBenchWindowPositions = 1500;

// Forwards to the real engine and counts the spans it decodes (spans are at
// most 20 s: one whisper.cpp window each, unless a timestamp ends it early)
// and the encoder positions of their first windows (the encoder's work,
// which the machine's load does not change).
class WhisperBenchCountingEngine final : public testsupport::ForwardingWhisperEngine {
public:
    using ForwardingWhisperEngine::ForwardingWhisperEngine;
    std::atomic<std::int64_t> spans{0};
    std::atomic<std::int64_t> encoderPositions{0};

    std::vector<WhisperDecodeOutcome> decodeBatch(const std::vector<std::span<const float>>& batch,
                                                  const WhisperDecodeOptions& options, std::stop_token token) override {
        spans += static_cast<std::int64_t>(batch.size());
        encoderPositions += whisperBenchWindowPositions * static_cast<std::int64_t>(batch.size());
        return ForwardingWhisperEngine::decodeBatch(batch, options, token);
    }
    WhisperResults decodeOne(std::span<const float> samples, const WhisperDecodeOptions& options,
                             std::stop_token token) override {
        ++spans;
        encoderPositions += whisperBenchWindowPositions;
        return ForwardingWhisperEngine::decodeOne(samples, options, token);
    }
};

// The encoder's runs and time on a context's own state since its timings
// were reset, read from what whisper_print_timings logs.
struct WhisperBenchEncoderTally {
    double milliseconds = 0;
    int runs = 0;

    static WhisperBenchEncoderTally of(whisper_context* context) {
        WhisperBenchEncoderTally tally;
        whisper_log_set(
            [](auto, const char* text, void* data) {
                auto* out = static_cast<WhisperBenchEncoderTally*>(data);
                const char* line = std::strstr(text, "encode time =");
                if (line != nullptr)
                    std::sscanf(line, "encode time = %lf ms / %d runs", &out->milliseconds, &out->runs);
            },
            &tally);
        whisper_print_timings(context);
        whisper_log_set([](auto, const char*, void*) {}, nullptr);
        return tally;
    }
};

double whisperBenchSecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct WhisperBenchContextFree {
    void operator()(whisper_context* context) const { whisper_free(context); }
};

// Made once a run: a base-sized model of random weights, ten minutes of
// flite's slt voice reading sentences with 1 to 5 s of silence between, the
// transcriber on whisper.cpp over it, and a whisper.cpp context of its own
// for the bound.
struct WhisperBenchSetUp {
    testsupport::TemporaryFolder folder;
    fs::path model = folder.path() / "ggml-base-random.bin";
    std::vector<float> samples;
    WhisperBenchCountingEngine* counting = nullptr;
    std::unique_ptr<WhisperTranscriber> transcriber;
    std::unique_ptr<whisper_context, WhisperBenchContextFree> bound;

    WhisperBenchSetUp() {
        whisper_log_set([](auto, const char*, void*) {}, nullptr);
        TinyWhisperModel::write(model, 1, TinyWhisperModel::base);
        samples = testsupport::spokenMeeting(folder.path(), whisperBenchSeconds);

        auto engine = std::make_unique<WhisperBenchCountingEngine>(
            std::make_unique<WhisperCppEngine>(model, whisperBenchSettings()));
        counting = engine.get();
        transcriber = std::make_unique<WhisperTranscriber>("base", std::move(engine));

        whisper_context_params contextParameters = whisper_context_default_params();
        contextParameters.use_gpu = false;
        bound.reset(whisper_init_from_file_with_params(model.c_str(), contextParameters));
        if (!bound) throw std::runtime_error("whisper.cpp did not load the model");
        // Both sides decode once before any is measured: the weights are
        // touched and the buffers made.
        encoderMillisecondsPerWindow();
        const std::vector<float> firstWindow(samples.begin(), samples.begin() + 30 * whisperBenchRate);
        transcriber->transcribe({firstWindow, "en", "", {}}, [](double) {}, {});
    }

    // The encoder's time a window on the bound's context (every thread),
    // from one 30 s window through whisper_full.
    double encoderMillisecondsPerWindow() {
        whisper_reset_timings(bound.get());
        whisper_full(bound.get(), whisperBenchBoundParameters(), samples.data(), 30 * whisperBenchRate);
        const WhisperBenchEncoderTally tally = WhisperBenchEncoderTally::of(bound.get());
        return tally.runs > 0 ? tally.milliseconds / tally.runs : 0.0;
    }
};

WhisperBenchSetUp& whisperBenchSetUp() {
    static WhisperBenchSetUp setUp;
    return setUp;
}

// Ours: the transcriber on the whole track, in English; with a prompt each
// span is decoded with and without it. The encoder's share is an estimate:
// the encoder positions of the spans decoded (one encoder run each) times the
// encoder's time a position of a 30 s window on the bound's context measured
// right after, over the time taken.
void BM_WhisperTranscribeOurs(benchmark::State& state, bool prompted) {
    WhisperBenchSetUp& setUp = whisperBenchSetUp();
    DeepTranscriptionRequest request;
    request.samples = setUp.samples;
    request.language = "en";
    if (prompted) request.prompt = whisperBenchPrompt;
    std::int64_t segments = 0;
    double seconds = 0;
    const std::int64_t spansBefore = setUp.counting->spans;
    const std::int64_t positionsBefore = setUp.counting->encoderPositions;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto result = setUp.transcriber->transcribe(request, [](double) {}, {});
        seconds += whisperBenchSecondsSince(start);
        segments += static_cast<std::int64_t>(result.size());
    }
    const auto spans = static_cast<double>(setUp.counting->spans - spansBefore);
    const auto positions = static_cast<double>(setUp.counting->encoderPositions - positionsBefore);
    const double encoderSeconds = setUp.encoderMillisecondsPerWindow() * positions / 1500.0 / 1000.0;
    const double iterations = static_cast<double>(state.iterations());
    state.counters["audioSeconds"] = whisperBenchSeconds;
    state.counters["windows"] = spans / iterations;
    state.counters["encoderPositions"] = positions / iterations;
    state.counters["segments"] = static_cast<double>(segments) / iterations;
    state.counters["encoderShare"] = encoderSeconds / seconds;
}
// Ten minutes of audio through a base-sized model takes minutes a run: one
// repetition each, whatever `make bench` asks of the others.
BENCHMARK_CAPTURE(BM_WhisperTranscribeOurs, plain, false)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(1)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_WhisperTranscribeOurs, prompted, true)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(1)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The bound: whisper_full called directly on the same samples without a
// prompt, with the same model, parameters and threads; its encoder's share is whisper.cpp's own
// tally.
void BM_WhisperTranscribeBoundWhisperFull(benchmark::State& state) {
    WhisperBenchSetUp& setUp = whisperBenchSetUp();
    const whisper_full_params p = whisperBenchBoundParameters();
    std::int64_t segments = 0;
    double seconds = 0;
    WhisperBenchEncoderTally encoder;
    for (auto _ : state) {
        whisper_reset_timings(setUp.bound.get());
        const auto start = std::chrono::steady_clock::now();
        if (whisper_full(setUp.bound.get(), p, setUp.samples.data(), static_cast<int>(setUp.samples.size())) != 0)
            state.SkipWithError("whisper_full failed");
        seconds += whisperBenchSecondsSince(start);
        segments += whisper_full_n_segments(setUp.bound.get());
        const WhisperBenchEncoderTally tally = WhisperBenchEncoderTally::of(setUp.bound.get());
        encoder.milliseconds += tally.milliseconds;
        encoder.runs += tally.runs;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["audioSeconds"] = whisperBenchSeconds;
    state.counters["windows"] = encoder.runs / iterations;
    // Every window of whisper_full runs the encoder over all 1500 positions.
    state.counters["encoderPositions"] = 1500.0 * encoder.runs / iterations;
    state.counters["segments"] = static_cast<double>(segments) / iterations;
    state.counters["encoderShare"] = encoder.milliseconds / 1000.0 / seconds;
}
BENCHMARK(BM_WhisperTranscribeBoundWhisperFull)
    ->Name("BM_WhisperTranscribeBoundWhisperFull/plain")
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(1)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace
}  // namespace auren
