// A refresh of the meeting list: SessionCatalog::list over a sessions folder
// of 500 finished sessions with a warm row cache, so that every row comes
// from the cache after the folder's liveness check and size-and-stamp walk.
// The bound is a plain readdir of the same folder with an lstat of every
// entry, measured in the same run. Target: ours within 20x.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Sessions/FolderListings.hpp"
#include "AurenMeeting/Sessions/SessionCatalog.hpp"
#include "AurenMeeting/Sessions/SessionCatalogCache.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int benchSessionCount = 500;

// 500 finished sessions (manifest, meeting record, journal, two tracks of
// audio chunks, a transcript) in a temporary folder, removed at exit.
class BenchSessionsFolder {
public:
    BenchSessionsFolder() {
        std::string pattern = (fs::temp_directory_path() / "auren-catalog-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        for (int index = 0; index < benchSessionCount; ++index) {
            const std::string id = auren::newUUIDString();
            const fs::path folder = auren::SessionPaths::folder(id, root_);
            fs::create_directories(folder);
            auren::SessionManifest manifest;
            manifest.id = id;
            manifest.name = "Meeting " + std::to_string(index);
            manifest.createdAt = auren::dateFromUnixSeconds(1'700'000'000 + index * 3600);
            manifest.locale = "en-US";
            manifest.status = "complete";
            auren::AtomicFile::writeJSON(manifest, auren::SessionPaths::manifest(folder), 0600);
            write(folder / "events.jsonl", 400);
            for (const char* track : {"mic", "system"}) {
                for (int chunk = 0; chunk < 4; ++chunk) {
                    write(folder / "audio" / track / ("00000" + std::to_string(chunk) + ".caf"), 2048);
                }
            }
            write(folder / "transcripts" / "notes.txt", 300);
        }
        // Finished a while ago, as the meetings of a list are: a folder
        // changed within the last few seconds is read afresh on purpose.
        std::this_thread::sleep_for(auren::FolderListings::settleMargin + std::chrono::seconds(1));
    }
    ~BenchSessionsFolder() {
        std::error_code error;
        fs::remove_all(root_, error);
    }
    BenchSessionsFolder(const BenchSessionsFolder&) = delete;
    BenchSessionsFolder& operator=(const BenchSessionsFolder&) = delete;

    const fs::path& root() const { return root_; }

private:
    static void write(const fs::path& file, std::size_t bytes) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << std::string(bytes, 'x');
    }

    fs::path root_;
};

const BenchSessionsFolder& benchSessions() {
    static const BenchSessionsFolder folder;
    return folder;
}

void BM_SessionCatalogListWarmOurs(benchmark::State& state) {
    const fs::path& root = benchSessions().root();
    auren::SessionCatalogCache cache;
    const auren::Date now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    if (auren::SessionCatalog::list(root, now, &cache).size() != benchSessionCount ||
        cache.count() != benchSessionCount) {
        state.SkipWithError("the sessions did not list or settle");
        return;
    }
    for (auto _ : state) {
        const auto rows = auren::SessionCatalog::list(root, now, &cache);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * benchSessionCount);
}

void BM_SessionCatalogListWarmBoundReaddirLstat(benchmark::State& state) {
    const fs::path& root = benchSessions().root();
    for (auto _ : state) {
        std::int64_t folders = 0;
        if (DIR* stream = ::opendir(root.c_str())) {
            while (const dirent* entry = ::readdir(stream)) {
                struct stat status {};
                if (::lstat((root / entry->d_name).c_str(), &status) == 0 && S_ISDIR(status.st_mode)) ++folders;
            }
            ::closedir(stream);
        }
        benchmark::DoNotOptimize(folders);
    }
    state.SetItemsProcessed(state.iterations() * benchSessionCount);
}

}  // namespace

BENCHMARK(BM_SessionCatalogListWarmOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SessionCatalogListWarmBoundReaddirLstat)->Unit(benchmark::kMillisecond);
