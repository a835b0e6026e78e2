// A refresh of the meeting list: SessionCatalog::list over a sessions folder
// of 500 finished sessions with a warm row cache, so that every row comes
// from the cache after the folder's liveness check and size-and-stamp walk.
// The bound is a plain readdir of the same folder with an lstat of every
// entry, measured in the same run. Target: ours within 20x.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "AurenMeeting/Workspace/Sessions/SessionCatalog.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionCatalogCache.hpp"
#include "BenchSessionsFolder.hpp"

namespace {

namespace fs = std::filesystem;
using auren::bench::benchSessionCount;

const auren::bench::BenchSessionsFolder& benchSessions() {
    static const auren::bench::BenchSessionsFolder folder;
    return folder;
}

void BM_SessionCatalogListWarmOurs(benchmark::State& state) {
    const fs::path& root = benchSessions().root();
    auren::SessionCatalogCache cache;
    const auren::Date now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    if (auren::SessionCatalog::list(root, now, auren::SystemEnv::host(), &cache).size() != benchSessionCount ||
        cache.count() != benchSessionCount) {
        state.SkipWithError("the sessions did not list or settle");
        return;
    }
    for (auto _ : state) {
        const auto rows = auren::SessionCatalog::list(root, now, auren::SystemEnv::host(), &cache);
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
