#pragma once

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <unordered_map>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <stop_token>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenContent/ReadingLibrary/ReadingEntry.hpp"
#include "AurenContent/ReadingLibrary/ReadingLibraryStore.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/Pending.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "Support/TestGate.hpp"
#include "Support/WaitUntil.hpp"

// What the Reading list's tests share: a scratch home, the main executor
// pumped by the test, the list's write step watched (failed or stalled on
// request), and readings whose making the test finishes.
namespace auren::ReadingListHarness {

// A folder of its own under the temporary folder, removed at the end.
struct ScratchHome {
    std::filesystem::path path;

    ScratchHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "reading-list-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no scratch folder");
        path = pattern;
    }
    ~ScratchHome() {
        std::error_code ignored;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path, ignored);
    }
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;
};

// The list's write step as the test sees it: every list written, the next
// writes failed or held at a gate.
struct WriteWatch {
    std::mutex mutex;
    std::vector<std::vector<ReadingEntry>> written;
    int failures = 0;
    std::string reason = "the disk is full.";
    std::shared_ptr<testsupport::TestGate> stall;

    // Runs on the write queue; `write` is the real write, if any.
    void run(const std::vector<ReadingEntry>& entries, const std::function<void()>& write) {
        std::shared_ptr<testsupport::TestGate> gate;
        {
            std::lock_guard lock(mutex);
            gate = std::exchange(stall, nullptr);
        }
        if (gate) gate->wait();
        {
            std::lock_guard lock(mutex);
            if (failures > 0) {
                failures -= 1;
                throw std::runtime_error(reason);
            }
        }
        if (write) write();
        std::lock_guard lock(mutex);
        written.push_back(entries);
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return written.size();
    }
    std::vector<ReadingEntry> last() {
        std::lock_guard lock(mutex);
        return written.empty() ? std::vector<ReadingEntry>{} : written.back();
    }
    void failNext(int count, std::string why = "the disk is full.") {
        std::lock_guard lock(mutex);
        failures = count;
        reason = std::move(why);
    }
    // The next write waits at the gate returned.
    std::shared_ptr<testsupport::TestGate> stallNext() {
        std::lock_guard lock(mutex);
        stall = std::make_shared<testsupport::TestGate>();
        return stall;
    }
};

// The main executor the test pumps, with a pool for the work sent off it.
struct MainLoop {
    WorkerPool workers{4, "reading-tests"};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(workers);

    // Pumps until `condition` holds; false after the guard's 30 s.
    bool pumpUntil(const std::function<bool()>& condition) {
        return testsupport::waitUntil([&] {
            main->runUntilIdle();
            return condition();
        });
    }
    // Starts a task on the main executor.
    template <class T>
    LaunchedTask<T> start(Task<T> task) {
        return launch(std::shared_ptr<Executor>(main), std::move(task));
    }
    // Runs a task to its end on the main executor.
    template <class T>
    LaunchedTask<T> run(Task<T> task) {
        LaunchedTask<T> launched = start(std::move(task));
        pumpUntil([&] { return launched.isFinished(); });
        return launched;
    }
};

// Readings whose making the test ends: each waits until the test finishes
// or fails it, and ends at once when stopped.
struct ScriptedMaking {
    std::unordered_map<UUID, Resolver<void>> runs;
    std::vector<UUID> started;

    static Task<void> reading(std::shared_ptr<ScriptedMaking> script, UUID id) {
        auto made = makePending<void>();
        const WeakResolver<void> weak = made.first.weak();
        // The script holds the only resolver: clearing it ends the reading.
        script->runs.insert_or_assign(id, std::move(made.first));
        script->started.push_back(id);
        const std::stop_token token = co_await currentToken();
        std::stop_callback stopped(token, [weak] {
            weak.fail(std::make_exception_ptr(CancellationError()));
        });
        co_await std::move(made.second);
    }
    void finish(const UUID& id) {
        const auto run = runs.find(id);
        if (run == runs.end()) return;
        const Resolver<void> resolver = run->second;
        runs.erase(run);
        resolver.resolve();
    }
};

// A list entry made at `seconds` after 2001 with the title given.
inline ReadingEntry entryAt(const std::string& title, std::int64_t seconds,
                            ReadingEntry::State state = ReadingEntry::State::done, bool resume = false) {
    std::string page = title;
    std::replace(page.begin(), page.end(), ' ', '-');
    ReadingEntry entry = ReadingEntry::make(UUID::random(), dateFromUnixSeconds(978'307'200 + seconds),
                                            ReadingSource::web("https://example.com/" + page), std::nullopt, 1.0);
    entry.title = title;
    entry.state = state;
    entry.resumeOnLaunch = resume;
    return entry;
}

inline std::vector<std::string> titles(const std::vector<ReadingEntry>& entries) {
    std::vector<std::string> names;
    for (const ReadingEntry& entry : entries) names.push_back(entry.title);
    return names;
}

}  // namespace auren::ReadingListHarness
