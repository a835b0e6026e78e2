#include <benchmark/benchmark.h>

#include "AurenSpeech/Engine/AppleSpeechEngine.hpp"
#include "AurenSpeech/Sessions/AppleSpeechSession.hpp"
#include "SpeechBenchSupport.hpp"

namespace auren {
namespace {

// Reports audio seconds per CPU second and the word overlap with the text spoken.
void report(benchmark::State& state, double audioSeconds, double cpuSeconds, const std::string& text) {
    state.counters["audioSecondsPerCPUSecond"] = audioSeconds / cpuSeconds;
    state.counters["wordOverlap"] = testsupport::wordOverlap(bench::meetingText, text);
}

// A live session over pocketsphinx, fed the 60 s recording in 20 ms frames.
void LiveSessionPocketsphinx(benchmark::State& state) {
    const auto& recording = bench::meetingRecording();
    const auto frames = testsupport::framesOf(recording.sound, 0.02);
    double cpu = 0;
    double audio = 0;
    std::string text;
    for (auto _ : state) {
        const double before = bench::processCPUSeconds();
        auto session =
            AppleSpeechSession::make(*AppleSpeechEngine::live(), "en-US", SpeechBackend::speech, {}, false, nullptr);
        for (const auto& frame : frames) session->append(frame);
        const auto segments = session->finish();
        cpu += bench::processCPUSeconds() - before;
        audio += recording.seconds();
        text.clear();
        for (const auto& segment : segments) text += segment.text + " ";
    }
    report(state, audio, cpu, text);
}
BENCHMARK(LiveSessionPocketsphinx)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The bound: the same audio through pocketsphinx called directly.
void PocketsphinxCalledDirectly(benchmark::State& state) {
    const auto& recording = bench::meetingRecording();
    double cpu = 0;
    double audio = 0;
    std::string text;
    for (auto _ : state) {
        const double before = bench::processCPUSeconds();
        text = bench::recognizeDirectly(recording.sound.samples);
        cpu += bench::processCPUSeconds() - before;
        audio += recording.seconds();
    }
    report(state, audio, cpu, text);
}
BENCHMARK(PocketsphinxCalledDirectly)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
}  // namespace auren
