// Registering a chunk in a session that already lists 1,000 or 3,000: ours
// beside a plain write and fsync of the same bytes, the manifest as each
// registration leaves it (it grows by one chunk a round in both). The
// session listing the first chunks is built once a size and copied for each
// run: its thousands of durable registrations are set-up, not what is timed.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/ChunkFile.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionArchiveRules.hpp"
#include "AurenStorage/Session/SessionRecovery.hpp"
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

// A session folder listing `chunks` chunks, made on the first call for that
// size and kept (writer lock released) until the program ends.
const fs::path& seededSession(std::int64_t chunks) {
    static testsupport::TemporaryFolder seeds;
    static std::map<std::int64_t, fs::path> made;
    const auto found = made.find(chunks);
    if (found != made.end()) return found->second;
    const fs::path root = seeds.path() / std::to_string(chunks);
    fs::create_directories(root);
    auto archive = SessionArchive::create(root, {.name = "Bench",
                                                 .source = AudioSource::microphone,
                                                 .locale = "en-US",
                                                 .backend = SpeechBackend::speech,
                                                 .env = SystemEnv::host()});
    const fs::path session = archive->directory();
    fs::create_directories(session / "audio/mic");
    // The first chunk is registered as ours would; the others are listed
    // with the manifest written once, as it would stand after them.
    archive->registerChunk(chunk(session, 0));
    archive->releaseLock();
    SessionManifest manifest = SessionArchiveRules::readManifest(session, SystemEnv::host());
    for (std::int64_t i = 1; i < chunks; ++i) {
        AudioChunkRecord record = chunk(session, i);
        record.sha256 = ChunkFile::hash(session / record.relativePath, false, {}, SystemEnv::host());
        manifest.chunks.push_back(std::move(record));
    }
    AtomicFile::write(AurenJSON::encode(manifest, true), SessionPaths::manifest(session), 0600, SystemEnv::host());
    return made.emplace(chunks, session).first->second;
}

// A writer over a fresh copy, in `root`, of the seeded session of `chunks` chunks.
std::shared_ptr<SessionArchive> sessionWith(const fs::path& root, std::int64_t chunks) {
    const fs::path& seed = seededSession(chunks);
    const fs::path copy = root / seed.filename();
    fs::copy(seed, copy, fs::copy_options::recursive);
    return SessionRecovery::open(copy, SystemEnv::host());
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
BENCHMARK(BM_RegisterChunkOurs)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(20);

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
BENCHMARK(BM_RegisterChunkBoundWriteAndFsync)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
