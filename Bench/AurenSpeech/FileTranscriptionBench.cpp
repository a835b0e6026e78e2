#include <benchmark/benchmark.h>

#include "AurenSpeech/Engine/AppleSpeechEngine.hpp"
#include "SpeechBenchSupport.hpp"

namespace auren {
namespace {

// Whole-file transcription of the 60 s recording: audio seconds per CPU second.
void TranscribeFile(benchmark::State& state, bool m4a) {
    const auto& recording = bench::meetingRecording();
    double cpu = 0;
    double audio = 0;
    std::string text;
    for (auto _ : state) {
        const double before = bench::processCPUSeconds();
        const Transcript transcript = AppleSpeechEngine::live()->transcribe(
            (m4a ? recording.m4a : recording.wav).string(), "en-US", SpeechBackend::speech, nullptr);
        cpu += bench::processCPUSeconds() - before;
        audio += recording.seconds();
        text = transcript.text();
    }
    state.counters["audioSecondsPerCPUSecond"] = audio / cpu;
    state.counters["wordOverlap"] = testsupport::wordOverlap(bench::meetingText, text);
}
BENCHMARK_CAPTURE(TranscribeFile, wav, false)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(TranscribeFile, m4a, true)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The bound: the WAV read with libsndfile and recognised by pocketsphinx called directly.
void ReadAndRecognizeDirectly(benchmark::State& state) {
    const auto& recording = bench::meetingRecording();
    double cpu = 0;
    double audio = 0;
    std::string text;
    for (auto _ : state) {
        const double before = bench::processCPUSeconds();
        text = bench::recognizeDirectly(testsupport::readSound(recording.wav).samples);
        cpu += bench::processCPUSeconds() - before;
        audio += recording.seconds();
    }
    state.counters["audioSecondsPerCPUSecond"] = audio / cpu;
    state.counters["wordOverlap"] = testsupport::wordOverlap(bench::meetingText, text);
}
BENCHMARK(ReadAndRecognizeDirectly)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
}  // namespace auren
