#if defined(AUREN_TEST_MODEL_PINS)

#include <benchmark/benchmark.h>
#include <whisper.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenSpeech/Whisper/WhisperAnalyzer.hpp"
#include "AurenSpeech/Whisper/WhisperCppWindowDecoder.hpp"
#include "AurenSpeech/Whisper/WhisperModelContext.hpp"
#include "AurenSpeech/Whisper/WhisperSpeechSettings.hpp"
#include "AurenSpeech/Engine/ResultCollector.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestModels.hpp"
#include "Support/TwoVoiceMeeting.hpp"

// Live Whisper as a meeting runs it: both tracks at once, each a meeting of
// two voices taking turns fed in real time, on the converted openai/whisper-base
// (AUREN_BENCH_LIVE_MODEL=tiny: -tiny), with the platform's settings (one
// decode's threads: half the cores). Run it on two cores (`taskset -c 0,1`)
// for the figure that matters. AUREN_BENCH_LIVE_SECONDS sets the meeting's
// length (90 s unless told). The bound feeds the same tracks at the same
// pace to analyzers whose decodes take no time: ours / bound is the wait for
// the last final text over the meeting's length (keeping up: under 1.10). Besides the lag it gives each track's word
// error rate and the phrases written twice.

namespace auren {
namespace WhisperLiveLagBench {

using Clock = std::chrono::steady_clock;

double liveLagSeconds() {
    const char* text = std::getenv("AUREN_BENCH_LIVE_SECONDS");
    const double seconds = text != nullptr ? std::atof(text) : 0;
    return seconds > 0 ? seconds : 90.0;
}

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// What one track saw: for each final word, the wall seconds from the moment
// its audio was fed to the moment it became final; the wall seconds the
// finish took after the last audio; the final text.
struct TrackLag {
    std::vector<double> finalLags;
    double tailSeconds = 0;
    std::string text;
};

// The bound's decoder: hears nothing, at once.
class SilentWindowDecoder final : public WhisperWindowDecoder {
public:
    std::vector<WhisperWindowWord> decode(const WhisperWindow&, std::stop_token) override { return {}; }
};

// One track: `samples` fed in 100 ms inputs at the pace of the audio, from
// `start`, to an analyzer with the platform's settings over `model`, or
// over the silent decoder without one.
TrackLag runTrack(const std::shared_ptr<const WhisperModelContext>& model, const std::vector<float>& samples,
                  Clock::time_point start) {
    // As the platform makes them: the decodes timed on the steady clock.
    WhisperSpeechSettings settings;
    settings.tuning.clock = [] { return Clock::now(); };
    settings.decoder.budget = &SystemEnv::host().threadBudget();
    std::unique_ptr<WhisperWindowDecoder> decoder;
    if (model) decoder = std::make_unique<WhisperCppWindowDecoder>(model, settings.decoder);
    else decoder = std::make_unique<SilentWindowDecoder>();
    auto analyzer = std::make_shared<WhisperAnalyzer>(
        Module{SpeechBackend::speech, "en-US", TranscriberPreset::timeIndexedProgressiveTranscription()}, "en",
        std::move(decoder), settings.tuning);
    std::size_t next = 0;
    analyzer->start([&](std::stop_token) -> std::optional<AnalyzerInput> {
        if (next >= samples.size()) return std::nullopt;
        const std::size_t end = std::min(samples.size(), next + 1600);
        // Audio is handed out once it has been "spoken".
        std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                                  static_cast<double>(end) / WhisperAnalyzer::sampleRate)));
        AnalyzerInput input{std::vector<float>(samples.begin() + static_cast<std::ptrdiff_t>(next),
                                               samples.begin() + static_cast<std::ptrdiff_t>(end)),
                            WhisperAnalyzer::sampleRate, static_cast<double>(next) / WhisperAnalyzer::sampleRate};
        next = end;
        return input;
    });
    TrackLag lag;
    ResultCollector collector([](const TranscriptUpdate&) {});
    std::thread finisher([&] { analyzer->finalizeAndFinishThroughEndOfInput(); });
    while (auto result = analyzer->nextResult({})) {
        collector.accept(*result);
        if (!result->isFinal) continue;
        const double now = since(start);
        for (const auto& run : result->text.runs)
            if (run.timeRange) lag.finalLags.push_back(now - run.timeRange->end);
    }
    finisher.join();
    for (const auto& segment : collector.finalSegments()) lag.text += (lag.text.empty() ? "" : " ") + segment.text;
    const double meeting = static_cast<double>(samples.size()) / WhisperAnalyzer::sampleRate;
    lag.tailSeconds = std::max(0.0, since(start) - meeting);
    return lag;
}

bool liveLagTiny() {
    const char* text = std::getenv("AUREN_BENCH_LIVE_MODEL");
    return text != nullptr && std::string(text) == "tiny";
}

// The sentences of about `seconds` of a meeting of two voices (1 s pauses).
std::size_t liveLagSentences(double seconds) { return std::max<std::size_t>(1, static_cast<std::size_t>(seconds / 5.5)); }

struct LiveLagSetUp {
    testsupport::TemporaryFolder folder;
    std::optional<testsupport::TwoVoiceMeeting> microphone;
    std::optional<testsupport::TwoVoiceMeeting> system;
    std::shared_ptr<const WhisperModelContext> model;
    std::string missing;

    LiveLagSetUp() {
        whisper_log_set([](auto, const char*, void*) {}, nullptr);
        try {
            testsupport::TestModels models;
            const auto conversion = liveLagTiny() ? testsupport::TestModelConversions::whisperTiny("q8_0")
                                                  : testsupport::TestModelConversions::whisperBase("q8_0");
            model = WhisperModelContext::load(models.converted(conversion).path);
        } catch (const std::exception& error) {
            missing = error.what();
            return;
        }
        // The two tracks of a call, each with two voices: the system track
        // starts four sentences on.
        const std::size_t sentences = liveLagSentences(liveLagSeconds());
        microphone.emplace(folder.path(), sentences, 1.0, 0);
        system.emplace(folder.path(), sentences, 1.0, 4);
    }
};

LiveLagSetUp& liveLagSetUp() {
    static LiveLagSetUp setUp;
    return setUp;
}

void BM_LiveWhisperLagOurs(benchmark::State& state) {
    LiveLagSetUp& setUp = liveLagSetUp();
    if (!setUp.model) {
        state.SkipWithError(("the converted base model is not available: " + setUp.missing).c_str());
        return;
    }
    TrackLag microphone;
    TrackLag system;
    for (auto _ : state) {
        const auto start = Clock::now();
        std::thread other([&] { system = runTrack(setUp.model, setUp.system->samples, start); });
        microphone = runTrack(setUp.model, setUp.microphone->samples, start);
        other.join();
    }
    if (std::getenv("AUREN_BENCH_LIVE_PRINT") != nullptr)
        std::cerr << "microphone: " << microphone.text << "\nsystem: " << system.text << "\n";
    std::vector<double> lags = microphone.finalLags;
    lags.insert(lags.end(), system.finalLags.begin(), system.finalLags.end());
    std::sort(lags.begin(), lags.end());
    const double meeting = std::max(setUp.microphone->seconds(), setUp.system->seconds());
    const double tail = std::max(microphone.tailSeconds, system.tailSeconds);
    state.counters["meetingSeconds"] = meeting;
    state.counters["medianFinalLagSeconds"] = lags.empty() ? -1 : lags[lags.size() / 2];
    state.counters["p90FinalLagSeconds"] = lags.empty() ? -1 : lags[lags.size() * 9 / 10];
    state.counters["maxFinalLagSeconds"] = lags.empty() ? -1 : lags.back();
    state.counters["tailSeconds"] = tail;
    // The ratio row: the wait after stop over the meeting (under 0.10 keeps up).
    state.counters["tailOverMeeting"] = tail / meeting;
    state.counters["threads"] = SystemEnv::host().threadBudget().capacity();
    state.counters["microphoneWordErrorRate"] = setUp.microphone->wordErrorRate(microphone.text);
    state.counters["systemWordErrorRate"] = setUp.system->wordErrorRate(system.text);
    state.counters["phrasesWrittenTwice"] = static_cast<double>(setUp.microphone->repeatedPhrases(microphone.text).size() +
                                                                setUp.system->repeatedPhrases(system.text).size());
}
BENCHMARK(BM_LiveWhisperLagOurs)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(1)->UseRealTime();

void BM_LiveWhisperLagBoundRealTime(benchmark::State& state) {
    LiveLagSetUp& setUp = liveLagSetUp();
    if (!setUp.model) {
        state.SkipWithError(("the converted base model is not available: " + setUp.missing).c_str());
        return;
    }
    for (auto _ : state) {
        const auto start = Clock::now();
        std::thread other([&] { runTrack(nullptr, setUp.system->samples, start); });
        runTrack(nullptr, setUp.microphone->samples, start);
        other.join();
    }
    state.counters["meetingSeconds"] = std::max(setUp.microphone->seconds(), setUp.system->seconds());
}
BENCHMARK(BM_LiveWhisperLagBoundRealTime)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(1)->UseRealTime();

}  // namespace WhisperLiveLagBench
}  // namespace auren

#endif
