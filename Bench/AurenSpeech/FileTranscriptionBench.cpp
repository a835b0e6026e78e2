#include <benchmark/benchmark.h>

#include "AurenSpeech/Engine/LocalSpeechEngine.hpp"
#include "SpeechBenchSupport.hpp"

namespace auren {
namespace {

// Whole-file transcription of the 60 s recording.
void TranscribeFile(benchmark::State& state, bool m4a) {
    const auto& recording = bench::meetingRecording();
    bench::measureRecognition(state, [&] {
        return LocalSpeechEngine::live()
            ->transcribe((m4a ? recording.m4a : recording.wav).string(), "en-US", SpeechBackend::speech, nullptr)
            .text();
    });
}
BENCHMARK_CAPTURE(TranscribeFile, wav, false)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(TranscribeFile, m4a, true)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The bound: the WAV read with libsndfile and recognised by pocketsphinx called directly.
void ReadAndRecognizeDirectly(benchmark::State& state) {
    bench::measureRecognition(state, [] {
        return bench::recognizeDirectly(testsupport::readSound(bench::meetingRecording().wav).samples);
    });
}
BENCHMARK(ReadAndRecognizeDirectly)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
}  // namespace auren
