// A meeting played back in the review at 1.5x: one hour on two tracks, 240
// chunks of 30 s at 48 kHz, written by the recorder's chunk writer, played
// through the player's feed (the composition's reader and the streaming tempo
// change on the feed's thread) into a null output that takes every frame as
// soon as it is made, beside the composition's reader reading the same hour
// (target: ours within 2x).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenAppModel/Review/PlaybackFeed.hpp"
#include "AurenAudio/Recording/AudioChunkWriter.hpp"
#include "AurenMeeting/Workspace/Review/Playback/CompositionReader.hpp"
#include "AurenMeeting/Workspace/Review/Playback/SessionAudioComposition.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace {

namespace fs = std::filesystem;

// 120 chunks of 30 s make 3,600 s on each track, so two tracks give 240 chunks.
constexpr double chunkSeconds = 30;
constexpr int chunksPerTrack = 120;
constexpr double rate = 48000;

// Records the hour once in its constructor and then holds only the playback made from the session
// on disk. The folder must live as long as the playback, whose audio files lie in it.
class HourPlayback {
public:
    HourPlayback() {
        std::string pattern = (fs::temp_directory_path() / "auren-player-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        using namespace auren;
        const auto archive = SessionArchive::create(root_, {.name = "Weekly",
                                                            .source = AudioSource::microphoneAndSystem,
                                                            .locale = "en-US",
                                                            .backend = SpeechBackend::speech,
                                                            .env = SystemEnv::host()});
        {
            // The inner block ends the writer's life before the manifest is read.
            AudioChunkWriter writer(archive, chunkSeconds, true);
            const auto frames = static_cast<std::size_t>(chunkSeconds * rate);
            std::vector<float> mic(frames);
            std::vector<float> system(frames);
            // Square waves: a period of 480 frames at 48 kHz is 100 Hz for the mic, and 320 frames
            // is 150 Hz for the system track. Both periods divide the 1,440,000 frames of a chunk,
            // so the waves run on unbroken from one chunk to the next.
            for (std::size_t i = 0; i < frames; ++i) {
                mic[i] = 0.2f * static_cast<float>((i % 480) < 240 ? 1 : -1);
                system[i] = 0.1f * static_cast<float>((i % 320) < 160 ? 1 : -1);
            }
            for (int chunk = 0; chunk < chunksPerTrack; ++chunk) {
                // Starts lie end to end: chunk 0 at 0 s, chunk 1 at 30 s, the last at 3,570 s.
                const double start = chunk * chunkSeconds;
                writer.append(CapturedAudio{"mic", PCMFrame(mic, rate, 1, start)});
                writer.append(CapturedAudio{"system", PCMFrame(system, rate, 1, start)});
            }
            // Must come before readManifest below, so that the last chunks are complete when the
            // manifest is read.
            writer.finish();
        }
        playback_ = SessionAudioComposition::makePlayback(
            archive->directory(), SessionArchive::readManifest(archive->directory(), SystemEnv::host()),
            SystemEnv::host());
    }
    ~HourPlayback() {
        std::error_code error;
        fs::remove_all(root_, error);
    }
    HourPlayback(const HourPlayback&) = delete;
    HourPlayback& operator=(const HourPlayback&) = delete;

    const auren::SessionAudioComposition::Playback& playback() const { return playback_; }

private:
    fs::path root_;
    auren::SessionAudioComposition::Playback playback_;
};

// Built on the first call and shared by both benchmarks, which call it before their loops, so
// writing the hour is never timed. The folder is removed when the process exits.
const HourPlayback& hour() {
    static const HourPlayback made;
    return made;
}

// 3,600 s x 48,000 frames x 4 bytes for one float each is 691,200,000 bytes. Both benchmarks count
// this hour of source audio, although at 1.5x the feed gives out only about 40 minutes, so their
// byte rates compare directly.
constexpr std::int64_t hourBytes = static_cast<std::int64_t>(chunksPerTrack * chunkSeconds * rate) * 4;

void BM_PlayerFeedHourOurs(benchmark::State& state) {
    const auto& playback = hour().playback();
    const auren::SystemEnv env = auren::SystemEnv::system();
    std::vector<float> block(4096);
    for (auto _ : state) {
        auren::PlaybackFeed feed({.playback = playback, .env = env});
        feed.setTempo(1.5);
        // A new feed starts from the top in each iteration, with the tempo set before the seek.
        // The loop then ends on finished() and not on what pull() returns.
        feed.seek(0, {});
        while (!feed.finished()) benchmark::DoNotOptimize(feed.pull(block));
    }
    state.SetBytesProcessed(state.iterations() * hourBytes);
}

void BM_PlayerFeedHourBoundReader(benchmark::State& state) {
    const auto& playback = hour().playback();
    std::vector<float> block(4096);
    for (auto _ : state) {
        // A reader runs through the hour once, so each iteration needs its own; a read of 0 marks
        // the end.
        auren::CompositionReader reader(playback, auren::SystemEnv::host());
        while (reader.read(block) > 0) benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(state.iterations() * hourBytes);
}

}  // namespace

// Real time, because the feed works on its own thread, whose CPU time this thread's clock would
// leave out.
BENCHMARK(BM_PlayerFeedHourOurs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlayerFeedHourBoundReader)->Unit(benchmark::kMillisecond)->UseRealTime();
