// An hour of mic and system audio (48 kHz mono, 0.1 s frames) through the
// chunk writer pump into the chunk writer of a real session on disk: CPU
// seconds of the whole process per audio hour, beside the bound of writing
// the same 16-bit PCM with plain write() calls and one fsync per 30 s chunk.
// The longest push() is reported too: producers must never wait for the disk.
// A second bound adds what registering a chunk costs by itself (the session
// archive reads every chunk back to store its SHA-256 digest).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "AurenAudio/Recording/AudioChunkWriter.hpp"
#include "AurenAudio/Recording/ChunkWriterPump.hpp"
#include "AurenAudio/Values/PCM16.hpp"
#include "AurenStorage/Files/ChunkFile.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "Support/StorageTestSupport.hpp"

namespace {

using namespace auren;

constexpr std::size_t framesPerBlock = 4800;  // 0.1 s at 48 kHz
constexpr int blocksPerHour = 36000;
constexpr int blocksPerChunk = 300;           // 30 s
const char* const tracks[] = {"mic", "system"};

std::shared_ptr<const std::vector<float>> block() {
    auto samples = std::make_shared<std::vector<float>>(framesPerBlock);
    for (std::size_t i = 0; i < framesPerBlock; ++i) (*samples)[i] = static_cast<float>(i % 96) / 96.0F - 0.5F;
    return samples;
}

bool backlogOver(const ChunkWriterPump& pump, double seconds) {
    for (const auto& [track, queued] : pump.backlogSeconds()) {
        if (queued > seconds) return true;
    }
    return false;
}

void report(benchmark::State& state) {
    // With process CPU time measured, the rate counter is per CPU second; its
    // inverse is CPU seconds per audio hour.
    state.counters["cpu_s_per_audio_hour"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["share_of_one_core_pct"] = benchmark::Counter(
        36.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ChunkWriter_HourOfMicAndSystem(benchmark::State& state) {
    const bool throughDescriptor = state.range(0) != 0;
    const auto samples = block();
    std::vector<double> pushes;
    pushes.reserve(2 * blocksPerHour * static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        state.PauseTiming();
        auto root = std::make_unique<testsupport::TemporaryFolder>();
        auto archive = SessionArchive::create(root->path(), "Bench", AudioSource::microphoneAndSystem, "en-US",
                                              SpeechBackend::speech, std::nullopt);
        state.ResumeTiming();

        auto writer = std::make_shared<AudioChunkWriter>(archive, 30, throughDescriptor);
        ChunkWriterPump pump(ChunkWriterPump::Writer::of(writer), 60);
        std::jthread runner([&pump](std::stop_token stop) { pump.run(stop); });
        for (int i = 0; i < blocksPerHour; ++i) {
            // Audio arrives far faster than real time here, but never more
            // than half the default backlog ahead of the disk, as in a
            // recording whose disk keeps up.
            while (i % 50 == 0 && backlogOver(pump, 30)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            for (const char* track : tracks) {
                const auto before = std::chrono::steady_clock::now();
                const bool queued = pump.push(CapturedAudio{track, PCMFrame(samples, 48000, 1, 0.1 * i)});
                pushes.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count());
                if (!queued) state.SkipWithError("a frame was refused");
            }
        }
        pump.finish();
        runner.join();
        writer->finish();

        state.PauseTiming();
        archive->releaseLock();
        archive.reset();
        root.reset();
        state.ResumeTiming();
    }
    report(state);
    std::sort(pushes.begin(), pushes.end());
    state.counters["push_p999_us"] = pushes[pushes.size() * 999 / 1000] * 1e6;
    state.counters["push_max_us"] = pushes.back() * 1e6;
}

void BM_Bound_PlainWriteAndFsyncPerChunk(benchmark::State& state) {
    const bool withDigest = state.range(0) != 0;
    const auto samples = block();
    std::vector<std::int16_t> pcm(framesPerBlock);
    for (std::size_t i = 0; i < framesPerBlock; ++i) pcm[i] = PCM16::fromFloat((*samples)[i]);
    for (auto _ : state) {
        state.PauseTiming();
        auto root = std::make_unique<testsupport::TemporaryFolder>();
        state.ResumeTiming();
        for (const char* track : tracks) {
            int fd = -1;
            for (int i = 0; i < blocksPerHour; ++i) {
                if (i % blocksPerChunk == 0) {
                    const std::string name = std::string(track) + std::to_string(i / blocksPerChunk) + ".pcm";
                    fd = ::open((root->path() / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                    if (fd < 0) throw std::runtime_error("open failed");
                }
                if (::write(fd, pcm.data(), pcm.size() * 2) != static_cast<ssize_t>(pcm.size() * 2)) {
                    throw std::runtime_error("write failed");
                }
                if (i % blocksPerChunk == blocksPerChunk - 1) {
                    ::fsync(fd);
                    ::close(fd);
                    if (withDigest) {
                        const std::string name = std::string(track) + std::to_string(i / blocksPerChunk) + ".pcm";
                        benchmark::DoNotOptimize(ChunkFile::hash(root->path() / name, true));
                    }
                }
            }
        }
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
    report(state);
}

}  // namespace

BENCHMARK(BM_ChunkWriter_HourOfMicAndSystem)->Arg(0)->Arg(1)->ArgName("throughDescriptor")
    ->Unit(benchmark::kSecond)->MeasureProcessCPUTime()->Iterations(2);
BENCHMARK(BM_Bound_PlainWriteAndFsyncPerChunk)->Arg(0)->Arg(1)->ArgName("withRegistrationDigest")->Unit(benchmark::kSecond)->MeasureProcessCPUTime()->Iterations(2);
