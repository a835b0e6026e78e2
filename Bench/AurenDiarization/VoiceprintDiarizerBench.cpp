#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <whisper.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenDiarization/Voiceprint/VoiceprintDiarizer.hpp"
#include "AurenDiarization/Voiceprint/WhisperVadSpeechDetector.hpp"
#include "Support/SpokenMeeting.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace {

namespace fs = std::filesystem;

constexpr int voiceprintBenchRate = 16000;
constexpr double voiceprintBenchSeconds = 600.0;
constexpr int voiceprintBenchThreads = 2;
// The real-time factor the voiceprint diarizer is held to.
constexpr double voiceprintBenchGoal = 0.03;

const std::vector<std::string> voiceprintBenchSentences = {
    "good morning everyone and thank you for joining the weekly planning meeting",
    "today we will review the project schedule and talk about the budget for the next quarter",
    "the team finished the design work last week and the testing started on monday",
    "we expect the first version to be ready at the end of the month",
    "we spent less than we planned on travel but the new computers cost more than expected",
    "please send me your numbers by friday so that i can prepare the summary",
    "sarah offered to write the first draft of the report and john will check the figures",
    "we should meet again next tuesday at ten in the morning to go over the draft together",
};

std::vector<float> voiceprintBenchSpeech(const fs::path& wav, const std::string& voice, const std::string& text) {
    return testsupport::fliteSpeech(wav, text, voice);
}

void voiceprintBenchPut(std::string& bytes, std::uint64_t value, int count) {
    for (int shift = 8 * (count - 1); shift >= 0; shift -= 8) bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// A rendered track: a CAF file of 16 kHz mono little-endian 16-bit samples.
void voiceprintBenchWriteTrack(const fs::path& path, const std::vector<float>& samples) {
    std::string bytes = "caff";
    voiceprintBenchPut(bytes, 1, 2);
    voiceprintBenchPut(bytes, 0, 2);
    bytes += "desc";
    voiceprintBenchPut(bytes, 32, 8);
    const double rate = voiceprintBenchRate;
    std::uint64_t rateBits = 0;
    std::memcpy(&rateBits, &rate, sizeof rate);
    voiceprintBenchPut(bytes, rateBits, 8);
    bytes += "lpcm";
    for (const std::uint64_t value : {2, 2, 1, 1, 16}) voiceprintBenchPut(bytes, value, 4);  // little-endian integers
    bytes += "data";
    voiceprintBenchPut(bytes, 4 + 2 * samples.size(), 8);
    voiceprintBenchPut(bytes, 0, 4);
    for (const float sample : samples) {
        const auto value = static_cast<std::uint16_t>(
            static_cast<std::int16_t>(std::lround(std::clamp(sample, -1.0F, 1.0F) * 32767.0F)));
        bytes.push_back(static_cast<char>(value & 0xFF));
        bytes.push_back(static_cast<char>(value >> 8));
    }
    testsupport::writeFile(path, bytes);
}

double voiceprintBenchSecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Ten minutes of two flite voices in turn, a sentence a turn, with pauses of
// 0.3 to 1.5 s, written once as a rendered track.
struct VoiceprintBenchSetUp {
    testsupport::TemporaryFolder folder;
    fs::path track = folder.path() / "mic.caf";
    std::vector<float> samples;

    VoiceprintBenchSetUp() {
        whisper_log_set([](auto, const char*, void*) {}, nullptr);
        std::vector<std::vector<float>> turns;
        for (const std::string voice : {"slt", "awb"}) {
            for (std::size_t index = 0; index < voiceprintBenchSentences.size(); ++index)
                turns.push_back(voiceprintBenchSpeech(folder.path() / "turn.wav", voice, voiceprintBenchSentences[index]));
        }
        const auto total = static_cast<std::size_t>(voiceprintBenchSeconds * voiceprintBenchRate);
        std::mt19937 random(7);
        std::uniform_int_distribution<int> pauseMilliseconds(300, 1500);
        const std::size_t perVoice = voiceprintBenchSentences.size();
        for (std::size_t index = 0; samples.size() < total; ++index) {
            samples.insert(samples.end(),
                           static_cast<std::size_t>(pauseMilliseconds(random)) * voiceprintBenchRate / 1000, 0.0F);
            const auto& turn = turns[(index % 2) * perVoice + (index / 2) % perVoice];
            samples.insert(samples.end(), turn.begin(), turn.end());
        }
        samples.resize(total);
        voiceprintBenchWriteTrack(track, samples);
    }
};

VoiceprintBenchSetUp& voiceprintBenchSetUp() {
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
    state.counters["realTimeFactor"] = seconds / iterations / voiceprintBenchSeconds;
    state.counters["goal"] = voiceprintBenchGoal;
    state.counters["speakers"] = speakers / iterations;
    state.counters["segments"] = segments / iterations;
}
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
