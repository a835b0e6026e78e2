// Registering a chunk in a session that already lists 1,000 or 3,000: ours
// beside a plain write and fsync of the same bytes, the manifest as each
// registration leaves it (it grows by one chunk a round in both).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionArchiveRules.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Support/StorageTestSupport.hpp"

namespace {

using namespace auren;
namespace fs = std::filesystem;

AudioChunkRecord chunk(const fs::path& session, std::int64_t number) {
    const std::string path = "audio/mic/c" + std::to_string(number) + ".caf";
    std::ofstream(session / path) << "chunk " << number;
    const double start = static_cast<double>(number);
    return {"c" + std::to_string(number), "mic", path, start, start + 1, 48000, 1, 48000, std::nullopt};
}

std::shared_ptr<SessionArchive> sessionWith(const fs::path& root, std::int64_t chunks) {
    auto archive = SessionArchive::create(root, "Bench", AudioSource::microphone, "en-US", SpeechBackend::speech,
                                          std::nullopt);
    fs::create_directories(archive->directory() / "audio/mic");
    for (std::int64_t i = 0; i < chunks; ++i) archive->registerChunk(chunk(archive->directory(), i));
    return archive;
}

void BM_RegisterChunkOurs(benchmark::State& state) {
    testsupport::TemporaryFolder folder;
    const auto archive = sessionWith(folder.path(), state.range(0));
    std::int64_t next = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        const auto record = chunk(archive->directory(), next++);
        state.ResumeTiming();
        archive->registerChunk(record);
    }
}
BENCHMARK(BM_RegisterChunkOurs)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_RegisterChunkBoundWriteAndFsync(benchmark::State& state) {
    testsupport::TemporaryFolder folder;
    const auto archive = sessionWith(folder.path(), state.range(0));
    const fs::path manifest = SessionPaths::manifest(archive->directory());
    const fs::path copy = folder.path() / "manifest-copy.json";
    std::int64_t next = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        archive->registerChunk(chunk(archive->directory(), next++));
        const std::string bytes = testsupport::readFile(manifest);
        state.ResumeTiming();
        const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) state.SkipWithError("open failed");
        std::size_t written = 0;
        while (fd >= 0 && written < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
            if (n <= 0) break;
            written += static_cast<std::size_t>(n);
        }
        if (fd >= 0 && (written != bytes.size() || ::fsync(fd) != 0)) state.SkipWithError("write failed");
        if (fd >= 0) ::close(fd);
    }
}
BENCHMARK(BM_RegisterChunkBoundWriteAndFsync)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace
