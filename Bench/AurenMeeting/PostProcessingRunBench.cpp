// One whole post-processing run of a recorded 60-minute call on two tracks
// (9,000 words, one side at a time; the far side heard back on the
// microphone; no screen text; a scripted diarizer that answers at once):
// the session's checks and postprocess.json, the transcript read, the
// languages, live hints and word fixes with nothing to do, the tracks
// rendered into derived/, diarizing, publishing the speaker run, the echo
// check on the renders and the export files; beside rendering both tracks
// and analysing their echo alone, which is the bulk of the work.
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

// Both tracks are synthesised from absolute sample indexes at this rate: 3,600 s times 16,000
// gives 57.6 million samples a track.
constexpr std::int64_t runBenchRate = 16000;
constexpr std::int64_t runBenchSeconds = 3600;
// Ten words of 0.4 s make a segment of 4 s, the same 4 s for which each side makes noise in the
// audio. Changing the word length or the words per segment alone would move the transcript off the
// sound.
constexpr double runBenchWordSeconds = 0.4;
constexpr int runBenchWordsPerSegment = 10;

// The value depends on the index and the salt alone, with no running state. That is what lets the
// microphone recompute the far side at an earlier index and get an exact delayed copy; a stateful
// generator would break the echo.
float runBenchNoise(std::int64_t index, std::uint64_t salt) {
    std::uint64_t x = static_cast<std::uint64_t>(index) * 0x9E3779B97F4A7C15ull + salt;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    // The shift keeps the top 53 bits, which a double holds exactly. Dividing by 2^53 gives 0 up
    // to 1, and the rest stretches that to -1 up to 1.
    return static_cast<float>(static_cast<double>(x >> 11) / 9007199254740992.0 * 2 - 1);
}

// The far side talks 4 s of every 8, the room the other 4 s; the microphone
// hears the far side at 0.3, 120 ms late.
float runBenchSystem(std::int64_t i) {
    // The microphone asks for indexes below zero during its first 1,920 samples. The remainder of
    // a negative index is never positive, so without this line it would pass the test below and
    // yield noise from before the call began.
    if (i < 0) return 0;
    // The period is 128,000 samples and the first 64,000 are noise. Sample 70,000, at 4.375 s,
    // falls in the silent half and is exactly zero.
    return (i % (8 * runBenchRate)) < 4 * runBenchRate ? 0.2f * runBenchNoise(i, 1) : 0.0f;
}

float runBenchMicrophone(std::int64_t i) {
    // This is the opposite test to the far side's, so the two sources never sound at the same
    // index. Only the delayed echo reaches 120 ms into the room's half.
    const float room = (i % (8 * runBenchRate)) >= 4 * runBenchRate ? 0.1f * runBenchNoise(i, 2) : 0.0f;
    // 1,920 samples at 16,000 a second are the 120 ms. The echo peaks at 0.3 times 0.2, or 0.06,
    // against 0.1 for the room. The last term is a faint noise floor, all that is heard in the
    // first 120 ms; its own salt keeps it unrelated to the other two.
    return 0.3f * runBenchSystem(i - 1920) + room + 1e-4f * runBenchNoise(i, 3);
}

// Words of `track` from `start`, 0.4 s each.
auren::TranscriptSegment runBenchSegment(const std::string& track, int serial, double start) {
    auren::TranscriptSegment segment;
    segment.id = track + "-" + std::to_string(serial);
    segment.track = track;
    segment.start = start;
    for (int w = 0; w < runBenchWordsPerSegment; ++w) {
        const std::string text = "word" + std::to_string(w);
        // The space goes in before the word's offset is taken from the text's size, so the offset
        // points at the word itself: "word0" lies at 0 and "word1" at 6.
        if (!segment.text.empty()) segment.text += ' ';
        const double at = start + w * runBenchWordSeconds;
        // Byte sizes serve as offsets and lengths because the words are plain ASCII; accented text
        // would need its UTF-16 units counted. Each word ends 0.05 s before the next begins.
        segment.words.push_back(auren::TimedWord{text, at, at + 0.35, static_cast<std::int64_t>(segment.text.size()),
                                                 static_cast<std::int64_t>(text.size()), std::nullopt});
        segment.text += text;
    }
    segment.end = start + runBenchWordsPerSegment * runBenchWordSeconds;
    return segment;
}

// Answers every track with three speakers taking turns of 7 s.
class RunBenchDiarizer final : public auren::SpeakerDiarizer {
public:
    auren::DiarizationEngineInfo engineInfo() override { return auren::FakeDiarizer::fakeInfo(); }
    auren::DiarizerOutput diarize(const auren::DiarizationRequest&, const Progress& progress,
                                  std::stop_token) override {
        // Completion is reported once. The request and the stop token are not read, so both tracks
        // get the same turns over the whole hour.
        progress(1.0);
        return auren::FakeDiarizer::alternating({"A", "B", "C"}, 7.0, static_cast<double>(runBenchSeconds), 8);
    }
};

// A recorded call in a folder of its own, removed at the end.
struct RunBenchCall {
    std::filesystem::path root;
    std::filesystem::path session;
    auren::SessionManifest manifest;

    RunBenchCall() {
        // The process number keeps benches running at the same time apart. Within one process each
        // call uses the same path, so one must be destroyed before the next is made.
        root = std::filesystem::temp_directory_path() / ("postprocessing-run-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root);
        auto archive = auren::SessionArchive::create(root, {.name = "Call",
                                                            .source = auren::AudioSource::microphoneAndSystem,
                                                            .locale = "en-US",
                                                            .backend = auren::SpeechBackend::speech,
                                                            .env = auren::SystemEnv::host()});
        session = archive->directory();
        {
            auren::AudioChunkWriter writer(archive, 30, false);
            // One second of samples a track is filled again and again, so these buffers never hold
            // the hour.
            std::vector<float> mic(static_cast<std::size_t>(runBenchRate));
            std::vector<float> system(mic.size());
            for (std::int64_t second = 0; second < runBenchSeconds; ++second) {
                for (std::int64_t k = 0; k < runBenchRate; ++k) {
                    mic[static_cast<std::size_t>(k)] = runBenchMicrophone(second * runBenchRate + k);
                    system[static_cast<std::size_t>(k)] = runBenchSystem(second * runBenchRate + k);
                }
                // Both tracks get the same start time for each second; the echo's 120 ms delay
                // rests on that alignment.
                const double at = static_cast<double>(second);
                writer.append(auren::CapturedAudio{"mic", auren::PCMFrame(mic, runBenchRate, 1, at)});
                writer.append(auren::CapturedAudio{"system", auren::PCMFrame(system, runBenchRate, 1, at)});
            }
            writer.finish();
        }
        auren::Transcript transcript;
        transcript.id = "R1";
        transcript.locale = "en-US";
        int serial = 0;
        const double segmentSeconds = runBenchWordsPerSegment * runBenchWordSeconds;
        // Each pass covers 8 s, the far side first and then the microphone, as in the audio. The
        // last start is 3,592 s, so 450 passes give 900 segments.
        for (double start = 0; start + 2 * segmentSeconds <= runBenchSeconds; start += 2 * segmentSeconds) {
            transcript.segments.push_back(runBenchSegment("system", ++serial, start));
            transcript.segments.push_back(runBenchSegment("mic", ++serial, start + segmentSeconds));
        }
        archive->saveTranscript(transcript, false);
        archive->finish("complete", false);
        // The manifest is read back only after the archive is finished, so that rendering works
        // from what the finished session has on disk.
        manifest = auren::SessionArchive::readManifest(session, auren::SystemEnv::host());
    }
    ~RunBenchCall() { std::filesystem::remove_all(root); }

    auren::RenderedTrack render(const std::string& track) const {
        return auren::TrackRenderer::render({.session = session,
                                             .manifest = manifest,
                                             .track = track,
                                             .to = auren::SessionPaths::render(track, session),
                                             .compressGapsLongerThan = 60,
                                             .keptSilence = 5,
                                             .env = auren::SystemEnv::host()});
    }
};

void runBenchFactor(benchmark::State& state) {
    // The counter is seconds of call divided by elapsed time, then inverted: a run of 36 s over
    // the 3,600 s call shows 0.01, and lower is faster.
    state.counters["realTimeFactor"] =
        benchmark::Counter(static_cast<double>(runBenchSeconds) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PostProcessingRunHourCallOurs(benchmark::State& state) {
    const RunBenchCall call;
    // A fixed 2^50 bytes of free space stands in for the real disk, so the machine's own free
    // space does not decide the outcome.
    const auren::MeetingPostProcessor processor(
        {.diarizer = std::make_shared<RunBenchDiarizer>(),
         .freeSpace = std::make_shared<auren::FixedFreeSpace>(std::int64_t{1} << 50),
         .workers = auren::WorkerPool::current(),
         .env = auren::SystemEnv::host()},
        auren::PostProcessingOptions{});
    std::map<std::string, double> stageSeconds;
    for (auto _ : state) {
        const auren::PostProcessingRecord record =
            processor.run(call.session, nullptr, [](const auren::PostProcessingProgress&) {});
        if (record.state != auren::PostProcessingState::succeeded) {
            state.SkipWithError(
                ("the run ended " + record.state.rawValue + ": " + record.message.value_or("")).c_str());
        }
        for (const auren::StageOutcome& outcome : record.stages) {
            stageSeconds[outcome.stage.rawValue] += outcome.seconds;
        }
    }
    runBenchFactor(state);
    // Each stage's own seconds an iteration.
    for (const auto& [stage, seconds] : stageSeconds) {
        state.counters[stage + "Seconds"] = seconds / static_cast<double>(state.iterations());
    }
}
// One iteration means the processor meets a session it has not yet processed. Wall-clock time is
// used because work on the pool's threads would not show in the calling thread's CPU time.
BENCHMARK(BM_PostProcessingRunHourCallOurs)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_PostProcessingRunHourCallBoundRenderAndEcho(benchmark::State& state) {
    const RunBenchCall call;
    for (auto _ : state) {
        const auren::RenderedTrack mic = call.render("mic");
        const auren::RenderedTrack system = call.render("system");
        benchmark::DoNotOptimize(auren::EchoAnalysisStage::analyze(
            {.session = call.session,
             .manifest = call.manifest,
             .microphone = mic,
             .system = system,
             .env = auren::SystemEnv::host()}));
    }
    runBenchFactor(state);
}
BENCHMARK(BM_PostProcessingRunHourCallBoundRenderAndEcho)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
