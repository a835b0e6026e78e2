#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <whisper.h>

#include <algorithm>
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
#include <vector>

#include "AurenWhisper/WhisperCppEngine.hpp"
#include "AurenWhisper/WhisperCppParameters.hpp"
#include "AurenWhisper/WhisperSpanSchedule.hpp"
#include "AurenWhisper/WhisperTranscriber.hpp"
#include "Support/BenchThreads.hpp"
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

// The threads of both sides: one a core this process may use (the tool
// takes only the cores the load leaves free, at most one a physical core),
// unless AUREN_BENCH_WHISPER_THREADS gives another count (0 for one a core). On a
// machine shared with other work ggml's threads spin while they wait for
// each other, and a few threads give the only figures that mean anything.
int whisperBenchThreads() { return testsupport::benchThreads("AUREN_BENCH_WHISPER_THREADS", 0); }

// The engine's settings on both sides: greedy at 0 with the token bound that
// random weights need, on the bench's threads.
WhisperCppSettings whisperBenchSettings() {
    WhisperCppSettings settings;
    settings.voiceActivityModel = AUREN_SILERO_VAD_MODEL;
    settings.threads = whisperBenchThreads();
    settings.maxTokens = whisperBenchMaxTokens;
    settings.temperatureStep = 0.0F;
    return settings;
}

// The parameters the engine decodes an English span with, for whisper_full
// called directly on `threads` threads.
whisper_full_params whisperBenchBoundParameters(int threads) {
    static const WhisperDecodeOptions english{std::string("en"), std::nullopt};
    return whisperCppParameters(whisperBenchSettings(), english, threads);
}

// The encoder positions of one whisper.cpp window (30 s).
constexpr double whisperBenchWindowPositions = 1500;

// Forwards to the real engine and notes the largest batch it was given (the
// first: every span of the track, decoded while the detector goes through
// it), which decides how the engine shares its threads among decodes.
class WhisperBenchBatchEngine final : public testsupport::ForwardingWhisperEngine {
public:
    // `real` is what `inner` is.
    WhisperBenchBatchEngine(std::unique_ptr<WhisperEngine> inner, WhisperCppEngine* real)
        : ForwardingWhisperEngine(std::move(inner)), real_(real) {}
    std::size_t largestBatch = 0;

    WhisperDetectedDecode chunkAndDecode(std::span<const float> samples, std::int64_t maxSamples,
                                         const WhisperSpanPlanner& planner, const WhisperDecodeOptions& options,
                                         std::stop_token token) override {
        const auto start = std::chrono::steady_clock::now();
        batchStart.reset();
        const WhisperSpanPlanner watched = [&](const std::vector<SampleRange>& chunks, bool complete) {
            std::vector<SampleRange> spans = planner(chunks, complete);
            if (!batchStart &&
                WhisperSpanSchedule::settledSplit(whisperBenchThreads(), real_->decoderStates(), spans.size(), complete))
                batchStart = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            return spans;
        };
        WhisperDetectedDecode detected = real_->chunkAndDecode(samples, maxSamples, watched, options, token);
        largestBatch = std::max(largestBatch, detected.spans.size());
        return detected;
    }
    // How long after the call began the first batch could start: when
    // enough spans were settled for its split.
    std::optional<double> batchStart;

    std::vector<WhisperDecodeOutcome> decodeBatch(const std::vector<std::span<const float>>& batch,
                                                  const WhisperDecodeOptions& options, std::stop_token token) override {
        largestBatch = std::max(largestBatch, batch.size());
        return ForwardingWhisperEngine::decodeBatch(batch, options, token);
    }

private:
    WhisperCppEngine* real_;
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

// A digest of a transcript's texts, times and word times (FNV-1a folded to
// 32 bits, exact in a counter): equal transcripts give equal digests.
double whisperBenchDigest(const std::vector<DeepTranscribedSegment>& segments) {
    std::uint64_t hash = 1469598103934665603ULL;
    const auto add = [&](const void* data, std::size_t size) {
        for (std::size_t index = 0; index < size; ++index) {
            hash ^= static_cast<const unsigned char*>(data)[index];
            hash *= 1099511628211ULL;
        }
    };
    for (const DeepTranscribedSegment& segment : segments) {
        add(segment.text.data(), segment.text.size());
        add(&segment.start, sizeof segment.start);
        add(&segment.end, sizeof segment.end);
        for (const DeepTranscribedWord& word : segment.words) {
            add(word.text.data(), word.text.size());
            add(&word.start, sizeof word.start);
            add(&word.end, sizeof word.end);
        }
    }
    return static_cast<double>(static_cast<std::uint32_t>(hash ^ (hash >> 32)));
}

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
    WhisperCppEngine* engine = nullptr;
    WhisperBenchBatchEngine* batches = nullptr;
    std::unique_ptr<WhisperTranscriber> transcriber;
    std::unique_ptr<whisper_context, WhisperBenchContextFree> bound;

    WhisperBenchSetUp() {
        whisper_log_set([](auto, const char*, void*) {}, nullptr);
        TinyWhisperModel::write(model, 1, TinyWhisperModel::base);
        samples = testsupport::spokenMeeting(folder.path(), whisperBenchSeconds);

        auto real = std::make_unique<WhisperCppEngine>(model, whisperBenchSettings());
        engine = real.get();
        auto watched = std::make_unique<WhisperBenchBatchEngine>(std::move(real), engine);
        batches = watched.get();
        transcriber = std::make_unique<WhisperTranscriber>("base", std::move(watched));

        whisper_context_params contextParameters = whisper_context_default_params();
        contextParameters.use_gpu = false;
        bound.reset(whisper_init_from_file_with_params(model.c_str(), contextParameters));
        if (!bound) throw std::runtime_error("whisper.cpp did not load the model");
        // Both sides decode before any is measured: the weights are touched
        // and the buffers made, of every decoder state of ours.
        encoderMillisecondsPerWindow(whisperBenchThreads());
        const std::vector<float> firstWindow(samples.begin(), samples.begin() + 30 * whisperBenchRate);
        transcriber->transcribe({firstWindow, "en", "", {}}, [](double) {}, {});
        engine->decodeBatch(std::vector<std::span<const float>>(engine->decoderStates(), std::span<const float>(firstWindow)),
                            {std::string("en"), std::nullopt}, {});
    }

    // The encoder's time a window on the bound's context with `threads`
    // threads, from one 30 s window through whisper_full.
    double encoderMillisecondsPerWindow(int threads) {
        whisper_reset_timings(bound.get());
        whisper_full(bound.get(), whisperBenchBoundParameters(threads), samples.data(), 30 * whisperBenchRate);
        const WhisperBenchEncoderTally tally = WhisperBenchEncoderTally::of(bound.get());
        return tally.runs > 0 ? tally.milliseconds / tally.runs : 0.0;
    }
};

WhisperBenchSetUp& whisperBenchSetUp() {
    static WhisperBenchSetUp setUp;
    return setUp;
}

// Ours: the transcriber on the whole track, in English; with a prompt each
// span is decoded once, with it. Windows are the encoder's runs (a
// span takes one, and one more for what is left of it after a window's last
// timestamp). The encoder's share is an estimate: the windows times the
// encoder's time a window on as many threads as one decode of the first
// batch runs on (measured right after, alone, on the bound's context), over
// the time taken times the decodes the first batch runs at once.
void BM_WhisperTranscribeOurs(benchmark::State& state, bool prompted) {
    WhisperBenchSetUp& setUp = whisperBenchSetUp();
    DeepTranscriptionRequest request;
    request.samples = setUp.samples;
    request.language = "en";
    if (prompted) request.prompt = whisperBenchPrompt;
    std::int64_t segments = 0;
    double seconds = 0;
    double digest = 0;
    const std::int64_t windowsBefore = setUp.engine->windows();
    setUp.batches->largestBatch = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto result = setUp.transcriber->transcribe(request, [](double) {}, {});
        seconds += whisperBenchSecondsSince(start);
        segments += static_cast<std::int64_t>(result.size());
        digest = whisperBenchDigest(result);
    }
    const auto windows = static_cast<double>(setUp.engine->windows() - windowsBefore);
    const WhisperSpanSchedule::DecodeSplit split = WhisperSpanSchedule::decodeSplit(
        whisperBenchThreads(), setUp.engine->decoderStates(), setUp.batches->largestBatch);
    const double encoderSeconds = setUp.encoderMillisecondsPerWindow(split.threadsEach) * windows / 1000.0;
    // The detector alone over the whole track on its one thread: what
    // detecting beside the decodes can take off the time at most.
    const auto detectorStart = std::chrono::steady_clock::now();
    setUp.engine->chunk(setUp.samples, WhisperSpanPlan::maxSamples);
    const double detectorSeconds = whisperBenchSecondsSince(detectorStart);
    const double iterations = static_cast<double>(state.iterations());
    state.counters["audioSeconds"] = whisperBenchSeconds;
    state.counters["windows"] = windows / iterations;
    state.counters["encoderPositions"] = whisperBenchWindowPositions * windows / iterations;
    state.counters["segments"] = static_cast<double>(segments) / iterations;
    state.counters["decodesAtOnce"] = static_cast<double>(split.workers);
    state.counters["digest"] = digest;
    state.counters["detectorSeconds"] = detectorSeconds;
    state.counters["batchStartSeconds"] = setUp.batches->batchStart.value_or(-1.0);
    state.counters["encoderShare"] = encoderSeconds / (seconds * static_cast<double>(std::max<std::size_t>(split.workers, 1)));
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
// prompt, with the same model, parameters and threads; its encoder's share
// is whisper.cpp's own tally.
void BM_WhisperTranscribeBoundWhisperFull(benchmark::State& state) {
    WhisperBenchSetUp& setUp = whisperBenchSetUp();
    const whisper_full_params p = whisperBenchBoundParameters(whisperBenchThreads());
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
    state.counters["decodesAtOnce"] = 1;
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
