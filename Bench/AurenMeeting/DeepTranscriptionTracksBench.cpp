// Deep transcription's track work (render, read, pieces through the
// transcriber on whisper.cpp) beside whisper_full called directly on the same
// samples, model and parameters. Built where the engines are.

#include <benchmark/benchmark.h>
#include <whisper.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptionStage.hpp"
#include "AurenMeetingTests/ReplayTestSupport.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenWhisper/WhisperCppEngine.hpp"
#include "AurenWhisper/WhisperCppParameters.hpp"
#include "AurenWhisper/WhisperTranscriber.hpp"
#include "Support/BenchThreads.hpp"
#include "Support/SpokenMeeting.hpp"
#include "Support/TinyWhisperModel.hpp"

namespace auren {
namespace {

namespace fs = std::filesystem;
using testsupport::TinyWhisperModel;

constexpr int deepBenchRate = 16000;
constexpr double deepBenchSeconds = 600.0;
constexpr int deepBenchChunkSeconds = 60;

// The threads of both sides: one a core, as the tool runs, unless
// AUREN_BENCH_WHISPER_THREADS gives another count (0 for one a core).
int deepBenchThreads() { return testsupport::benchThreads("AUREN_BENCH_WHISPER_THREADS", 0); }

// Random weights need a bound on the tokens of a window and no temperature
// fallback; the same on both sides, on the bench's threads.
WhisperCppSettings deepBenchSettings() {
    WhisperCppSettings settings;
    settings.voiceActivityModel = AUREN_SILERO_VAD_MODEL;
    settings.threads = deepBenchThreads();
    settings.maxTokens = 8;
    settings.temperatureStep = 0.0F;
    return settings;
}

whisper_full_params deepBenchBoundParameters() {
    static const WhisperDecodeOptions english{std::string("en"), std::nullopt};
    return whisperCppParameters(deepBenchSettings(), english, deepBenchThreads());
}

// The transcriber, timed: the engine's share of the track work.
class DeepBenchTimedTranscriber final : public DeepTranscriber {
public:
    explicit DeepBenchTimedTranscriber(std::unique_ptr<DeepTranscriber> inner) : inner_(std::move(inner)) {}
    double seconds = 0;
    std::int64_t pieces = 0;

    std::string engine() const override { return inner_->engine(); }
    std::int64_t promptTokenCount(const std::string& text) override { return inner_->promptTokenCount(text); }
    std::vector<DeepTranscribedSegment> transcribe(const DeepTranscriptionRequest& request, const Progress& progress,
                                                   std::stop_token stop) override {
        const auto start = std::chrono::steady_clock::now();
        auto result = inner_->transcribe(request, progress, stop);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++pieces;
        return result;
    }

private:
    std::unique_ptr<DeepTranscriber> inner_;
};

struct DeepBenchContextFree {
    void operator()(whisper_context* context) const { whisper_free(context); }
};

// Made once a run: a base-sized model of random weights; the ten spoken
// minutes of the Whisper transcriber's benchmark,
// saved as ten one-minute 16 kHz chunks of a session's microphone track (so
// the render is those very samples); the transcriber on whisper.cpp; and a
// whisper.cpp context of its own for the bound.
struct DeepBenchSetUp {
    testsupport::ReplaySessionFixture session;
    fs::path model = session.folder().parent_path() / "ggml-base-random.bin";
    std::vector<float> samples;
    DeepBenchTimedTranscriber* timed = nullptr;
    std::unique_ptr<DeepTranscriber> transcriber;
    std::unique_ptr<whisper_context, DeepBenchContextFree> bound;

    DeepBenchSetUp() {
        whisper_log_set([](auto, const char*, void*) {}, nullptr);
        TinyWhisperModel::write(model, 1, TinyWhisperModel::base);
        samples = testsupport::spokenMeeting(session.folder().parent_path(), deepBenchSeconds);
        // flite's 16-bit samples survive the 16-bit chunks unchanged.
        const std::size_t chunk = static_cast<std::size_t>(deepBenchChunkSeconds) * deepBenchRate;
        for (std::size_t from = 0, id = 1; from < samples.size(); from += chunk, ++id) {
            const std::vector<float> part(samples.begin() + static_cast<std::ptrdiff_t>(from),
                                          samples.begin() + static_cast<std::ptrdiff_t>(std::min(from + chunk, samples.size())));
            char name[8];
            std::snprintf(name, sizeof name, "%06zu", id);
            session.addChunk("mic", name, static_cast<double>(from) / deepBenchRate, part);
        }

        auto inner = std::make_unique<WhisperTranscriber>(
            "base", std::make_unique<WhisperCppEngine>(model, deepBenchSettings()));
        auto wrapped = std::make_unique<DeepBenchTimedTranscriber>(std::move(inner));
        timed = wrapped.get();
        transcriber = std::move(wrapped);

        whisper_context_params contextParameters = whisper_context_default_params();
        contextParameters.use_gpu = false;
        bound.reset(whisper_init_from_file_with_params(model.c_str(), contextParameters));
        if (!bound) throw std::runtime_error("whisper.cpp did not load the model");
        // Both sides decode once before any is measured.
        whisper_full(bound.get(), deepBenchBoundParameters(), samples.data(), 30 * deepBenchRate);
        const std::vector<float> firstWindow(samples.begin(), samples.begin() + 30 * deepBenchRate);
        transcriber->transcribe({firstWindow, "en", "", {}}, [](double) {}, {});
    }
};

DeepBenchSetUp& deepBenchSetUp() {
    static DeepBenchSetUp setUp;
    return setUp;
}

// Ours: the whole track work of one saved track in English, without a
// prompt: rendered to derived/, read back in pieces, transcribed, mapped
// back to session time, the render removed.
void BM_DeepTranscribeTrackOurs(benchmark::State& state) {
    DeepBenchSetUp& setUp = deepBenchSetUp();
    DeepTranscriptionStage::Request request{.env = SystemEnv::host()};
    request.session = setUp.session.folder();
    request.manifest = SessionArchive::readManifest(setUp.session.folder(), SystemEnv::host());
    request.requested = true;
    auto journal = std::make_shared<ProcessingJournal>(setUp.session.folder(), PostProcessingRecord{}, nullptr,
                                                       ProcessingJournal::Effects::live(SystemEnv::host()));
    StageRecorder recorder(journal);
    std::int64_t heard = 0;
    double seconds = 0;
    const double engineBefore = setUp.timed->seconds;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto pass =
            DeepTranscriptionStage::transcribe({"mic"}, request, {.transcriber = *setUp.transcriber, .language = "en"},
                                               recorder);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        heard += static_cast<std::int64_t>(pass.heard.size());
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["audioSeconds"] = deepBenchSeconds;
    state.counters["segments"] = static_cast<double>(heard) / iterations;
    state.counters["engineShare"] = (setUp.timed->seconds - engineBefore) / seconds;
}
// Ten minutes through a base-sized model takes minutes a run: one
// repetition each, whatever `make bench` asks of the others.
BENCHMARK(BM_DeepTranscribeTrackOurs)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(1)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The bound: whisper_full on the same samples, model, parameters and threads.
void BM_DeepTranscribeTrackBoundWhisperFull(benchmark::State& state) {
    DeepBenchSetUp& setUp = deepBenchSetUp();
    const whisper_full_params parameters = deepBenchBoundParameters();
    std::int64_t segments = 0;
    for (auto _ : state) {
        if (whisper_full(setUp.bound.get(), parameters, setUp.samples.data(), static_cast<int>(setUp.samples.size())) != 0)
            state.SkipWithError("whisper_full failed");
        segments += whisper_full_n_segments(setUp.bound.get());
    }
    state.counters["audioSeconds"] = deepBenchSeconds;
    state.counters["segments"] = static_cast<double>(segments) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DeepTranscribeTrackBoundWhisperFull)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(1)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace
}  // namespace auren

