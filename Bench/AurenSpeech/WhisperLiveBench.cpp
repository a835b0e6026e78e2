
#include <benchmark/benchmark.h>
#include <whisper.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenSpeech/Whisper/WhisperAnalyzer.hpp"
#include "AurenSpeech/Whisper/WhisperCppWindowDecoder.hpp"
#include "AurenSpeech/Whisper/WhisperModelContext.hpp"
#include "Support/BenchThreads.hpp"
#include "Support/SpokenMeeting.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TinyWhisperModel.hpp"

namespace auren {
namespace {

constexpr double liveBenchSeconds = 600.0;
// Random weights: a few tokens a window, every window heard as speech; the
// same on both sides.
constexpr int liveBenchMaxTokens = 8;

// The threads of both sides: half the cores unless AUREN_BENCH_WHISPER_THREADS
// gives another count (0 for one a core).
int liveBenchThreads() {
    return testsupport::benchThreads("AUREN_BENCH_WHISPER_THREADS",
                                     static_cast<int>(std::max<std::size_t>(1, usableCores() / 2)));
}

WhisperCppWindowSettings liveBenchDecoderSettings() {
    WhisperCppWindowSettings settings;
    settings.threads = liveBenchThreads();
    settings.maxTokens = liveBenchMaxTokens;
    settings.noSpeechThreshold = 1.0F;
    return settings;
}

// One decoded window: where it starts on the track and how many samples.
struct LiveBenchWindow {
    std::size_t start;
    std::size_t length;
};

// Forwards to the real decoder, noting every window and the end of the
// latest one (for the lag of the final results it leads to).
class LiveBenchRecordingDecoder final : public WhisperWindowDecoder {
public:
    struct Log {
        std::mutex mutex;
        std::vector<LiveBenchWindow> windows;
        double latestEnd = 0;
    };

    LiveBenchRecordingDecoder(std::unique_ptr<WhisperWindowDecoder> inner, std::shared_ptr<Log> log)
        : inner_(std::move(inner)), log_(std::move(log)) {}

    std::vector<WhisperWindowWord> decode(const WhisperWindow& window, std::stop_token token) override {
        auto words = inner_->decode(window, token);
        std::lock_guard lock(log_->mutex);
        const auto start = static_cast<std::size_t>(window.streamStart * WhisperAnalyzer::sampleRate + 0.5);
        log_->windows.push_back({start, window.samples.size()});
        log_->latestEnd = window.streamStart + static_cast<double>(window.samples.size()) / WhisperAnalyzer::sampleRate;
        return words;
    }

private:
    std::unique_ptr<WhisperWindowDecoder> inner_;
    std::shared_ptr<Log> log_;
};

// Made once a run: a base-sized model of random weights and ten minutes of
// flite speech with pauses, the model loaded once for both sides.
struct LiveBenchSetUp {
    testsupport::TemporaryFolder folder;
    std::filesystem::path model = folder.path() / "ggml-base-random.bin";
    std::vector<float> samples;
    std::shared_ptr<const WhisperModelContext> context;
    std::vector<LiveBenchWindow> windows;  // what ours decoded, for the bound

    LiveBenchSetUp() {
        whisper_log_set([](auto, const char*, void*) {}, nullptr);
        testsupport::TinyWhisperModel::write(model, 1, testsupport::TinyWhisperModel::base);
        samples = testsupport::spokenMeeting(folder.path(), liveBenchSeconds);
        context = WhisperModelContext::load(model);
    }
};

LiveBenchSetUp& liveBenchSetUp() {
    static LiveBenchSetUp setUp;
    return setUp;
}

double liveBenchSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One pass of ours: the analyzer on the track fed live in 100 ms inputs as
// fast as it takes them, decoding on half the cores. Returns the wall
// seconds; adds the lag (in audio seconds) from each final word's end to the
// end of the window whose decode made it final, and keeps the windows.
double liveBenchPass(LiveBenchSetUp& setUp, std::vector<double>& lags) {
    auto log = std::make_shared<LiveBenchRecordingDecoder::Log>();
    auto analyzer = std::make_shared<WhisperAnalyzer>(
        Module{SpeechBackend::speech, "en-US", TranscriberPreset::timeIndexedProgressiveTranscription()}, "en",
        std::make_unique<LiveBenchRecordingDecoder>(
            std::make_unique<WhisperCppWindowDecoder>(setUp.context, liveBenchDecoderSettings()), log));
    auto next = std::make_shared<std::size_t>(0);
    const auto start = std::chrono::steady_clock::now();
    analyzer->start([&setUp, next](std::stop_token) -> std::optional<AnalyzerInput> {
        if (*next >= setUp.samples.size()) return std::nullopt;
        const std::size_t end = std::min(setUp.samples.size(), *next + 1600);
        AnalyzerInput input{std::vector<float>(setUp.samples.begin() + static_cast<std::ptrdiff_t>(*next),
                                               setUp.samples.begin() + static_cast<std::ptrdiff_t>(end)),
                            WhisperAnalyzer::sampleRate, static_cast<double>(*next) / WhisperAnalyzer::sampleRate};
        *next = end;
        return input;
    });
    while (auto result = analyzer->nextResult({})) {
        if (!result->isFinal) continue;
        std::lock_guard lock(log->mutex);
        for (const auto& run : result->text.runs)
            if (run.timeRange) lags.push_back(log->latestEnd - run.timeRange->end);
    }
    analyzer->finalizeAndFinishThroughEndOfInput();
    const double seconds = liveBenchSince(start);
    std::lock_guard lock(log->mutex);
    setUp.windows = log->windows;
    return seconds;
}

// Ours: audio seconds per wall second of one track (two tracks keep up at
// 1.5 and above), and the median lag from a word's end to its final result.
void BM_WhisperLiveOurs(benchmark::State& state) {
    LiveBenchSetUp& setUp = liveBenchSetUp();
    double seconds = 0;
    std::vector<double> lags;
    for (auto _ : state) seconds += liveBenchPass(setUp, lags);
    std::sort(lags.begin(), lags.end());
    const double iterations = static_cast<double>(state.iterations());
    state.counters["audioPerWallSecond"] = liveBenchSeconds * iterations / seconds;
    state.counters["medianFinalLagSeconds"] = lags.empty() ? -1 : lags[lags.size() / 2];
    state.counters["windows"] = static_cast<double>(setUp.windows.size());
    // The work behind the figure, which the machine's load does not change:
    // the mean window decoded and the encoder positions an audio second.
    double windowSamples = 0;
    double positions = 0;
    for (const auto& window : setUp.windows) {
        windowSamples += static_cast<double>(window.length);
        positions += WhisperCppWindowDecoder::audioContext(window.length);
    }
    if (!setUp.windows.empty())
        state.counters["meanWindowSeconds"] =
            windowSamples / WhisperAnalyzer::sampleRate / static_cast<double>(setUp.windows.size());
    state.counters["encoderPositionsPerAudioSecond"] = positions / liveBenchSeconds;
    state.counters["threads"] = liveBenchThreads();
}
// Ten minutes of audio through a base-sized model: one run each.
BENCHMARK(BM_WhisperLiveOurs)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(1)->UseRealTime();

// The bound: whisper_full called directly on the very windows ours decoded,
// with the same model, threads, token bound and audio context, without the
// analyzer around it.
void BM_WhisperLiveBoundWhisperFull(benchmark::State& state) {
    LiveBenchSetUp& setUp = liveBenchSetUp();
    if (setUp.windows.empty()) {
        // The windows come from a pass of ours, untimed here.
        std::vector<double> ignored;
        liveBenchPass(setUp, ignored);
    }
    whisper_state* decoderState = whisper_init_state(setUp.context->context());
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const auto& window : setUp.windows) {
            whisper_full_params p = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
            p.n_threads = liveBenchThreads();
            p.no_context = true;
            p.no_timestamps = false;
            p.single_segment = false;
            p.token_timestamps = true;
            p.print_progress = false;
            p.print_realtime = false;
            p.print_timestamps = false;
            p.language = "en";
            p.temperature_inc = 0.0F;
            p.no_speech_thold = 1.0F;
            p.max_tokens = liveBenchMaxTokens;
            p.audio_ctx = WhisperCppWindowDecoder::audioContext(window.length);
            if (whisper_full_with_state(setUp.context->context(), decoderState, p, setUp.samples.data() + window.start,
                                        static_cast<int>(window.length)) != 0)
                state.SkipWithError("whisper_full failed");
        }
        seconds += liveBenchSince(start);
    }
    whisper_free_state(decoderState);
    const double iterations = static_cast<double>(state.iterations());
    state.counters["audioPerWallSecond"] = liveBenchSeconds * iterations / seconds;
    state.counters["windows"] = static_cast<double>(setUp.windows.size());
    state.counters["threads"] = liveBenchThreads();
}
BENCHMARK(BM_WhisperLiveBoundWhisperFull)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(1)->UseRealTime();

}  // namespace
}  // namespace auren

