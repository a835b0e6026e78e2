// Replay of saved chunks into an instant speech session: audio seconds per
// CPU second, beside the same chunk files read with libsndfile directly in
// the same 4096-frame blocks.

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include "AurenMeeting/Live/Replay/TrackReplayer.hpp"
#include "AurenMeetingTests/ReplayTestSupport.hpp"
#include "AurenSpeech/SpeechBenchSupport.hpp"
#include "MeetingBenchSupport.hpp"

namespace auren {
namespace {

constexpr int chunkCount = 10;
constexpr double chunkSeconds = 30;  // as the recorder writes them: 300 s of 48 kHz mono

struct SavedTrack {
    testsupport::ReplaySessionFixture session;
    std::vector<std::filesystem::path> files;

    SavedTrack() {
        for (int i = 0; i < chunkCount; ++i) {
            files.push_back(session.addTone("mic", "c" + std::to_string(i), i * chunkSeconds, chunkSeconds, 48000));
        }
    }
};

const SavedTrack& savedTrack() {
    static const SavedTrack track;
    return track;
}

// With the standard limits every append is a limited step: the appends of a
// chunk run as one job on a worker, each watched from its own start by one
// call on the pool's timer. Without limits each append is a plain call. The
// bound of the limited replay is the replay without limits.
void TrackReplayerInstantSession(benchmark::State& state, bool limited) {
    const auto& track = savedTrack();
    const auto timeouts = limited ? std::optional(StopTimeouts::standard) : std::nullopt;
    bench::measureAudioPerCPU(state, chunkCount * chunkSeconds, [&] {
        benchmark::DoNotOptimize(TrackReplayer::replay({.directory = track.session.folder(),
                                                        .track = "mic",
                                                        .locale = "en-US",
                                                        .backend = SpeechBackend::speech,
                                                        .makeSpeech = bench::instantFactory(),
                                                        .timeouts = timeouts,
                                                        .workers = WorkerPool::current(),
                                                        .env = SystemEnv::host()}));
    });
}
BENCHMARK_CAPTURE(TrackReplayerInstantSession, standardLimits, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(TrackReplayerInstantSession, noLimits, false)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bound: the chunk files read with libsndfile in 4096-frame blocks.
void TrackReplayerBoundLibsndfileRead(benchmark::State& state) {
    const auto& track = savedTrack();
    std::vector<float> buffer(4096);
    bench::measureAudioPerCPU(state, chunkCount * chunkSeconds, [&] {
        for (const auto& file : track.files) {
            SF_INFO info{};
            SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
            while (sf_readf_float(sound, buffer.data(), 4096) > 0) benchmark::DoNotOptimize(buffer.data());
            sf_close(sound);
        }
    });
}
BENCHMARK(TrackReplayerBoundLibsndfileRead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace auren
