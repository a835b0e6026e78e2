#include <benchmark/benchmark.h>

#include "AurenSpeech/Engine/LocalSpeechEngine.hpp"
#include "AurenSpeech/Sessions/LocalSpeechSession.hpp"
#include "SpeechBenchSupport.hpp"

namespace auren {
namespace {

// A live session over pocketsphinx, fed the 60 s recording in 20 ms frames.
void LiveSessionPocketsphinx(benchmark::State& state) {
    const auto frames = testsupport::framesOf(bench::meetingRecording().sound, 0.02);
    bench::measureRecognition(state, [&] {
        auto session =
            LocalSpeechSession::make(*LocalSpeechEngine::live(), "en-US", SpeechBackend::speech, {}, false, nullptr);
        for (const auto& frame : frames) session->append(frame);
        std::string text;
        for (const auto& segment : session->finish()) text += segment.text + " ";
        return text;
    });
}
BENCHMARK(LiveSessionPocketsphinx)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The bound: the same audio through pocketsphinx called directly.
void PocketsphinxCalledDirectly(benchmark::State& state) {
    bench::measureRecognition(state, [] { return bench::recognizeDirectly(bench::meetingRecording().sound.samples); });
}
BENCHMARK(PocketsphinxCalledDirectly)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
}  // namespace auren
