// The word list as it grows: a look-up beside a keyed look-up of the same
// key in a hash map, and the import of 1,000 terms beside one locked update
// that writes the same list.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "AurenCore/Vocabulary/WordList.hpp"
#include "AurenStorage/UserStores/WordListCommand.hpp"
#include "AurenStorage/UserStores/WordListStore.hpp"
#include "Support/StorageTestSupport.hpp"

namespace {

using namespace auren;
namespace fs = std::filesystem;

const Date day = dateFromUnixSeconds(1'700'000'000);

// The numbers keep the terms distinct: a count of 3 gives "Term Number 0" to "Term Number 2".
std::vector<std::string> terms(std::int64_t count) {
    std::vector<std::string> out;
    for (std::int64_t i = 0; i < count; ++i) out.push_back("Term Number " + std::to_string(i));
    return out;
}

WordList listOf(std::int64_t count) {
    WordList list;
    for (const auto& term : terms(count)) list.add(term, WordListSource::user, day);
    return list;
}

// The wanted term is in lower case while the stored ones have capitals, and it sits half way
// along: with 1,000 terms it is "term number 500".
void BM_WordListContainsOurs(benchmark::State& state) {
    const WordList list = listOf(state.range(0));
    const std::string wanted = "term number " + std::to_string(state.range(0) / 2);
    for (auto _ : state) benchmark::DoNotOptimize(list.contains(wanted));
}
BENCHMARK(BM_WordListContainsOurs)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// termKey runs inside the timed loop too, so the bound pays for making the key as well as for
// finding it. The mapped value is the term's position, the map's size before the insertion.
void BM_WordListContainsBoundKeyedLookup(benchmark::State& state) {
    std::unordered_map<std::string, std::size_t> keys;
    for (const auto& term : terms(state.range(0))) keys.emplace(WordList::termKey(term), keys.size());
    const std::string wanted = "term number " + std::to_string(state.range(0) / 2);
    for (auto _ : state) benchmark::DoNotOptimize(keys.find(WordList::termKey(wanted)));
}
BENCHMARK(BM_WordListContainsBoundKeyedLookup)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Runs `import` on an empty store at every iteration.
template <class Import>
void onEmptyStore(benchmark::State& state, Import import) {
    testsupport::TemporaryFolder folder;
    for (auto _ : state) {
        state.PauseTiming();
        // On the first round there is no file yet; fs::remove then returns false and does not
        // throw. Later rounds delete what the last import wrote, with the timer stopped.
        fs::remove(folder.path() / "words.json");
        const WordListStore store(folder.path() / "words.json", SystemEnv::host());
        state.ResumeTiming();
        import(store);
    }
}

// The terms are made before the loop, so string building stays out of the import's time.
void BM_WordListImportOurs(benchmark::State& state) {
    const auto wanted = terms(state.range(0));
    onEmptyStore(state, [&](const WordListStore& store) {
        benchmark::DoNotOptimize(WordListCommand::add(wanted, {}, store, WordListSource::user, day));
    });
}
BENCHMARK(BM_WordListImportOurs)->Arg(1000)->Unit(benchmark::kMillisecond);

// The list is built once, outside the timing. Each update copies it and must not move from it,
// since the next round needs it whole.
void BM_WordListImportBoundOneLockedUpdate(benchmark::State& state) {
    const WordList built = listOf(state.range(0));
    onEmptyStore(state, [&](const WordListStore& store) { store.update([&](WordList& list) { list = built; }); });
}
BENCHMARK(BM_WordListImportBoundOneLockedUpdate)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
