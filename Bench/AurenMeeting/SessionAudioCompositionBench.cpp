// A meeting played back in the review: one hour on two tracks, 240 chunks of
// 30 s at 48 kHz, written by the recorder's chunk writer. Laying out the
// playback is measured beside opening and closing the same files with
// libsndfile (target: ours within 1.5x); reading the whole playback as the
// player pulls it beside decoding every chunk alone (target: within 2x).

#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenAudio/Recording/AudioChunkWriter.hpp"
#include "AurenMeeting/Workspace/Review/Playback/CompositionReader.hpp"
#include "AurenMeeting/Workspace/Review/Playback/SessionAudioComposition.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace {

namespace fs = std::filesystem;

// 120 chunks of 30 s make the hour on each track, and one chunk is 1,440,000 samples.
constexpr double chunkSeconds = 30;
constexpr int chunksPerTrack = 120;
constexpr double rate = 48000;

class HourMeeting {
public:
    HourMeeting() {
        std::string pattern = (fs::temp_directory_path() / "auren-playback-bench-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so it needs the string's own
        // writable buffer, and the root is taken from the string only afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        using namespace auren;
        const auto archive = SessionArchive::create(root_, {.name = "Weekly",
                                                            .source = AudioSource::microphoneAndSystem,
                                                            .locale = "en-US",
                                                            .backend = SpeechBackend::speech,
                                                            .env = SystemEnv::host()});
        {
            // The inner block finishes and destroys the writer before the manifest is read, so the
            // chunk list is taken after the last append.
            AudioChunkWriter writer(archive, chunkSeconds, true);
            const auto frames = static_cast<std::size_t>(chunkSeconds * rate);
            std::vector<float> mic(frames);
            std::vector<float> system(frames);
            for (std::size_t i = 0; i < frames; ++i) {
                // Square waves of 100 Hz and 150 Hz, with periods of 480 and 320 samples. Both
                // periods divide a chunk's 1,440,000 samples evenly, so the same buffers can be
                // appended for every chunk without a jump in the wave at the joins.
                mic[i] = 0.2f * static_cast<float>((i % 480) < 240 ? 1 : -1);
                system[i] = 0.1f * static_cast<float>((i % 320) < 160 ? 1 : -1);
            }
            for (int chunk = 0; chunk < chunksPerTrack; ++chunk) {
                const double start = chunk * chunkSeconds;
                writer.append(CapturedAudio{"mic", PCMFrame(mic, rate, 1, start)});
                writer.append(CapturedAudio{"system", PCMFrame(system, rate, 1, start)});
            }
            writer.finish();
        }
        folder_ = archive->directory();
        manifest_ = SessionArchive::readManifest(folder_, SystemEnv::host());
        // The paths cover the chunks of both tracks in the manifest's order; the two bounds open
        // exactly these files.
        for (const SessionChunk& chunk : manifest_.chunks) paths_.push_back(folder_ / chunk.relativePath);
    }
    ~HourMeeting() {
        // The overload with an error code reports a failed removal there instead of throwing out
        // of the destructor.
        std::error_code error;
        fs::remove_all(root_, error);
    }
    // The object owns its folder on disk; a copy would delete it from under the other when
    // destroyed.
    HourMeeting(const HourMeeting&) = delete;
    HourMeeting& operator=(const HourMeeting&) = delete;

    const fs::path& folder() const { return folder_; }
    const auren::SessionManifest& manifest() const { return manifest_; }
    const std::vector<fs::path>& paths() const { return paths_; }

private:
    using SessionChunk = auren::AudioChunkRecord;
    fs::path root_;
    fs::path folder_;
    auren::SessionManifest manifest_;
    std::vector<fs::path> paths_;
};

const HourMeeting& meeting() {
    // Made on the first call and removed at process exit. Each benchmark calls this before its
    // timed loop, so writing the hour is never measured, and all four work on the same files.
    static const HourMeeting made;
    return made;
}

void BM_PlaybackMakeOurs(benchmark::State& state) {
    const HourMeeting& hour = meeting();
    for (auto _ : state) {
        const auto playback = auren::SessionAudioComposition::makePlayback(hour.folder(), hour.manifest(),
                                                                           auren::SystemEnv::host());
        benchmark::DoNotOptimize(playback.composition.durationTicks);
    }
    // Items are chunk files, 240 an iteration, counted the same way in the bound so that the two
    // rates compare directly.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(hour.paths().size()));
}

void BM_PlaybackMakeBoundOpenAndClose(benchmark::State& state) {
    const HourMeeting& hour = meeting();
    for (auto _ : state) {
        for (const fs::path& path : hour.paths()) {
            SF_INFO info{};
            SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
            benchmark::DoNotOptimize(info.frames);
            // sf_open returns null when it fails, and only an opened file may be closed.
            if (file != nullptr) sf_close(file);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(hour.paths().size()));
}

void BM_PlaybackReadOurs(benchmark::State& state) {
    const HourMeeting& hour = meeting();
    const auto playback = auren::SessionAudioComposition::makePlayback(hour.folder(), hour.manifest(),
                                                                       auren::SystemEnv::host());
    std::vector<float> block(4096);
    for (auto _ : state) {
        // Reading runs forward until nothing is left, so each iteration needs a new reader to
        // start from the beginning. Making it is part of the measured time, while laying out the
        // playback is not.
        auren::CompositionReader reader(playback, auren::SystemEnv::host());
        while (reader.read(block) > 0) benchmark::DoNotOptimize(block.data());
    }
    // 3,600 s times 48,000 samples times 4 bytes is 691.2 MB, the length of one track as mono
    // floats. The bound uses the same figure, so the two rates differ only by time.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(chunksPerTrack * chunkSeconds * rate) * 4);
}

void BM_PlaybackReadBoundDecodeAlone(benchmark::State& state) {
    const HourMeeting& hour = meeting();
    std::vector<float> block(4096);
    for (auto _ : state) {
        for (const fs::path& path : hour.paths()) {
            SF_INFO info{};
            SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
            if (file == nullptr) continue;
            // The count passed here is in frames, not floats. The chunks are mono, so 4,096 frames
            // just fill the block; files with more channels would overrun it unless the count were
            // divided by the channels.
            while (sf_readf_float(file, block.data(), static_cast<sf_count_t>(block.size())) > 0) {
                benchmark::DoNotOptimize(block.data());
            }
            sf_close(file);
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(chunksPerTrack * chunkSeconds * rate) * 4);
}

}  // namespace

BENCHMARK(BM_PlaybackMakeOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaybackMakeBoundOpenAndClose)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaybackReadOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaybackReadBoundDecodeAlone)->Unit(benchmark::kMillisecond);
