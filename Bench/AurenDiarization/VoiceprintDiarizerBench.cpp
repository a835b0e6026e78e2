/*
 * Times two jobs over one shared ten-minute synthetic recording: full speaker diarization, and
 * voice activity detection alone as the figure to compare it with. Whichever benchmark runs first
 * builds the recording, before its timed loop, and the other reuses it. The diarizer is handed the
 * path of the written track, while the detector gets the same samples straight from memory. Both
 * report their own clocked seconds divided by the audio length.
 */
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <whisper.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Support/Voiceprint/VoiceprintDiarizer.hpp"
#include "Support/Voiceprint/WhisperVadSpeechDetector.hpp"
#include "Support/RenderedTrack.hpp"
#include "Support/SpokenMeeting.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace {

namespace fs = std::filesystem;

constexpr int voiceprintBenchRate = testsupport::renderedTrackRate;
constexpr double voiceprintBenchSeconds = 600.0;
constexpr int voiceprintBenchThreads = 2;
// The real-time factor the voiceprint diarizer is held to.
constexpr double voiceprintBenchGoal = 0.03;

// The first eight of the meeting's sentences.
const std::vector<std::string>& voiceprintBenchSentences() {
    // Copied once, on the first call; meetingSentences() must hold at least eight entries.
    static const std::vector<std::string> sentences(testsupport::meetingSentences().begin(),
                                                    testsupport::meetingSentences().begin() + 8);
    return sentences;
}

double voiceprintBenchSecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Ten minutes of two flite voices in turn, a sentence a turn, with pauses of
// 0.3 to 1.5 s, written once as a rendered track.
struct VoiceprintBenchSetUp {
    testsupport::TemporaryFolder folder;
    // Declared after folder because members initialise in declaration order and this path needs
    // the folder.
    fs::path track = folder.path() / "mic.caf";
    std::vector<float> samples;

    VoiceprintBenchSetUp() {
        // Keeps whisper.cpp's log lines out of the benchmark's output.
        whisper_log_set([](auto, const char*, void*) {}, nullptr);
        std::vector<std::vector<float>> turns;
        // Fills turns voice by voice: slt's eight sentences at 0 to 7, then awb's at 8 to 15. The
        // index arithmetic below depends on this layout.
        for (const std::string voice : {"slt", "awb"}) {
            for (std::size_t index = 0; index < voiceprintBenchSentences().size(); ++index)
                turns.push_back(
                    testsupport::fliteSpeech(folder.path() / "turn.wav", voiceprintBenchSentences()[index], voice));
        }
        const auto total = static_cast<std::size_t>(voiceprintBenchSeconds * voiceprintBenchRate);
        // A fixed seed, so repeated runs of one build get the same pauses.
        std::mt19937 random(7);
        std::uniform_int_distribution<int> pauseMilliseconds(300, 1500);
        const std::size_t perVoice = voiceprintBenchSentences().size();
        for (std::size_t index = 0; samples.size() < total; ++index) {
            // Multiplies before dividing, so fractions of a second survive the integer arithmetic:
            // at 16,000 samples a second, 300 ms would give 4,800 zeros.
            samples.insert(samples.end(),
                           static_cast<std::size_t>(pauseMilliseconds(random)) * voiceprintBenchRate / 1000, 0.0F);
            // The parity picks the voice and half the index the sentence: 0, 1, 2, 3 read turns 0,
            // 8, 1, 9, so both voices say a sentence before the next one comes. Index 16 starts
            // again at turn 0.
            const auto& turn = turns[(index % 2) * perVoice + (index / 2) % perVoice];
            samples.insert(samples.end(), turn.begin(), turn.end());
        }
        // The last turn can run past the end; cutting it makes the audio exactly the length the
        // real-time factors divide by.
        samples.resize(total);
        testsupport::writeRenderedTrack(track, samples);
    }
};

VoiceprintBenchSetUp& voiceprintBenchSetUp() {
    // Lives until the program exits, so the temporary folder and its track outlast both
    // benchmarks.
    static VoiceprintBenchSetUp setUp;
    return setUp;
}

// Ours: the voiceprint diarizer on the whole track with two threads, its
// detector loaded before the clock starts.
void BM_VoiceprintDiarizeOurs(benchmark::State& state) {
    VoiceprintBenchSetUp& setUp = voiceprintBenchSetUp();
    VoiceprintDiarizer diarizer(LocalDiarizerConfiguration{},
                                std::make_shared<WhisperVadSpeechDetector>(AUREN_SILERO_VAD_MODEL,
                                                                           voiceprintBenchThreads));
    double seconds = 0;
    double speakers = 0;
    double segments = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const DiarizerOutput output = diarizer.diarize({setUp.track, "mic", std::nullopt}, {}, {});
        seconds += voiceprintBenchSecondsSince(start);
        speakers += static_cast<double>(output.centroids.size());
        segments += static_cast<double>(output.segments.size());
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["audioSeconds"] = voiceprintBenchSeconds;
    // Below 1 is faster than real time: 18 s of work on 600 s of audio gives 0.03.
    state.counters["realTimeFactor"] = seconds / iterations / voiceprintBenchSeconds;
    // Reported beside the measured factor only; missing it does not fail the run.
    state.counters["goal"] = voiceprintBenchGoal;
    state.counters["speakers"] = speakers / iterations;
    state.counters["segments"] = segments / iterations;
}
// CPU time is counted over the whole process, so the diarizer's worker threads are included and it
// can exceed the wall time.
BENCHMARK(BM_VoiceprintDiarizeOurs)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(1)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The bound: whisper.cpp's voice activity detector alone over the same
// samples, in one call on one context of one thread (two threads on one
// context only wait on each other between the detector's small steps).
void BM_VoiceprintDiarizeBoundWhisperVad(benchmark::State& state) {
    VoiceprintBenchSetUp& setUp = voiceprintBenchSetUp();
    whisper_vad_context_params parameters = whisper_vad_default_context_params();
    parameters.n_threads = 1;
    parameters.use_gpu = false;
    // The deleter frees the context on every way out, including the early returns below.
    std::unique_ptr<whisper_vad_context, void (*)(whisper_vad_context*)> context(
        whisper_vad_init_from_file_with_params(AUREN_SILERO_VAD_MODEL, parameters), whisper_vad_free);
    if (!context) {
        state.SkipWithError("the voice activity model did not load");
        return;
    }
    double seconds = 0;
    double spans = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        whisper_vad_segments* segments = whisper_vad_segments_from_samples(
            context.get(), whisper_vad_default_params(), setUp.samples.data(), static_cast<int>(setUp.samples.size()));
        seconds += voiceprintBenchSecondsSince(start);
        if (segments == nullptr) {
            state.SkipWithError("the voice activity detector failed");
            return;
        }
        // Read the count before the segments are freed on the next line.
        spans += whisper_vad_segments_n_segments(segments);
        whisper_vad_free_segments(segments);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["audioSeconds"] = voiceprintBenchSeconds;
    state.counters["realTimeFactor"] = seconds / iterations / voiceprintBenchSeconds;
    state.counters["spans"] = spans / iterations;
}
BENCHMARK(BM_VoiceprintDiarizeBoundWhisperVad)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(1)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace
}  // namespace auren
