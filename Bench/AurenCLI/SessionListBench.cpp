// `murmel session list` over the meeting list's sessions folder of 500
// finished sessions, each with the journal of a one-hour call (the start and
// stop of capture and a chunk opened on each track every 30 seconds): the
// catalog's rows without a cache (as much of each as the table shows, side
// by side), the table drawn and every journal read for its unreadable lines
// (side by side). The bound is SessionCatalog::list of the same folder
// without a cache (whole rows, on the calling thread), measured in the same
// run. Both measure the process's CPU time, every thread's. Target: ours
// within 1.3x.

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>

#include "AurenCLI/Commands/Session/SessionList.hpp"
#include "AurenCore/Base/NumberText.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/BenchSessionsFolder.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionCatalog.hpp"
#include "AurenStorage/Session/ArchiveEvent.hpp"

namespace {

// The journal of a one-hour call, as its recorder writes it.
std::string oneHourJournal() {
    std::string journal;
    std::int64_t sequence = 0;
    const auto event = [&](const std::string& kind, std::map<std::string, std::string> details, double at) {
        auren::ArchiveEvent line;
        line.sequence = ++sequence;
        line.at = auren::dateFromUnixSeconds(1'700'000'000 + static_cast<std::int64_t>(at));
        line.kind = kind;
        line.details = std::move(details);
        journal += auren::AurenJSON::line(line);
    };
    event(auren::MeetingEventKind::captureStarted, {{"source", "mic+system"}}, 0);
    for (int chunk = 0; chunk < 120; ++chunk) {
        for (const std::string track : {"mic", "system"}) {
            const std::string number = std::to_string(chunk + 1);
            event(auren::MeetingEventKind::chunkOpened,
                  {{"track", track},
                   {"relativePath", "audio/" + track + "/" + std::string(6 - number.size(), '0') + number + ".caf"},
                   {"start", auren::NumberText::describe(chunk * 30.0)},
                   {"sampleRate", "48000.0"},
                   {"channels", "1"}},
                  chunk * 30.0);
        }
    }
    event(auren::MeetingEventKind::captureStopped, {}, 3600);
    return journal;
}

const auren::bench::BenchSessionsFolder& listedSessions() {
    static const auren::bench::BenchSessionsFolder folder(oneHourJournal());
    return folder;
}

auren::Date benchNow() { return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()); }

void BM_SessionListTableOurs(benchmark::State& state) {
    auren::SessionList::Request request;
    request.root = listedSessions().root();
    request.now = benchNow();
    const auto first = auren::SessionList::listing(request, auren::SystemEnv::host());
    if (first.output.empty() || !first.notes.empty()) {
        state.SkipWithError("the sessions did not list cleanly");
        return;
    }
    for (auto _ : state) {
        const auto printout = auren::SessionList::listing(request, auren::SystemEnv::host());
        benchmark::DoNotOptimize(printout.output.data());
    }
    state.SetItemsProcessed(state.iterations() * auren::bench::benchSessionCount);
}

void BM_SessionListTableBoundCatalogList(benchmark::State& state) {
    const auto& root = listedSessions().root();
    const auren::Date now = benchNow();
    if (auren::SessionCatalog::list(root, now, auren::SystemEnv::host()).size() != auren::bench::benchSessionCount) {
        state.SkipWithError("the sessions did not list");
        return;
    }
    for (auto _ : state) {
        const auto rows = auren::SessionCatalog::list(root, now, auren::SystemEnv::host());
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * auren::bench::benchSessionCount);
}

}  // namespace

BENCHMARK(BM_SessionListTableOurs)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SessionListTableBoundCatalogList)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
