// Labelling the speakers of a recorded 60-minute call on two tracks (9,000
// words, one speaker at a time at 150 words a minute; a scripted diarizer
// that answers at once): rendering both tracks into derived/, diarizing, building and
// publishing the run under the speaker lock, beside rendering both tracks
// alone, which is the bulk of the work. The call's echo analysis is stored
// beforehand: it is a stage of its own with its own benchmark.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AurenAudio/Recording/AudioChunkWriter.hpp"
#include "AurenAudio/Rendering/TrackRenderer.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/MeetingPostProcessor.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Echo/EchoAnalysisStage.hpp"
#include "AurenSpeakers/Run/FakeDiarizer.hpp"
#include "AurenStorage/Files/FreeSpace.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace {

// The sample rate doubles as the number of samples written a second: the fixture fills buffers of
// this length, one for each second of the call.
constexpr std::int64_t labelBenchRate = 16000;
constexpr std::int64_t labelBenchSeconds = 3600;
constexpr double labelBenchWordSeconds = 0.4;
constexpr int labelBenchWordsPerSegment = 10;

// The value depends only on the index and the salt, so every run hears the same audio. The
// unsigned arithmetic wraps by definition, where a signed product could overflow. The top 53 bits
// divided by 2^53 give a fraction below 1, stretched to run from -1 to 1.
float labelBenchNoise(std::int64_t index, std::uint64_t salt) {
    std::uint64_t x = static_cast<std::uint64_t>(index) * 0x9E3779B97F4A7C15ull + salt;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    return static_cast<float>(static_cast<double>(x >> 11) / 9007199254740992.0 * 2 - 1);
}

// Words of `track` from `start`, 0.4 s each.
auren::TranscriptSegment labelBenchSegment(const std::string& track, int serial, double start) {
    auren::TranscriptSegment segment;
    segment.id = track + "-" + std::to_string(serial);
    segment.track = track;
    segment.start = start;
    for (int w = 0; w < labelBenchWordsPerSegment; ++w) {
        const std::string text = "word" + std::to_string(w);
        if (!segment.text.empty()) segment.text += ' ';
        const double at = start + w * labelBenchWordSeconds;
        // The offset is read after the space is added and before the word is, so it points at the
        // word's first byte: "word1" gets offset 6 and length 5. Appending the text earlier would
        // shift every offset. Each word ends 0.05 s before the next one starts.
        segment.words.push_back(auren::TimedWord{text, at, at + 0.35, static_cast<std::int64_t>(segment.text.size()),
                                                 static_cast<std::int64_t>(text.size()), std::nullopt});
        segment.text += text;
    }
    // The segment lasts its full 4 s, so it ends 0.05 s after its last word, which runs from 3.6
    // to 3.95 s.
    segment.end = start + labelBenchWordsPerSegment * labelBenchWordSeconds;
    return segment;
}

// Answers every track with three speakers taking turns of 7 s.
class LabelBenchDiarizer final : public auren::SpeakerDiarizer {
public:
    auren::DiarizationEngineInfo engineInfo() override { return auren::FakeDiarizer::fakeInfo(); }
    // The request and the stop token are ignored, so both tracks get identical turns and a stop
    // has no effect here. Progress goes straight to 1.0 before the answer is returned.
    auren::DiarizerOutput diarize(const auren::DiarizationRequest&, const Progress& progress, std::stop_token) override {
        progress(1.0);
        return auren::FakeDiarizer::alternating({"A", "B", "C"}, 7.0, static_cast<double>(labelBenchSeconds), 8);
    }
};

// A recorded call in a folder of its own, removed at the end.
struct LabelBenchCall {
    std::filesystem::path root;
    std::filesystem::path session;
    auren::SessionManifest manifest;
    auren::Transcript transcript;

    LabelBenchCall() {
        // The process id keeps benchmarks running at the same time in separate folders. Within one
        // process the path is the same for every call, so one call must be destroyed before the
        // next is built.
        root = std::filesystem::temp_directory_path() / ("label-speakers-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root);
        auto archive = auren::SessionArchive::create(root, {.name = "Call",
                                                            .source = auren::AudioSource::microphoneAndSystem,
                                                            .locale = "en-US",
                                                            .backend = auren::SpeechBackend::speech,
                                                            .env = auren::SystemEnv::host()});
        session = archive->directory();
        {
            // The writer has a block of its own, so it is finished and destroyed before the
            // archive is finished below.
            auren::AudioChunkWriter writer(archive, 30, false);
            // One second of each track is held at a time and overwritten, instead of 57.6 million
            // samples a track.
            std::vector<float> mic(static_cast<std::size_t>(labelBenchRate));
            std::vector<float> system(mic.size());
            for (std::int64_t second = 0; second < labelBenchSeconds; ++second) {
                for (std::int64_t k = 0; k < labelBenchRate; ++k) {
                    // The index counts from the start of the call (second 2, sample 5 is 32005),
                    // so the noise does not restart every second. The different salts keep the two
                    // tracks from carrying the same signal.
                    mic[static_cast<std::size_t>(k)] = 0.1f * labelBenchNoise(second * labelBenchRate + k, 1);
                    system[static_cast<std::size_t>(k)] = 0.1f * labelBenchNoise(second * labelBenchRate + k, 2);
                }
                const double at = static_cast<double>(second);
                writer.append(auren::CapturedAudio{"mic", auren::PCMFrame(mic, labelBenchRate, 1, at)});
                writer.append(auren::CapturedAudio{"system", auren::PCMFrame(system, labelBenchRate, 1, at)});
            }
            writer.finish();
        }
        transcript.id = "R1";
        transcript.locale = "en-US";
        int serial = 0;
        const double segmentSeconds = labelBenchWordsPerSegment * labelBenchWordSeconds;
        // Each round covers 8 s, the microphone speaking for the first 4 and the system for the
        // next 4. The last round starts at 3592 and just fits, which makes 450 rounds and 900
        // segments. The serial is shared, giving "mic-1", "system-2", "mic-3".
        for (double start = 0; start + 2 * segmentSeconds <= labelBenchSeconds; start += 2 * segmentSeconds) {
            transcript.segments.push_back(labelBenchSegment("mic", ++serial, start));
            transcript.segments.push_back(labelBenchSegment("system", ++serial, start + segmentSeconds));
        }
        archive->saveTranscript(transcript, false);
        archive->finish("complete", false);
        // Read back only after the archive is finished, since the echo analysis and both
        // benchmarks work from this copy.
        manifest = auren::SessionArchive::readManifest(session, auren::SystemEnv::host());
        auren::EchoAnalysisStage::analyze({.session = session, .manifest = manifest, .env = auren::SystemEnv::host()});
    }
    ~LabelBenchCall() { std::filesystem::remove_all(root); }
};

void labelBenchFactor(benchmark::State& state) {
    // The inverted rate is elapsed time over audio time, so lower is faster: 36 s for the 3600 s
    // call gives 0.01.
    state.counters["realTimeFactor"] =
        benchmark::Counter(static_cast<double>(labelBenchSeconds) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LabelSpeakersHourCallOurs(benchmark::State& state) {
    // Built before the loop, so writing the audio and analysing the echo stay outside the timing.
    const LabelBenchCall call;
    auren::PostProcessingOptions options;
    options.othersInRoom = true;
    const auren::MeetingPostProcessor processor(
        {.diarizer = std::make_shared<LabelBenchDiarizer>(),
         .freeSpace = std::make_shared<auren::FixedFreeSpace>(std::int64_t{1} << 50),
         .workers = auren::WorkerPool::current(),
         .env = auren::SystemEnv::host()},
        options);
    std::map<std::string, double> stageSeconds;
    for (auto _ : state) {
        // A new journal and recorder for each iteration keep the outcomes to that iteration's
        // stages; a shared recorder would have earlier ones added again.
        auto journal = std::make_shared<auren::ProcessingJournal>(
            call.session, auren::PostProcessingRecord{}, nullptr,
            auren::ProcessingJournal::Effects::live(auren::SystemEnv::host()));
        auren::StageRecorder recorder(journal);
        const auren::SpeakerResult result = processor.labelSpeakers(call.session, call.manifest, call.transcript, recorder);
        if (!result.published) state.SkipWithError("no run was published");
        for (const auren::StageOutcome& outcome : recorder.outcomes()) stageSeconds[outcome.stage.rawValue] += outcome.seconds;
    }
    labelBenchFactor(state);
    // Each stage's own seconds an iteration.
    for (const auto& [stage, seconds] : stageSeconds) {
        state.counters[stage + "Seconds"] = seconds / static_cast<double>(state.iterations());
    }
}
// One iteration, because the call is built once outside the loop and a second pass would find the
// first one's results in its folder. Real time also covers work done on the pool's threads, which
// the main thread's CPU time would miss.
BENCHMARK(BM_LabelSpeakersHourCallOurs)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_LabelSpeakersHourCallBoundRenderBoth(benchmark::State& state) {
    const LabelBenchCall call;
    for (auto _ : state) {
        // The tracks are rendered one after the other, so the bound is the sum of both renders.
        for (const char* track : {"mic", "system"}) {
            benchmark::DoNotOptimize(
                auren::TrackRenderer::render({.session = call.session,
                                              .manifest = call.manifest,
                                              .track = track,
                                              .to = auren::SessionPaths::render(track, call.session),
                                              .compressGapsLongerThan = 60,
                                              .keptSilence = 5,
                                             .env = auren::SystemEnv::host()}));
        }
    }
    labelBenchFactor(state);
}
BENCHMARK(BM_LabelSpeakersHourCallBoundRenderBoth)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
