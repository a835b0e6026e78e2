// Registering a chunk in a session that already lists 1,000 or 3,000: ours
// beside the rewrite of the same manifest alone (the durable write every
// registration makes).
#include <benchmark/benchmark.h>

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

void BM_RegisterChunkBoundRewrite(benchmark::State& state) {
    testsupport::TemporaryFolder folder;
    const auto archive = sessionWith(folder.path(), state.range(0));
    const SessionManifest manifest = SessionArchiveRules::readManifest(archive->directory());
    const fs::path url = SessionPaths::manifest(archive->directory());
    for (auto _ : state) AtomicFile::write(AurenJSON::encode(manifest, true), url, 0600);
}
BENCHMARK(BM_RegisterChunkBoundRewrite)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace
