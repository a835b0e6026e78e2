// One language pass over 10 minutes of saved audio (20 chunks of 30 s of
// 48 kHz mono) into instant speech sessions, with the standard limits:
// audio seconds per CPU second, beside the track replay alone on the same
// chunks, which is its bound (the pass adds the counting of every frame,
// its progress and the sorting of the segments).

#include <benchmark/benchmark.h>

#include <functional>
#include <optional>
#include <string>

#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguagePasses.hpp"
#include "AurenMeeting/Live/Replay/TrackReplayer.hpp"
#include "AurenMeetingTests/ReplayTestSupport.hpp"
#include "AurenSpeech/SpeechBenchSupport.hpp"
#include "MeetingBenchSupport.hpp"

namespace auren {
namespace {

constexpr int languagePassChunks = 20;
constexpr double languagePassChunkSeconds = 30;

struct LanguagePassSession {
    testsupport::ReplaySessionFixture session;

    LanguagePassSession() {
        for (int i = 0; i < languagePassChunks; ++i)
            session.addTone("mic", "c" + std::to_string(i), i * languagePassChunkSeconds, languagePassChunkSeconds,
                            48000);
    }
};

const testsupport::ReplaySessionFixture& languagePassSession() {
    static const LanguagePassSession saved;
    return saved.session;
}

void LanguagePassEnglishTenMinutes(benchmark::State& state) {
    const auto& session = languagePassSession();
    LanguageStage::Request request{.env = SystemEnv::host()};
    request.session = session.folder();
    request.manifest = SessionArchive::readManifest(session.folder(), SystemEnv::host());
    LanguageDetectionDependencies dependencies;
    dependencies.makeSpeech = bench::instantFactory();
    dependencies.timeouts = StopTimeouts::standard;
    double last = 0;
    bench::measureAudioPerCPU(state, languagePassChunks * languagePassChunkSeconds, [&] {
        benchmark::DoNotOptimize(
            LanguageStage::transcription("en-US", {"mic"}, {.request = request, .dependencies = dependencies},
                                         [&last](double fraction) { last = fraction; }));
    });
    if (last != 1.0) state.SkipWithError("the pass did not report all of its audio");
}
BENCHMARK(LanguagePassEnglishTenMinutes)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bound: the same chunks through TrackReplayer.replay alone.
void LanguagePassBoundTrackReplay(benchmark::State& state) {
    const auto& session = languagePassSession();
    bench::measureAudioPerCPU(state, languagePassChunks * languagePassChunkSeconds, [&] {
        benchmark::DoNotOptimize(TrackReplayer::replay({.directory = session.folder(),
                                                        .track = "mic",
                                                        .locale = "en-US",
                                                        .backend = SpeechBackend::speech,
                                                        .makeSpeech = bench::instantFactory(),
                                                        .timeouts = StopTimeouts::standard,
                                                        .workers = WorkerPool::current(),
                                                        .env = SystemEnv::host()}));
    });
}
BENCHMARK(LanguagePassBoundTrackReplay)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace auren
