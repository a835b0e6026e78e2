// The dictation history as it grows.
//
// The main thread's share of `add` (the call itself and the report of the
// write coming back), with 1,000 to 100,000 dictations kept, beside the least
// a list of them must do for an add: check in a hash set that the id is new
// and append the record to a vector with room for it. The target is under
// 1 ms at every size.
//
// The audio usage kept after a write that linked a recording, with 1,000 and
// 10,000 recordings kept, beside the one `fstatat` per file of that dictation
// a plain loop needs, and the full listing the daily clean-up still makes
// beside the same listing with std::filesystem.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/UserStores/DictationHistoryService.hpp"
#include "AurenStorage/UserStores/HistoryAudioUsage.hpp"
#include "Support/StorageTestSupport.hpp"

namespace {

using namespace auren;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const Date day = dateFromUnixSeconds(1'750'000'000);

DictationRecord recordNumber(std::int64_t number) {
    DictationRecord record;
    record.id = UUID::random();
    record.date = day + std::chrono::seconds(number);
    record.language = "en-US";
    record.text = "Dictation number " + std::to_string(number) + ", a sentence of ordinary length for a note.";
    record.heard = record.text;
    record.words = 12;
    return record;
}

double threadCPUSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A history folder holding `count` dictations, written directly.
void writeHistory(const DictationHistoryStore& store, std::int64_t count) {
    fs::create_directories(store.directory);
    std::string lines;
    for (std::int64_t i = 0; i < count; ++i) lines += AurenJSON::line(recordNumber(i));
    testsupport::writeFile(store.fileURL(), lines);
}

// The service's main executor and queue, with the records read.
struct LoadedService {
    explicit LoadedService(std::int64_t count) {
        writeHistory(store, count);
        DictationHistoryServiceDependencies dependencies;
        dependencies.now = [] { return day; };
        dependencies.sleep = [](BootClock::duration, std::stop_token) { return false; };
        service = DictationHistoryService::make(store, defaults, main, dependencies);
        service->reload();
        settle();
        // The set-up's freed records go back to the system now: glibc would
        // otherwise merge them at the first large allocation of a timed add.
        ::malloc_trim(0);
    }
    void settle() {
        do {
            (void)service->flush(600);
        } while (main->runUntilIdle() > 0);
    }

    testsupport::TemporaryFolder folder;
    DictationHistoryStore store{folder / "History", SystemEnv::host()};
    UserDefaults defaults{folder / "config", SystemEnv::host()};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<DictationHistoryService> service;
};

void BM_HistoryAddMainThreadOurs(benchmark::State& state) {
    LoadedService loaded(state.range(0));
    std::int64_t number = state.range(0);
    Clock::duration worst{};
    double worstCPU = 0;
    for (auto _ : state) {
        const auto record = recordNumber(number++);
        double cpu = threadCPUSeconds();
        const auto start = Clock::now();
        loaded.service->add(record, nullptr);
        auto mainShare = Clock::now() - start;
        cpu = threadCPUSeconds() - cpu;
        // The write itself runs on the history queue, not timed.
        (void)loaded.service->flush(600);
        const double reportedCPU = threadCPUSeconds();
        const auto reported = Clock::now();
        loaded.main->runUntilIdle();
        mainShare += Clock::now() - reported;
        cpu += threadCPUSeconds() - reportedCPU;
        state.SetIterationTime(std::chrono::duration<double>(mainShare).count());
        worst = std::max(worst, mainShare);
        worstCPU = std::max(worstCPU, cpu);
    }
    state.counters["worst_ms"] = std::chrono::duration<double, std::milli>(worst).count();
    // The same on the main thread's CPU clock: on a busy machine the worst
    // wall time is often a wait for a core, which this leaves out.
    state.counters["worst_cpu_ms"] = worstCPU * 1e3;
    state.counters["target_ms"] = 1.0;
}
BENCHMARK(BM_HistoryAddMainThreadOurs)
    ->Arg(1000)->Arg(10000)->Arg(100000)
    ->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_HistoryAddMainThreadBoundKeyedVector(benchmark::State& state) {
    std::vector<DictationRecord> records;
    std::unordered_set<UUID> ids;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        records.push_back(recordNumber(i));
        ids.insert(records.back().id);
    }
    records.reserve(2 * records.size());
    std::int64_t number = state.range(0);
    for (auto _ : state) {
        const auto record = recordNumber(number++);
        const auto start = Clock::now();
        if (ids.insert(record.id).second) records.push_back(record);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(BM_HistoryAddMainThreadBoundKeyedVector)
    ->Arg(1000)->Arg(10000)->Arg(100000)
    ->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

// An audio folder with `count` kept recordings of 4 KiB each.
std::vector<UUID> writeAudio(const DictationHistoryStore& store, std::int64_t count) {
    store.prepareAudioFolder();
    const std::string bytes(4096, 'a');
    std::vector<UUID> ids;
    for (std::int64_t i = 0; i < count; ++i) {
        ids.push_back(UUID::random());
        testsupport::writeFile(store.audioURL(ids.back()), bytes);
    }
    return ids;
}

void BM_HistoryAudioUsageAfterALinkOurs(benchmark::State& state) {
    testsupport::TemporaryFolder folder;
    const DictationHistoryStore store(folder / "History", SystemEnv::host());
    const auto ids = writeAudio(store, state.range(0));
    HistoryAudioUsage usage;
    usage.measure(store);
    std::size_t next = 0;
    for (auto _ : state) {
        usage.remeasure(store, ids[next++ % ids.size()]);
        benchmark::DoNotOptimize(usage.bytes());
    }
}
BENCHMARK(BM_HistoryAudioUsageAfterALinkOurs)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_HistoryAudioUsageAfterALinkBoundThreeStats(benchmark::State& state) {
    testsupport::TemporaryFolder folder;
    const DictationHistoryStore store(folder / "History", SystemEnv::host());
    const auto ids = writeAudio(store, state.range(0));
    const int audioFolder = ::open(store.audioDirectory().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::size_t next = 0;
    for (auto _ : state) {
        const std::string id = ids[next++ % ids.size()].uuidString();
        std::int64_t bytes = 0;
        for (const std::string& name : {id + ".m4a", id + ".partial.m4a", id + ".m4a.removing"}) {
            struct stat status {};
            if (::fstatat(audioFolder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) bytes += status.st_size;
        }
        benchmark::DoNotOptimize(bytes);
    }
    ::close(audioFolder);
}
BENCHMARK(BM_HistoryAudioUsageAfterALinkBoundThreeStats)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// What every write measured before: the whole folder, listed and stated.
void BM_HistoryAudioUsageFullListing(benchmark::State& state) {
    testsupport::TemporaryFolder folder;
    const DictationHistoryStore store(folder / "History", SystemEnv::host());
    (void)writeAudio(store, state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(store.audioBytes());
}
BENCHMARK(BM_HistoryAudioUsageFullListing)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The same listing made with the standard library alone: every entry of the
// audio folder, and the size of each regular file.
void BM_HistoryAudioUsageFullListingBoundDirectoryIterator(benchmark::State& state) {
    testsupport::TemporaryFolder folder;
    const DictationHistoryStore store(folder / "History", SystemEnv::host());
    (void)writeAudio(store, state.range(0));
    for (auto _ : state) {
        std::uintmax_t bytes = 0;
        for (const auto& entry : fs::directory_iterator(store.audioDirectory())) {
            if (entry.is_regular_file()) bytes += entry.file_size();
        }
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_HistoryAudioUsageFullListingBoundDirectoryIterator)
    ->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
