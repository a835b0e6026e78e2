// A 1,000-word text rendered by the natural-voice renderer with checks on
// (the plan, the say-as list, the spoken form, a take and a hearing a block,
// the speed step, the WAV temporary and the publication) beside the bound:
// the seconds the same run spent in its backend and its checker, as its
// NaturalSpeechStats give them. The backend is flite's voice in the engine's
// place (the natural weights are not served here); the checker hears each
// take as the words it was given, so every check passes. The target is at
// most 1.1 times the bound (the row's timeRatio).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenPocketTests/FliteSpeechBackend.hpp"
#include "AurenSynthesis/NaturalRendering/NaturalSpeechRenderer.hpp"
#include "AurenSynthesis/NaturalVoices/NativeParagraphFallback.hpp"

namespace {

using namespace auren;
namespace fs = std::filesystem;

const std::string& naturalBenchThousandWords() {
    static const std::string text = [] {
        // Ten words a sentence, twenty sentences a paragraph, five paragraphs.
        const std::vector<std::string> sentences{
            "The reading list holds every article saved for the long train ride.",
            "Each chapter begins with a short pause before the first sentence.",
            "A quiet voice reads the notes while the kettle boils in the kitchen.",
            "Nobody expected the meeting to end before the second cup of coffee.",
        };
        std::string joined;
        for (int paragraph = 0; paragraph < 5; ++paragraph) {
            for (int index = 0; index < 20; ++index) joined += sentences[static_cast<std::size_t>(index) % 4] + " ";
            joined += "\n\n";
        }
        return joined;
    }();
    return text;
}

const fs::path& naturalBenchFolder() {
    static const fs::path& folder = *new fs::path([] {
        std::string pattern = (fs::temp_directory_path() / "auren-natural-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(naturalBenchFolder(), ignored);
        });
        return fs::path(pattern);
    }());
    return folder;
}

// The words last given to the backend, which the checker hears back.
struct NaturalBenchLastWords {
    std::mutex mutex;
    std::string text;
};

class NaturalBenchBackend final : public NaturalSpeechBackend {
public:
    explicit NaturalBenchBackend(std::shared_ptr<NaturalBenchLastWords> last) : last_(std::move(last)) {}
    std::vector<float> synthesize(const std::string& text, const NaturalVoice& voice, std::uint64_t seed,
                                  std::stop_token stop) override {
        {
            const std::lock_guard lock(last_->mutex);
            last_->text = text;
        }
        return flite_.synthesize(text, voice, seed, stop);
    }

private:
    std::shared_ptr<NaturalBenchLastWords> last_;
    FliteSpeechBackend flite_;
};

class NaturalBenchChecker final : public SpeechChunkChecker {
public:
    explicit NaturalBenchChecker(std::shared_ptr<NaturalBenchLastWords> last) : last_(std::move(last)) {}
    std::optional<std::string> transcript(std::span<const float>, double, std::string_view,
                                          std::stop_token) override {
        const std::lock_guard lock(last_->mutex);
        return last_->text;
    }

private:
    std::shared_ptr<NaturalBenchLastWords> last_;
};

void BM_NaturalVoiceRenderBesideItsBackendAndChecker(benchmark::State& state) {
    const auto last = std::make_shared<NaturalBenchLastWords>();
    NaturalSpeechRenderer::Services services;
    services.backend = std::make_shared<NaturalBenchBackend>(last);
    services.checker = std::make_shared<NaturalBenchChecker>(last);
    services.fallback = std::make_shared<NativeParagraphFallback>(
        naturalBenchFolder(), NativeParagraphFallback::Services::system(SystemEnv::host()));
    services.installedPacks = [] { return std::set<NaturalVoicePack>{NaturalVoicePack::english}; };
    NaturalSpeechRenderer renderer(std::move(services), SystemEnv::host());
    WorkerPool pool(8, "natural-bench");
    const auto main = std::make_shared<ManualExecutor>(pool);

    double renderSeconds = 0;
    double boundSeconds = 0;
    NaturalSpeechStats stats;
    for (auto _ : state) {
        const fs::path output = naturalBenchFolder() / (newUUIDString() + ".wav");
        const auto start = std::chrono::steady_clock::now();
        const auto running = launch(main, renderer.render(NaturalRenderRequest{
                                              naturalBenchThousandWords(), "pocket:en:alba", std::nullopt,
                                              NaturalRenderSettings{std::nullopt, true, true}, output}));
        while (!running.isFinished()) {
            if (!main->runOne()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        benchmark::DoNotOptimize(running.get());
        renderSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        stats = renderer.lastStats();
        boundSeconds += stats.synthesisSeconds + stats.checkSeconds;
        state.PauseTiming();
        fs::remove(output);
        state.ResumeTiming();
    }
    state.counters["renderSeconds"] = renderSeconds / static_cast<double>(state.iterations());
    state.counters["backendAndCheckerSeconds"] = boundSeconds / static_cast<double>(state.iterations());
    state.counters["timeRatio"] = boundSeconds > 0 ? renderSeconds / boundSeconds : 0.0;
    state.counters["audioSeconds"] = stats.audioSeconds;
    state.counters["rerenders"] = static_cast<double>(stats.rerenders + stats.fallbacks);
}
// flite speaks in a child process and the render's work runs on the pool:
// wall time.
BENCHMARK(BM_NaturalVoiceRenderBesideItsBackendAndChecker)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
