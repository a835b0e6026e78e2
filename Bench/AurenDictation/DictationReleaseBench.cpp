// Key release to result of one dictation: the controller on a serial queue,
// its capture scripted with a flite utterance of about 5 s between 1 s of
// silence on each side, its recognizer the live services' (the speech
// engine's live session behind the voice activity gate); beside finish() of
// the engine's live session given the same frames as ours gives it (those the
// gate lets through, worked out before). Pocketsphinx for en-US,
// and live Whisper for fr-FR on a base-sized model of random weights (a few
// tokens a window, every window heard as speech; the same on both sides).

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/SerialQueue.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenDictation/Controller/DictationController.hpp"
#include "AurenDictation/Live/LiveDictationServices.hpp"
#include "AurenDictation/Live/VoiceGatedSpeech.hpp"
#include "AurenDictation/Live/WhisperVoiceActivityReader.hpp"
#include "AurenSpeech/Engine/LocalSpeechEngine.hpp"
#include "AurenSpeech/Sessions/LocalSpeechSession.hpp"
#include "Support/SpokenMeeting.hpp"
#include "Support/StorageTestSupport.hpp"

#include <whisper.h>

#include "AurenSpeech/Engine/SpeechPlatform.hpp"
#include "AurenSpeech/Whisper/WhisperCppWindowDecoder.hpp"
#include "AurenSpeech/Whisper/WhisperSpeechModels.hpp"
#include "AurenSpeech/Whisper/WhisperSpeechSettings.hpp"
#include "Support/BenchThreads.hpp"
#include "Support/TinyWhisperModel.hpp"

namespace auren {
namespace {

constexpr double releaseBenchFrameSeconds = 0.02;

// Keeps the frames the gate lets through.
class ReleaseBenchKeptFrames final : public DictationSpeech {
public:
    std::vector<PCMFrame> frames;
    void append(const PCMFrame& frame) override { frames.push_back(frame); }
    std::vector<TranscriptSegment> finish() override { return {}; }
    void cancel() noexcept override {}
};

// The utterance in 20 ms microphone frames, those of them the gate lets
// through, and the engines, made once a run.
struct ReleaseBenchSetUp {
    testsupport::TemporaryFolder folder;
    std::vector<PCMFrame> frames;
    std::vector<PCMFrame> heard;
    std::shared_ptr<const LocalSpeechEngine> whisper;

    ReleaseBenchSetUp() {
        std::vector<float> samples(testsupport::spokenRate, 0.0F);
        const auto spoken = testsupport::fliteSpeech(
            folder.path() / "utterance.wav",
            "we should meet again next tuesday at ten in the morning to go over the draft together");
        samples.insert(samples.end(), spoken.begin(), spoken.end());
        samples.insert(samples.end(), testsupport::spokenRate, 0.0F);
        const auto step = static_cast<std::size_t>(testsupport::spokenRate * releaseBenchFrameSeconds);
        for (std::size_t from = 0; from < samples.size(); from += step) {
            const std::size_t end = std::min(samples.size(), from + step);
            frames.emplace_back(std::vector<float>(samples.begin() + static_cast<std::ptrdiff_t>(from),
                                                   samples.begin() + static_cast<std::ptrdiff_t>(end)),
                                testsupport::spokenRate, 1,
                                static_cast<double>(from) / testsupport::spokenRate);
        }
        auto kept = std::make_shared<ReleaseBenchKeptFrames>();
        const auto model = LiveDictationServices::builtInVoiceActivityModel();
        VoiceGatedSpeech gate(kept, model.empty() ? nullptr : std::make_unique<WhisperVoiceActivityReader>(model));
        for (const auto& frame : frames) gate.append(frame);
        gate.finish();
        heard = kept->frames;
        whisper_log_set([](auto, const char*, void*) {}, nullptr);
        const auto models = folder.path() / "whisper";
        std::filesystem::create_directories(models / std::string(WhisperSpeechModels::liveModel));
        testsupport::TinyWhisperModel::write(models / std::string(WhisperSpeechModels::liveModel) / "ggml-base.bin",
                                             1, testsupport::TinyWhisperModel::base);
        WhisperSpeechModelsDependencies dependencies{.env = SystemEnv::host()};
        dependencies.pin = WhisperSpeechModels::pinnedLiveModel();
        WhisperSpeechSettings settings;
        // As the tool runs it (the thread budget) unless the variable sets a count.
        settings.decoder.budget = &SystemEnv::host().threadBudget();
        if (const char* threads = std::getenv("AUREN_BENCH_WHISPER_THREADS"); threads != nullptr && *threads != '\0')
            settings.decoder.threads = testsupport::benchThreads("AUREN_BENCH_WHISPER_THREADS", 0);
        settings.decoder.maxTokens = 8;
        settings.decoder.noSpeechThreshold = 1.0F;
        whisper = std::make_shared<const LocalSpeechEngine>(
            SpeechPlatform::whisper(std::make_shared<const WhisperSpeechModels>(models, dependencies), settings),
            std::make_shared<RecognizerLocaleCache>(), SpeechEngineLimits{}, SystemEnv::host());
    }
};

ReleaseBenchSetUp& releaseBenchSetUp() {
    static ReleaseBenchSetUp setUp;
    return setUp;
}

// A microphone that hands over the utterance's frames as fast as they are
// taken and tells when the last one was taken (so appended: the controller
// takes the next frame only after appending the one before).
class ReleaseBenchCapture final : public DictationCapture {
public:
    explicit ReleaseBenchCapture(const std::vector<PCMFrame>& frames) : frames_(frames.begin(), frames.end()) {}

    void start() override {}
    void stop() override {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }
    std::optional<CapturedAudio> nextFrame(std::stop_token token) override {
        std::unique_lock lock(mutex_);
        if (!frames_.empty()) {
            CapturedAudio item{"mic", frames_.front()};
            frames_.pop_front();
            return item;
        }
        drained_ = true;
        changed_.notify_all();
        changed_.wait(lock, token, [&] { return stopped_; });
        return std::nullopt;
    }
    void waitUntilDrained() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return drained_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<PCMFrame> frames_;
    bool drained_ = false;
    bool stopped_ = false;
};

std::shared_ptr<const LocalSpeechEngine> releaseBenchEngine(const std::string& locale) {
    return locale == "en-US" ? LocalSpeechEngine::live() : releaseBenchSetUp().whisper;
}

// Ours: from end() to the result status, the utterance fed before.
void releaseBenchOurs(benchmark::State& state, const std::string& locale) {
    ReleaseBenchSetUp& setUp = releaseBenchSetUp();
    const auto engine = releaseBenchEngine(locale);
    if (!engine) {
        state.SkipWithError("no Whisper in this build");
        return;
    }
    WorkerPool pool{WorkerPool::defaultMaxThreads, "release-bench"};
    auto queue = std::make_shared<SerialQueue>("ca.tavaro.auren.release-bench", &pool);
    LiveDictationServices machine;
    machine.speech = [engine] { return SpeechService::over(engine); };
    std::size_t words = 0;
    for (auto _ : state) {
        auto capture = std::make_shared<ReleaseBenchCapture>(setUp.frames);
        DictationDependencies dependencies = DictationDependencies::live(machine);
        dependencies.permission = [] { return std::string("authorized"); };
        dependencies.makeCapture = [capture] { return capture; };
        dependencies.keepDisplayAwake = [](const std::string&) { return nullptr; };
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<DictationStatus> ended;
        DictationControllerSetup controllerSetup;
        controllerSetup.executor = queue;
        controllerSetup.locale = locale;
        controllerSetup.dependencies = std::move(dependencies);
        controllerSetup.onUpdate = [&](const DictationStatus& status) {
            if (status.phase != DictationPhase::result && status.phase != DictationPhase::failed) return;
            std::lock_guard lock(mutex);
            ended = status;
            changed.notify_all();
        };
        auto controller = queue->sync([&] { return DictationController::make(std::move(controllerSetup)); });
        queue->sync([&] { controller->begin(); });
        capture->waitUntilDrained();
        const auto start = std::chrono::steady_clock::now();
        queue->sync([&] { controller->end(); });
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return ended.has_value(); });
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (ended->phase == DictationPhase::failed) state.SkipWithError(ended->message.value_or("failed").c_str());
        words = std::count(ended->text.begin(), ended->text.end(), ' ') + (ended->text.empty() ? 0 : 1);
        queue->sync([&] { controller.reset(); });
    }
    state.counters["words"] = static_cast<double>(words);
    queue.reset();
    pool.shutdown();
}

// The bound: finish() of the engine's live session given the frames the
// gate lets through.
void releaseBenchBound(benchmark::State& state, const std::string& locale) {
    ReleaseBenchSetUp& setUp = releaseBenchSetUp();
    const auto engine = releaseBenchEngine(locale);
    if (!engine) {
        state.SkipWithError("no Whisper in this build");
        return;
    }
    std::size_t segments = 0;
    for (auto _ : state) {
        auto session = LocalSpeechSession::make(*engine, locale, SpeechBackend::speech, {}, false, nullptr);
        for (const auto& frame : setUp.heard) session->append(frame);
        const auto start = std::chrono::steady_clock::now();
        segments = session->finish().size();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["segments"] = static_cast<double>(segments);
    state.counters["heardSeconds"] = setUp.heard.size() * releaseBenchFrameSeconds;
}

void BM_DictationReleaseEnglishOurs(benchmark::State& state) { releaseBenchOurs(state, "en-US"); }
void BM_DictationReleaseEnglishBound(benchmark::State& state) { releaseBenchBound(state, "en-US"); }
void BM_DictationReleaseFrenchOurs(benchmark::State& state) { releaseBenchOurs(state, "fr-FR"); }
void BM_DictationReleaseFrenchBound(benchmark::State& state) { releaseBenchBound(state, "fr-FR"); }
BENCHMARK(BM_DictationReleaseEnglishOurs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_DictationReleaseEnglishBound)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_DictationReleaseFrenchOurs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_DictationReleaseFrenchBound)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace
}  // namespace auren
