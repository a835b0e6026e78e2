// An hour of mic and system audio (48 kHz mono, 0.1 s frames) through the
// chunk writer pump into the chunk writer of a real session on disk: CPU
// seconds of the whole process per audio hour, beside the bound of writing
// the same 16-bit PCM with plain write() calls and one fsync per 30 s chunk.
// The longest push() is reported too: producers must never wait for the disk.
// A second bound adds what registering a chunk costs by itself (the session
// archive reads every chunk back to store its SHA-256 digest).
//
// The periodic flush of an open chunk (its header brought up to date and its
// data flushed, once every 5 s of a track's audio) is measured on its own:
// its CPU time as a share of one core per track, beside the bound of a plain
// 8-byte pwrite() and fdatasync() of the same file, and the limit it is held
// to (0.1 % of one core per track).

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
#include "AurenAudio/Recording/ChunkAudioFile.hpp"
#include "AurenAudio/Recording/ChunkWriterPump.hpp"
#include "AurenAudio/Values/PCM16.hpp"
#include "AurenAudio/Values/PCMConversion.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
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
        auto archive = SessionArchive::create(root->path(), {.name = "Bench",
                                                             .source = AudioSource::microphoneAndSystem,
                                                             .locale = "en-US",
                                                             .backend = SpeechBackend::speech,
                                                             .env = SystemEnv::host()});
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
                        benchmark::DoNotOptimize(ChunkFile::hash(root->path() / name, true, {}, SystemEnv::host()));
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

constexpr int blocksPerFlush = 50;  // 5 s

// A fresh open chunk of 48 kHz mono in `folder`, by its number.
std::unique_ptr<ChunkAudioFile> openChunk(const std::filesystem::path& folder, int number) {
    UniqueFD fd = AtomicFile::createForWriting(folder / (std::to_string(number) + ".caf"), true, SystemEnv::host());
    return std::make_unique<ChunkAudioFile>(std::move(fd), *AudioFormat::standard(48000, 1), SystemEnv::host());
}

// CPU time per flush as a share of one core, for one flush every 5 s.
void reportFlushShare(benchmark::State& state) {
    state.counters["share_of_one_core_pct_per_track"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 0.05, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["limit_pct_per_track"] = 0.1;
}

void BM_ChunkWriter_PeriodicFlushOfAnOpenChunk(benchmark::State& state) {
    testsupport::TemporaryFolder root;
    const PCMBuffer buffer = PCMConversion::makeBuffer(PCMFrame(block(), 48000, 1, 0));
    int number = 0;
    auto chunk = openChunk(root.path(), ++number);
    int flushes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (++flushes % (blocksPerChunk / blocksPerFlush) == 0) {
            chunk->close();
            chunk = openChunk(root.path(), ++number);
        }
        for (int i = 0; i < blocksPerFlush; ++i) chunk->write(buffer);
        state.ResumeTiming();
        chunk->flush("chunk.caf");
    }
    chunk->close();
    reportFlushShare(state);
}

void BM_Bound_PwriteAndFdatasync(benchmark::State& state) {
    testsupport::TemporaryFolder root;
    const std::vector<char> pcm(framesPerBlock * 2, 1);
    const char header[8] = {};
    int fd = -1;
    int number = 0;
    int flushes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (flushes++ % (blocksPerChunk / blocksPerFlush) == 0) {
            if (fd >= 0) ::close(fd);
            const auto path = root.path() / (std::to_string(++number) + ".pcm");
            fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) throw std::runtime_error("open failed");
        }
        for (int i = 0; i < blocksPerFlush; ++i) {
            if (::write(fd, pcm.data(), pcm.size()) != static_cast<ssize_t>(pcm.size())) {
                throw std::runtime_error("write failed");
            }
        }
        state.ResumeTiming();
        if (::pwrite(fd, header, sizeof header, 4084) != sizeof header || ::fdatasync(fd) != 0) {
            throw std::runtime_error("flush failed");
        }
    }
    if (fd >= 0) ::close(fd);
    reportFlushShare(state);
}

}  // namespace

BENCHMARK(BM_ChunkWriter_PeriodicFlushOfAnOpenChunk)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->Iterations(200);
BENCHMARK(BM_Bound_PwriteAndFdatasync)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->Iterations(200);
BENCHMARK(BM_ChunkWriter_HourOfMicAndSystem)->Arg(0)->Arg(1)->ArgName("throughDescriptor")
    ->Unit(benchmark::kSecond)->MeasureProcessCPUTime()->Iterations(2);
BENCHMARK(BM_Bound_PlainWriteAndFsyncPerChunk)->Arg(0)->Arg(1)->ArgName("withRegistrationDigest")->Unit(benchmark::kSecond)->MeasureProcessCPUTime()->Iterations(2);
